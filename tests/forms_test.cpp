// Properties that hold in both forms, written once over both, and the two forms checked
// against each other.
#include "support/capture.h"
#include "support/terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

using polynomes::False;
using polynomes::True;

namespace {

// Small integer coefficients keep every sum and product exact in float, so equality is sound.
// Zeros among them, the top one's included: a list holds them as cells, a record as slots up
// to its degree. Not a lone 0 at degree 0, which is the array form's null polynomial.
class RandomPolynomials {
  public:
    explicit RandomPolynomials(unsigned seed) : random(seed) {}

    Terms next(int max_degree) {
        std::uniform_int_distribution<int> degree(0, max_degree), coeff(-9, 9), density(1, 4);
        Terms terms;
        const int top = degree(random), keep = density(random);
        for (int d = top; d >= 0; --d)
            if (d == top || degree(random) % keep == 0)
                terms.push_back({static_cast<float>(coeff(random)), d});
        if (top == 0 && terms.front().coeff == 0.0f)
            terms.front().coeff = 1.0f;
        return terms;
    }

    // Values at -1, 0 and 1 stay exact at any degree.
    float point() { return static_cast<float>(std::uniform_int_distribution<int>(-1, 1)(random)); }

  private:
    std::mt19937 random;
};

template <class Form> class BothForms : public testing::Test {};
using Forms = testing::Types<ArrayForm, ListForm>;
struct FormNames {
    template <class Form> static std::string GetName(int) { return Form::name; }
};
TYPED_TEST_SUITE(BothForms, Forms, FormNames);

template <class Form> Terms nonzero(const typename Form::Polynome &P) {
    return without_zeros(terms_of(P));
}

TYPED_TEST(BothForms, AlgebraicIdentities) {
    using F = TypeParam;
    using P = typename F::Polynome;
    RandomPolynomials random(7);
    for (int round = 0; round < 200; ++round) {
        const Terms ta = random.next(20), tb = random.next(20), tc = random.next(20);
        const P a = F::of(ta), b = F::of(tb), c = F::of(tc);
        SCOPED_TRACE(testing::Message() << "round " << round);

        P s, back;
        F::add(a, b, &s);
        F::soust(s, b, &back); // (a + b) - b == a
        EXPECT_EQ(nonzero<F>(back), without_zeros(ta));

        P twice, doubled;
        F::copie(a, &twice); // in-place operations change the cells of a list
        F::multr(&twice, 2.0f);
        F::add(a, a, &doubled); // 2a == a + a
        EXPECT_EQ(nonzero<F>(twice), nonzero<F>(doubled));

        P ab, ba;
        F::mult(a, b, &ab);
        F::mult(b, a, &ba);
        EXPECT_EQ(nonzero<F>(ab), nonzero<F>(ba));

        P bc, a_bc, ac, ab_ac;
        F::add(b, c, &bc);
        F::mult(a, bc, &a_bc);
        F::mult(a, c, &ac);
        F::add(ab, ac, &ab_ac); // a(b + c) == ab + ac
        EXPECT_EQ(nonzero<F>(a_bc), nonzero<F>(ab_ac));

        P dab, da, db, da_b, a_db, rule;
        F::deriv(ab, &dab);
        F::deriv(a, &da);
        F::deriv(b, &db);
        F::mult(da, b, &da_b);
        F::mult(a, db, &a_db);
        F::add(da_b, a_db, &rule); // (ab)' == a'b + ab'
        EXPECT_EQ(nonzero<F>(dab), nonzero<F>(rule));

        const float x = random.point();
        EXPECT_EQ(F::poly(ab, x), F::poly(a, x) * F::poly(b, x));

        P shifted, by_monomial;
        F::copie(a, &shifted);
        F::multm(&shifted, -3.0f, 4);
        F::mult(a, F::of({{-3.0f, 4}}), &by_monomial);
        if (F::nul(a) == False) {
            EXPECT_EQ(nonzero<F>(shifted), nonzero<F>(by_monomial));
        }
    }
}

// Each degree's products are added in a fixed order, so swapping the operands may round
// differently: A = 1 + X + X^2 and B = 1 - 1e8 X + 1e8 X^2.
TYPED_TEST(BothForms, TheOrderOfTheOperandsDecidesTheRounding) {
    using F = TypeParam;
    using P = typename F::Polynome;
    const P A = F::of({{1, 2}, {1, 1}, {1, 0}}), B = F::of({{1e8f, 2}, {-1e8f, 1}, {1, 0}});
    P ab, ba;
    F::mult(A, B, &ab);
    F::mult(B, A, &ba);
    EXPECT_EQ(F::coef(ab, 2), 1.0f);
    EXPECT_EQ(F::coef(ba, 2), 0.0f);
}

TYPED_TEST(BothForms, CancellationKeepsTheDegree) {
    using F = TypeParam;
    using P = typename F::Polynome;
    const P a = F::of({{4, 5}, {-2, 3}, {1, 0}});
    P diff;
    F::soust(a, a, &diff);
    EXPECT_EQ(F::degre(diff), 5);
    EXPECT_EQ(F::nul(diff), False);
    EXPECT_TRUE(nonzero<F>(diff).empty());
    EXPECT_EQ(F::poly(diff, 2.0f), 0.0f);
}

TYPED_TEST(BothForms, NullOperands) {
    using F = TypeParam;
    using P = typename F::Polynome;
    P null, result;
    F::zero(&null);
    const P a = F::of({{-3, 2}, {1, 0}});
    EXPECT_EQ(F::nul(null), True);
    EXPECT_EQ(F::degre(null), F::null_degree);
    F::add(null, a, &result);
    EXPECT_EQ(terms_of(result), terms_of(a));
    F::add(a, null, &result);
    EXPECT_EQ(terms_of(result), terms_of(a));
    F::soust(null, a, &result);
    EXPECT_EQ(terms_of(result), (Terms{{3, 2}, {-1, 0}}));
    F::soust(a, null, &result);
    EXPECT_EQ(terms_of(result), terms_of(a));
    for (const P &product : {a, null}) {
        F::mult(product, null, &result);
        EXPECT_EQ(F::nul(result), True);
        F::mult(null, product, &result);
        EXPECT_EQ(F::nul(result), True);
    }
    F::deriv(null, &result);
    EXPECT_EQ(F::nul(result), True);
    F::copie(null, &result);
    EXPECT_EQ(F::nul(result), True);
    result = null;
    F::multr(&result, 4.0f);
    EXPECT_EQ(F::nul(result), True);
    const std::string messages = captured_stdout([&] {
        F::add(null, null, &result);
        F::soust(null, null, &result);
        F::mult(null, a, &result);
        F::deriv(null, &result);
    });
    EXPECT_EQ(messages, ""); // null operands are valid input
    EXPECT_EQ(F::nul(result), True);
}

float coefficient_at(const Terms &terms, int deg) {
    for (const Term &term : terms)
        if (term.deg == deg)
            return term.coeff;
    return 0.0f;
}

// Every in-place operation, refused ones included, leaves a valid polynomial, which later
// operations build on: a slot left above the degree would come back in a later sum.
TYPED_TEST(BothForms, InPlaceOperationsKeepTheInvariant) {
    using F = TypeParam;
    using P = typename F::Polynome;
    struct Operation {
        const char *what;
        void (*run)(P *);
    };
    const Operation operations[] = {
        {"multr by 0", [](P *R) { F::multr(R, 0.0f); }},
        {"multr by -0", [](P *R) { F::multr(R, -0.0f); }},
        {"multr by -3", [](P *R) { F::multr(R, -3.0f); }},
        {"multr by inf", [](P *R) { F::multr(R, INFINITY); }},
        {"multr by NaN", [](P *R) { F::multr(R, NAN); }},
        {"multm by 0", [](P *R) { F::multm(R, 0.0f, 2); }},
        {"multm by 0, no shift", [](P *R) { F::multm(R, 0.0f, 0); }},
        {"multm by 0, a negative shift", [](P *R) { F::multm(R, 0.0f, -1); }},
        {"multm by 2X^3", [](P *R) { F::multm(R, 2.0f, 3); }},
        {"multm by -inf X", [](P *R) { F::multm(R, -INFINITY, 1); }},
        {"multm refused", [](P *R) { F::multm(R, 2.0f, -70); }},
        {"plus 0 at 4", [](P *R) { F::plus(R, 0.0f, 4); }},
        {"plus 1 at 0", [](P *R) { F::plus(R, 1.0f, 0); }},
        {"plus -2 at 1", [](P *R) { F::plus(R, -2.0f, 1); }},
        {"plus refused", [](P *R) { F::plus(R, 1.0f, -1); }},
    };
    const Terms starts[] = {{}, {{2, 1}}, {{2, 2}, {-1, 0}}, {{1, 5}, {0, 3}, {4, 0}}};
    for (const Terms &start : starts)
        for (const Operation &operation : operations) {
            SCOPED_TRACE(testing::Message()
                         << operation.what << " on " << start.size() << " terms");
            P R = F::of(start);
            captured_stdout([&] { operation.run(&R); });
            EXPECT_EQ(check_invariants(R), "");
            const float expected = coefficient_at(terms_of(R), 1) + 1.0f;
            captured_stdout([&] { F::plus(&R, 1.0f, 1); });
            EXPECT_EQ(check_invariants(R), "");
            const float got = coefficient_at(terms_of(R), 1);
            EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected)))
                << "then plus X: " << got << " at degree 1, expected " << expected;
        }
}

