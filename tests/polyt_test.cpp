// The array form on its own: displays, messages, capacity and the quirks it keeps.
#include "polyt.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace {

using polyt::Polynome;

// coeffs[i] is the coefficient of X^i; the degree is the last index.
Polynome from_coeffs(const std::vector<float> &coeffs) {
    Polynome P;
    polyt::zero(&P);
    for (std::size_t i = 0; i < coeffs.size(); ++i)
        polyt::plus(&P, coeffs[i], static_cast<int>(i));
    return P;
}

Polynome monomial(float coeff, int deg) {
    Polynome P;
    polyt::zero(&P);
    polyt::plus(&P, coeff, deg);
    return P;
}

// Every slot above the degree is 0 and the degree is within the record.
::testing::AssertionResult valid(const Polynome &P) {
    if (P.degre < 0 || P.degre >= polyt::capacite)
        return ::testing::AssertionFailure() << "degree " << P.degre;
    for (int i = P.degre + 1; i < polyt::capacite; ++i)
        if (P.coeff[i] != 0.0f)
            return ::testing::AssertionFailure() << "coeff[" << i << "] = " << P.coeff[i];
    return ::testing::AssertionSuccess();
}

bool same_bits(const Polynome &a, const Polynome &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string shown(const Polynome &P) {
    return captured_stdout([&] { polyt::affpol(P); });
}

const Polynome t2 = from_coeffs({-1, 0, 2}); // 2X^2 - 1

TEST(ArrayDisplay, Table) {
    struct Case {
        Polynome P;
        const char *display;
    };
    const Case cases[] = {
        {from_coeffs({}), "Polynome NUL."},
        {t2, "    -1*X^0 ++     2*X^2 "},
        {monomial(1, 1), "+     1*X^1 "},
        {monomial(1, 0), "     1*X^0 "},
        {from_coeffs({0, 1, 0, -1}), "+     1*X^1 ++    -1*X^3 "},
        {monomial(1234567, 2), "++1234567*X^2 "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.P), c.display);
}

TEST(ArrayQueries, NullAndDegree) {
    const Polynome null = from_coeffs({});
    EXPECT_EQ(polyt::nul(null), True);
    EXPECT_EQ(polyt::degre(null), 0);
    EXPECT_EQ(polyt::nul(monomial(3, 0)), False);
    EXPECT_EQ(polyt::nul(monomial(0, 4)), False); // degree 4 with no coefficient is not null

    Polynome cancelled;
    polyt::add(monomial(1, 1), monomial(-1, 1), &cancelled); // cancellation keeps the degree
    EXPECT_EQ(polyt::degre(cancelled), 1);
    EXPECT_EQ(polyt::nul(cancelled), False);
    EXPECT_EQ(shown(cancelled), "+");
}

TEST(ArrayQueries, CoefTable) {
    struct Case {
        int i;
        float value;
        const char *message;
    };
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
        float value = 0;
        EXPECT_EQ(captured_stdout([&] { value = polyt::coef(t2, c.i); }), c.message) << c.i;
        EXPECT_EQ(value, c.value) << c.i;
    }
}

TEST(ArrayQueries, EvaluationFollowsHorner) {
    EXPECT_EQ(polyt::poly(monomial(1, 2), 3.0f), 9.0f);
    EXPECT_EQ(polyt::poly(t2, -1.0f), 1.0f);
    EXPECT_EQ(polyt::poly(from_coeffs({}), 5.0f), 0.0f);
    // ((0.1 + 0) * x + 0) * x + 1 rounded to float at each step, not 0.1 * x^2 + 1.
    const float x = 3.3f;
    const float horner = (0.1f * x) * x + 1.0f;
    EXPECT_EQ(polyt::poly(from_coeffs({1, 0, 0.1f}), x), horner);
}

TEST(ArrayConstruction, PlusAddsAndRaisesTheDegree) {
    Polynome P = t2;
    polyt::plus(&P, 0.0f, 5); // a zero coefficient still raises the degree
    EXPECT_EQ(polyt::degre(P), 5);
    EXPECT_EQ(shown(P), "    -1*X^0 ++     2*X^2 +++");
    polyt::plus(&P, 3.0f, 2);
    EXPECT_EQ(P.coeff[2], 5.0f);
    EXPECT_EQ(polyt::degre(P), 5);
    EXPECT_TRUE(valid(P));
}

