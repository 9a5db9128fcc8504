// The list division's fast paths against the long division that defines it, and the low
// product on every path of the product, bit for bit: integer and non-integer coefficients,
// non-finite ones, signed zeros, zero cells in either operand, and both sides of each cut-off.
// Only NaNs compare loosely, any NaN matching any NaN.
#include "common/vector_width.h"
#include "polyp_divide.h"
#include "polyp_more.h"
#include "polyp_mult.h"
#include "polyp_split.h"
#include "support/capture.h"
#include "support/same_terms.h"
#include "support/terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>

namespace {

using polyp::Polynome;
using polyp::detail::division_path_name;
using polyp::detail::DivisionPath;
using polyp::detail::NewList;

class Coefficients {
  public:
    explicit Coefficients(unsigned seed) : random(seed) {}
    // kind 0: integers, 1: any floats, 2: floats with specials and zeros among them
    float of_kind(int kind) {
        const float specials[] = {INFINITY, -INFINITY, NAN, 0.0f, -0.0f, 1e-41f, -3e38f, 0.0f};
        if (kind == 2 && random() % 6 == 0)
            return specials[random() % 8];
        if (kind == 0)
            return static_cast<float>(static_cast<int>(random() % 9) - 4);
        return std::uniform_real_distribution<float>(-4.0f, 4.0f)(random);
    }
    unsigned pick(unsigned n) { return static_cast<unsigned>(random() % n); }

