// Every fast path of the product against the plain algorithm that defines it, bit for bit:
// random integer and non-integer coefficients, non-finite ones, signed zeros, denormals, gaps,
// and both sides of every cut-off. Only NaNs compare loosely: which NaN an operation on two of
// them gives is the compiler's choice of operand order, so any NaN matches any NaN.
#include "common/vector_width.h"
#include "polyp_mult.h"
#include "polyt_mult.h"
#include "store_seams.h"
#include "support/capture.h"
#include "support/list_definitions.h"
#include "support/same_terms.h"
#include "support/terms.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <ostream>
#include <random>

// Paths by name in failure messages.
namespace polyt::detail {
void PrintTo(Path path, std::ostream *out) { *out << path_name(path); }
} // namespace polyt::detail
namespace polyp::detail {
void PrintTo(Path path, std::ostream *out) { *out << path_name(path); }
} // namespace polyp::detail

namespace {

testing::AssertionResult same_record(const polyt::Polynome &got, const polyt::Polynome &expected) {
    if (got.degre != expected.degre)
        return testing::AssertionFailure()
               << "degree " << got.degre << ", expected " << expected.degre;
    for (int k = 0; k < polyt::capacite; ++k)
        if (!same(got.coeff[k], expected.coeff[k]))
            return testing::AssertionFailure() << "slot " << k << ": " << Term{got.coeff[k], k}
                                               << ", expected " << Term{expected.coeff[k], k};
    return testing::AssertionSuccess();
}

// Coefficients of every kind the arithmetic treats apart.
class Coefficients {
  public:
    explicit Coefficients(unsigned seed) : random(seed) {}
    float integer() { return static_cast<float>(static_cast<int>(random() % 19) - 9); }
    float any() { return std::uniform_real_distribution<float>(-8.0f, 8.0f)(random); }
    float special() {
        const float specials[] = {INFINITY, -INFINITY, NAN, -NAN, 0.0f, -0.0f, 1e-41f, -3e38f};
        return specials[random() % 8];
    }
    // kind 0: integers, 1: any floats, 2: floats with a few specials among them
    float of_kind(int kind) {
        if (kind == 2 && random() % 6 == 0)
            return special();
        return kind == 0 ? integer() : any();
    }
    unsigned pick(unsigned n) { return static_cast<unsigned>(random() % n); }

