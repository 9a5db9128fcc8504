// The list form on its own: cells, displays, messages and ownership of cells.
#include "polyp.h"
#include "support/capture.h"
#include "support/list_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>

namespace {

using polyp::Polynome;

std::string shown(Polynome P) {
    return captured_stdout([&] { polyp::affpol(P); });
}

const Polynome t2 = list_of({{2, 2}, {0, -1}}); // 2X^2 - 1

TEST(ListDisplay, Table) {
    struct Case {
        Terms terms;
        const char *display;
    };
    const Case cases[] = {
        {{}, "POLYP>POLYNOME NUL\n"},
        {{{2, 2}, {0, -1}}, " POLYP>     2*X^2+POLYP>    -1"},
        {{{1, 1}}, " POLYP>     1*X^1"},
        {{{0, 1}}, "POLYP>     1"},
        {{{3, 1}, {1, 1}}, " POLYP>     1*X^3+ POLYP>     1*X^1"},
        {{{2, 1234567}}, " POLYP>1234567*X^2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(list_of(c.terms)), c.display);
}

TEST(ListConstruction, PlusKeepsOneCellPerDegreeInDecreasingOrder) {
    struct Step {
        float coeff;
        int deg;
        Terms after;
    };
    const Step steps[] = {
        {1, 0, {{0, 1}}},
        {1, 1, {{1, 1}, {0, 1}}},
        {3, 1, {{1, 4}, {0, 1}}},
        {5, 3, {{3, 5}, {1, 4}, {0, 1}}},
        {-4, 1, {{3, 5}, {1, 0}, {0, 1}}}, // the cancelled cell stays
        {7, 2, {{3, 5}, {2, 7}, {1, 0}, {0, 1}}},
        {1, 0, {{3, 5}, {2, 7}, {1, 0}, {0, 2}}},
        {1, 9, {{9, 1}, {3, 5}, {2, 7}, {1, 0}, {0, 2}}},
    };
    Polynome P;
    polyp::zero(&P);
    for (const Step &step : steps) {
        polyp::plus(&P, step.coeff, step.deg);
        EXPECT_EQ(terms_of(P), step.after) << step.coeff << "X^" << step.deg;
    }
    EXPECT_EQ(shown(P), " POLYP>     1*X^9+ POLYP>     5*X^3+ POLYP>     7*X^2+ POLYP>     0*X^1+"
                        "POLYP>     2");
}

TEST(ListConstruction, PlusOfAZeroCoefficientDisplaysTheUnchangedPolynomial) {
    Polynome P = t2;
    const auto cells = cells_of(P);
    EXPECT_EQ(captured_stdout([&] { polyp::plus(&P, 0.0f, 1); }), " POLYP>     2*X^2+POLYP>    -1");
    EXPECT_EQ(cells_of(P), cells);
    EXPECT_EQ(terms_of(P), (Terms{{2, 2}, {0, -1}}));

    Polynome null;
    polyp::zero(&null);
    EXPECT_EQ(captured_stdout([&] { polyp::plus(&null, 0.0f, 3); }), "POLYP>POLYNOME NUL\n");
    EXPECT_EQ(null, nullptr);
}

TEST(ListConstruction, NegativeDegreeIsRefused) {
    for (int deg : {-1, INT_MIN}) {
        Polynome P = t2;
        EXPECT_EQ(captured_stdout([&] { polyp::plus(&P, 1.0f, deg); }), "ERREUR");
        EXPECT_EQ(terms_of(P), (Terms{{2, 2}, {0, -1}}));
        Polynome null = nullptr;
        EXPECT_EQ(captured_stdout([&] { polyp::plus(&null, 1.0f, deg); }), "ERREUR");
        EXPECT_EQ(null, nullptr);
    }
}

TEST(ListQueries, NullDegreeAndValue) {
    EXPECT_EQ(polyp::nul(nullptr), True);
    EXPECT_EQ(polyp::nul(t2), False);
    EXPECT_EQ(polyp::degre(nullptr), -1);
    EXPECT_EQ(polyp::degre(t2), 2);
    EXPECT_EQ(polyp::poly(nullptr, 3.0f), 0.0f);
    EXPECT_EQ(polyp::poly(t2, -1.0f), 1.0f);
    EXPECT_EQ(polyp::poly(list_of({{3, 1}}), 2.0f), 8.0f);
    EXPECT_EQ(polyp::poly(list_of({{5, 1}, {2, -3}, {0, 4}}), 2.0f), 24.0f);
}

TEST(ListQueries, CoefTable) {
    const Polynome null = nullptr;
    struct Case {
        Polynome P;
        int i;
        float value;
        const char *message;
    };
    const Case cases[] = {
        {t2, 2, 2.0f, ""},
        {t2, 1, 0.0f, ""}, // absent below the degree
        {t2, 0, -1.0f, ""},
        {t2, 3, -1.0f, "ERREUR"},
        {t2, -1, -1.0f, "ERREUR"},
        {t2, INT_MIN, -1.0f, "ERREUR"},
        {null, 0, -1.0f, "ERREUR"},
        {null, -1, -1.0f, "ERREUR"},
        {list_of({{4, 1}}), 0, 0.0f, ""},
    };
    for (const Case &c : cases) {
        float value = 0;
        EXPECT_EQ(captured_stdout([&] { value = polyp::coef(c.P, c.i); }), c.message) << c.i;
        EXPECT_EQ(value, c.value) << c.i;
    }
}

using Binary = std::function<void(Polynome, Polynome, Polynome *)>;

TEST(ListArithmetic, WorkedExamples) {
    const Binary sum = polyp::add, difference = polyp::soust, product = polyp::mult;
    const Polynome d2 = list_of({{1, 4}});
    const Polynome t4 = list_of({{4, 8}, {2, -8}, {0, 1}});
    const Polynome d4 = list_of({{3, 32}, {1, -16}});
    const Polynome x = list_of({{1, 1}});
    const Polynome one = list_of({{0, 1}});
    struct Case {
        Binary operation;
        Polynome P1, P2;
        Terms result;
    };
    const Case cases[] = {
        {sum, t2, d2, {{2, 2}, {1, 4}, {0, -1}}},
        {difference, t2, d2, {{2, 2}, {1, -4}, {0, -1}}},
        {product, t2, d2, {{3, 8}, {1, -4}}},
        {product, t4, d4, {{7, 256}, {5, -384}, {3, 160}, {1, -16}}},
        {difference, nullptr, x, {{1, -1}}},
        {difference, x, x, {{1, 0}}},
        {difference, x, nullptr, {{1, 1}}},
        {sum, nullptr, x, {{1, 1}}},
        {sum, x, nullptr, {{1, 1}}},
        {sum, nullptr, nullptr, {}},
        {sum, x, one, {{1, 1}, {0, 1}}},
        {difference, one, list_of({{2, 1}}), {{2, -1}, {0, 1}}},
        {product, nullptr, x, {}},
        {product, x, nullptr, {}},
    };
    for (const Case &c : cases) {
        Polynome result;
        c.operation(c.P1, c.P2, &result);
        EXPECT_EQ(terms_of(result), c.result);
    }
    Polynome P;
    polyp::mult(t2, d2, &P);
    EXPECT_EQ(shown(P), " POLYP>     8*X^3+ POLYP>    -4*X^1");
}

TEST(ListArithmetic, SubtrahendOnlyZeroBecomesPlusZero) {
    const Polynome x = list_of({{1, 1}});
    Polynome zero_x, P;
    polyp::soust(x, x, &zero_x);
    ASSERT_EQ(terms_of(zero_x), (Terms{{1, 0}}));
    polyp::soust(nullptr, zero_x, &P);
    ASSERT_EQ(terms_of(P), (Terms{{1, 0}}));
    EXPECT_FALSE(std::signbit(P->element.coeff));
    polyp::soust(list_of({{2, 1}}), zero_x, &P);
    ASSERT_EQ(terms_of(P), (Terms{{2, 1}, {1, 0}}));
    EXPECT_FALSE(std::signbit(P->lien->element.coeff));
}

TEST(ListArithmetic, ProductAddsOnEachDegreeInTheOrderItsTermsAreFormed) {
    // Degree 2 receives 1e8, then 1, then -1e8: 1e8 + 1 rounds back to 1e8, so the sum is 0.
    Polynome P;
    polyp::mult(list_of({{2, 1}, {1, 1}, {0, 1e8f}}), list_of({{2, 1}, {1, 1}, {0, -1e8f}}), &P);
    EXPECT_EQ(polyp::coef(P, 2), 0.0f);
    EXPECT_EQ(terms_of(P).size(), 5u);
}

// The product as its definition forms it: for each cell of P2, for each cell of P1, the partial
// product goes into a new cell or is added to the cell of its degree.
Terms formation_order_product(Polynome P1, Polynome P2) {
    std::map<int, float, std::greater<int>> sums;
    for (const polyp::Cellule *b = P2; b != nullptr; b = b->lien)
        for (const polyp::Cellule *a = P1; a != nullptr; a = a->lien) {
            const int deg = a->element.degre + b->element.degre;
            const float p = a->element.coeff * b->element.coeff;
            const auto [at, fresh] = sums.emplace(deg, p);
            if (!fresh)
                at->second += p;
        }
    return Terms(sums.begin(), sums.end());
}

TEST(ListArithmetic, ProductFollowsTheFormationOrderBitForBit) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> any(-3.0f, 3.0f);
    const auto random_list = [&](const std::vector<int> &degrees) {
        Polynome P = nullptr;
        for (int d : degrees)
            polyp::plus(&P, any(random), d);
        return P;
    };
    const auto run = [](int from, int to, int step) {
        std::vector<int> degrees;
        for (int d = from; d <= to; d += step)
            degrees.push_back(d);
        return degrees;
    };
    struct Case {
        const char *what;
        std::vector<int> p1, p2;
    };
    const Case cases[] = {
        {"consecutive degrees", run(0, 40, 1), run(0, 30, 1)},
        {"gaps in P1", run(0, 60, 3), run(5, 40, 2)},
        {"a wide span", run(0, 20, 1), {900, 450, 3, 0}},
        {"many terms in P1", run(0, 300, 1), run(0, 4, 1)},
        {"a single term", {7}, run(2, 9, 1)},
        {"high degrees in a short span", {700}, run(600, 620, 1)},
    };
    for (const Case &c : cases) {
        const Polynome P1 = random_list(c.p1), P2 = random_list(c.p2);
        Polynome P;
        polyp::mult(P1, P2, &P);
        const Terms expected = formation_order_product(P1, P2), got = terms_of(P);
        ASSERT_EQ(got.size(), expected.size()) << c.what;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].first, expected[k].first) << c.what;
            EXPECT_EQ(std::memcmp(&got[k].second, &expected[k].second, sizeof(float)), 0)
                << c.what << ": degree " << got[k].first;
        }
    }
}

