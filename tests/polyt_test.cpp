// The array form on its own: its display, messages and capacity of 70 slots, and its null
// polynomial, a record of degree 0 whose slot 0 is 0.0, which multm and plus can raise.
#include "support/capture.h"
#include "support/terms.h"
#include <polynomes/polyt.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using polynomes::False;
using polynomes::True;

namespace {

using polyt::Polynome;

Polynome monomial(float coeff, int deg) { return array_of({{coeff, deg}}); }

::testing::AssertionResult valid(const Polynome &P) {
    // check_invariants describes the first problem as text and returns an empty string for a sound
    // record, so the text can serve directly as the failure message.
    const std::string problem = check_invariants(P);
    if (problem.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problem;
}

// Stricter than comparing floats: it tells -0.0 from 0.0 and also covers the slots above the
// degree.
bool same_bits(const Polynome &a, const Polynome &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string shown(const Polynome &P) {
    return captured_stdout([&] { polyt::affpol(P); });
}

// Shared by the tests below and const, so a test that changes it in place works on a copy.
const Polynome t2 = array_of({{2, 2}, {-1, 0}}); // 2X^2 - 1

TEST(ArrayDisplay, Table) {
    struct Case {
        Polynome P;
        const char *display;
    };
    // Slots are written from 0 up to the degree with a + between neighbours, and an empty slot
    // writes nothing of its own. So 2X^2 - 1 shows two + in a row around its empty slot 1.
    // Coefficients are right-aligned in six columns; 1234567 needs seven and simply runs wider.
    const Case cases[] = {
        {array_of({}), "Polynome NUL."},
        {t2, "    -1*X^0 ++     2*X^2 "},
        {monomial(1, 1), "+     1*X^1 "},
        {monomial(1, 0), "     1*X^0 "},
        {array_of({{-1, 3}, {1, 1}}), "+     1*X^1 ++    -1*X^3 "},
        {monomial(1234567, 2), "++1234567*X^2 "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.P), c.display);
}

TEST(ArrayQueries, NullAndDegree) {
    const Polynome null = array_of({});
    EXPECT_EQ(polyt::nul(null), True);
    // A constant has degree 0 as well, so only nul tells the null polynomial from it.
    EXPECT_EQ(polyt::degre(null), 0);
    EXPECT_EQ(polyt::nul(monomial(3, 0)), False);
    EXPECT_EQ(polyt::nul(monomial(0, 4)), False); // degree 4 with no coefficient is not null

    Polynome cancelled;
    polyt::add(monomial(1, 1), monomial(-1, 1), &cancelled); // cancellation keeps the degree
    EXPECT_EQ(polyt::degre(cancelled), 1);
    EXPECT_EQ(polyt::nul(cancelled), False);
    // Both slots are empty, which leaves just the separator between slot 0 and slot 1.
    EXPECT_EQ(shown(cancelled), "+");
}

TEST(ArrayQueries, CoefTable) {
    struct Case {
        int i;
        float value;
        const char *message;
    };
    // t2 has degree 2, so index 3 is already refused although the record has a slot for it. The
    // error value -1 equals the real coefficient of slot 0; the message alone separates the two
    // cases.
    const Case cases[] = {
        {0, -1.0f, ""},
        {1, 0.0f, ""},
        {2, 2.0f, ""},
        {3, -1.0f, "erreur :\n"},
        {-1, -1.0f, "erreur :\n"},
        {INT_MIN, -1.0f, "erreur :\n"},
        {INT_MAX, -1.0f, "erreur :\n"},
    };
    for (const Case &c : cases) {
        // The lambda assigns this while the output is captured, so the message check has to run
        // before the value check.
        float value = 0;
        EXPECT_EQ(captured_stdout([&] { value = polyt::coef(t2, c.i); }), c.message) << c.i;
        EXPECT_EQ(value, c.value) << c.i;
    }
}

TEST(ArrayQueries, EvaluationFollowsHorner) {
    EXPECT_EQ(polyt::poly(monomial(1, 2), 3.0f), 9.0f);
    EXPECT_EQ(polyt::poly(t2, -1.0f), 1.0f);
    EXPECT_EQ(polyt::poly(array_of({}), 5.0f), 0.0f);

    // Inputs on which the three ways of evaluating round differently.
    const float c0 = 0x1.88f6ep-1f, c1 = -0x1.aed6a8p-1f, c2 = -0x1.79d2fp-1f;
    const float x = -0x1.6e781p+0f;
    // volatile makes each intermediate be stored as a float, which keeps the compiler from fusing
    // a product with the following sum or carrying extra precision.
    volatile float step = (c2 + 0.0f) * x; // every step rounded to float
    step = (c1 + step) * x;
    const float horner = c0 + step;
    volatile float px = c2 * x; // c·x + px·x, each product rounded apart
    px = c1 * x + px * x;
    const float distributed = c0 + px;
    const double xd = x;
    const double d0 = c0, d1 = c1, d2 = c2; // exact, wider than float
    const float wide = static_cast<float>(d0 + (d1 + d2 * xd) * xd);
    // These two checks guard the inputs: if the three results agreed, the final comparison would
    // pass whichever way poly evaluates.
    EXPECT_NE(horner, distributed);
    EXPECT_NE(horner, wide);
    EXPECT_EQ(polyt::poly(array_of({{c2, 2}, {c1, 1}, {c0, 0}}), x), horner);
}

TEST(ArrayConstruction, PlusAddsAndRaisesTheDegree) {
    Polynome P = t2;
    polyt::plus(&P, 0.0f, 5); // a zero coefficient still raises the degree
    EXPECT_EQ(polyt::degre(P), 5);
    // The three trailing + stand before the empty slots 3, 4 and 5.
    EXPECT_EQ(shown(P), "    -1*X^0 ++     2*X^2 +++");
    // Slot 2 already holds 2, so it becomes 2 + 3 = 5, and a degree below the current one leaves
    // the degree at 5.
    polyt::plus(&P, 3.0f, 2);
    EXPECT_EQ(P.coeff[2], 5.0f);
    EXPECT_EQ(polyt::degre(P), 5);
    EXPECT_TRUE(valid(P));
}

TEST(ArrayCapacity, RefusedDegreesWriteTheMessageAndChangeNothing) {
    // Degree 40 plus INT_MIN stays within int and is negative, whereas degree 2 plus INT_MAX would
    // overflow. The rows below thus reach the refusal from both ends.
    const Polynome high = monomial(1, 40);
    struct Case {
        const char *what;
        Polynome start;
        // A plain function pointer: the lambdas capture nothing and reach the record only through
        // their argument.
        void (*operation)(Polynome *);
    };
    // The first refused degree is 70: 2 + 68 for multm, 30 + 40 for mult. In the mult rows P is
    // purely the output, and it must still keep its former contents.
    const Case cases[] = {
        {"plus at 70", t2, [](Polynome *P) { polyt::plus(P, 1, 70); }},
        {"plus at -1", t2, [](Polynome *P) { polyt::plus(P, 1, -1); }},
        {"plus of 0 at -1", t2, [](Polynome *P) { polyt::plus(P, 0, -1); }},
        {"plus of 0 at 70", t2, [](Polynome *P) { polyt::plus(P, 0, 70); }},
        {"plus at INT_MAX", t2, [](Polynome *P) { polyt::plus(P, 1, INT_MAX); }},
        {"plus at INT_MIN", t2, [](Polynome *P) { polyt::plus(P, 1, INT_MIN); }},
        {"multm to 70", t2, [](Polynome *P) { polyt::multm(P, 2, 68); }},
        {"multm by INT_MAX", t2, [](Polynome *P) { polyt::multm(P, 2, INT_MAX); }},
        {"multm by -1", t2, [](Polynome *P) { polyt::multm(P, 2, -1); }},
        {"multm by INT_MIN", high, [](Polynome *P) { polyt::multm(P, 2, INT_MIN); }},
        {"mult to 70", high, [](Polynome *P) { polyt::mult(monomial(1, 30), monomial(1, 40), P); }},
        {"mult to 138", high,
         [](Polynome *P) { polyt::mult(monomial(1, 69), monomial(1, 69), P); }},
    };
    for (const Case &c : cases) {
        Polynome P = c.start;
        EXPECT_EQ(captured_stdout([&] { c.operation(&P); }), "ERREUR TROP ELEMENT") << c.what;
        EXPECT_TRUE(same_bits(P, c.start)) << c.what;
    }
}

TEST(ArrayCapacity, DegreesUpTo69AreComputed) {
    Polynome P = monomial(1, 69);
    EXPECT_EQ(polyt::degre(P), 69);
    // 35 + 34 = 69 lands in the last slot, with coefficient 2 * 3 = 6.
    polyt::mult(monomial(2, 35), monomial(3, 34), &P);
    EXPECT_EQ(polyt::degre(P), 69);
    EXPECT_EQ(P.coeff[69], 6.0f);
    polyt::multm(&P, 1, 0);
    EXPECT_EQ(polyt::degre(P), 69);
    Polynome Q = t2;
    // Both terms move up by 67, from 2 to 69 and from 0 to 67.
    polyt::multm(&Q, 1, 67);
    EXPECT_EQ(polyt::degre(Q), 69);
    EXPECT_EQ(Q.coeff[69], 2.0f);
    EXPECT_EQ(Q.coeff[67], -1.0f);

    // A difference never needs more room than its larger operand.
    for (int d2 : {30, 31, 69}) {
        // The degrees 40 and d2 add up to 70 or more in each round, yet the result needs only the
        // larger of them. P is reused, so leftovers from an earlier round would show.
        std::string message =
            captured_stdout([&] { polyt::soust(monomial(1, 40), monomial(1, d2), &P); });
        EXPECT_EQ(message, "") << d2;
        EXPECT_EQ(polyt::degre(P), d2 > 40 ? d2 : 40);
        EXPECT_EQ(P.coeff[d2], -1.0f);
        EXPECT_TRUE(valid(P));
    }
}

TEST(ArrayArithmetic, WorkedExamples) {
    Polynome P;
    // 2X^2 gives 4X and the constant -1 vanishes, so the degree drops to 1.
    polyt::deriv(t2, &P);
    EXPECT_EQ(shown(P), "+     4*X^1 ");
    EXPECT_EQ(polyt::degre(P), 1);

    Polynome Q;
    polyt::mult(t2, P, &Q);
    EXPECT_EQ(shown(Q), "+    -4*X^1 ++     8*X^3 ");
    EXPECT_EQ(polyt::degre(Q), 3);

    // Q still holds the degree 3 product here; the derivative of a constant must replace all of it
    // with the null polynomial.
    polyt::deriv(monomial(7, 0), &Q);
    EXPECT_EQ(polyt::nul(Q), True);

    Polynome R = monomial(2, 1);
    polyt::multm(&R, 3, 2);
    EXPECT_EQ(shown(R), "+++     6*X^3 ");
    // A zero factor yields the null polynomial rather than an empty record raised to degree 5,
    // unlike plus, where a zero coefficient does raise the degree.
    polyt::multm(&R, 0, 2);
    EXPECT_EQ(polyt::nul(R), True);

    R = t2;
    polyt::multr(&R, -2);
    EXPECT_EQ(shown(R), "     2*X^0 ++    -4*X^2 ");
    polyt::multr(&R, 0);
    EXPECT_EQ(polyt::nul(R), True);
    EXPECT_TRUE(valid(R));
}

// Each slot of a sum or a difference is P1[k] + P2[k] or P1[k] - P2[k], signs of zeros included.
TEST(ArrayArithmetic, SumsAndDifferencesKeepTheSignsOfZeros) {
    struct Case {
        float a, b, sum, difference;
    };
    // In the first row -0.0 + 0.0 is 0.0 but -0.0 - 0.0 is -0.0. Computing the difference as P2 -
    // P1 and negating it, or skipping empty slots, could lose such a sign.
    const Case cases[] = {
        {-0.0f, 0.0f, 0.0f, -0.0f}, {0.0f, -0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},   {1.0f, 1.0f, 2.0f, 0.0f},  {-1.0f, 1.0f, 0.0f, -2.0f},
    };
    for (const Case &c : cases)
        for (int slot : {0, 1}) {
            // Slot 2 keeps both operands at degree 2.
            const Polynome P1 = array_of({{1, 2}, {c.a, slot}}),
                           P2 = array_of({{1, 2}, {c.b, slot}});
            Polynome sum, difference;
            polyt::add(P1, P2, &sum);
            polyt::soust(P1, P2, &difference);
            EXPECT_EQ((Term{sum.coeff[slot], slot}), (Term{c.sum, slot})) << c.a << " + " << c.b;
            EXPECT_EQ((Term{difference.coeff[slot], slot}), (Term{c.difference, slot}))
                << c.a << " - " << c.b;
        }
}

// A slot of 0.0 holds no term: a factor that is not finite leaves the empty slots as they are.
TEST(ArrayArithmetic, NonFiniteFactorsMultiplyOnlyTerms) {
    // Slot 1 of t2 is empty, and 0.0 * INFINITY would put a NaN there, so an extra term would
    // appear in the result.
    Polynome P = t2;
    polyt::multr(&P, INFINITY);
    EXPECT_EQ(terms_of(P), (Terms{{INFINITY, 2}, {-INFINITY, 0}}));
    EXPECT_EQ(shown(P), "  -inf*X^0 ++   inf*X^2 ");
    P = t2;
    polyt::multm(&P, -INFINITY, 1);
    EXPECT_EQ(terms_of(P), (Terms{{-INFINITY, 3}, {INFINITY, 1}}));
    P = t2;
    polyt::multr(&P, NAN);
    // The empty slot is checked directly because a NaN never compares equal to itself, which rules
    // out comparing the other slots with ==.
    EXPECT_EQ(P.coeff[1], 0.0f);
    EXPECT_TRUE(valid(P));
}

// There is no term to multiply, yet the degree goes from 0 to 3. The result has only empty slots,
// shown as three separators, and no longer counts as null because nul looks at the degree too.
TEST(ArrayArithmetic, NullPolynomialRaisedByAMonomialKeepsTheDegree) {
    Polynome P = array_of({});
    polyt::multm(&P, 1, 3);
    EXPECT_EQ(polyt::degre(P), 3);
    EXPECT_EQ(polyt::nul(P), False);
    EXPECT_EQ(shown(P), "+++");
}

} // namespace