// A zero factor makes the polynomial null whatever the shift, silently; a refused shift leaves
// every term as it was, whatever the factor, non-finite ones included.
TYPED_TEST(BothForms, ZeroFactorsMakeNullAndRefusedShiftsChangeNothing) {
    using F = TypeParam;
    using P = typename F::Polynome;
    struct Operation {
        const char *what;
        void (*run)(P *);
        bool refused;
    };
    const Operation operations[] = {
        {"multm by 0, shift -1", [](P *R) { F::multm(R, 0.0f, -1); }, false},
        {"multm by -0, shift INT_MIN", [](P *R) { F::multm(R, -0.0f, INT_MIN); }, false},
        {"multm by 0, shift INT_MAX", [](P *R) { F::multm(R, 0.0f, INT_MAX); }, false},
        {"multr by -0", [](P *R) { F::multr(R, -0.0f); }, false},
        {"multm by inf, shift -70", [](P *R) { F::multm(R, INFINITY, -70); }, true},
        {"multm by NaN, shift -3", [](P *R) { F::multm(R, NAN, -3); }, true},
        {"multm by -inf, shift INT_MAX", [](P *R) { F::multm(R, -INFINITY, INT_MAX); }, true},
    };
    const Terms start = {{2, 2}, {-1, 0}};
    for (const Operation &operation : operations) {
        P R = F::of(start);
        const std::string message = captured_stdout([&] { operation.run(&R); });
        if (operation.refused) {
            EXPECT_NE(message, "") << operation.what;
            EXPECT_EQ(terms_of(R), start) << operation.what;
        } else {
            EXPECT_EQ(message, "") << operation.what;
            EXPECT_EQ(F::nul(R), True) << operation.what;
        }
    }
}