TEST(ListArithmetic, DerivativeAndScalings) {
    Polynome P;
    polyp::deriv(list_of({{0, 7}}), &P);
    EXPECT_EQ(P, nullptr);
    polyp::deriv(list_of({{3, 5}, {0, 2}}), &P);
    EXPECT_EQ(terms_of(P), (Terms{{2, 15}}));
    polyp::deriv(nullptr, &P);
    EXPECT_EQ(P, nullptr);

    P = list_of({{1, 2}});
    polyp::multm(&P, 3, 2);
    EXPECT_EQ(terms_of(P), (Terms{{3, 6}}));
    polyp::multm(&P, 0, 2);
    EXPECT_EQ(P, nullptr);
    polyp::multm(&P, 5, 2); // a null polynomial stays null
    EXPECT_EQ(P, nullptr);

    P = list_of({{3, 1}, {1, 1}});
    polyp::multm(&P, 2, -1); // a negative shift that keeps every degree at 0 or more
    EXPECT_EQ(terms_of(P), (Terms{{2, 2}, {0, 2}}));
    polyp::multr(&P, -0.5f);
    EXPECT_EQ(terms_of(P), (Terms{{2, -1}, {0, -1}}));
    polyp::multr(&P, 0);
    EXPECT_EQ(P, nullptr);
    polyp::multr(&P, 3);
    EXPECT_EQ(P, nullptr);
}

