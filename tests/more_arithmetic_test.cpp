// Division, primitive, composition, powers and low products, written once over both forms:
// exact cases in small integers, the identities that hold in floats, refusals, aliasing, and the
// two forms against each other.
#include "common/vector_width.h"
#include "polyt_more.h"
#include "polyt_mult.h"
#include "support/capture.h"
#include "support/same_terms.h"
#include "support/terms.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>

using polynomes::False;
using polynomes::True;

namespace {

// Puts the array form's functions under the names the typed tests call through F, so that one test
// body serves both forms. highest is the degree of a record's last slot, 69.
struct ArrayMore : ArrayForm {
    static constexpr auto divise = polyt::divise;
    static constexpr auto primitive = polyt::primitive;
    static constexpr auto compose = polyt::compose;
    static constexpr auto puissance = polyt::puissance;
    static constexpr auto multbas = polyt::multbas;
    static constexpr const char *refusal = "ERREUR TROP ELEMENT";
    static constexpr int highest = polyt::capacite - 1;
};

struct ListMore : ListForm {
    static constexpr auto divise = polyp::divise;
    static constexpr auto primitive = polyp::primitive;
    static constexpr auto compose = polyp::compose;
    static constexpr auto puissance = polyp::puissance;
    static constexpr auto multbas = polyp::multbas;
    static constexpr const char *refusal = "ERREUR";
    // A list has no slots to run out of; the limit is the int that holds a degree.
    // RefusalsChangeNothing also tells the two forms apart by this value.
    static constexpr int highest = INT_MAX;
};

template <class Form> class MoreArithmetic : public testing::Test {};
using Forms = testing::Types<ArrayMore, ListMore>;
struct FormNames {
    template <class Form> static std::string GetName(int) { return Form::name; }
};
TYPED_TEST_SUITE(MoreArithmetic, Forms, FormNames);

// A list may keep cells whose coefficient cancelled to 0. Dropping them lets one expected list of
// terms fit both forms; tests that care about such cells compare terms_of directly.
template <class Form> Terms nonzero(const typename Form::Polynome &P) {
    return without_zeros(terms_of(P));
}

// Small integer coefficients, a few zeros among them (cells of a list, empty slots of a record).
Terms random_terms(std::mt19937 &random, int max_degree) {
    std::uniform_int_distribution<int> degree(0, max_degree), coeff(-4, 4);
    Terms terms;
    const int top = degree(random);
    // Degrees fall from top to 0. The top one is always present and each lower one is kept about
    // one time in three, so the result is never empty and front() is its leading term.
    for (int d = top; d >= 0; --d)
        if (d == top || random() % 3 == 0) {
            const int c = coeff(random);
            // A zero drawn for the top degree becomes 1, so front().deg is the true degree. Lower
            // terms may keep a zero coefficient, which is why expected values go through
            // without_zeros.
            terms.push_back({static_cast<float>(d == top && c == 0 ? 1 : c), d});
        }
    return terms;
}

TYPED_TEST(MoreArithmetic, DivisionsInIntegers) {
    using F = TypeParam;
    using P = typename F::Polynome;
    struct Case {
        const char *what;
        Terms dividend, divisor, quotient, remainder;
    };
    // The longest case, step by step: X^5 + X^4 - 2 less X^3 times the divisor leaves X^3 - 2;
    // less X times it leaves -X^2 + X - 2; less -1 times it leaves 2X - 3, whose degree is below
    // 2, so the division stops there.
    const Case cases[] = {
        {"(X^2 - 1) / (X - 1)", {{1, 2}, {-1, 0}}, {{1, 1}, {-1, 0}}, {{1, 1}, {1, 0}}, {}},
        {"(X^3 + 2X + 5) / (X^2 + 1)",
         {{1, 3}, {2, 1}, {5, 0}},
         {{1, 2}, {1, 0}},
         {{1, 1}},
         {{1, 1}, {5, 0}}},
        {"(6X^4 - 3X^2 + 3X) / (3X)",
         {{6, 4}, {-3, 2}, {3, 1}},
         {{3, 1}},
         {{2, 3}, {-1, 1}, {1, 0}},
         {}},
        {"(4X^3 - 2) / 2", {{4, 3}, {-2, 0}}, {{2, 0}}, {{2, 3}, {-1, 0}}, {}},
        {"(X + 7) / X^3: the dividend is the remainder",
         {{1, 1}, {7, 0}},
         {{1, 3}},
         {},
         {{1, 1}, {7, 0}}},
        {"(X^5 + X^4 - 2) / (X^2 + X - 1)",
         {{1, 5}, {1, 4}, {-2, 0}},
         {{1, 2}, {1, 1}, {-1, 0}},
         {{1, 3}, {1, 1}, {-1, 0}},
         {{2, 1}, {-3, 0}}},
        {"null / (X + 1)", {}, {{1, 1}, {1, 0}}, {}, {}},
        {"(2X^2 + 4X) / (0X^3 + 2X): the zero leading term is left out",
         {{2, 2}, {4, 1}},
         {{0, 3}, {2, 1}},
         {{1, 1}, {2, 0}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        P Q, R;
        const std::string messages =
            captured_stdout([&] { F::divise(F::of(c.dividend), F::of(c.divisor), &Q, &R); });
        // None of these cases is a refusal, not even the null dividend or the divisor whose first
        // coefficient is zero.
        EXPECT_EQ(messages, "");
        EXPECT_EQ(nonzero<F>(Q), c.quotient);
        EXPECT_EQ(nonzero<F>(R), c.remainder);
        EXPECT_EQ(check_invariants(Q), "");
        EXPECT_EQ(check_invariants(R), "");
    }
}

// P1 = A·P2 + C with C below P2's leading term gives back Q = A and R = C, and Q·P2 + R = P1:
// a divisor of leading coefficient +-1 keeps every step of the division in small integers.
TYPED_TEST(MoreArithmetic, QuotientTimesDivisorPlusRemainderIsTheDividend) {
    using F = TypeParam;
    using P = typename F::Polynome;
    // A fixed seed draws the same polynomials on every run, so the round number in a failure is
    // enough to find the case again.
    std::mt19937 random(26);
    for (int round = 0; round < 300; ++round) {
        // A reaches degree 24 at most and P2 degree 6, so the product stays within X^30 and fits a
        // record.
        const Terms ta = random_terms(random, 24);
        Terms t2 = random_terms(random, 6), tc;
        t2.front().coeff = round % 2 ? 1.0f : -1.0f;
        // C must stay below the divisor's leading term to be the remainder. For a constant divisor
        // tc stays empty, since the remainder is then null and random_terms cannot draw a degree
        // from 0 to -1.
        if (t2.front().deg > 0)
            tc = random_terms(random, t2.front().deg - 1);
        const P A = F::of(ta), P2 = F::of(t2), C = F::of(tc);
        P AP2, P1;
        F::mult(A, P2, &AP2);
        F::add(AP2, C, &P1);
        SCOPED_TRACE(testing::Message() << "round " << round);
        P Q, R, QP2, back;
        F::divise(P1, P2, &Q, &R);
        // Quotient and remainder are unique once the remainder's degree is below the divisor's, so
        // A and C are the only right answers.
        EXPECT_EQ(nonzero<F>(Q), without_zeros(ta));
        EXPECT_EQ(nonzero<F>(R), without_zeros(tc));
        F::mult(Q, P2, &QP2);
        F::add(QP2, R, &back);
        EXPECT_EQ(nonzero<F>(back), nonzero<F>(P1));
        // The leading coefficients of A and P2 are not zero and C lies below P2's leading term, so
        // P1's degree is the sum of theirs and Q's must be the difference.
        EXPECT_EQ(F::degre(Q), F::degre(P1) - t2.front().deg);
    }
}

TYPED_TEST(MoreArithmetic, PrimitivesInIntegers) {
    using F = TypeParam;
    using P = typename F::Polynome;
    struct Case {
        Terms of, primitive;
    };
    // Each coefficient is a multiple of its degree plus one, so every division is exact: -8X^3
    // gives -8/4 = -2 at X^4, and 6X^2 gives 6/3 = 2 at X^3.
    const Case cases[] = {
        {{{3, 2}}, {{1, 3}}},
        {{{2, 1}, {1, 0}}, {{1, 2}, {1, 1}}},
        {{{4, 0}}, {{4, 1}}},
        {{{-8, 3}, {6, 2}, {-5, 0}}, {{-2, 4}, {2, 3}, {-5, 1}}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        P result;
        F::primitive(F::of(c.of), &result);
        EXPECT_EQ(nonzero<F>(result), c.primitive);
        EXPECT_EQ(check_invariants(result), "");
        // The null polynomial has no leading term to compare with, and its primitive is null as
        // well.
        if (!c.of.empty()) {
            EXPECT_EQ(F::degre(result), c.of.front().deg + 1);
            EXPECT_EQ(F::coef(result, 0), 0.0f); // the constant is 0
        }
    }
}

// deriv undoes primitive to within a rounding of each coefficient.
TYPED_TEST(MoreArithmetic, DerivativeOfThePrimitive) {
    using F = TypeParam;
    using P = typename F::Polynome;
    std::mt19937 random(3);
    for (int round = 0; round < 100; ++round) {
        // Degree 60 at most, so the primitive ends at X^61 and is not refused by the array form.
        const Terms terms = random_terms(random, 60);
        P integral, back;
        F::primitive(F::of(terms), &integral);
        F::deriv(integral, &back);
        const Terms got = nonzero<F>(back), expected = without_zeros(terms);
        // Stops the test on a difference in size, because the loop below indexes both lists with
        // the same k.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].deg, expected[k].deg);
            // The tolerance scales with the coefficient: 4e-6 for a coefficient of 4. It is never
            // zero, as expected holds no zero terms.
            EXPECT_NEAR(got[k].coeff, expected[k].coeff, 1e-6f * std::fabs(expected[k].coeff));
        }
    }
}

TYPED_TEST(MoreArithmetic, PowersAndCompositionsInIntegers) {
    using F = TypeParam;
    using P = typename F::Polynome;
    const Terms x_plus_1 = {{1, 1}, {1, 0}}, cube = {{1, 3}, {3, 2}, {3, 1}, {1, 0}};
    struct Power {
        Terms base;
        int n;
        Terms power;
    };
    // Exponent 0 gives 1 even for the null polynomial, while null to the power 5 stays null. The
    // constant -2 to the power 7 keeps its sign: -128.
    const Power powers[] = {
        {x_plus_1, 3, cube},
        {x_plus_1, 0, {{1, 0}}},
        {{}, 0, {{1, 0}}},
        {{}, 5, {}},
        {{{2, 1}, {-1, 0}}, 1, {{2, 1}, {-1, 0}}},
        {{{1, 1}, {-1, 0}}, 5, {{1, 5}, {-5, 4}, {10, 3}, {-10, 2}, {5, 1}, {-1, 0}}},
        {{{1, 2}, {1, 0}}, 4, {{1, 8}, {4, 6}, {6, 4}, {4, 2}, {1, 0}}},
        {{{-2, 0}}, 7, {{-128, 0}}},
    };
    for (const Power &c : powers) {
        SCOPED_TRACE(testing::Message() << "power " << c.n << " of " << c.base.size() << " terms");
        P result;
        F::puissance(F::of(c.base), c.n, &result);
        EXPECT_EQ(nonzero<F>(result), c.power);
    }
    struct Composition {
        const char *what;
        Terms outer, inner, composed;
    };
    // The third case expands to 3(X - 1)^4 - (X - 1) + 2. Its X coefficient is -12 - 1 = -13 and
    // its constant 3 + 1 + 2 = 6. With a null inner polynomial only the outer constant is left, so
    // X^2 + X gives null and X^2 - 3 gives -3.
    const Composition compositions[] = {
        {"X^3 of X + 1", {{1, 3}}, x_plus_1, cube},
        {"X^2 + 1 of 2X", {{1, 2}, {1, 0}}, {{2, 1}}, {{4, 2}, {1, 0}}},
        {"3X^4 - X + 2 of X - 1",
         {{3, 4}, {-1, 1}, {2, 0}},
         {{1, 1}, {-1, 0}},
         {{3, 4}, {-12, 3}, {18, 2}, {-13, 1}, {6, 0}}},
        {"5 of X^9", {{5, 0}}, {{1, 9}}, {{5, 0}}},
        {"X^2 + X of null", {{1, 2}, {1, 1}}, {}, {}},
        {"X^2 - 3 of null", {{1, 2}, {-3, 0}}, {}, {{-3, 0}}},
        {"X of X^2 + X", {{1, 1}}, {{1, 2}, {1, 1}}, {{1, 2}, {1, 1}}},
        {"null of X", {}, {{1, 1}}, {}},
    };
    for (const Composition &c : compositions) {
        SCOPED_TRACE(c.what);
        P result;
        F::compose(F::of(c.outer), F::of(c.inner), &result);
        EXPECT_EQ(nonzero<F>(result), c.composed);
        EXPECT_EQ(check_invariants(result), "");
    }
}

// Powers against repeated products, compositions against evaluation and against X, on small
// integers where every result is exact.
TYPED_TEST(MoreArithmetic, PowersAndCompositionsAgreeWithProductsAndValues) {
    using F = TypeParam;
    using P = typename F::Polynome;
    std::mt19937 random(17);
    for (int round = 0; round < 200; ++round) {
        // The composition reaches degree 6 * 4 = 24 at most and the power 4 * 4 = 16, both within
        // a record.
        const Terms t1 = random_terms(random, 6), t2 = random_terms(random, 4);
        const P P1 = F::of(t1), P2 = F::of(t2);
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int n = static_cast<int>(random() % 5);
        // The product starts from 1, so for n = 0 the loop does nothing and the power itself must
        // be 1.
        P power, repeated = F::of({{1, 0}});
        F::puissance(P2, n, &power);
        for (int k = 0; k < n; ++k)
            F::mult(repeated, P2, &repeated);
        EXPECT_EQ(nonzero<F>(power), nonzero<F>(repeated));

        P composed, of_x;
        F::compose(P1, P2, &composed);
        // At these three points the powers of x are only -1, 0 or 1, so values stay small while
        // signs and the constant term are still told apart.
        for (const float x : {-1.0f, 0.0f, 1.0f})
            EXPECT_EQ(F::poly(composed, x), F::poly(P1, F::poly(P2, x))) << "at " << x;
        F::compose(P1, F::of({{1, 1}}), &of_x);
        EXPECT_EQ(nonzero<F>(of_x), without_zeros(t1));
    }
}

TYPED_TEST(MoreArithmetic, LowProductsAreTheProductsLowTerms) {
    using F = TypeParam;
    using P = typename F::Polynome;
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        // The degrees add up to 68 at most, so the full product that serves as reference always
        // fits the array form.
        const Terms t1 = random_terms(random, 34), t2 = random_terms(random, 34);
        // n runs from -2 to 69. Below 1 no term qualifies and the low product must be null; at 69
        // it is the whole product.
        const int n = static_cast<int>(random() % 72) - 2;
        SCOPED_TRACE(testing::Message() << "round " << round << ", n " << n);
        P full, low;
        F::mult(F::of(t1), F::of(t2), &full);
        F::multbas(F::of(t1), F::of(t2), n, &low);
        Terms expected;
        for (const Term &term : terms_of(full))
            if (term.deg < n)
                expected.push_back(term);
        // Compared without dropping zeros: where the full product of two lists holds a cancelled
        // cell below n, the low product must hold it too.
        EXPECT_EQ(terms_of(low), expected);
        EXPECT_EQ(check_invariants(low), "");
    }
    // Where the cells of P1 before its first with a product below n run to its last cell, where
    // P2's lowest degree alone reaches n, and where P2 has cells below n without a product
    // below it.
    struct Case {
        Terms t1, t2;
        int n;
        Terms low;
    };
    // In the first two cases the lowest product is 2X^3 * X = 2X^4, so n = 4 keeps nothing and n =
    // 5 keeps that term alone. In the sixth, P2's X^3 is itself below n = 4, but its lowest
    // product, X^3 * X = X^4, is not, so only the constant 1 of P2 contributes.
    const Case cases[] = {
        {{{1, 5}, {2, 3}}, {{1, 2}, {1, 1}}, 4, {}},
        {{{1, 5}, {2, 3}}, {{1, 2}, {1, 1}}, 5, {{2, 4}}},
        {{{3, 7}}, {{1, 4}}, 4, {}},
        {{{1, 4}}, {{1, 5}, {1, 0}}, 5, {{1, 4}}},
        {{{1, 5}, {1, 0}}, {{1, 2}, {1, 1}}, 3, {{1, 2}, {1, 1}}},
        {{{1, 2}, {1, 1}}, {{1, 5}, {1, 3}, {1, 0}}, 4, {{1, 2}, {1, 1}}},
        {{{1, 2}, {1, 1}}, {{1, 5}, {1, 3}, {1, 2}, {1, 0}}, 4, {{1, 3}, {1, 2}, {1, 1}}},
    };
    for (const Case &c : cases) {
        P low;
        F::multbas(F::of(c.t1), F::of(c.t2), c.n, &low);
        EXPECT_EQ(nonzero<F>(low), c.low) << "n " << c.n;
    }
    P low;
    F::multbas(F::of({{1, 1}, {1, 0}}), F::of({{1, 1}, {1, 0}}), 2, &low); // (X + 1)^2 to order 2
    EXPECT_EQ(nonzero<F>(low), (Terms{{2, 1}, {1, 0}}));
    // low still holds 2X + 1 from the call above, so n = 0 has to replace it by null, not just add
    // nothing.
    F::multbas(F::of({{1, 1}, {1, 0}}), F::of({{1, 1}, {1, 0}}), 0, &low);
    EXPECT_EQ(F::nul(low), True);
}

// Refused operations write the form's message and leave their outputs as they were.
TYPED_TEST(MoreArithmetic, RefusalsChangeNothing) {
    using F = TypeParam;
    using P = typename F::Polynome;
    const bool array = F::highest != INT_MAX;
    // For the array 40 + 40 = 80 passes 69. For the list INT_MAX / 2 + 1 is 2^30, and twice that
    // is 2^31, one more than INT_MAX.
    const int big = array ? 40 : INT_MAX / 2 + 1; // two of them pass the capacity
    // at_top already holds the highest degree, so its primitive would need one degree more than
    // the form has.
    const P X_big = F::of({{1, big}}), at_top = F::of({{2, F::highest}});
    struct Refusal {
        const char *what;
        std::function<void(P *, P *)> run;
    };
    // Operations with a single output ignore the second pointer. For the array's multbas, n = 81
    // is the least that asks for X^80, the product's only term. In the list form the degree of
    // that product does not fit an int, and the refusal is expected even at n = INT_MAX.
    const Refusal refusals[] = {
        {"divise by null",
         [](P *Q, P *R) {
             F::divise(F::of({{1, 1}}), F::of({}), Q, R);
         }},
        {"divise by zeros",
         [](P *Q, P *R) {
             F::divise(F::of({{1, 1}}), F::of({{0, 3}, {0, 0}}), Q, R);
         }},
        {"primitive at the top", [&](P *Q, P *) { F::primitive(at_top, Q); }},
        {"puissance, n < 0",
         [](P *Q, P *) {
             F::puissance(F::of({{1, 1}}), -1, Q);
         }},
        {"puissance past the capacity", [&](P *Q, P *) { F::puissance(X_big, 2, Q); }},
        {"compose past the capacity", [&](P *Q, P *) { F::compose(X_big, X_big, Q); }},
        {"multbas past the capacity",
         [&](P *Q, P *) { F::multbas(X_big, X_big, array ? 81 : INT_MAX, Q); }},
    };
    // The outputs start with known terms, so that a refusal that cleared or partly wrote them
    // would show.
    const Terms q_terms = {{5, 2}}, r_terms = {{-1, 1}, {3, 0}};
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        P Q = F::of(q_terms), R = F::of(r_terms);
        const P q_before = Q, r_before = R;
        EXPECT_EQ(captured_stdout([&] { refusal.run(&Q, &R); }), F::refusal);
        EXPECT_EQ(terms_of(Q), q_terms);
        EXPECT_EQ(terms_of(R), r_terms);
        // The terms alone would not show a changed degree field, since a record's degre can be
        // above its last nonzero term, as ArrayRecordsAndListCells shows.
        EXPECT_EQ(F::degre(Q), F::degre(q_before));
        EXPECT_EQ(F::degre(R), F::degre(r_before));
    }
    // Up to the capacity itself, nothing is refused; the array form's low product also keeps
    // the low part of a product it could not hold.
    P Q, Low;
    const std::string messages = captured_stdout([&] {
        F::multbas(X_big, F::of({{1, 3}}), big + 4, &Low);
        F::puissance(F::of({{1, 1}}), F::highest, &Q);
        if (array)
            F::multbas(F::of({{1, 40}, {1, 0}}), F::of({{1, 40}, {1, 1}}), 70, &Low);
    });
    EXPECT_EQ(messages, "");
    EXPECT_EQ(F::degre(Q), F::highest);
    // The list keeps the result of the first multbas, X^big * X^3, whose degree big + 3 is just
    // below n. The array's second call replaces it: (X^40 + 1)(X^40 + X) is X^80 + X^41 + X^40 +
    // X, and n = 70 leaves out only the X^80 that a record has no slot for.
    EXPECT_EQ(nonzero<F>(Low), array ? (Terms{{1, 41}, {1, 40}, {1, 1}}) : (Terms{{1, big + 3}}));
}

// Every output may be an operand, the two outputs of a division included.
TYPED_TEST(MoreArithmetic, OutputsMayBeOperands) {
    using F = TypeParam;
    using P = typename F::Polynome;
    // The quotient is X^3 + 3X and the remainder 2X + 4. They differ, so a swap of the two outputs
    // cannot go unnoticed.
    const Terms ta = {{1, 5}, {2, 3}, {-1, 1}, {4, 0}}, tb = {{1, 2}, {-1, 0}};
    P Q, R;
    F::divise(F::of(ta), F::of(tb), &Q, &R);
    P a = F::of(ta), b = F::of(tb);
    // An operation that wrote one output before it had finished reading the operands would give
    // other terms than the separate Q and R. The next call repeats this with the outputs crossed.
    F::divise(a, b, &a, &b);
    EXPECT_EQ(terms_of(a), terms_of(Q));
    EXPECT_EQ(terms_of(b), terms_of(R));
    a = F::of(ta), b = F::of(tb);
    F::divise(a, b, &b, &a);
    EXPECT_EQ(terms_of(b), terms_of(Q));
    EXPECT_EQ(terms_of(a), terms_of(R));
    a = F::of(ta);
    F::divise(a, F::of(tb), &a, &a); // one variable for both gets the remainder
    EXPECT_EQ(terms_of(a), terms_of(R));

    // One signature for all four operations, so that a single loop can run them. primitive and
    // puissance ignore the second operand; for them b is just a variable that already holds other
    // terms.
    struct Unary {
        const char *what;
        void (*run)(P, P, P *);
    };
    const Unary operations[] = {
        {"primitive", [](P A, P, P *C) { F::primitive(A, C); }},
        {"compose", [](P A, P B, P *C) { F::compose(A, B, C); }},
        {"puissance", [](P A, P, P *C) { F::puissance(A, 3, C); }},
        {"multbas", [](P A, P B, P *C) { F::multbas(A, B, 4, C); }},
    };
    for (const Unary &operation : operations) {
        SCOPED_TRACE(operation.what);
        P expected;
        operation.run(F::of(ta), F::of(tb), &expected);
        a = F::of(ta), b = F::of(tb);
        operation.run(a, b, &a);
        EXPECT_EQ(terms_of(a), terms_of(expected));
        a = F::of(ta), b = F::of(tb);
        operation.run(a, b, &b);
        EXPECT_EQ(terms_of(b), terms_of(expected));
        // With the result in b, the other operand must come through unchanged.
        EXPECT_EQ(terms_of(a), ta);
    }
}

// The two forms give the same terms and values for the same polynomials.
TEST(MoreArithmeticFormsAgree, OnEveryOperation) {
    std::mt19937 random(2026);
    // Zeros are dropped on both sides because the forms differ in the ones they keep.
    const auto agree = [](const char *what, const polyt::Polynome &t, polyp::Polynome p) {
        EXPECT_EQ(without_zeros(terms_of(t)), without_zeros(terms_of(p))) << what;
    };
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The sizes keep the array form from refusing anything: the full product would reach
        // degree 38, the composition 40, the cube 15 and the primitive 31.
        const Terms t1 = random_terms(random, 30), t2 = random_terms(random, 8);
        const Terms small1 = random_terms(random, 8), small2 = random_terms(random, 5);
        const polyt::Polynome a = array_of(t1), b = array_of(t2);
        const polyp::Polynome la = list_of(t1), lb = list_of(t2);
        polyt::Polynome q, r;
        polyp::Polynome lq, lr;
        // random_terms never gives a null divisor, so neither form refuses. Leading coefficients
        // such as 3 can make quotients round, and agree adds no tolerance, so both forms have to
        // round alike.
        polyt::divise(a, b, &q, &r), polyp::divise(la, lb, &lq, &lr);
        agree("quotient", q, lq);
        agree("remainder", r, lr);
        polyt::primitive(a, &q), polyp::primitive(la, &lq), agree("primitive", q, lq);
        polyt::multbas(a, b, 20, &q), polyp::multbas(la, lb, 20, &lq), agree("multbas", q, lq);
        polyt::compose(array_of(small1), array_of(small2), &q);
        polyp::compose(list_of(small1), list_of(small2), &lq);
        agree("compose", q, lq);
        polyt::puissance(array_of(small2), 3, &q), polyp::puissance(list_of(small2), 3, &lq);
        agree("puissance", q, lq);
    }
}