// Operands as values: a record of garbage or a dangling handle in the output is never read, an
// output that is an operand gets the result, and the operands are left as they were.
template <class Form> typename Form::Polynome garbage();
template <> polyt::Polynome garbage<ArrayForm>() {
    polyt::Polynome P;
    std::memset(&P, 0x7f, sizeof P); // huge coefficients and degree
    return P;
}
template <> polyp::Polynome garbage<ListForm>() {
    return reinterpret_cast<polyp::Polynome>(std::uintptr_t{0xdead0});
}

TYPED_TEST(BothForms, OutputsAreWrittenNeverRead) {
    using F = TypeParam;
    using P = typename F::Polynome;
    const Terms ta = {{3, 4}, {-2, 1}, {1, 0}}, tb = {{1, 2}, {5, 1}};
    const P a = F::of(ta), b = F::of(tb);
    for (const auto &producer : F::producers) {
        SCOPED_TRACE(producer.name);
        P expected;
        producer.run(a, b, &expected);
        EXPECT_EQ(check_invariants(expected), "");

        P output = garbage<F>();
        producer.run(a, b, &output);
        EXPECT_EQ(terms_of(output), terms_of(expected));
        EXPECT_EQ(F::degre(output), F::degre(expected));
        EXPECT_EQ(check_invariants(output), "");
        EXPECT_EQ(terms_of(a), ta); // operands unchanged
        EXPECT_EQ(terms_of(b), tb);

        P first = F::of(ta), second = F::of(tb);
        producer.run(first, second, &first);
        EXPECT_EQ(terms_of(first), terms_of(expected)) << "output is the first operand";
        first = F::of(ta);
        producer.run(first, second, &second);
        EXPECT_EQ(terms_of(second), terms_of(expected)) << "output is the second operand";
    }
}

// Everything the two forms print or return for the same polynomials, apart from the display
// format and the null polynomial's degree.
TEST(FormsAgree, OnEveryOperation) {
    RandomPolynomials random(42);
    for (int round = 0; round < 1000; ++round) {
        const Terms ta = random.next(34), tb = random.next(34);
        const polyt::Polynome a = array_of(ta), b = array_of(tb);
        const polyp::Polynome la = list_of(ta), lb = list_of(tb);
        SCOPED_TRACE(testing::Message() << "round " << round);

        const auto agree = [&](const char *what, const polyt::Polynome &t, polyp::Polynome p) {
            SCOPED_TRACE(what);
            EXPECT_EQ(without_zeros(terms_of(t)), without_zeros(terms_of(p)));
            for (const Term &cell : terms_of(p)) // zero cells too, each on its degree
                EXPECT_TRUE(cell.deg <= polyt::degre(t) && t.coeff[cell.deg] == cell.coeff)
                    << "cell " << cell;
            if (polyp::nul(p) == True) {
                EXPECT_EQ(polyt::nul(t), True);
            } else {
                EXPECT_EQ(polyt::degre(t), polyp::degre(p));
            }
            for (float x : {-2.0f, -1.0f, 0.0f, 1.0f, 3.0f})
                EXPECT_EQ(polyt::poly(t, x), polyp::poly(p, x)) << "at " << x;
            for (int i = 0; i <= polyp::degre(p); ++i)
                EXPECT_EQ(polyt::coef(t, i), polyp::coef(p, i)) << "coefficient " << i;
        };

        agree("operands", a, la);
        polyt::Polynome t;
        polyp::Polynome p;
        polyt::add(a, b, &t), polyp::add(la, lb, &p), agree("add", t, p);
        polyt::soust(a, b, &t), polyp::soust(la, lb, &p), agree("soust", t, p);
        polyt::mult(a, b, &t), polyp::mult(la, lb, &p), agree("mult", t, p);
        polyt::deriv(a, &t), polyp::deriv(la, &p);
        if (polyt::degre(a) > 0) // a constant's derivative has degree 0 in the array form only
            agree("deriv", t, p);
        polyt::copie(a, &t), polyp::copie(la, &p), agree("copie", t, p);
        polyt::multr(&t, -2.0f), polyp::multr(&p, -2.0f), agree("multr", t, p);
        polyt::multm(&t, 3.0f, 5), polyp::multm(&p, 3.0f, 5);
        if (polyp::nul(p) == False) // the array form also raises a null polynomial's degree
            agree("multm", t, p);
    }
}

