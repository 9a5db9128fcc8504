// Every fast path of the product against the plain algorithm that defines it, bit for bit:
// random integer and non-integer coefficients, non-finite ones, signed zeros, denormals, gaps,
// and both sides of every cut-off. Only NaNs compare loosely: which NaN an operation on two of
// them gives is the compiler's choice of operand order, so any NaN matches any NaN.
#include "polyp_mult.h"
#include "polyt_mult.h"
#include "support/capture.h"
#include "support/terms.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

namespace {

bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool same(const Term &a, const Term &b) { return a.deg == b.deg && same(a.coeff, b.coeff); }

testing::AssertionResult same_terms(const Terms &got, const Terms &expected) {
    for (std::size_t k = 0; k < std::min(got.size(), expected.size()); ++k)
        if (!same(got[k], expected[k]))
            return testing::AssertionFailure()
                   << got.size() << " terms, expected " << expected.size() << "; term " << k << ": "
                   << got[k] << ", expected " << expected[k];
    if (got.size() != expected.size())
        return testing::AssertionFailure() << got.size() << " terms, expected " << expected.size();
    for (std::size_t k = 0; k < got.size(); ++k)
        if (!same(got[k], expected[k]))
            return testing::AssertionFailure()
                   << "term " << k << ": " << got[k] << ", expected " << expected[k];
    return testing::AssertionSuccess();
}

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

TEST(ArrayProduct, BlockedKernelGivesTheDefinitionsBitsOnEveryDegreePair) {
    Coefficients c(11);
    for (int lanes : {4, polyt::detail::widest_lanes()}) {
        for (int d1 = 0; d1 < polyt::capacite; ++d1)
            for (int d2 = 0; d1 + d2 < polyt::capacite; ++d2) {
                const int kind = (d1 + d2) % 3;
                const polyt::Polynome P1 = random_record(c, d1, kind, d2 % 2 == 0);
                const polyt::Polynome P2 = random_record(c, d2, kind, d1 % 2 == 0);
                polyt::Polynome expected, got;
                std::memset(&got, 0x7f, sizeof got);
                polyt::detail::mult_definition(P1, P2, &expected);
                polyt::detail::mult_blocked(P1, P2, &got, lanes);
                ASSERT_TRUE(same_record(got, expected))
                    << lanes << " lanes, degrees " << d1 << " and " << d2 << ", kind " << kind;
            }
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

TEST(ArrayProduct, DispatchGivesTheDefinitionOnBothSidesOfTheCutOff) {
    Coefficients c(12);
    constexpr int cut = polyt::detail::blocked_min_products;
    for (int d1 = 0; d1 < 12; ++d1)
        for (int d2 = 0; d2 < 12; ++d2) {
            const int products = (d1 + 1) * (d2 + 1);
            if (products < cut - 12 || products > cut + 12)
                continue;
            const polyt::Polynome P1 = random_record(c, d1, 2, true);
            const polyt::Polynome P2 = random_record(c, d2, 2, true);
            polyt::Polynome expected, got;
            polyt::detail::mult_definition(P1, P2, &expected);
            polyt::mult(P1, P2, &got);
            EXPECT_TRUE(same_record(got, expected)) << d1 << " x " << d2;
        }
}

// ---- list form

using polyp::Polynome;
using polyp::detail::NewList;
using polyp::detail::shape_of;

enum class Path { walk, dense, heap, dispatch };
const char *name_of(Path path) {
    const char *names[] = {"walk", "dense", "heap", "dispatch"};
    return names[static_cast<int>(path)];
}

Terms product_by(Path path, Polynome P1, Polynome P2) {
    if (path == Path::dispatch) {
        Polynome P;
        polyp::mult(P1, P2, &P);
        return terms_of(P);
    }
    NewList product;
    if (path == Path::walk)
        polyp::detail::mult_walk(P1, P2, product);
    else if (path == Path::dense)
        polyp::detail::mult_dense(P1, P2, shape_of(P1, P2), product);
    else
        polyp::detail::mult_heap(P1, P2, shape_of(P1, P2), product);
    return terms_of(product.hand_over());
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

TEST(ListProduct, EveryPathGivesTheWalksCellsAndBits) {
    struct Shape {
        const char *what;
        int n1, low1, high1, n2, low2, high2;
    };
    const Shape shapes[] = {
        {"dense, consecutive", 40, 0, 39, 30, 0, 29},
        {"dense with gaps", 40, 0, 60, 25, 5, 40},
        {"many ties on few degrees", 60, 0, 80, 60, 0, 80},
        {"sparse", 50, 0, 100000, 40, 0, 100000},
        {"sparse, P1 shorter", 7, 0, 5000, 90, 0, 5000},
        {"one term against many", 1, 0, 1000, 120, 0, 100000},
        {"high degrees", 30, INT_MAX / 2 - 100000, INT_MAX / 2, 30, INT_MAX / 2 - 50, INT_MAX / 2},
        {"span wider than a window", 80, 0, 3 * polyp::detail::dense_window, 80, 0, 5000},
    };
    Coefficients c(21);
    for (const Shape &s : shapes)
        for (int kind = 0; kind < 3; ++kind)
            for (int round = 0; round < 4; ++round) {
                const Polynome P1 = list_of(random_list_terms(c, s.n1, s.low1, s.high1, kind));
                const Polynome P2 = list_of(random_list_terms(c, s.n2, s.low2, s.high2, kind));
                const Terms expected = product_by(Path::walk, P1, P2);
                for (Path path : {Path::dense, Path::heap, Path::dispatch})
                    EXPECT_TRUE(same_terms(product_by(path, P1, P2), expected))
                        << s.what << ", kind " << kind << ", " << name_of(path);
            }
}

// The first product on a degree becomes the cell as it is: -0 stays -0; later ones are added
// in the order of P2's cells, which decides the rounding.
TEST(ListProduct, FirstProductIsKeptAndLaterOnesAddInP2Order) {
    struct Case {
        const char *what;
        Terms P1, P2, product;
    };
    const Case cases[] = {
        {"-0 first", {{0, 1}}, {{-1, 0}}, {{-0.0f, 1}}},
        {"-0 then -0", {{0, 1}, {0, 0}}, {{-1, 1}, {-1, 0}}, {{-0.0f, 2}, {-0.0f, 1}, {-0.0f, 0}}},
        // Degree 2 receives 1e8, then 1, then -1e8: 1e8 + 1 rounds back to 1e8.
        {"rounding order",
         {{1, 2}, {1, 1}, {1e8f, 0}},
         {{1, 2}, {1, 1}, {-1e8f, 0}},
         {{1, 4}, {2, 3}, {0, 2}, {0, 1}, {-1e16f, 0}}},
    };
    for (const Case &c : cases)
        for (Path path : {Path::walk, Path::dense, Path::heap, Path::dispatch})
            EXPECT_TRUE(same_terms(product_by(path, list_of(c.P1), list_of(c.P2)), c.product))
                << c.what << ", " << name_of(path);
}

TEST(ListProduct, DegreesUpToIntMax) {
    const Polynome top = list_of({{2, INT_MAX - 3}, {3, INT_MAX - 9}, {1, INT_MAX - 20}});
    const Polynome low = list_of({{1, 3}, {-1, 2}, {5, 0}});
    const Terms expected = product_by(Path::walk, top, low);
    EXPECT_EQ(expected.front(), (Term{2, INT_MAX}));
    for (Path path : {Path::dense, Path::heap, Path::dispatch})
        EXPECT_TRUE(same_terms(product_by(path, top, low), expected)) << name_of(path);
}

// Across each cut-off the dispatch changes paths and nothing else.
TEST(ListProduct, DispatchOnBothSidesOfEveryCutOff) {
    Coefficients c(31);
    const std::int64_t walk_cut = polyp::detail::walk_max_steps; // n2 * n1 * n2
    for (int n1 = 1; n1 <= 40; ++n1)
        for (int n2 = 1; n2 <= 50; ++n2) {
            const std::int64_t steps = std::int64_t{n2} * n1 * n2;
            if (steps < walk_cut / 2 || steps > 2 * walk_cut || n1 * n2 > 300)
                continue;
            const Polynome P1 = list_of(random_list_terms(c, n1, 0, 100000, 1));
            const Polynome P2 = list_of(random_list_terms(c, n2, 0, 100000, 1));
            EXPECT_TRUE(
                same_terms(product_by(Path::dispatch, P1, P2), product_by(Path::walk, P1, P2)))
                << n1 << " x " << n2;
        }
    // Spans just under and over the dense cut-off, for 8 x 8 consecutive-ish terms.
    const std::int64_t per_product = polyp::detail::dense_max_span_per_product;
    for (std::int64_t span : {64 * per_product - 2, 64 * per_product + 2}) {
        Terms a, b;
        for (int k = 0; k < 8; ++k) {
            a.insert(a.begin(), {c.any(), k});
            b.insert(b.begin(), {c.any(), k});
        }
        b.front().deg = static_cast<int>(span - 1 - 7); // top - lowest + 1 == span
        std::sort(b.begin(), b.end(), [](const Term &x, const Term &y) { return x.deg > y.deg; });
        const Polynome P1 = list_of(a), P2 = list_of(b);
        ASSERT_EQ(shape_of(P1, P2).span(), span);
        EXPECT_TRUE(same_terms(product_by(Path::dispatch, P1, P2), product_by(Path::walk, P1, P2)))
            << "span " << span;
    }
}

} // namespace