// The array form's records keep their degree through a division as a sum does; a list's
// cancelled cells stay.
TEST(MoreArithmeticDegrees, ArrayRecordsAndListCells) {
    polyt::Polynome q, r;
    polyt::divise(array_of({{1, 4}, {1, 3}, {1, 0}}), array_of({{1, 3}, {1, 2}}), &q, &r);
    EXPECT_EQ(q.degre, 1);
    // The quotient is X and the remainder 1, yet the record's degree is 2, one below the
    // divisor's: the slots for X^2 and X cancelled or were zero, and the degree is not lowered to
    // match.
    EXPECT_EQ(r.degre, 2);
    EXPECT_EQ(terms_of(q), (Terms{{1, 1}}));
    EXPECT_EQ(terms_of(r), (Terms{{1, 0}}));
    polyp::Polynome lq, lr;
    polyp::divise(list_of({{1, 2}, {-1, 0}}), list_of({{1, 1}, {-1, 0}}), &lq, &lr);
    EXPECT_EQ(terms_of(lq), (Terms{{1, 1}, {1, 0}}));
    EXPECT_EQ(terms_of(lr), (Terms{{0, 0}})); // the cancelled cell
}

} // namespace

namespace {

// Every slot bit for bit, but that any NaN matches any NaN (support/same_terms.h says why).
bool same_record(const polyt::Polynome &a, const polyt::Polynome &b) {
    if (a.degre != b.degre)
        return false;
    // Goes through every slot, those above degre included, so a value left over from an earlier
    // content of the record counts as a difference.
    for (int k = 0; k < polyt::capacite; ++k)
        if (!same(a.coeff[k], b.coeff[k]))
            return false;
    return true;
}

// A slot's value: mostly small integers, and every kind of float that changes a division's bits
// (zeros of both signs, which the divisor's slots skip and a step's sum may become; infinities,
// NaNs of two payloads, subnormals, values whose products round).
float any_value(std::mt19937 &random) {
    // Two factors of 0x1p100f overflow to infinity, so infinities also arise from finite slots.
    static const float specials[] = {0.0f,     -0.0f,    INFINITY,  -INFINITY,
                                     NAN,      -NAN,     0x1p-149f, -0x1.8p-140f,
                                     0x1p100f, 1.0f / 3, -0.7f,     std::nextafter(1.0f, 2.0f)};
    const unsigned pick = random() % 16;
    // Half the draws are integers from -4 to 4. The cast to int comes before the subtraction,
    // which in unsigned arithmetic would wrap for 0 to 3.
    if (pick < 8)
        return static_cast<float>(static_cast<int>(random() % 9) - 4);
    return specials[random() % (sizeof specials / sizeof *specials)];
}

// Slots above degree stay zero. The slot at degree may be zero too, so P.degre is only an upper
// bound on the true degree, and the whole record may be null.
polyt::Polynome any_record(std::mt19937 &random, int degree) {
    polyt::Polynome P{};
    for (int k = 0; k <= degree; ++k)
        P.coeff[k] = random() % 4 == 0 ? 0.0f : any_value(random);
    P.degre = degree;
    return P;
}

} // namespace