  private:
    std::mt19937 random;
};

// ---- array form

polyt::Polynome random_record(Coefficients &c, int degree, int kind, bool gaps) {
    polyt::Polynome P;
    polyt::zero(&P);
    for (int i = 0; i <= degree; ++i)
        P.coeff[i] = gaps && i != degree && c.pick(3) == 0 ? 0.0f : c.of_kind(kind);
    if (P.coeff[degree] == 0.0f)
        P.coeff[degree] = 1.0f; // keep the record non-null and the degree its own
    P.degre = degree;
    return P;
}

// Slot products on both sides of the cut-off, unbalanced and swapped.
TEST(ArrayProduct, ChoosePathOnBothSidesOfTheCutOff) {
    using polyt::detail::Path;
    struct Case {
        int n1, n2;
        Path path;
    };
    const Case cases[] = {
        {1, 1, Path::definition}, {1, 15, Path::definition}, {15, 1, Path::definition},
        {1, 16, Path::blocked},   {16, 1, Path::blocked},    {3, 5, Path::definition},
        {5, 3, Path::definition}, {4, 4, Path::blocked},     {2, 7, Path::definition},
        {7, 2, Path::definition}, {2, 8, Path::blocked},     {8, 2, Path::blocked},
        {35, 35, Path::blocked},  {70, 1, Path::blocked},    {1, 70, Path::blocked},
    };
    for (const Case &c : cases)
        EXPECT_EQ(polyt::detail::choose_path({c.n1, c.n2}), c.path) << c.n1 << " x " << c.n2;
}

TEST(ArrayProduct, EveryPathGivesTheDefinitionsBitsOnEveryDegreePair) {
    using polyt::detail::Path;
    Coefficients c(11);
    for (int d1 = 0; d1 < polyt::capacite; ++d1)
        for (int d2 = 0; d1 + d2 < polyt::capacite; ++d2) {
            const int kind = (d1 + d2) % 3;
            const polyt::Polynome P1 = random_record(c, d1, kind, d2 % 2 == 0);
            const polyt::Polynome P2 = random_record(c, d2, kind, d1 % 2 == 0);
            polyt::Polynome expected, got;
            polyt::detail::mult_definition(P1, P2, &expected);
            SCOPED_TRACE(testing::Message()
                         << "degrees " << d1 << " and " << d2 << ", kind " << kind);
            for (Path path : polyt::detail::paths) {
                std::memset(&got, 0x7f, sizeof got);
                polyt::detail::mult_by(path, P1, P2, &got);
                ASSERT_TRUE(same_record(got, expected)) << polyt::detail::path_name(path);
            }
            std::memset(&got, 0x7f, sizeof got);
            polyt::detail::mult_blocked(P1, P2, &got, 4); // the narrower vectors too
            ASSERT_TRUE(same_record(got, expected)) << "blocked, 4 lanes";
            polyt::mult(P1, P2, &got);
            ASSERT_TRUE(same_record(got, expected)) << "mult";
        }
}

// Products of the operands' own terms only: a non-finite coefficient never meets the zeros
// around the other operand, in either order.
TEST(ArrayProduct, NonFiniteCoefficientsMultiplyOnlyTerms) {
    struct Case {
        Terms P1, P2, product;
    };
    const Case cases[] = {
        {{{INFINITY, 1}}, {{1, 0}}, {{INFINITY, 1}}},
        {{{1, 5}, {1, 0}}, {{1, 1}, {INFINITY, 0}}, {{1, 6}, {INFINITY, 5}, {1, 1}, {INFINITY, 0}}},
        {{{1, 31}, {NAN, 30}}, {{1, 2}, {1, 0}}, {{1, 33}, {NAN, 32}, {1, 31}, {NAN, 30}}},
    };
    for (const Case &c : cases)
        for (const bool swapped : {false, true}) {
            polyt::Polynome P;
            const polyt::Polynome P1 = array_of(swapped ? c.P2 : c.P1);
            const polyt::Polynome P2 = array_of(swapped ? c.P1 : c.P2);
            polyt::mult(P1, P2, &P);
            EXPECT_TRUE(same_terms(terms_of(P), c.product)) << (swapped ? "swapped" : "");
            EXPECT_EQ(check_invariants(P), "");
        }
}

// The kernel finds a non-finite term by the slots it produces; one that lands only in the last
// vector of the record, partial at either width (70 slots), must be found there too.
TEST(ArrayProduct, NonFiniteSlotsInTheLastVectorAreFound) {
    struct Case {
        Terms P1, P2, product;
    };
    const Case cases[] = {
        {{{1, 5}, {1, 0}}, {{INFINITY, 64}}, {{INFINITY, 69}, {INFINITY, 64}}},
        {{{1, 1}}, {{INFINITY, 68}}, {{INFINITY, 69}}},
        {{{1, 1}}, {{NAN, 68}}, {{NAN, 69}}},
    };
    const std::vector<int> widths = polynomes::detail::float_lane_widths();
    for (const Case &c : cases)
        for (const int lanes : widths)
            for (const bool swapped : {false, true}) {
                polyt::Polynome P;
                const polyt::Polynome P1 = array_of(swapped ? c.P2 : c.P1);
                const polyt::Polynome P2 = array_of(swapped ? c.P1 : c.P2);
                polyt::detail::mult_blocked(P1, P2, &P, lanes);
                EXPECT_TRUE(same_terms(terms_of(P), c.product))
                    << lanes << " lanes" << (swapped ? ", swapped" : "");
            }
}

// ---- list form

using polyp::Polynome;
using polyp::detail::NewList;
using polyp::detail::Path;
using polyp::detail::path_name;
using polyp::detail::ProductShape;
using polyp::detail::shape_of;

Terms product_by(Path path, Polynome P1, Polynome P2) {
    NewList product;
    polyp::detail::mult_by(path, P1, P2, shape_of(P1, P2), product);
    return terms_of(product.hand_over());
}

Terms product_by_mult(Polynome P1, Polynome P2) {
    Polynome P;
    polyp::mult(P1, P2, &P);
    return terms_of(P);
}

// Every path and mult itself give the definition's cells and bits.
void expect_every_path_gives_the_definition(Polynome P1, Polynome P2, const std::string &what) {
    const Terms expected = product_by(Path::definition, P1, P2);
    for (Path path : polyp::detail::paths) {
        if (path != Path::definition) {
            EXPECT_TRUE(same_terms(product_by(path, P1, P2), expected))
                << what << ", " << path_name(path);
        }
    }
    EXPECT_TRUE(same_terms(product_by_mult(P1, P2), expected)) << what << ", mult";
    for (int lanes : polynomes::detail::float_lane_widths()) {
        NewList product;
        polyp::detail::mult_dense(P1, P2, shape_of(P1, P2), product, lanes);
        EXPECT_TRUE(same_terms(terms_of(product.hand_over()), expected))
            << what << ", dense, " << lanes << " lanes";
    }
}

// Distinct degrees drawn from [low, high], in decreasing order, n of them at most.
Terms random_list_terms(Coefficients &c, int n, int low, int high, int kind) {
    std::vector<int> degrees;
    const long long width = static_cast<long long>(high) - low + 1;
    for (int k = 0; k < n; ++k)
        degrees.push_back(static_cast<int>(low + static_cast<long long>(c.pick(1u << 30)) % width));
    std::sort(degrees.begin(), degrees.end(), std::greater<int>());
    degrees.erase(std::unique(degrees.begin(), degrees.end()), degrees.end());
    Terms terms;
    for (int d : degrees)
        terms.push_back({c.of_kind(kind), d});
    return terms;
}

// Every degree from high down to low.
Terms consecutive_terms(Coefficients &c, int low, int high, int kind) {
    Terms terms;
    for (int d = high; d >= low; --d)
        terms.push_back({c.of_kind(kind), d});
    return terms;
}

// Operands of every kind the paths treat apart.
struct ListShape {
    const char *what;
    int n1, low1, high1, n2, low2, high2; // n == 0: every degree from high to low

