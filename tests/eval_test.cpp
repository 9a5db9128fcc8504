// Evaluation besides poly, in both forms: polys against poly bit for bit at every vector width
// the machine has and on both sides of the threads' cut-off; polytermes and polyprecis against
// the exact value, computed here in integers, on random and on ill-conditioned polynomials.
#include "support/capture.h"
#include "support/terms.h"

#include "polyp_eval.h"
#include "polyt_eval.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using boost::multiprecision::cpp_int;

// m * 2^e: every float, and every sum and product of them, exactly.
struct Exact {
    cpp_int m;
    long e = 0;
};

Exact exact(float f) { // f finite
    int e = 0;
    const float fraction = std::frexp(f, &e);
    return {cpp_int(static_cast<std::int32_t>(std::ldexp(fraction, 24))), e - 24L};
}

Exact operator*(const Exact &a, const Exact &b) { return {a.m * b.m, a.e + b.e}; }

Exact operator+(const Exact &a, const Exact &b) {
    const long e = std::min(a.e, b.e);
    return {(a.m << static_cast<unsigned>(a.e - e)) + (b.m << static_cast<unsigned>(b.e - e)), e};
}

Exact operator-(const Exact &a) { return {-a.m, a.e}; }

int sign(const Exact &a) { return a.m.sign(); }

Exact power(Exact x, int d) {
    Exact result{1, 0};
    for (; d > 0; d >>= 1, x = x * x)
        if (d & 1)
            result = result * x;
    return result;
}

// Near enough for a condition number or a tolerance.
double approximate(const Exact &a) {
    if (a.m == 0)
        return 0.0;
    const long bits = static_cast<long>(boost::multiprecision::msb(abs(a.m)));
    const long drop = std::max(0L, bits - 60);
    return std::ldexp(static_cast<double>(static_cast<std::int64_t>(a.m >> drop)),
                      static_cast<int>(a.e + drop));
}

// |value - exact| <= bound, exactly.
bool within(float value, const Exact &exact_value, float bound) {
    const Exact d = exact(value) + -exact_value;
    const Exact distance = sign(d) < 0 ? -d : d;
    return sign(exact(bound) + -distance) >= 0;
}

Exact value_of(const Terms &terms, float x) {
    Exact sum{0, 0};
    for (const Term &term : terms)
        sum = sum + exact(term.coeff) * power(exact(x), term.deg);
    return sum;
}

double magnitude_of(const Terms &terms, float x) { // sum |c x^d|
    double sum = 0;
    for (const Term &term : terms)
        sum += std::fabs(static_cast<double>(term.coeff)) *
               std::pow(std::fabs(static_cast<double>(x)), term.deg);
    return sum;
}

// A float ulp at the magnitude of v.
double ulp(double v) {
    return v == 0 ? 0x1p-149 : std::max(0x1p-149, std::ldexp(1.0, std::ilogb(v) - 23));
}

std::vector<int> lane_widths() {
    std::vector<int> widths{4};
    for (int lanes : {8, 16})
        if (lanes <= polyt::detail::polys_widest_lanes())
            widths.push_back(lanes);
    return widths;
}

template <class Form> struct Eval;
template <> struct Eval<ArrayForm> {
    static constexpr auto polys = polyt::polys;
    static constexpr auto polytermes = polyt::polytermes;
    static constexpr auto polyprecis = polyt::polyprecis;
    static void polys_lanes(const polyt::Polynome &P, const float *x, float *y, int n, int lanes) {
        polyt::detail::polys_lanes(P, x, y, n, lanes);
    }
    static constexpr int highest = polyt::capacite - 1;
};
template <> struct Eval<ListForm> {
    static constexpr auto polys = polyp::polys;
    static constexpr auto polytermes = polyp::polytermes;
    static constexpr auto polyprecis = polyp::polyprecis;
    static void polys_lanes(polyp::Polynome P, const float *x, float *y, int n, int lanes) {
        polyp::detail::polys_lanes(P, x, y, n, lanes);
    }
    static constexpr int highest = 2000; // sparse lists, as far as the exact values stay cheap
};