TEST(ArrayDivision, EveryPathAndWidthGivesTheDefinitionsBits) {
    std::mt19937 random(31);
    for (int round = 0; round < 3000; ++round) {
        const int d1 = static_cast<int>(random() % polyt::capacite);
        const int d2 = static_cast<int>(random() % polyt::capacite);
        const polyt::Polynome P1 = any_record(random, d1);
        polyt::Polynome P2 = any_record(random, d2);
        // Finds the divisor's true leading slot, which divise_definition and divise_vectors take
        // as an argument. -0.0f equals 0.0f and is skipped; a NaN equals nothing and therefore
        // counts as a leading coefficient.
        int lead = d2;
        while (lead >= 0 && P2.coeff[lead] == 0.0f)
            --lead;
        // A null divisor has no leading slot to pass on; RefusalsChangeNothing covers its refusal.
        if (lead < 0)
            continue;
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", degrees " << d1 << " by " << lead);
        polyt::Polynome Q0, R0;
        polyt::detail::divise_definition(P1, P2, lead, &Q0, &R0);
        for (const int lanes : polynomes::detail::float_lane_widths()) {
            if (lanes > polyt::detail::divide_widest_lanes())
                continue;
            // The outputs start full of other values up to slot 69, so a slot the kernel fails to
            // write shows in same_record.
            polyt::Polynome Q = any_record(random, 69), R = any_record(random, 69);
            polyt::detail::divise_vectors(P1, P2, lead, &Q, &R, lanes);
            EXPECT_TRUE(same_record(Q, Q0)) << lanes << " lanes, quotient";
            EXPECT_TRUE(same_record(R, R0)) << lanes << " lanes, remainder";
        }
        // The public function finds the leading slot by itself, and must give the same bits
        // whichever way it computes them.
        polyt::Polynome Q, R;
        polyt::divise(P1, P2, &Q, &R);
        EXPECT_TRUE(same_record(Q, Q0) && same_record(R, R0)) << "divise";
    }
}