    Terms terms(Coefficients &c, int n, int low, int high, int kind) const {
        return n == 0 ? consecutive_terms(c, low, high, kind)
                      : random_list_terms(c, n, low, high, kind);
    }
    Polynome P1(Coefficients &c, int kind) const {
        return list_of(terms(c, n1, low1, high1, kind));
    }
    Polynome P2(Coefficients &c, int kind) const {
        return list_of(terms(c, n2, low2, high2, kind));
    }
};
const ListShape list_shapes[] = {
    {"dense, consecutive", 0, 0, 39, 0, 0, 29},
    {"consecutive, runs longer than a block of sums", 0, 0, 199, 0, 0, 149},
    {"consecutive, P1 shorter", 0, 0, 30, 0, 0, 120},
    {"consecutive P2, gaps in a shorter P1", 12, 0, 300, 0, 0, 200},
    {"consecutive P1, gaps in P2", 0, 3, 50, 20, 0, 200},
    {"dense with gaps", 40, 0, 60, 25, 5, 40},
    {"many ties on few degrees", 60, 0, 80, 60, 0, 80},
    {"many ties, P1 shorter", 20, 0, 40, 60, 0, 80},
    {"sparse", 50, 0, 100000, 40, 0, 100000},
    {"sparse, P1 shorter", 7, 0, 5000, 90, 0, 5000},
    {"one term against many", 1, 0, 1000, 120, 0, 100000},
    {"high degrees", 30, INT_MAX / 2 - 100000, INT_MAX / 2, 30, INT_MAX / 2 - 50, INT_MAX / 2},
    {"span wider than a window", 80, 0, 3 * polyp::detail::dense_window, 80, 0, 5000},
};

TEST(ListProduct, EveryPathGivesTheDefinitionsCellsAndBits) {
    Coefficients c(21);
    for (const ListShape &s : list_shapes)
        for (int kind = 0; kind < 3; ++kind)
            for (int round = 0; round < 4; ++round) {
                const Polynome P1 = s.P1(c, kind), P2 = s.P2(c, kind);
                expect_every_path_gives_the_definition(
                    P1, P2, std::string(s.what) + ", kind " + std::to_string(kind));
            }
}

// The skewed block (polyp_mult_skewed.h), asked for on every run from `skewed_from` outer cells
// on, and never, at every width. Its edges: runs of 1 and 2 cells, runs shorter than a ramp
// (width * (vectors - 1) steps), runs about a block of sums long (128 at 16 lanes), inner runs
// just longer than the outer, both directions (the shorter operand is the outer one, P1 walked
// from its last cell up), outer runs cut by a gap, several windows, and ranges of degrees as
// threads and multbas ask for them.
struct SkewedShape {
    const char *what;
    int n1, n2;     // consecutive degrees from 0, or from `gap_at` on, `gap` degrees higher
    int gap_at = 0; // in P2
    int gap = 0;
    int low = 0; // the lowest degree of P1
};

// Mostly factors whose products are +-0 or underflow to it, with ones and a few infinities: a
// product added where none belongs turns a -0 sum into +0, a 0 * inf one into NaN, and one left
// out changes a sum of ones.
float zeros_kind(Coefficients &c) {
    const float values[] = {0.0f, -0.0f, 1e-30f, -1e-30f, 1.0f, -1.0f};
    return c.pick(150) == 0 ? (c.pick(2) == 0 ? INFINITY : -INFINITY) : values[c.pick(6)];
}

Terms skewed_terms(Coefficients &c, int n, int low, int gap_at, int gap, int kind) {
    Terms terms;
    for (int k = n - 1; k >= 0; --k) {
        const float x = kind == 3 ? zeros_kind(c) : c.of_kind(kind);
        terms.push_back({x, low + k + (gap > 0 && k >= gap_at ? gap : 0)});
    }
    return terms;
}

Terms in_range(const Terms &terms, std::int64_t high_end, std::int64_t low) {
    Terms kept;
    for (const Term &t : terms)
        if (t.deg < high_end && t.deg >= low)
            kept.push_back(t);
    return kept;
}

TEST(ListProduct, SkewedBlockGivesTheDefinitionsBitsOnEveryRunLength) {
    std::vector<SkewedShape> shapes = {
        {"one against many", 300, 1},
        {"a ramp long", 112, 112},
        {"one cell, a gap, a short run", 200, 9, 1, 1},
        {"cut by a gap", 600, 400, 130, 10},
        {"cut by a gap, P1 shorter", 250, 700, 200, 3},
        {"windows", 9000, 300},
        {"windows, P1 shorter", 300, 9000},
        {"high degrees", 300, 300, 0, 0, 1 << 20},
    };
    for (int outer : {2, 15, 16, 17, 100, 111, 113, 127, 128, 129, 255, 256, 257})
        for (int more : {0, 1, 15, 129})
            shapes.push_back({"lengths", outer + more, outer});
    for (int outer : {17, 128, 257})
        shapes.push_back({"lengths, P1 shorter", outer, outer + 20});
    Coefficients c(29);
    for (const SkewedShape &s : shapes)
        for (int kind : {0, 1, 3}) {
            const Polynome P1 = list_of(skewed_terms(c, s.n1, s.low, 0, 0, kind));
            const Polynome P2 = list_of(skewed_terms(c, s.n2, 0, s.gap_at, s.gap, kind));
            const Terms expected = product_by(Path::definition, P1, P2);
            const ProductShape shape = shape_of(P1, P2);
            const std::string what = std::string(s.what) + " " + std::to_string(s.n1) + " x " +
                                     std::to_string(s.n2) + ", kind " + std::to_string(kind);
            for (int lanes : polynomes::detail::float_lane_widths())
                for (int from : {1, 2, polyp::detail::skewed_min_run, INT_MAX}) {
                    NewList product;
                    polyp::detail::mult_dense(P1, P2, shape, product, lanes, from);
                    EXPECT_TRUE(same_terms(terms_of(product.hand_over()), expected))
                        << what << ", " << lanes << " lanes, skewed from " << from;
                    // Ranges: the top alone, a low product's, one inside, the lowest degree.
                    const std::int64_t top = shape.top, span = shape.span();
                    const std::int64_t ranges[][2] = {{top + 1, top},
                                                      {shape.lowest + span / 2, shape.lowest},
                                                      {top - span / 3, top - span / 3 - 150},
                                                      {shape.lowest + 1, shape.lowest}};
                    for (const auto &range : ranges) {
                        if (range[1] < shape.lowest || range[0] <= range[1])
                            continue;
                        NewList part;
                        polyp::detail::with_dense_kernel(
                            P1, P2, shape, lanes,
                            [&](const polyp::detail::Kernel &kernel) {
                                kernel.sum_range(range[0], range[1], part);
                            },
                            from);
                        EXPECT_TRUE(same_terms(terms_of(part.hand_over()),
                                               in_range(expected, range[0], range[1])))
                            << what << ", " << lanes << " lanes, skewed from " << from
                            << ", degrees " << range[1] << " to " << range[0] - 1;
                    }
                }
        }
}

// Runs longer than a window (dense_window degrees), whose first windows some of the run's cells
// do not reach, against the blocks of runs at 4 lanes (the test above ties those to the
// definition): 8300 x 8300 terms, too many for the definition's walks.
TEST(ListProduct, SkewedRunsLongerThanAWindowGiveTheBlocksBits) {
    Coefficients c(31);
    const int n = polyp::detail::dense_window + 108;
    for (int kind : {1, 3}) {
        const Polynome P1 = list_of(skewed_terms(c, n, 0, 0, 0, kind));
        const Polynome P2 = list_of(skewed_terms(c, n, 0, 0, 0, kind));
        const ProductShape shape = shape_of(P1, P2);
        NewList blocks;
        polyp::detail::mult_dense(P1, P2, shape, blocks, 4, INT_MAX);
        const Terms expected = terms_of(blocks.hand_over());
        for (int lanes : polynomes::detail::float_lane_widths()) {
            NewList product;
            polyp::detail::mult_dense(P1, P2, shape, product, lanes);
            EXPECT_TRUE(same_terms(terms_of(product.hand_over()), expected))
                << "kind " << kind << ", " << lanes << " lanes";
        }
    }
}

// The first product on a degree becomes the cell as it is: -0 stays -0, an underflow to -0
// too; later ones are added in the order of P2's cells, which decides the rounding.
TEST(ListProduct, FirstProductIsKeptAndLaterOnesAddInP2Order) {
    struct Case {
        const char *what;
        Terms P1, P2, product;
    };
    Terms tiny, small_negative, minus_zeros;
    for (int d = 19; d >= 0; --d) {
        tiny.push_back({1e-30f, d});
        small_negative.push_back({-1e-20f, d});
    }
    for (int d = 38; d >= 0; --d)
        minus_zeros.push_back({-0.0f, d});
    // Long runs of consecutive terms, added a vector at a time: every product -0.
    Terms ones, zeros, long_minus_zeros;
    for (int d = 199; d >= 0; --d)
        ones.push_back({1, d});
    for (int d = 39; d >= 0; --d)
        zeros.push_back({-0.0f, d});
    for (int d = 238; d >= 0; --d)
        long_minus_zeros.push_back({-0.0f, d});
    // Products at the edge of underflow: 2^-150 is halfway to the least subnormal and rounds
    // to -0; 2^-149 is that subnormal, and sums of it are exact.
    Terms halfway, least, twice_least, minus_zeros_25, least_sums;
    for (int d = 12; d >= 0; --d) {
        halfway.push_back({0x1p-75f, d});
        least.push_back({-0x1p-75f, d});
        twice_least.push_back({-0x1p-74f, d});
    }
    for (int d = 24; d >= 0; --d) {
        minus_zeros_25.push_back({-0.0f, d});
        least_sums.push_back({-static_cast<float>(13 - std::abs(d - 12)) * 0x1p-149f, d});
    }
    const Case cases[] = {
        {"-0 first", {{0, 1}}, {{-1, 0}}, {{-0.0f, 1}}},
        {"-0 then -0", {{0, 1}, {0, 0}}, {{-1, 1}, {-1, 0}}, {{-0.0f, 2}, {-0.0f, 1}, {-0.0f, 0}}},
        // Degree 2 receives 1e8, then 1, then -1e8: 1e8 + 1 rounds back to 1e8.
        {"rounding order",
         {{1, 2}, {1, 1}, {1e8f, 0}},
         {{1, 2}, {1, 1}, {-1e8f, 0}},
         {{1, 4}, {2, 3}, {0, 2}, {0, 1}, {-1e16f, 0}}},
        // No factor is 0, yet every product underflows to -0.
        {"underflow to -0", tiny, small_negative, minus_zeros},
        {"-0 factors on long runs", ones, zeros, long_minus_zeros},
        {"products of 2^-150", halfway, least, minus_zeros_25},
        {"products of 2^-149", halfway, twice_least, least_sums},
    };
    for (const Case &c : cases)
        for (Path path : polyp::detail::paths)
            EXPECT_TRUE(same_terms(product_by(path, list_of(c.P1), list_of(c.P2)), c.product))
                << c.what << ", " << path_name(path);
    for (const Case &c : cases)
        EXPECT_TRUE(same_terms(product_by_mult(list_of(c.P1), list_of(c.P2)), c.product))
            << c.what << ", mult";
}

TEST(ListProduct, DegreesUpToIntMax) {
    const Polynome top = list_of({{2, INT_MAX - 3}, {3, INT_MAX - 9}, {1, INT_MAX - 20}});
    const Polynome low = list_of({{1, 3}, {-1, 2}, {5, 0}});
    EXPECT_EQ(product_by(Path::definition, top, low).front(), (Term{2, INT_MAX}));
    expect_every_path_gives_the_definition(top, low, "up to INT_MAX");
}

// Shapes on both sides of every cut-off, unbalanced and swapped ones among them, with the path
// the dispatch takes for each.
struct BoundaryShape {
    ProductShape shape;
    Path path;
};
constexpr int top = INT_MAX;
const BoundaryShape boundary_shapes[] = {
    // The walks' limit, on the shorter side: 2048 = n2 * n1 * n2 for the definition,
    // n1 * n1 * n2 for walk_p1, which takes the ties.
    {{1, 1, 0, 0}, Path::walk_p1},
    {{2048, 1, 12293, 0}, Path::definition},
    {{2049, 1, 12293, 0}, Path::dense},
    {{512, 2, 3000, 0}, Path::definition},
    {{513, 2, 3000, 0}, Path::dense},
    {{16, 8, 100000, 0}, Path::definition},
    {{8, 16, 100000, 0}, Path::walk_p1},
    {{32, 8, 100000, 0}, Path::definition},
    {{33, 8, 100000, 0}, Path::definition},
    {{40, 6, 1000, 0}, Path::definition},
    {{6, 40, 1000, 0}, Path::walk_p1},
    {{6, 56, 1000, 0}, Path::walk_p1},
    {{6, 57, 1000, 0}, Path::dense},
    {{45, 1, 100000, 0}, Path::definition},
    {{1, 45, 100000, 0}, Path::walk_p1},
    {{12, 12, 1000, 0}, Path::walk_p1},
    {{13, 13, 1000, 0}, Path::dense},
    // On sparse terms the walks go on to 8192 steps, the definition's while n2 <= 10.
    {{13, 13, 100000, 0}, Path::walk_p1},
    {{20, 20, 100000, 0}, Path::walk_p1},
    {{21, 21, 100000, 0}, Path::heap},
    {{4, 512, 100000, 0}, Path::walk_p1},
    {{4, 513, 100000, 0}, Path::heap},
    {{513, 4, 100000, 0}, Path::heap},
    {{1, 8192, 100000000, 0}, Path::walk_p1},
    {{1, 8193, 100000000, 0}, Path::heap},
    {{8192, 1, 100000000, 0}, Path::definition},
    {{8193, 1, 100000000, 0}, Path::heap},
    {{81, 10, 1000000, 0}, Path::definition},
    {{82, 10, 1000000, 0}, Path::heap},
    {{40, 11, 1000000, 0}, Path::heap},
    {{11, 40, 1000000, 0}, Path::walk_p1},
    // The dense limit, 6 degrees a product.
    {{16, 16, 1535, 0}, Path::dense},
    {{16, 16, 1536, 0}, Path::walk_p1},
    {{24, 24, 3455, 0}, Path::dense},
    {{24, 24, 3456, 0}, Path::heap},
    {{24, 24, 1000 + 3455, 1000}, Path::dense},
    {{24, 24, 1000 + 3456, 1000}, Path::heap},
    {{300, 3, 5399, 0}, Path::dense},
    {{300, 3, 5400, 0}, Path::definition},
    {{300, 11, 19800, 0}, Path::heap},
    {{3, 300, 5399, 0}, Path::dense},
    {{3, 300, 5400, 0}, Path::walk_p1},
    {{3, 3000, 53999, 0}, Path::dense},
    {{3, 3000, 54000, 0}, Path::heap},
    {{1, 3000, 17999, 0}, Path::dense},
    {{1, 3000, 18000, 0}, Path::walk_p1},
    {{3000, 1, 17999, 0}, Path::dense},
    {{3000, 1, 18000, 0}, Path::definition},
    {{9000, 1, 54000, 0}, Path::heap},
    // Sparse products by ranges of degrees from 2^18 products on.
    {{511, 513, 100000000, 0}, Path::heap},
    {{512, 512, 100000000, 0}, Path::mixed},
    {{1, 262143, 100000000, 0}, Path::heap},
    {{1, 262144, 100000000, 0}, Path::mixed},
    {{512, 512, 6 * 262144 - 1, 0}, Path::dense},
    {{512, 512, 6 * 262144, 0}, Path::mixed},
    // Spans and counts past 2^31.
    {{20, 20, top, 0}, Path::walk_p1},
    {{30, 30, top, 0}, Path::heap},
    {{20, 20, top, top - 38}, Path::dense},
    {{2, 2, top, top - 2}, Path::walk_p1},
    {{3, 2, top, top - 3}, Path::definition},
    {{1, top, top, 0}, Path::dense},
    {{top, top, top, 0}, Path::dense},
    {{top, 1, top, 0}, Path::dense},
    {{2, top / 16, top, 0}, Path::mixed},
    {{2, top / 8, top, 0}, Path::dense},
};

TEST(ListProduct, ChoosePathOnBothSidesOfEveryCutOff) {
    for (const BoundaryShape &b : boundary_shapes) {
        const ProductShape &s = b.shape;
        EXPECT_EQ(polyp::detail::choose_path(s), b.path)
            << s.n1 << " x " << s.n2 << " cells, degrees " << s.top << " to " << s.lowest;
    }
}

// Degrees from high down to low, n of them (n >= 2: high and low among them) spread evenly.
std::vector<int> spread(std::int64_t n, int low, int high) {
    std::vector<int> degrees;
    for (std::int64_t k = 0; k < n; ++k)
        degrees.push_back(
            static_cast<int>(high - (n == 1 ? 0 : k * (std::int64_t{high} - low) / (n - 1))));
    return degrees;
}

// Two lists of the shape given: one of them is a single term where the shape has one, else P2
// is every degree from n2 - 1 down to 0 and P1 is spread over the rest.
std::pair<Terms, Terms> operands_of(const ProductShape &s, Coefficients &c, int kind) {
    std::vector<int> d1, d2;
    if (s.n1 == 1) {
        d1 = {s.lowest};
        d2 = spread(s.n2, 0, s.top - s.lowest);
    } else if (s.n2 == 1) {
        d1 = spread(s.n1, s.lowest, s.top);
        d2 = {0};
    } else {
        d1 = spread(s.n1, s.lowest, s.top - static_cast<int>(s.n2 - 1));
        d2 = spread(s.n2, 0, static_cast<int>(s.n2 - 1));
    }
    std::pair<Terms, Terms> terms;
    for (int d : d1)
        terms.first.push_back({c.of_kind(kind), d});
    for (int d : d2)
        terms.second.push_back({c.of_kind(kind), d});
    return terms;
}

TEST(ListProduct, EveryPathOnTheBoundaryShapes) {
    Coefficients c(31);
    for (const BoundaryShape &b : boundary_shapes) {
        const ProductShape &s = b.shape;
        if (s.n1 * s.n2 > 10000 || std::max(s.n1, s.n2) * s.n1 * s.n2 > (1 << 24))
            continue; // shapes for the choice alone, or that a walk would take long on
        for (int kind = 0; kind < 3; ++kind) {
            const auto [t1, t2] = operands_of(s, c, kind);
            const Polynome P1 = list_of(t1), P2 = list_of(t2);
            const ProductShape built = shape_of(P1, P2);
            ASSERT_TRUE(built.n1 == s.n1 && built.n2 == s.n2 && built.top == s.top &&
                        built.lowest == s.lowest)
                << s.n1 << " x " << s.n2 << ", " << s.top << " to " << s.lowest;
            expect_every_path_gives_the_definition(
                P1, P2,
                std::to_string(s.n1) + " x " + std::to_string(s.n2) + " cells, degrees " +
                    std::to_string(s.top) + " to " + std::to_string(s.lowest) + ", kind " +
                    std::to_string(kind));
        }
    }
}

// ---- list form, shared among threads

namespace shared {

using polyp::detail::split_degrees;

std::vector<int> degrees_of(Polynome P) {
    std::vector<int> d;
    for (; P != nullptr; P = P->lien)
        d.push_back(P->element.degre);
    return d;
}

Terms product_by(Path path, Polynome P1, Polynome P2, const std::vector<std::int64_t> &bounds,
                 int threads) {
    NewList product;
    polyp::detail::mult_shared(path, P1, P2, shape_of(P1, P2), bounds, threads, product);
    return terms_of(product.hand_over());
}

// The degree that the most products fall on.
std::int64_t busiest_degree(Polynome P1, Polynome P2) {
    std::map<std::int64_t, int> products;
    for (const int a : degrees_of(P1))
        for (const int b : degrees_of(P2))
            ++products[std::int64_t{a} + b];
    return std::max_element(products.begin(), products.end(),
                            [](const auto &x, const auto &y) { return x.second < y.second; })
        ->first;
}

// Splits from split_degrees on 1, 2, 3 and 7 threads, and splits by hand: at the top, at the
// bottom, on each side of the degree with the most products, and with empty parts.
std::vector<std::vector<std::int64_t>> splits_of(Polynome P1, Polynome P2) {
    const ProductShape s = shape_of(P1, P2);
    const std::int64_t top = s.top, lowest = s.lowest, busy = busiest_degree(P1, P2);
    std::vector<std::vector<std::int64_t>> splits;
    for (int threads : {1, 2, 3, 7})
        splits.push_back(split_degrees(degrees_of(P1), degrees_of(P2), threads));
    const std::vector<std::vector<std::int64_t>> by_hand = {
        {top + 1, top, lowest},
        {top + 1, lowest + 1, lowest},
        {top + 1, busy, lowest},
        {top + 1, busy + 1, lowest},
        {top + 1, busy + 1, busy + 1, busy, busy, lowest + 1, lowest + 1, lowest},
    };
    for (const auto &bounds : by_hand)
        if (std::is_sorted(bounds.rbegin(), bounds.rend()))
            splits.push_back(bounds);
    return splits;
}

std::string text_of(const std::vector<std::int64_t> &bounds) {
    std::string text;
    for (const std::int64_t b : bounds)
        text += " " + std::to_string(b);
    return text;
}

TEST(SharedListProduct, EveryPartingGivesTheDefinitionsCellsAndBits) {
    Coefficients c(41);
    for (const ListShape &s : list_shapes)
        for (int kind = 0; kind < 3; ++kind) {
            const Polynome P1 = s.P1(c, kind), P2 = s.P2(c, kind);
            const Terms expected = ::product_by(Path::definition, P1, P2);
            for (const auto &bounds : splits_of(P1, P2))
                for (Path path : {Path::dense, Path::heap, Path::mixed})
                    // As many threads as parts, and fewer, each taking part after part.
                    for (int threads : {static_cast<int>(bounds.size()) - 1, 2})
                        EXPECT_TRUE(same_terms(product_by(path, P1, P2, bounds, threads), expected))
                            << s.what << ", kind " << kind << ", " << path_name(path) << ", bounds"
                            << text_of(bounds) << ", " << threads << " threads";
        }
}

// Above the cut-off, mult shares the product as taches says, and gives the same cells.
TEST(SharedListProduct, MultGivesTheSameCellsOnAnyNumberOfThreads) {
    Coefficients c(42);
    // Above each cut-off: about 6000^2 dense products, 400^2 sparse ones.
    // The shorter operand first too: the dense path then walks it as the outer one, in
    // increasing degrees.
    const Terms dense = consecutive_terms(c, 0, 5999, 1);
    const Terms shorter = consecutive_terms(c, 0, 3999, 1),
                longer = consecutive_terms(c, 0, 8999, 1);
    const Terms sparse = random_list_terms(c, 400, 0, 1000000, 2);
    ASSERT_GE(dense.size() * dense.size(), polyp::detail::threaded_min_dense_products);
    ASSERT_GE(shorter.size() * longer.size(), polyp::detail::threaded_min_dense_products);
    ASSERT_GE(sparse.size() * sparse.size(), polyp::detail::threaded_min_heap_products);
    const std::pair<const Terms &, const Terms &> operands[] = {
        {dense, dense}, {shorter, longer}, {longer, shorter}, {sparse, sparse}};
    for (const auto &[t1, t2] : operands) {
        const Polynome P1 = list_of(t1), P2 = list_of(t2);
        polyp::taches(1);
        const Terms expected = product_by_mult(P1, P2);
        for (int threads : {2, 3, 7}) {
            polyp::taches(threads);
            EXPECT_TRUE(same_terms(product_by_mult(P1, P2), expected))
                << t1.size() << " x " << t2.size() << " terms, " << threads << " threads";
        }
    }
    EXPECT_EQ(captured_stdout([] { polyp::taches(1024); }), "");
    polyp::taches(1);
    EXPECT_EQ(captured_stdout([] { polyp::taches(0); }), "ERREUR");
    EXPECT_EQ(captured_stdout([] { polyp::taches(1025); }), "ERREUR");
}

// A cell that fails in any part leaves the output as it was and gives back every cell of every
// part.
TEST(SharedListProduct, AFailedCellInAnyPartGivesEverythingBack) {
    Coefficients c(43);
    const Polynome dense = list_of(consecutive_terms(c, 0, 30, 0));
    const Polynome sparse = list_of(random_list_terms(c, 30, 0, 100000, 0));
    for (const Polynome P : {dense, sparse})
        for (Path path : {Path::dense, Path::heap}) {
            const auto bounds = split_degrees(degrees_of(P), degrees_of(P), 3);
            std::size_t in_use = polyp::store::cells_in_use();
            const std::size_t cells = product_by(path, P, P, bounds, 3).size();
            ASSERT_EQ(polyp::store::cells_in_use(), in_use + cells);
            for (std::size_t n = 0; n < cells; n += 1 + cells / 40) {
                SCOPED_TRACE(std::string(path_name(path)) + ", cell " + std::to_string(n));
                in_use = polyp::store::cells_in_use();
                NewList product;
                product.append(1, 1000000000); // what the output holds already stays
                polyp::store::fail_after_in_any_thread(static_cast<long>(n));
                EXPECT_THROW(
                    polyp::detail::mult_shared(path, P, P, shape_of(P, P), bounds, 3, product),
                    std::bad_alloc);
                polyp::store::fail_after_in_any_thread(-1);
                EXPECT_EQ(polyp::store::cells_in_use(), in_use + 1);
                EXPECT_TRUE(same_terms(terms_of(product.hand_over()), {{1, 1000000000}}));
            }
        }
}

} // namespace shared

// ---- paths per range of degrees

using polyp::detail::DegreeProfile;
using polyp::detail::PathRanges;

std::string ranges_text(const PathRanges &ranges) {
    std::string text = shared::text_of(ranges.bounds) + ":";
    for (const Path path : ranges.paths)
        text += std::string(" ") + path_name(path);
    return text;
}

// Each range by its products against its width: dense where the span has at most 6 degrees a
// product (as choose_path decides a whole product), heap elsewhere; a range without products
// takes the path above it, the first ones the first range's with products; neighbours of a path
// are joined, and the last range reaches the lowest degree.
TEST(MixedListProduct, ChooseRangesOnATableOfProfiles) {
    struct Case {
        const char *what;
        std::int64_t top, lowest, width;
        std::vector<double> products; // the profile's
        std::vector<std::int64_t> bounds;
        std::vector<Path> paths;
    };
    constexpr Path D = Path::dense, H = Path::heap;
    // 16.5 products in 100 degrees are dense, 16 not; ranges without products take the path
    // above them, the first ones the first one's with products.
    const Case cases[] = {
        {"all sparse", 999, 0, 100, {1, 5, 16, 0, 3}, {1000, 0}, {H}},
        {"all dense", 999, 0, 100, {17, 100, 300}, {1000, 0}, {D}},
        {"the limit", 999, 0, 100, {16, 16.5, 16}, {1000, 900, 800, 0}, {H, D, H}},
        {"block, tail", 999, 0, 100, {2, 0, 0, 1, 0, 0, 0, 0, 0, 5000}, {1000, 100, 0}, {H, D}},
        {"empty first", 999, 0, 100, {0, 0, 500, 1}, {1000, 700, 0}, {D, H}},
        {"empty after", 999, 0, 100, {500, 0, 0, 1, 500}, {1000, 700, 600, 0}, {D, H, D}},
        {"past lowest", 999, 950, 20, {1, 100, 0, 0, 0}, {1000, 980, 950}, {H, D}},
        {"no products", 10, 0, 1, {0, 0}, {11, 0}, {H}},
    };
    for (const Case &c : cases) {
        const PathRanges ranges =
            polyp::detail::choose_ranges(DegreeProfile{c.top, c.lowest, c.width, c.products});
        EXPECT_EQ(ranges.bounds, c.bounds) << c.what << ":" << ranges_text(ranges);
        EXPECT_EQ(ranges.paths, c.paths) << c.what << ":" << ranges_text(ranges);
    }
}

// n consecutive terms from n - 1 down to 0, then `tail` terms spread over [from, to).
Terms block_and_tail(Coefficients &c, int n, int tail, int from, int to, int kind) {
    Terms terms;
    for (int k = 0; k < tail; ++k)
        terms.push_back(
            {c.of_kind(kind), to - 1 - static_cast<int>(std::int64_t{to - from} * k / tail)});
    for (int d = n - 1; d >= 0; --d)
        terms.push_back({c.of_kind(kind), d});
    return terms;
}

// A dense block with a far sparse tail, squared and against the block alone, both ways round:
// too sparse on the whole for the dense path, its block's square dense. The ranges mix both
// paths, and give the definition's cells and bits, on one thread and shared.
TEST(MixedListProduct, ADenseBlockWithAFarSparseTailGivesTheDefinitionsCells) {
    Coefficients c(51);
    for (int kind = 0; kind < 3; ++kind) {
        const Polynome mixed = list_of(block_and_tail(c, 300, 10, 1000000, 10000000, kind));
        const Polynome block = list_of(consecutive_terms(c, 0, 299, kind));
        const std::pair<Polynome, Polynome> operands[] = {
            {mixed, mixed}, {mixed, block}, {block, mixed}};
        for (const auto &[P1, P2] : operands) {
            const ProductShape shape = shape_of(P1, P2);
            ASSERT_NE(polyp::detail::choose_path({shape.n1, shape.n2, shape.top, shape.lowest}),
                      Path::dense);
            // The profile as the kernel takes it: both paths among the ranges.
            std::vector<int> d1, d2;
            for (const Term &t : terms_of(P1))
                d1.push_back(t.deg);
            for (const Term &t : terms_of(P2))
                d2.push_back(t.deg);
            const PathRanges ranges = polyp::detail::choose_ranges(
                polyp::detail::profile_degrees(d1.data(), d1.size(), d2.data(), d2.size()));
            EXPECT_EQ(ranges.paths.back(), Path::dense) << ranges_text(ranges);
            EXPECT_NE(std::count(ranges.paths.begin(), ranges.paths.end(), Path::heap), 0)
                << ranges_text(ranges);

            const Terms expected = product_by(Path::definition, P1, P2);
            const std::string what = std::to_string(shape.n1) + " x " + std::to_string(shape.n2) +
                                     " terms, kind " + std::to_string(kind);
            EXPECT_TRUE(same_terms(product_by(Path::mixed, P1, P2), expected)) << what;
            for (int threads : {2, 3, 7}) {
                NewList product;
                polyp::detail::mult_by(Path::mixed, P1, P2, shape, threads, product);
                EXPECT_TRUE(same_terms(terms_of(product.hand_over()), expected))
                    << what << ", " << threads << " threads";
            }
        }
    }
}

// The profile counts every product once, between the product's top and lowest degrees.
TEST(MixedListProduct, TheProfileCountsEveryProduct) {
    const std::vector<int> dense = [] {
        std::vector<int> d;
        for (int k = 2559; k >= 0; --k)
            d.push_back(k);
        return d;
    }();
    const std::vector<int> sparse = {2000000000, 1500000000, 70000, 600, 5, 0};
    for (const auto &[a, b] :
         {std::pair{dense, dense}, std::pair{dense, sparse}, std::pair{sparse, sparse}}) {
        const DegreeProfile profile =
            polyp::detail::profile_degrees(a.data(), a.size(), b.data(), b.size());
        EXPECT_EQ(profile.top, std::int64_t{a.front()} + b.front());
        EXPECT_EQ(profile.lowest, std::int64_t{a.back()} + b.back());
        double total = 0;
        for (const double n : profile.products)
            total += n;
        EXPECT_EQ(total, double(a.size()) * double(b.size()));
    }
}

} // namespace