template <class Form> class Evaluation : public testing::Test {};
using Forms = testing::Types<ArrayForm, ListForm>;
struct FormNames {
    template <class Form> static std::string GetName(int) { return Form::name; }
};
TYPED_TEST_SUITE(Evaluation, Forms, FormNames);

// Points where Horner meets every kind of float: zeros of both signs, ones, subnormals, the
// ends of the range, infinities and NaN, and values whose powers overflow or underflow midway;
// then random ones of every magnitude and sign.
std::vector<float> points() {
    std::vector<float> x = {0.0f,     -0.0f,     1.0f,    -1.0f,    0x1p-149f,  -0x1p-149f,
                            1e-40f,   -3e-39f,   FLT_MIN, -FLT_MIN, FLT_MAX,    -FLT_MAX,
                            INFINITY, -INFINITY, NAN,     -NAN,     2.0f,       -0.5f,
                            1e5f,     -3e7f,     1e-20f,  1e19f,    1.0000001f, 0.99999994f};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> exponent(-40, 40);
    for (int k = 0; k < 200; ++k)
        x.push_back((k % 2 ? -1.0f : 1.0f) * std::pow(2.0f, exponent(random)));
    return x;
}

// Dense and sparse ones; large coefficients, whose sums overflow; -0 and +0 coefficients, which
// decide the signs of zeros; an infinite and a NaN one.
template <class Form> std::vector<Terms> polynomials() {
    std::vector<Terms> all = {
        {},
        {{-0.0f, 0}},
        {{3.0f, 0}},
        {{1.0f, 1}},
        {{-0.0f, 3}, {0.0f, 1}, {-0.0f, 0}},
        {{1e30f, 12}, {-1e30f, 11}, {1e-30f, 1}, {-2.0f, 0}},
        {{1.0f, 34}, {INFINITY, 3}, {1.0f, 0}},
        {{1.0f, 20}, {NAN, 10}, {-1.0f, 0}},
        {{-7.0f, 69}, {1e38f, 40}, {2.5f, 2}},
    };
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coeff(-9, 9);
    for (int top : {12, 34, 69}) {
        Terms dense;
        for (int d = top; d >= 0; --d)
            dense.push_back({static_cast<float>(coeff(random)), d});
        all.push_back(dense);
    }
    if (Eval<Form>::highest > 69)
        all.push_back({{1.0f, 1000}, {-3.0f, 999}, {0.5f, 500}, {2.0f, 2}, {-1.0f, 0}});
    return all;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Where a NaN point meets a NaN coefficient of other bits, which of the two comes out depends on
// the order in which the compiler hands the operands of the sum to the processor, in poly as in
// polys: there a NaN is all that is asked.
template <class Form, class Polynome>
void expect_poly_bits(const Polynome &P, const std::vector<float> &x, const std::vector<float> &y,
                      const char *what) {
    bool nan_coefficient = false;
    for (const Term &term : terms_of(P))
        nan_coefficient = nan_coefficient || std::isnan(term.coeff);
    for (std::size_t k = 0; k < x.size(); ++k) {
        const float want = Form::poly(P, x[k]);
        if (nan_coefficient && std::isnan(x[k]) ? !std::isnan(y[k]) : !same_bits(y[k], want)) {
            ADD_FAILURE() << what << ": at x = " << std::hexfloat << x[k] << " (point " << k << ") "
                          << y[k] << " where poly gives " << want;
            return;
        }
    }
}

TYPED_TEST(Evaluation, PolysIsPolyAtEveryWidth) {
    using F = TypeParam;
    const std::vector<float> x = points();
    for (const Terms &terms : polynomials<F>()) {
        SCOPED_TRACE(testing::Message() << "P = " << testing::PrintToString(terms));
        const typename F::Polynome P = F::of(terms);
        for (int lanes : lane_widths()) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes");
            // Counts about the blocks' sizes (4 to 16 lanes, 4 or 8 vectors), none of them a
            // whole number of blocks but the first.
            for (int n : {static_cast<int>(x.size()), 1, 3, 15, 17, 33, 63, 65, 129, 131}) {
                std::vector<float> y(x.size(), 42.0f);
                if (F::nul(P) == polynomes::False)
                    Eval<F>::polys_lanes(P, x.data(), y.data(), n, lanes);
                else
                    Eval<F>::polys(P, x.data(), y.data(), n);
                expect_poly_bits<F>(P, std::vector<float>(x.begin(), x.begin() + n),
                                    std::vector<float>(y.begin(), y.begin() + n), "polys");
                for (std::size_t k = static_cast<std::size_t>(n); k < y.size(); ++k)
                    ASSERT_EQ(y[k], 42.0f) << "written past n = " << n;
            }
        }
        std::vector<float> in_place = x; // y is x
        Eval<F>::polys(P, in_place.data(), in_place.data(), static_cast<int>(x.size()));
        expect_poly_bits<F>(P, x, in_place, "polys in place");
    }
}