  private:
    std::mt19937 random;
};

// n distinct degrees at most from [low, high], high among them (n == 0: every one of them), in
// decreasing order.
Terms random_terms(Coefficients &c, int n, int low, int high, int kind) {
    std::vector<int> degrees;
    if (n == 0) {
        for (int d = high; d >= low; --d)
            degrees.push_back(d);
    } else {
        const long long width = static_cast<long long>(high) - low + 1;
        degrees.push_back(high);
        for (int k = 1; k < n; ++k)
            degrees.push_back(static_cast<int>(low + c.pick(1u << 30) % width));
        std::sort(degrees.begin(), degrees.end(), std::greater<int>());
        degrees.erase(std::unique(degrees.begin(), degrees.end()), degrees.end());
    }
    Terms terms;
    for (int d : degrees)
        terms.push_back({c.of_kind(kind), d});
    return terms;
}

struct Quotient {
    Terms Q, R;
};

Quotient divided_by(DivisionPath path, Polynome P1, Polynome P2) {
    const polyp::Cellule *lead = P2;
    while (lead->element.coeff == 0.0f)
        lead = lead->lien;
    NewList Q, R;
    polyp::detail::divise_by(path, P1, polyp::detail::division_shape(P1, lead), Q, R);
    return {terms_of(Q.hand_over()), terms_of(R.hand_over())};
}

struct DivisionShape {
    const char *what;
    int n1, low1, high1, n2, low2, high2; // n == 0: every degree from high down to low
};
// Any coefficients may leave a cell at every degree from the dividend's top down to the
// divisor's leading one, each a step of the division: the sparse shapes keep those few.
const DivisionShape division_shapes[] = {
    {"dense by dense", 0, 0, 300, 0, 0, 40},
    {"dense by a binomial", 0, 0, 200, 2, 0, 30},
    {"dense, gaps in the divisor", 0, 0, 200, 10, 0, 60},
    {"gaps in the dividend", 80, 0, 300, 0, 0, 20},
    {"sparse by sparse", 200, 0, 1000000, 20, 0, 997000},
    {"sparse by dense", 100, 0, 1000000, 0, 998970, 999000},
    {"divisor above the dividend", 30, 0, 100, 5, 101, 200},
    {"a one-cell divisor", 0, 0, 100, 1, 3, 3},
    {"a one-cell divisor below the dividend's cells", 20, 50, 300, 1, 3, 3},
    {"high degrees", 50, INT_MAX - 5000, INT_MAX, 10, INT_MAX - 3000, INT_MAX - 2000},
    {"small", 6, 0, 12, 3, 0, 5},
    {"dense by a long dense divisor, steps in blocks", 0, 0, 1500, 0, 0, 400},
    {"gaps in the dividend, steps in blocks", 300, 0, 2000, 0, 100, 399},
    // The row path: every degree of the divisor, short spans, divisors of 1 to 6 cells (the
    // steps' blocks and their triangle), the span at its cut-off and one past it.
    {"rows, X + 1", 0, 0, 150, 0, 29, 30},
    {"rows, 3 cells", 0, 0, 150, 0, 38, 40},
    {"rows, 4 cells", 0, 0, 151, 0, 37, 40},
    {"rows, 5 cells", 0, 0, 149, 0, 36, 40},
    {"rows, 6 cells", 0, 0, 152, 0, 35, 40},
    {"rows, a divisor longer than the quotient", 0, 0, 120, 0, 0, 100},
    {"rows, gaps in the dividend", 90, 0, 400, 0, 300, 370},
    {"rows, span at the cut-off", 0, 0, 511, 0, 0, 200},
    {"rows, span one past the cut-off", 0, 0, 512, 0, 0, 200},
    {"rows, high degrees", 0, INT_MAX - 300, INT_MAX, 0, INT_MAX - 140, INT_MAX - 100},
};

TEST(ListDivision, EveryPathGivesTheDefinitionsCellsAndBits) {
    Coefficients c(26);
    for (const DivisionShape &s : division_shapes)
        for (int kind = 0; kind < 3; ++kind)
            for (int round = 0; round < 4; ++round) {
                const Terms t1 = random_terms(c, s.n1, s.low1, s.high1, kind);
                Terms t2 = random_terms(c, s.n2, s.low2, s.high2, kind);
                if (round == 1)
                    t2.front().coeff = 0.0f; // a cancelled leading cell, left out
                if (round == 2)
                    t2.front().deg += 37; // degrees between the leading cell and the rest
                t2[t2.size() > 1 && round == 1 ? 1 : 0].coeff = kind == 0 ? 1.0f : 0.75f;
                const Polynome P1 = list_of(t1), P2 = list_of(t2);
                const Quotient expected = divided_by(DivisionPath::definition, P1, P2);
                for (const DivisionPath path : polyp::detail::division_paths) {
                    SCOPED_TRACE(testing::Message()
                                 << s.what << ", kind " << kind << ", round " << round << ", "
                                 << polyp::detail::division_path_name(path));
                    const Quotient got = divided_by(path, P1, P2);
                    EXPECT_TRUE(same_terms(got.Q, expected.Q)) << "quotient";
                    EXPECT_TRUE(same_terms(got.R, expected.R)) << "remainder";
                }
                for (const int lanes : polynomes::detail::float_lane_widths()) {
                    if (lanes > polyp::detail::divide_widest_lanes())
                        continue;
                    const polyp::Cellule *lead = P2;
                    while (lead->element.coeff == 0.0f)
                        lead = lead->lien;
                    const polyp::detail::DivisionShape shape =
                        polyp::detail::division_shape(P1, lead);
                    NewList q, r, rows_q, rows_r;
                    polyp::detail::divise_dense(P1, shape, q, r, lanes);
                    polyp::detail::divise_rows(P1, shape, rows_q, rows_r, lanes);
                    EXPECT_TRUE(same_terms(terms_of(q.hand_over()), expected.Q))
                        << lanes << " lanes";
                    EXPECT_TRUE(same_terms(terms_of(r.hand_over()), expected.R))
                        << lanes << " lanes";
                    EXPECT_TRUE(same_terms(terms_of(rows_q.hand_over()), expected.Q))
                        << lanes << " lanes, rows";
                    EXPECT_TRUE(same_terms(terms_of(rows_r.hand_over()), expected.R))
                        << lanes << " lanes, rows";
                }
                Polynome Q, R;
                polyp::divise(P1, P2, &Q, &R);
                EXPECT_TRUE(same_terms(terms_of(Q), expected.Q)) << s.what << ", divise";
                EXPECT_TRUE(same_terms(terms_of(R), expected.R)) << s.what << ", divise";
            }
}

// Divisions whose values stay bounded, A·B + C by B with non-integer coefficients, so that every
// rounding shows (random dividends' long divisions soon overflow, and a NaN matches any NaN):
// the row path at every width against the definition, divisors of 1 to 9 cells and longer,
// monic and not, short and full blocks of steps, zeros among the dividend's coefficients.
TEST(ListDivision, RowsOnBoundedProductsGiveTheDefinitionsBits) {
    Coefficients c(31);
    const auto floats = [&c](int n, float zero_every) {
        Terms terms;
        for (int d = n - 1; d >= 0; --d)
            terms.push_back({c.pick(100) < zero_every ? 0.0f : c.of_kind(1) / 4, d});
        return terms;
    };
    for (const int m : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 40, 100})
        for (const int n : {1, 2, 3, 5, 8, 13, 60, 201})
            for (const float lead : {1.0f, -0.75f}) {
                if (n + m > 400)
                    continue;
                Terms b = floats(m + 1, 0);
                b.front().coeff = lead;
                const Polynome A = list_of(floats(n, 5)), B = list_of(b),
                               C = list_of(floats(m, 20));
                Polynome AB, P1;
                polyp::mult(A, B, &AB);
                polyp::add(AB, C, &P1);
                const Quotient expected = divided_by(DivisionPath::definition, P1, B);
                const polyp::detail::DivisionShape shape = polyp::detail::division_shape(P1, B);
                ASSERT_EQ(polyp::detail::choose_division_path(shape), DivisionPath::rows);
                for (const int lanes : polynomes::detail::float_lane_widths()) {
                    if (lanes > polyp::detail::divide_widest_lanes())
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << m << " cells after the lead, " << n << " steps, lead " << lead
                                 << ", " << lanes << " lanes");
                    NewList q, r;
                    polyp::detail::divise_rows(P1, shape, q, r, lanes);
                    EXPECT_TRUE(same_terms(terms_of(q.hand_over()), expected.Q)) << "quotient";
                    EXPECT_TRUE(same_terms(terms_of(r.hand_over()), expected.R)) << "remainder";
                }
            }
}