TEST(ArrayCapacity, RefusedDegreesWriteTheMessageAndChangeNothing) {
    const Polynome high = monomial(1, 40);
    struct Case {
        const char *what;
        Polynome start;
        void (*operation)(Polynome *);
    };
    const Case cases[] = {
        {"plus at 70", t2, [](Polynome *P) { polyt::plus(P, 1, 70); }},
        {"plus at -1", t2, [](Polynome *P) { polyt::plus(P, 1, -1); }},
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
    polyt::mult(monomial(2, 35), monomial(3, 34), &P);
    EXPECT_EQ(polyt::degre(P), 69);
    EXPECT_EQ(P.coeff[69], 6.0f);
    polyt::multm(&P, 1, 0);
    EXPECT_EQ(polyt::degre(P), 69);
    Polynome Q = t2;
    polyt::multm(&Q, 1, 67);
    EXPECT_EQ(polyt::degre(Q), 69);
    EXPECT_EQ(Q.coeff[69], 2.0f);
    EXPECT_EQ(Q.coeff[67], -1.0f);

    // A difference never needs more room than its larger operand.
    for (int d2 : {30, 31, 69}) {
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
    polyt::deriv(t2, &P);
    EXPECT_EQ(shown(P), "+     4*X^1 ");
    EXPECT_EQ(polyt::degre(P), 1);

    Polynome Q;
    polyt::mult(t2, P, &Q);
    EXPECT_EQ(shown(Q), "+    -4*X^1 ++     8*X^3 ");
    EXPECT_EQ(polyt::degre(Q), 3);

    polyt::deriv(monomial(7, 0), &Q);
    EXPECT_EQ(polyt::nul(Q), True);

    Polynome R = monomial(2, 1);
    polyt::multm(&R, 3, 2);
    EXPECT_EQ(shown(R), "+++     6*X^3 ");
    polyt::multm(&R, 0, 2);
    EXPECT_EQ(polyt::nul(R), True);

    R = t2;
    polyt::multr(&R, -2);
    EXPECT_EQ(shown(R), "     2*X^0 ++    -4*X^2 ");
    polyt::multr(&R, 0);
    EXPECT_EQ(polyt::nul(R), True);
    EXPECT_TRUE(valid(R));
}

TEST(ArrayArithmetic, NullPolynomialRaisedByAMonomialKeepsTheDegree) {
    Polynome P = from_coeffs({});
    polyt::multm(&P, 1, 3);
    EXPECT_EQ(polyt::degre(P), 3);
    EXPECT_EQ(polyt::nul(P), False);
    EXPECT_EQ(shown(P), "+++");
}

// The product as the plain double loop over all 70 slots forms it.
Polynome reference_product(const Polynome &P1, const Polynome &P2) {
    Polynome P3;
    polyt::zero(&P3);
    for (int i = 0; i < polyt::capacite; ++i)
        for (int j = 0; i + j < polyt::capacite; ++j)
            P3.coeff[i + j] += P1.coeff[i] * P2.coeff[j];
    P3.degre = P1.degre + P2.degre;
    return P3;
}

TEST(ArrayArithmetic, ProductIsBitIdenticalToThePlainDoubleLoop) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> any(-10.0f, 10.0f);
    std::uniform_int_distribution<int> degree(0, 69);
    for (int round = 0; round < 500; ++round) {
        const int d1 = degree(random), d2 = degree(random) % (70 - d1);
        Polynome P1 = monomial(any(random), d1), P2 = monomial(any(random), d2);
        for (int i = 0; i < d1; ++i)
            P1.coeff[i] =
                round % 3 == 0 ? static_cast<float>(static_cast<int>(any(random))) : any(random);
        for (int j = 0; j < d2; ++j)
            P2.coeff[j] = any(random);
        Polynome P3;
        polyt::mult(P1, P2, &P3);
        ASSERT_TRUE(same_bits(P3, reference_product(P1, P2))) << d1 << " x " << d2;
    }
}

// Every operation that writes an output leaves a valid record there, whatever it held before.
TEST(ArrayOutputs, GarbageInTheOutputIsNeverRead) {
    const Polynome P = from_coeffs({1, -2, 3});
    const Polynome Q = from_coeffs({0, 5});
    using Producer = void (*)(const Polynome &, const Polynome &, Polynome *);
    const Producer producers[] = {
        [](const Polynome &A, const Polynome &B, Polynome *R) { polyt::add(A, B, R); },
        [](const Polynome &A, const Polynome &B, Polynome *R) { polyt::soust(A, B, R); },
        [](const Polynome &A, const Polynome &B, Polynome *R) { polyt::mult(A, B, R); },
        [](const Polynome &A, const Polynome &, Polynome *R) { polyt::deriv(A, R); },
        [](const Polynome &A, const Polynome &, Polynome *R) { polyt::copie(A, R); },
        [](const Polynome &, const Polynome &, Polynome *R) { polyt::zero(R); },
    };
    for (const Producer produce : producers) {
        Polynome clean, garbage;
        polyt::zero(&clean);
        std::memset(&garbage, 0x7f, sizeof garbage); // huge coefficients and degree
        produce(P, Q, &clean);
        produce(P, Q, &garbage);
        EXPECT_TRUE(valid(garbage));
        EXPECT_TRUE(same_bits(garbage, clean));
    }
}

TEST(ArrayOutputs, OutputMayBeAnOperand) {
    const Polynome P = from_coeffs({1, -2, 3});
    const Polynome Q = from_coeffs({0, 5, 1});
    Polynome expected, A = P;
    polyt::mult(P, Q, &expected);
    polyt::mult(A, Q, &A);
    EXPECT_TRUE(same_bits(A, expected));
    A = Q;
    polyt::soust(P, A, &A);
    polyt::soust(P, Q, &expected);
    EXPECT_TRUE(same_bits(A, expected));
    A = P;
    polyt::deriv(A, &A);
    polyt::deriv(P, &expected);
    EXPECT_TRUE(same_bits(A, expected));
}

} // namespace