// The low product's kernel against its definition at every width, on slots of every kind (a
// term that is not finite reaching below n or only above it), with degrees that add up past 69
// and n across the product's; and multbas, which picks between them.
TEST(ArrayLowProduct, EveryPathAndWidthGivesTheDefinitionsBits) {
    std::mt19937 random(37);
    for (int round = 0; round < 3000; ++round) {
        const int d1 = static_cast<int>(random() % polyt::capacite);
        const int d2 = static_cast<int>(random() % polyt::capacite);
        // n runs from 1 to 70; at 70 every slot of a record is below n.
        const int n = 1 + static_cast<int>(random() % polyt::capacite);
        polyt::Polynome P1 = any_record(random, d1), P2 = any_record(random, d2);
        // 0x1p100f is finite and stays, so products in these rounds can still overflow to
        // infinity.
        if (round % 2 == 0) { // finite, as most products are, for the kernel's first pass alone
            for (float &c : P1.coeff)
                c = std::isfinite(c) ? c : 1.0f;
            for (float &c : P2.coeff)
                c = std::isfinite(c) ? c : -1.0f;
        }
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", degrees " << d1 << " by " << d2 << ", n " << n);
        polyt::Polynome expected;
        polyt::detail::mult_low_definition(P1, P2, n, &expected);
        // Only when the degrees add up to 69 at most can mult_definition hold the whole product.
        // It is then cut by hand: slots from n up become zero and the degree is capped, so a
        // degree of 50 with n = 10 becomes 9, while a degree of 8 with n = 20 stays 8.
        if (d1 + d2 < polyt::capacite) { // the definition is mult's, then dropped
            polyt::Polynome whole;
            polyt::detail::mult_definition(P1, P2, &whole);
            for (int k = n; k < polyt::capacite; ++k)
                whole.coeff[k] = 0.0f;
            whole.degre = std::min(whole.degre, n - 1);
            EXPECT_TRUE(same_record(expected, whole)) << "mult then dropped";
        }
        for (const int lanes : polynomes::detail::float_lane_widths()) {
            // Filled beforehand for the same reason as in the division test: the kernel has to
            // write the slots from n up as well.
            polyt::Polynome low = any_record(random, 69);
            polyt::detail::mult_blocked_low(P1, P2, n, &low, lanes);
            EXPECT_TRUE(same_record(low, expected)) << lanes << " lanes";
        }
        // multbas is held to the definition's bits only when neither operand is null, whereas the
        // kernel above is compared on null records too.
        if (polyt::nul(P1) == polyt::False && polyt::nul(P2) == polyt::False) {
            polyt::Polynome low = any_record(random, 69);
            polyt::multbas(P1, P2, n, &low);
            EXPECT_TRUE(same_record(low, expected)) << "multbas";
        }
    }
}