// The dense path's groups of steps, whose products below the group go skewed, against the
// definition at every width: divisors at the cut-off and past it, groups of either size with a
// short last one, on A·B + C by B (bounded, every rounding shows) with the skewed block's runs
// broken by skipped steps (zero sums, rare or frequent; degrees without a cell, below a divisor
// whose second cell lies well below its lead), and with the low end where the ramps' lanes are
// left out: -0 in the dividend over +0 products, non-finite and subnormal coefficients.
TEST(ListDivision, DenseGroupsOfStepsGiveTheDefinitionsBits) {
    using polyp::detail::division_skewed_long_rest;
    using polyp::detail::division_skewed_min_rest;
    Coefficients c(61);
    struct Shape {
        int rest, steps; // the divisor's cells after its lead; the quotient's degree + 1
    };
    const Shape shapes[] = {
        {static_cast<int>(division_skewed_min_rest) - 1, 300},
        {static_cast<int>(division_skewed_min_rest), polyp::detail::division_skewed_steps * 2 + 88},
        {static_cast<int>(division_skewed_long_rest),
         polyp::detail::division_skewed_long_steps + 88},
    };
    enum Variant { bounded, rare_zeros, frequent_zeros, far_lead, low_end, variants };
    for (const Shape &shape : shapes)
        for (int variant = 0; variant < variants; ++variant) {
            // Integers where a sum must be exactly 0 to skip its step.
            const bool integers = variant != bounded && variant != far_lead;
            // Non-integers: the divisor's other cells small beside its lead, so that the long
            // division does not grow its errors into infinities.
            const auto coefficient = [&](unsigned zero_in, float scale) {
                if (zero_in != 0 && c.pick(zero_in) == 0)
                    return 0.0f;
                return integers ? c.of_kind(0) + (c.pick(2) ? 5.0f : -5.0f)
                                : c.of_kind(1) / 4 * scale;
            };
            const float small = 1.0f / static_cast<float>(shape.rest);
            const unsigned zeros = variant == rare_zeros ? 200 : variant == frequent_zeros ? 12 : 0;
            Terms a, b, r;
            for (int d = shape.steps - 1; d >= 0; --d)
                if (variant != far_lead || d == shape.steps - 1 || d < shape.steps - 50)
                    a.push_back({coefficient(zeros, 1), d});
            b.push_back({variant == bounded ? -0.75f : 1.0f, shape.rest});
            for (int d = shape.rest - 1; d >= 0; --d)
                b.push_back({coefficient(0, small), d});
            for (int d = shape.rest - 1; d >= 0; --d)
                r.push_back({coefficient(3, 1), d});
            // The products of a step start 40 degrees below it, and the 40 degrees below the
            // dividend's top have no cell: steps left out.
            if (variant == far_lead)
                b.front().deg += 40;
            // The lowest three sums -0 and their products +0, from the last steps' positive
            // quotients by the divisor's lowest cells: they stay -0. Above them subnormal
            // products, an infinity and a NaN.
            if (variant == low_end) {
                for (int d = 0; d < 40; ++d)
                    b[b.size() - 1 - d].coeff = d % 7 == 3 ? 1e-41f : 0.0f;
                for (int d = 0; d < 3; ++d)
                    a[a.size() - 1 - d].coeff = 0.5f + static_cast<float>(d);
            }
            const Polynome A = list_of(a), B = list_of(b), C = list_of(r);
            Polynome AB, P1;
            polyp::mult(A, B, &AB);
            polyp::add(AB, C, &P1);
            if (variant == low_end) {
                Terms t1 = terms_of(P1);
                for (Term &term : t1)
                    if (term.deg < 40)
                        term.coeff = term.deg == 20 ? INFINITY : term.deg == 30 ? NAN : -0.0f;
                P1 = list_of(t1);
            }
            const Quotient expected = divided_by(DivisionPath::definition, P1, B);
            const polyp::detail::DivisionShape s = polyp::detail::division_shape(P1, B);
            ASSERT_EQ(polyp::detail::choose_division_path(s), DivisionPath::dense);
            for (const int lanes : polynomes::detail::float_lane_widths()) {
                if (lanes > polyp::detail::divide_widest_lanes())
                    continue;
                SCOPED_TRACE(testing::Message()
                             << shape.rest << " cells after the lead, " << shape.steps
                             << " steps, variant " << variant << ", " << lanes << " lanes");
                NewList q, rem;
                polyp::detail::divise_dense(P1, s, q, rem, lanes);
                EXPECT_TRUE(same_terms(terms_of(q.hand_over()), expected.Q)) << "quotient";
                EXPECT_TRUE(same_terms(terms_of(rem.hand_over()), expected.R)) << "remainder";
            }
        }
}