TEST(ListRange, DegreesOutsideZeroToIntMaxAreRefused) {
    const Polynome top = list_of({{INT_MAX - 1, 1}, {0, 1}});
    struct Case {
        const char *what;
        Polynome start;
        std::function<void(Polynome *)> operation;
    };
    const Case cases[] = {
        {"multm past INT_MAX", top, [](Polynome *P) { polyp::multm(P, 2, 2); }},
        {"multm by INT_MAX", t2, [](Polynome *P) { polyp::multm(P, 2, INT_MAX); }},
        {"multm below 0", t2, [](Polynome *P) { polyp::multm(P, 2, -1); }},
        {"multm by INT_MIN", top, [](Polynome *P) { polyp::multm(P, 2, INT_MIN); }},
        {"mult past INT_MAX", t2,
         [top](Polynome *P) {
             polyp::mult(top, list_of({{2, 1}}), P);
         }},
        {"mult past INT_MAX, other side", t2, [top](Polynome *P) { polyp::mult(t2, top, P); }},
    };
    for (const Case &c : cases) {
        Polynome P = c.start;
        const Terms before = terms_of(P);
        EXPECT_EQ(captured_stdout([&] { c.operation(&P); }), "ERREUR") << c.what;
        EXPECT_EQ(P, c.start) << c.what;
        EXPECT_EQ(terms_of(P), before) << c.what;
    }
    Polynome P;
    polyp::mult(top, list_of({{1, 3}}), &P); // reaching INT_MAX itself is fine
    EXPECT_EQ(terms_of(P), (Terms{{INT_MAX, 3}, {1, 3}}));
}