// Any coefficients but zeros, non-finite ones included: both forms' products hold the same
// value on every degree. (A zero is no term in the array form, whose slots start at +0, while a
// list's zero cell is one: 0 * inf gives NaN there.)
TEST(FormsAgree, ProductsOnAnyCoefficients) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> any(-4.0f, 4.0f);
    const float specials[] = {INFINITY, -INFINITY, NAN, 1e-40f, -1e-40f, 3e38f, -3e38f};
    const auto coefficient = [&](int round) {
        if (random() % 8 == 0)
            return specials[random() % 7];
        const float c = round % 2 ? any(random) : static_cast<float>(static_cast<int>(any(random)));
        return c != 0.0f ? c : 1.0f;
    };
    for (int round = 0; round < 400; ++round) {
        Terms ta, tb;
        const int d1 = static_cast<int>(random() % 35), d2 = static_cast<int>(random() % 35);
        for (int i = d1; i >= 0; --i)
            if (i == d1 || random() % 3 != 0)
                ta.push_back({coefficient(round), i});
        for (int j = d2; j >= 0; --j)
            if (j == d2 || random() % 3 != 0)
                tb.push_back({coefficient(round), j});
        for (const bool swapped : {false, true}) {
            const Terms &first = swapped ? tb : ta, &second = swapped ? ta : tb;
            polyt::Polynome t;
            polyp::Polynome p;
            polyt::mult(array_of(first), array_of(second), &t);
            polyp::mult(list_of(first), list_of(second), &p);
            const Terms from_array = without_zeros(terms_of(t));
            const Terms from_list = without_zeros(terms_of(p));
            EXPECT_EQ(from_array.size(), from_list.size()) << "round " << round;
            for (std::size_t k = 0; k < std::min(from_array.size(), from_list.size()); ++k) {
                const Term u = from_array[k], v = from_list[k];
                const bool both_nan = u.coeff != u.coeff && v.coeff != v.coeff;
                EXPECT_TRUE(u == v || (u.deg == v.deg && both_nan))
                    << "round " << round << ": " << u << " and " << v;
            }
        }
    }
}

// Scaled by an infinite or NaN factor, both forms multiply the terms they hold and nothing
// else, so on polynomials without zero cells they agree (a list's zero cell is a term).
TEST(FormsAgree, ScalingsByNonFiniteFactors) {
    const Terms cases[] = {{{2, 2}, {-1, 0}}, {{1, 5}, {-3, 1}}, {{7, 0}}, {{-1, 34}, {1, 33}}};
    for (const Terms &terms : cases)
        for (const float factor : {INFINITY, -INFINITY, NAN}) {
            SCOPED_TRACE(testing::Message() << terms.size() << " terms, by " << factor);
            polyt::Polynome t = array_of(terms), shifted_t = t;
            polyp::Polynome p = list_of(terms), shifted_p = list_of(terms);
            polyt::multr(&t, factor);
            polyp::multr(&p, factor);
            polyt::multm(&shifted_t, factor, 3);
            polyp::multm(&shifted_p, factor, 3);
            for (const auto &[array, list] : {std::pair{terms_of(t), terms_of(p)},
                                              {terms_of(shifted_t), terms_of(shifted_p)}}) {
                ASSERT_EQ(array.size(), list.size());
                for (std::size_t k = 0; k < array.size(); ++k)
                    EXPECT_TRUE(array[k] == list[k] ||
                                (array[k].deg == list[k].deg && std::isnan(array[k].coeff) &&
                                 std::isnan(list[k].coeff)))
                        << array[k] << " and " << list[k];
            }
        }
}

} // namespace