// Each degree of the remainder takes its products in decreasing degree of their quotient cell:
// with 2^24 + 1 the sum rounds differently in the other order.
TEST(ListDivision, ProductsAreSubtractedInDecreasingDegreeOfTheQuotient) {
    // P1 = X^3 + 0X^2 ..., P2 = X^2 + aX + b: the remainder's X^1 gets -q2·b... arranged so that
    // degree 1 sees first -(1)(-2^24), then -(q1)(1).
    const Terms t1 = {{1, 3}, {1, 1}}, t2 = {{1, 2}, {1, 1}, {-16777216, 0}};
    for (const DivisionPath path : polyp::detail::division_paths) {
        const Quotient got = divided_by(path, list_of(t1), list_of(t2));
        // q = X - 1; degree 1: 1 - (1)(-2^24) = 2^24 + 1, rounded to 2^24, then - (-1)(1) gives
        // 2^24 + 1, rounded to 2^24 again; the other order would give 2^24 + 2.
        EXPECT_TRUE(same_terms(got.Q, {{1, 1}, {-1, 0}})) << division_path_name(path);
        EXPECT_TRUE(same_terms(got.R, {{16777216, 1}, {-16777216, 0}})) << division_path_name(path);
    }
}

float float_of_bits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
std::uint32_t bits_of(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A lead has an exact inverse where it is a power of two whose inverse is a float, and nowhere
// else: the quotient's bits are then those of the division for every coefficient, signalling
// NaNs (quieted alike), subnormals, overflows and signed zeros included, compared bit for bit.
TEST(ListDivision, ExactInversesGiveTheDivisionsBits) {
    using polyp::detail::exact_inverse;
    const struct {
        float lead, inverse; // 0: none
    } leads[] = {
        {1.0f, 1.0f},
        {-1.0f, -1.0f},
        {0.5f, 2.0f},
        {-4.0f, -0.25f},
        {std::ldexp(1.0f, -126), std::ldexp(1.0f, 126)},   // the smallest normal
        {std::ldexp(-1.0f, 127), std::ldexp(-1.0f, -127)}, // its inverse subnormal
        {0.75f, 0},
        {3.0f, 0},
        {1.0f + std::ldexp(1.0f, -23), 0},
        {std::ldexp(1.0f, -127), 0}, // subnormal leads take the division
        {std::ldexp(1.0f, -149), 0},
        {3.4028235e38f, 0},
        {INFINITY, 0},
        {-INFINITY, 0},
        {NAN, 0},
    };
    const float coefficients[] = {0.0f,
                                  -0.0f,
                                  1.0f,
                                  -3.0f,
                                  0.1f,
                                  1e-41f,
                                  -1e-45f,
                                  std::ldexp(1.5f, -126),
                                  std::ldexp(1.75f, -140),
                                  3e38f,
                                  -3.4028235e38f,
                                  INFINITY,
                                  -INFINITY,
                                  float_of_bits(0x7fc00001),  // quiet NaN with a payload
                                  float_of_bits(0xffa00003)}; // signalling, negative
    for (const auto &l : leads) {
        const float inverse = exact_inverse(l.lead);
        EXPECT_EQ(bits_of(inverse), bits_of(static_cast<float>(l.inverse))) << l.lead;
        for (const float c : coefficients) {
            volatile float dividend = c, lead = l.lead; // divided at run time, not folded
            const float expected = dividend / lead;
            EXPECT_EQ(bits_of(polyp::detail::divided(dividend, lead, inverse)), bits_of(expected))
                << c << " / " << l.lead;
        }
    }
    // The paths take it: quotients that overflow and underflow, every path and width.
    Coefficients c(44);
    for (const float lead : {std::ldexp(1.0f, -126), std::ldexp(-1.0f, 127), -0.5f})
        for (const int high2 : {6, 40}) {
            Terms t1 = random_terms(c, 0, 0, 120, 1), t2 = random_terms(c, 0, 0, high2, 1);
            t2.front().coeff = lead;
            for (std::size_t k = 0; k < t1.size(); k += 3)
                t1[k].coeff *= k % 2 ? 1e38f : 1e-38f;
            const Polynome P1 = list_of(t1), P2 = list_of(t2);
            const Quotient expected = divided_by(DivisionPath::definition, P1, P2);
            const polyp::detail::DivisionShape shape = polyp::detail::division_shape(P1, P2);
            for (const int lanes : polynomes::detail::float_lane_widths()) {
                if (lanes > polyp::detail::divide_widest_lanes())
                    continue;
                SCOPED_TRACE(testing::Message() << "lead " << lead << ", " << high2 << " below it, "
                                                << lanes << " lanes");
                NewList q, r, rows_q, rows_r;
                polyp::detail::divise_dense(P1, shape, q, r, lanes);
                polyp::detail::divise_rows(P1, shape, rows_q, rows_r, lanes);
                EXPECT_TRUE(same_terms(terms_of(q.hand_over()), expected.Q)) << "dense";
                EXPECT_TRUE(same_terms(terms_of(r.hand_over()), expected.R)) << "dense";
                EXPECT_TRUE(same_terms(terms_of(rows_q.hand_over()), expected.Q)) << "rows";
                EXPECT_TRUE(same_terms(terms_of(rows_r.hand_over()), expected.R)) << "rows";
            }
        }
}

TEST(ListDivision, ChoosePathOnBothSidesOfEveryCutOff) {
    using polyp::detail::choose_division_path;
    const auto path_of = [](const Terms &t1, const Terms &t2) {
        const Polynome P1 = list_of(t1), P2 = list_of(t2);
        return choose_division_path(polyp::detail::division_shape(P1, P2));
    };
    Coefficients c(1);
    const Terms dense16 = random_terms(c, 0, 0, 15, 0), dense17 = random_terms(c, 0, 0, 16, 0);
    const Terms sparse = random_terms(c, 4, 0, 1000000, 0);
    EXPECT_EQ(path_of(dense16, {{1, 2}, {1, 0}}), DivisionPath::definition); // 16 x 2
    EXPECT_EQ(path_of(dense17, {{1, 2}, {1, 0}}), DivisionPath::dense);
    EXPECT_EQ(path_of(dense16, {{1, 1}, {1, 0}}), DivisionPath::rows); // every degree
    EXPECT_EQ(path_of({{1, 2}, {-1, 0}}, {{1, 1}, {-1, 0}}), DivisionPath::rows);
    EXPECT_EQ(path_of(dense17, {{1, 2}, {1, 1}}), DivisionPath::rows); // none
    EXPECT_EQ(path_of(dense17, {{1, 3}, {1, 1}, {1, 0}}), DivisionPath::dense);
    EXPECT_EQ(path_of(random_terms(c, 0, 0, 511, 0), {{1, 1}, {1, 0}}), DivisionPath::rows);
    EXPECT_EQ(path_of(random_terms(c, 0, 0, 512, 0), {{1, 1}, {1, 0}}), DivisionPath::dense);
    EXPECT_EQ(path_of(dense17, {{1, 300}}), DivisionPath::definition); // nothing to divide
    EXPECT_EQ(path_of(sparse, {{1, 2}, {1, 0}}), DivisionPath::heap);
    EXPECT_EQ(path_of({{1, 200000000}, {-1, 0}}, {{1, 100000000}, {-1, 0}}), DivisionPath::heap);
    Terms spread, wider; // 100 cells, 8 and 9 degrees apart: dense, heap
    for (int k = 99; k >= 0; --k) {
        spread.push_back({1, 8 * k});
        wider.push_back({1, 9 * k});
    }
    EXPECT_EQ(path_of(spread, {{1, 5}, {1, 1}, {1, 0}}), DivisionPath::dense);
    EXPECT_EQ(path_of(wider, {{1, 5}, {1, 1}, {1, 0}}), DivisionPath::heap);
}

// Exact divisions of sparse products, many steps each, every path against the definition.
TEST(ListDivision, ExactSparseDivisionsOnEveryPath) {
    Coefficients c(9);
    for (int round = 0; round < 6; ++round) {
        const Polynome A = list_of(random_terms(c, 300, 0, 1000000, 0));
        Terms b = random_terms(c, 25, 0, 100000, 0);
        b.front().coeff = round % 2 ? 1.0f : -1.0f; // exact quotients
        const Polynome B = list_of(b);
        const Polynome C = list_of(random_terms(c, 40, 0, 99999, 0));
        Polynome AB, P1;
        polyp::mult(A, B, &AB);
        polyp::add(AB, C, &P1);
        const Quotient expected = divided_by(DivisionPath::definition, P1, B);
        EXPECT_EQ(without_zeros(expected.Q), without_zeros(terms_of(A)));
        EXPECT_EQ(without_zeros(expected.R), without_zeros(terms_of(C)));
        for (const DivisionPath path : polyp::detail::division_paths) {
            const Quotient got = divided_by(path, P1, B);
            EXPECT_TRUE(same_terms(got.Q, expected.Q)) << division_path_name(path);
            EXPECT_TRUE(same_terms(got.R, expected.R)) << division_path_name(path);
        }
    }
}

// Sparse operands of huge degrees divide in a few steps, and the cancelled cell stays.
TEST(ListDivision, SparseOperandsOfHugeDegrees) {
    Polynome Q, R;
    polyp::divise(list_of({{1, 200000000}, {-1, 0}}), list_of({{1, 100000000}, {-1, 0}}), &Q, &R);
    EXPECT_EQ(terms_of(Q), (Terms{{1, 100000000}, {1, 0}}));
    EXPECT_EQ(terms_of(R), (Terms{{0, 0}}));
    Coefficients c(8);
    const Polynome A = list_of(random_terms(c, 3000, 0, 100000000, 0));
    const Polynome B = list_of(random_terms(c, 100, 0, 100000000, 0));
    Polynome AB, back;
    polyp::mult(A, B, &AB);
    polyp::divise(AB, B, &Q, &R);
    polyp::mult(Q, B, &back);
    polyp::add(back, R, &back);
    EXPECT_EQ(without_zeros(terms_of(back)), without_zeros(terms_of(AB)));
}

// ---- the low product

Terms low_terms(Terms terms, int n) {
    terms.erase(
        std::remove_if(terms.begin(), terms.end(), [n](const Term &t) { return t.deg >= n; }),
        terms.end());
    return terms;
}

// Operands whose products take each path of the dispatch, with n across the product's span and
// on up to 4 threads, the dense and heap paths shared at their cut-offs.
TEST(ListLowProduct, EveryPathGivesTheProductsLowCells) {
    using polyp::detail::Path;
    Coefficients c(27);
    struct Shape {
        int n1, low1, high1, n2, low2, high2;
    };
    const int copied = static_cast<int>(polyp::detail::low_copied_most_cells);
    const Shape shapes[] = {
        {5, 0, 10, 4, 0, 10},                 // definition
        {3, 0, 6, 60, 0, 300},                // walk_p1
        {0, 0, 300, 0, 0, 200},               // dense
        {0, 0, 100, 0, 0, 300},               // dense, P1 the outer operand: its copy reversed
        {0, 7, 300, 0, 0, 200},               // dense, P2 cut past degree n - 7
        {0, 0, copied - 1, 0, 9, copied + 8}, // dense, each operand's walk copied whole
        {0, 0, copied, 0, 0, 300},            // dense, one cell more than the walk copies
        {150, 0, 100000, 150, 0, 100000},     // heap, shared from 2^14 products
        {0, 0, 2100, 0, 0, 2100},             // dense, below the cut-off for threads
        {520, 0, 10000000, 520, 0, 10000000}, // mixed, range by range, from 2^18 products
    };
    bool taken[std::size(polyp::detail::paths)] = {};
    for (const Shape &s : shapes)
        for (int kind = 0; kind < 3; ++kind) {
            const Polynome P1 = list_of(random_terms(c, s.n1, s.low1, s.high1, kind));
            const Polynome P2 = list_of(random_terms(c, s.n2, s.low2, s.high2, kind));
            const Path path = polyp::detail::choose_path(polyp::detail::shape_of(P1, P2));
            taken[static_cast<int>(path)] = true;
            Polynome full;
            polyp::mult(P1, P2, &full);
            const int top = s.high1 + s.high2;
            for (int threads : {1, 4}) {
                polyp::taches(threads);
                for (const int n : {-1, 0, 1, top / 3, top / 2, top, top + 1, INT_MAX}) {
                    SCOPED_TRACE(testing::Message()
                                 << polyp::detail::path_name(path) << ", kind " << kind << ", n "
                                 << n << ", " << threads << " threads");
                    Polynome low;
                    polyp::multbas(P1, P2, n, &low);
                    EXPECT_TRUE(same_terms(terms_of(low), low_terms(terms_of(full), n)));
                }
            }
        }
    polyp::taches(1);
    for (const Path path : polyp::detail::paths)
        EXPECT_TRUE(taken[static_cast<int>(path)]) << polyp::detail::path_name(path);
}

// Dense operands whose products below n reach the dense path's cut-off for threads: their split
// comes from their degrees alone, shifted or not, the shorter operand first or second.
TEST(ListLowProduct, SharedDenseLowProductsGiveTheProductsLowCells) {
    Coefficients c(28);
    struct Shape {
        int low1, high1, low2, high2;
    };
    const Shape shapes[] = {{0, 5999, 0, 5999}, {0, 3999, 0, 8999}, {20, 9019, 3, 4002}};
    for (const Shape &s : shapes) {
        const Polynome P1 = list_of(random_terms(c, 0, s.low1, s.high1, 0));
        const Polynome P2 = list_of(random_terms(c, 0, s.low2, s.high2, 0));
        Polynome full;
        polyp::mult(P1, P2, &full);
        const int top = s.high1 + s.high2;
        const std::int64_t cells1 = s.high1 - s.low1 + 1, cells2 = s.high2 - s.low2 + 1;
        ASSERT_GE(cells1 * cells2 * 15 / 16, polyp::detail::threaded_min_dense_products);
        for (const int threads : {2, 3}) {
            polyp::taches(threads);
            for (const int n : {top, top - 300}) {
                SCOPED_TRACE(testing::Message() << cells1 << " x " << cells2 << ", n " << n << ", "
                                                << threads << " threads");
                Polynome low;
                polyp::multbas(P1, P2, n, &low);
                EXPECT_TRUE(same_terms(terms_of(low), low_terms(terms_of(full), n)));
            }
        }
    }
    polyp::taches(1);
}

// What the low product shares among threads: its count of the products below n, exact, and the
// split of the degrees below n into parts of about as many of them each (the whole product's
// split cut at n had made 1.5 parts a thread, a third more than their share on some threads).
TEST(ListLowProduct, CountAndSplitOfTheProductsBelowN) {
    Coefficients c(5);
    struct Shape {
        int n1, low1, high1, n2, low2, high2;
        bool dense;
    };
    const Shape shapes[] = {
        {0, 0, 299, 0, 0, 299, true},      {0, 0, 999, 0, 0, 199, true},
        {0, 100, 400, 0, 7, 900, true},    {200, 0, 100000, 150, 0, 100000, false},
        {5, 0, 1000, 300, 0, 3000, false},
    };
    for (const Shape &s : shapes) {
        std::vector<int> d1, d2;
        for (const Term &t : random_terms(c, s.n1, s.low1, s.high1, 0))
            d1.push_back(t.deg);
        for (const Term &t : random_terms(c, s.n2, s.low2, s.high2, 0))
            d2.push_back(t.deg);
        const std::int64_t top = std::int64_t{d1.front()} + d2.front();
        const std::int64_t lowest = std::int64_t{d1.back()} + d2.back();
        const auto below = [&](std::int64_t from, std::int64_t to) { // products in [from, to)
            std::int64_t count = 0;
            for (const int a : d1)
                for (const int b : d2)
                    count += from <= std::int64_t{a} + b && std::int64_t{a} + b < to;
            return count;
        };
        for (const std::int64_t n : {lowest + 1, (lowest + top) / 3, (lowest + top) / 2, top}) {
            SCOPED_TRACE(testing::Message() << d1.size() << " x " << d2.size() << ", n " << n);
            const std::int64_t kept = below(lowest, n);
            EXPECT_EQ(polyp::detail::products_below(d1.data(), d1.size(), d2.data(), d2.size(), n),
                      kept);
            for (const int parts : {2, 3, 4, 8, 16}) {
                const std::vector<std::int64_t> bounds = polyp::detail::split_low_degrees(
                    d1.data(), d1.size(), d2.data(), d2.size(), n, parts);
                ASSERT_EQ(bounds.size(), static_cast<std::size_t>(parts) + 1);
                EXPECT_EQ(bounds.front(), n);
                EXPECT_EQ(bounds.back(), lowest);
                std::int64_t largest = 0;
                for (int k = 0; k < parts; ++k) {
                    EXPECT_GE(bounds[k], bounds[k + 1]) << "part " << k;
                    largest = std::max(largest, below(bounds[k + 1], bounds[k]));
                }
                // Dense operands: within 15% of the share, as the profile's buckets allow.
                if (s.dense && kept >= 100 * parts) {
                    EXPECT_LE(largest, kept / parts + kept / parts * 15 / 100) << parts << " parts";
                }
            }
        }
    }
}

// The same count and split for operands whose degrees follow one another, from their degrees
// alone: the count exact, each part within one degree's products of its share.
TEST(ListLowProduct, CountAndSplitOfConsecutiveOperands) {
    struct Consecutive {
        int high1, low1, high2, low2;
    };
    const Consecutive shapes[] = {
        {299, 0, 299, 0}, {999, 0, 199, 0}, {400, 100, 900, 7}, {0, 0, 50, 3}, {2, 0, 2, 0},
    };
    for (const Consecutive &s : shapes) {
        const auto n1 = static_cast<std::size_t>(s.high1 - s.low1 + 1);
        const auto n2 = static_cast<std::size_t>(s.high2 - s.low2 + 1);
        const std::int64_t top = std::int64_t{s.high1} + s.high2, lowest = s.low1 + s.low2;
        const auto below = [&](std::int64_t from, std::int64_t to) { // products in [from, to)
            std::int64_t count = 0;
            for (int a = s.low1; a <= s.high1; ++a)
                for (int b = s.low2; b <= s.high2; ++b)
                    count += from <= std::int64_t{a} + b && std::int64_t{a} + b < to;
            return count;
        };
        const std::int64_t per_degree = std::min(s.high1 - s.low1, s.high2 - s.low2) + 1;
        for (const std::int64_t n :
             {lowest + 1, (lowest + top) / 3, (lowest + top) / 2, top, top + 1}) {
            if (n <= lowest)
                continue;
            SCOPED_TRACE(testing::Message() << s.high1 << ".." << s.low1 << " x " << s.high2 << ".."
                                            << s.low2 << ", n " << n);
            const std::int64_t kept = below(lowest, n);
            EXPECT_EQ(polyp::detail::consecutive_products_below(n1, n2, lowest, n), kept);
            for (const int parts : {1, 2, 3, 4, 8, 16}) {
                const std::vector<std::int64_t> bounds =
                    polyp::detail::split_consecutive_degrees(n1, n2, lowest, n, parts);
                ASSERT_EQ(bounds.size(), static_cast<std::size_t>(parts) + 1);
                EXPECT_EQ(bounds.front(), n);
                EXPECT_EQ(bounds.back(), lowest);
                for (int k = 0; k < parts; ++k) {
                    EXPECT_GE(bounds[k], bounds[k + 1]) << "part " << k;
                    EXPECT_LE(below(bounds[k + 1], bounds[k]),
                              (kept + parts - 1) / parts + per_degree)
                        << "part " << k << " of " << parts;
                }
            }
        }
    }
}

} // namespace