// Operands keep their cells and terms, and no result shares a cell with them.
TEST(ListOwnership, ResultsAreBuiltFromNewCells) {
    const Polynome A = list_of({{5, 1}, {3, -2}, {1, 4}, {0, 3}});
    const Polynome B = list_of({{4, 2}, {3, 2}, {0, -1}});
    const Binary operations[] = {
        polyp::add,
        polyp::soust,
        polyp::mult,
        [](Polynome P1, Polynome, Polynome *R) { polyp::deriv(P1, R); },
        [](Polynome P1, Polynome, Polynome *R) { polyp::copie(P1, R); },
        [](Polynome, Polynome P2, Polynome *R) { polyp::copie(P2, R); },
    };
    const Terms a = terms_of(A), b = terms_of(B);
    const auto a_cells = cells_of(A), b_cells = cells_of(B);
    for (const Binary &operation : operations) {
        Polynome result;
        operation(A, B, &result);
        EXPECT_FALSE(share_a_cell(result, A));
        EXPECT_FALSE(share_a_cell(result, B));
        EXPECT_TRUE(well_ordered(result));
        EXPECT_EQ(terms_of(A), a);
        EXPECT_EQ(terms_of(B), b);
        EXPECT_EQ(cells_of(A), a_cells);
        EXPECT_EQ(cells_of(B), b_cells);
    }
}

TEST(ListOwnership, OutputMayBeAnOperand) {
    const Polynome B = list_of({{2, 1}, {0, -3}});
    for (const Binary &operation :
         {Binary(polyp::mult), Binary(polyp::soust), Binary(polyp::add)}) {
        Polynome A = list_of({{3, 2}, {1, 1}}), expected;
        operation(A, B, &expected);
        const Polynome old_a = A;
        const Terms old_terms = terms_of(A);
        operation(A, B, &A);
        EXPECT_EQ(terms_of(A), terms_of(expected));
        EXPECT_EQ(terms_of(old_a), old_terms); // the former list is intact
    }
}

TEST(ListOwnership, ACopyIsIndependent) {
    const Polynome source = list_of({{2, 3}, {0, 1}});
    Polynome copy;
    polyp::copie(source, &copy);
    polyp::multr(&copy, 2);
    polyp::multm(&copy, 1, 1);
    polyp::plus(&copy, 5, 0);
    EXPECT_EQ(terms_of(source), (Terms{{2, 3}, {0, 1}}));
    EXPECT_EQ(terms_of(copy), (Terms{{3, 6}, {1, 2}, {0, 5}}));
}

// An output variable is never read: it may hold any pointer at all.
TEST(ListOwnership, GarbageInTheOutputIsNeverRead) {
    const Polynome A = list_of({{3, 1}, {0, -2}}), B = list_of({{1, 5}});
    const Binary producers[] = {
        polyp::add,
        polyp::soust,
        polyp::mult,
        [](Polynome P1, Polynome, Polynome *R) { polyp::deriv(P1, R); },
        [](Polynome P1, Polynome, Polynome *R) { polyp::copie(P1, R); },
        [](Polynome, Polynome, Polynome *R) { polyp::zero(R); },
    };
    for (const Binary &produce : producers) {
        Polynome clean = nullptr;
        Polynome garbage = reinterpret_cast<Polynome>(std::uintptr_t{0xdead0});
        produce(A, B, &clean);
        produce(A, B, &garbage);
        EXPECT_EQ(terms_of(garbage), terms_of(clean));
        EXPECT_TRUE(well_ordered(garbage));
    }
}

} // namespace