TYPED_TEST(Evaluation, PolysOnNoPointWritesNothing) {
    using F = TypeParam;
    const typename F::Polynome P = F::of({{2.0f, 3}, {1.0f, 0}});
    float x[1] = {2.0f}, y[1] = {42.0f};
    const std::string messages = captured_stdout([&] {
        for (int n : {0, -1, INT_MIN})
            Eval<F>::polys(P, x, y, n);
    });
    EXPECT_EQ(y[0], 42.0f);
    EXPECT_EQ(messages, "");
}

// The list form shares the points among threads from polys_thread_steps steps, each thread
// taking at least as many: the same bits on either side.
TEST(PolysOnThreads, TheCutOff) {
    using polyp::detail::polys_thread_steps;
    using polyp::detail::polys_threads_for;
    const int per_thread = static_cast<int>(polys_thread_steps / 70); // points of degree 69
    struct Case {
        int top, n, most, threads;
    };
    const Case cases[] = {
        {69, per_thread, 4, 1},         {69, per_thread + 1, 4, 1},
        {69, 2 * per_thread + 2, 4, 2}, {69, 2 * per_thread + 2, 1, 1},
        {69, 100 * per_thread, 4, 4},   {0, INT_MAX, 1024, 255},
        {INT_MAX, INT_MAX, 8, 8},       {0, 1, 8, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(polys_threads_for(c.top, c.n, c.most), c.threads)
            << "degree " << c.top << ", " << c.n << " points, up to " << c.most;

    Terms terms;
    for (int d = 69; d >= 0; --d)
        terms.push_back({static_cast<float>(d % 7) - 3.0f, d});
    const polyp::Polynome P = list_of(terms);
    std::vector<float> x = points();
    for (int n : {per_thread - 1, 3 * per_thread + 5}) {
        std::vector<float> points_n(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < points_n.size(); ++k)
            points_n[k] = x[k % x.size()];
        for (int threads : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << n << " points, " << threads << " threads");
            std::vector<float> y(points_n.size());
            polyp::detail::polys_shared(P, points_n.data(), y.data(), n,
                                        polyp::detail::polys_widest_lanes(), threads);
            expect_poly_bits<ListForm>(P, points_n, y, "polys_shared");
        }
        polyp::taches(4); // through the dispatch
        std::vector<float> y = points_n;
        polyp::polys(P, y.data(), y.data(), n);
        expect_poly_bits<ListForm>(P, points_n, y, "polys on 4 threads");
    }
}

// Polynomials with integer coefficients at dyadic points, the exact value computed here.
struct Evaluated {
    Terms terms;
    std::vector<float> at;
    const char *what;
};

Terms expanded_power_of_x_minus_1(int k) { // (X - 1)^k
    Terms terms;
    double binomial = 1;
    for (int d = k; d >= 0; --d) {
        terms.push_back({static_cast<float>((k - d) % 2 ? -binomial : binomial), d});
        binomial = binomial * d / (k - d + 1);
    }
    return terms;
}

Terms chebyshev(int n) { // T(n), from T(n) = 2X T(n - 1) - T(n - 2)
    std::vector<std::int64_t> before{1}, now{0, 1};
    for (int m = 2; m <= n; ++m) {
        std::vector<std::int64_t> next(static_cast<std::size_t>(m) + 1, 0);
        for (std::size_t i = 0; i < now.size(); ++i)
            next[i + 1] += 2 * now[i];
        for (std::size_t i = 0; i < before.size(); ++i)
            next[i] -= before[i];
        before = now;
        now = next;
    }
    Terms terms;
    for (int d = n; d >= 0; --d)
        if (now[static_cast<std::size_t>(d)] != 0)
            terms.push_back({static_cast<float>(now[static_cast<std::size_t>(d)]), d});
    return terms;
}

constexpr double pi = 3.14159265358979323846;

template <class Form> std::vector<Evaluated> evaluated() {
    std::vector<Evaluated> all;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> coeff(-1000, 1000), degree(0, Eval<Form>::highest);
    std::uniform_int_distribution<int> mantissa(-(1 << 12), 1 << 12), scale(-14, 2),
        below_one(-14, 0);
    for (int round = 0; round < 40; ++round) {
        Terms terms;
        const int top = std::min(degree(random), round < 20 ? 69 : Eval<Form>::highest);
        for (int d = top; d >= 0; --d)
            if (d == top || (top <= 69 ? random() % 2 : random() % 97 == 0))
                terms.push_back({static_cast<float>(coeff(random)), d});
        std::vector<float> at;
        for (int k = 0; k < 8; ++k) // short mantissas keep the exact powers small
            at.push_back(std::ldexp(static_cast<float>(mantissa(random)),
                                    (top <= 69 ? scale(random) : below_one(random)) - 12));
        at.push_back(1.0f);
        at.push_back(-1.0f);
        all.push_back({terms, at, "random"});
    }
    for (int k = 2; k <= 20; ++k) { // near the root of multiplicity k
        std::vector<float> at;
        for (int j = -40; j <= 40; j += 3)
            at.push_back(1.0f + static_cast<float>(j) * 0x1p-12f);
        at.push_back(1.05f);
        all.push_back({expanded_power_of_x_minus_1(k), at, "(X - 1)^k"});
    }
    for (int n : {5, 12, 17, 24}) { // at each root, rounded to float, and its neighbours
        std::vector<float> at;
        for (int k = 1; k <= n; ++k) {
            float root = static_cast<float>(std::cos((2 * k - 1) * pi / (2 * n)));
            for (int step = 0; step < 3; ++step, root = std::nextafter(root, 2.0f))
                at.push_back(root);
        }
        all.push_back({chebyshev(n), at, "Chebyshev T(n)"});
    }
    return all;
}

TYPED_TEST(Evaluation, PolyprecisBoundsItsErrorAndIsNearlyExact) {
    using F = TypeParam;
    int nearly_exact = 0, ill_conditioned = 0;
    for (const Evaluated &e : evaluated<F>()) {
        const typename F::Polynome P = F::of(e.terms);
        for (float x : e.at) {
            SCOPED_TRACE(testing::Message() << e.what << ", P = " << testing::PrintToString(e.terms)
                                            << ", x = " << std::hexfloat << x);
            const Exact want = value_of(e.terms, x);
            float borne = -1.0f;
            const float v = Eval<F>::polyprecis(P, x, &borne);
            if (std::isinf(borne))
                continue; // out of float's range: nothing to check
            ASSERT_TRUE(within(v, want, borne)) << v << " +- " << borne;
            const double exact_value = approximate(want);
            const double cond = magnitude_of(e.terms, x) / std::fabs(exact_value);
            if (cond < 0x1p24) {
                ++nearly_exact;
                EXPECT_LE(std::fabs(static_cast<double>(v) - exact_value), 3 * ulp(exact_value))
                    << v << " for " << exact_value << ", condition " << cond;
            } else {
                ++ill_conditioned;
            }
        }
    }
    EXPECT_GT(nearly_exact, 100); // the table has both kinds
    EXPECT_GT(ill_conditioned, 100);
}

// Half a float ulp for the rounding, and about a double rounding a term and one a degree for the
// powers, whose relative error bounds double with each squaring.
TYPED_TEST(Evaluation, PolytermesIsAsAccurateAsItSays) {
    using F = TypeParam;
    for (const Evaluated &e : evaluated<F>()) {
        const typename F::Polynome P = F::of(e.terms);
        for (float x : e.at) {
            SCOPED_TRACE(testing::Message() << e.what << ", P = " << testing::PrintToString(e.terms)
                                            << ", x = " << std::hexfloat << x);
            const double exact_value = approximate(value_of(e.terms, x));
            if (!(std::fabs(exact_value) < static_cast<double>(FLT_MAX)))
                continue;
            const float v = Eval<F>::polytermes(P, x);
            const double allowed =
                0.5 * ulp(exact_value) * (1 + 0x1p-20) +
                (static_cast<double>(e.terms.size()) + e.terms.front().deg + 64) * 0x1p-53 *
                    magnitude_of(e.terms, x);
            EXPECT_LE(std::fabs(static_cast<double>(v) - exact_value), allowed) << v;
        }
    }
}

// Where the exact value or the evaluation leaves the finite floats: a bound of +inf.
TYPED_TEST(Evaluation, NonFiniteValuesHaveAnInfiniteBound) {
    using F = TypeParam;
    struct Case {
        Terms terms;
        float x;
        bool finite;
    };
    const Case cases[] = {
        {{}, 5.0f, true},
        {{{3.0f, 0}}, INFINITY, true},
        {{{1.0f, 2}, {1.0f, 0}}, INFINITY, false},
        {{{1.0f, 2}, {1.0f, 0}}, NAN, false},
        {{{INFINITY, 1}, {1.0f, 0}}, 2.0f, false},
        {{{NAN, 0}}, 2.0f, false},
        {{{FLT_MAX, 1}, {FLT_MAX, 0}}, 1.0f, false}, // 2 FLT_MAX: finite in double only
        {{{1.0f, 60}}, 1e10f, false},                // past double's range too
    };
    for (const Case &c : cases) {
        float borne = -1.0f;
        const float v = Eval<F>::polyprecis(F::of(c.terms), c.x, &borne);
        EXPECT_EQ(std::isfinite(v), c.finite) << testing::PrintToString(c.terms) << " at " << c.x;
        EXPECT_EQ(std::isfinite(borne), c.finite)
            << testing::PrintToString(c.terms) << " at " << c.x;
        if (c.finite) {
            EXPECT_EQ(borne, 0.0f); // exact: a constant, or the null polynomial
        }
    }
}

// Sparse lists: the cost follows the cells, and a gap's power by squaring keeps the bound.
TEST(EvaluationByTerms, HugeDegrees) {
    const polyp::Polynome P = list_of({{1.0f, INT_MAX}, {1.0f, 0}}); // X^INT_MAX + 1
    struct Case {
        float x, value;
        bool exact;
    };
    const Case cases[] = {{1.0f, 2.0f, true},
                          {-1.0f, 0.0f, true},
                          {0.0f, 1.0f, true},
                          {0.5f, 1.0f, false},
                          {-0.5f, 1.0f, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "x = " << c.x);
        EXPECT_EQ(polyp::polytermes(P, c.x), c.value);
        float borne = -1.0f;
        EXPECT_EQ(polyp::polyprecis(P, c.x, &borne), c.value);
        EXPECT_LE(borne, 0x1p-21f);
        if (!c.exact) {
            EXPECT_GT(borne, 0.0f); // 1 -+ 2^-INT_MAX is not a float
        }
    }
    float borne = -1.0f;
    EXPECT_EQ(polyp::polyprecis(P, 2.0f, &borne), INFINITY);
    EXPECT_EQ(borne, INFINITY);
}

} // namespace
