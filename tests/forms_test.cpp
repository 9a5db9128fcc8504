// Properties that hold in both forms, and the two forms checked against each other.
#include "support/capture.h"
#include "support/forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Small integer coefficients keep every sum and product exact in float, so equality is sound.
class RandomPolynomials {
  public:
    explicit RandomPolynomials(unsigned seed) : random(seed) {}

    Sparse next(int max_degree) {
        std::uniform_int_distribution<int> degree(0, max_degree), coeff(-9, 9), density(1, 4);
        Sparse terms;
        const int top = degree(random), keep = density(random);
        for (int d = 0; d <= top; ++d) {
            const int c = coeff(random);
            if (c != 0 && (d == top || degree(random) % keep == 0))
                terms[d] = static_cast<float>(c);
        }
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

TYPED_TEST(BothForms, AlgebraicIdentities) {
    using F = TypeParam;
    using P = typename F::Polynome;
    RandomPolynomials random(7);
    for (int round = 0; round < 200; ++round) {
        const Sparse ta = random.next(20), tb = random.next(20), tc = random.next(20);
        const P a = make<F>(ta), b = make<F>(tb), c = make<F>(tc);
        SCOPED_TRACE(testing::Message() << "round " << round);

        P s, back;
        F::add(a, b, &s);
        F::soust(s, b, &back); // (a + b) - b == a
        EXPECT_EQ(sparse<F>(back), ta);

        P twice, doubled;
        F::copie(a, &twice); // in place operations change the cells of a list
        F::multr(&twice, 2.0f);
        F::add(a, a, &doubled); // 2a == a + a
        EXPECT_EQ(sparse<F>(twice), sparse<F>(doubled));

        P ab, ba;
        F::mult(a, b, &ab);
        F::mult(b, a, &ba);
        EXPECT_EQ(sparse<F>(ab), sparse<F>(ba));

        P bc, a_bc, ac, ab_ac;
        F::add(b, c, &bc);
        F::mult(a, bc, &a_bc);
        F::mult(a, c, &ac);
        F::add(ab, ac, &ab_ac); // a(b + c) == ab + ac
        EXPECT_EQ(sparse<F>(a_bc), sparse<F>(ab_ac));

        P dab, da, db, da_b, a_db, rule;
        F::deriv(ab, &dab);
        F::deriv(a, &da);
        F::deriv(b, &db);
        F::mult(da, b, &da_b);
        F::mult(a, db, &a_db);
        F::add(da_b, a_db, &rule); // (ab)' == a'b + ab'
        EXPECT_EQ(sparse<F>(dab), sparse<F>(rule));

        const float x = random.point();
        EXPECT_EQ(F::poly(ab, x), F::poly(a, x) * F::poly(b, x));

        P shifted, by_monomial;
        F::copie(a, &shifted);
        F::multm(&shifted, -3.0f, 4);
        F::mult(a, make<F>({{4, -3.0f}}), &by_monomial);
        if (F::nul(a) == False) {
            EXPECT_EQ(sparse<F>(shifted), sparse<F>(by_monomial));
        }
    }
}

TYPED_TEST(BothForms, CancellationKeepsTheDegree) {
    using F = TypeParam;
    using P = typename F::Polynome;
    const P a = make<F>({{0, 1}, {3, -2}, {5, 4}});
    P diff;
    F::soust(a, a, &diff);
    EXPECT_EQ(F::degre(diff), 5);
    EXPECT_EQ(F::nul(diff), False);
    EXPECT_TRUE(sparse<F>(diff).empty());
    EXPECT_EQ(F::poly(diff, 2.0f), 0.0f);
}

TYPED_TEST(BothForms, NullOperands) {
    using F = TypeParam;
    using P = typename F::Polynome;
    P null, result;
    F::zero(&null);
    const P a = make<F>({{0, 1}, {2, -3}});
    EXPECT_EQ(F::nul(null), True);
    EXPECT_EQ(F::degre(null), F::null_degree);
    F::add(null, a, &result);
    EXPECT_EQ(sparse<F>(result), sparse<F>(a));
    F::soust(null, a, &result);
    EXPECT_EQ(sparse<F>(result), (Sparse{{0, -1}, {2, 3}}));
    F::soust(a, null, &result);
    EXPECT_EQ(sparse<F>(result), sparse<F>(a));
    F::mult(a, null, &result);
    EXPECT_EQ(F::nul(result), True);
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

// Everything the two forms print or return for the same polynomials, apart from the display
// format and the null polynomial's degree.
TEST(FormsAgree, OnEveryOperation) {
    RandomPolynomials random(42);
    for (int round = 0; round < 1000; ++round) {
        const Sparse ta = random.next(34), tb = random.next(34);
        const polyt::Polynome a = make<ArrayForm>(ta), b = make<ArrayForm>(tb);
        const polyp::Polynome la = make<ListForm>(ta), lb = make<ListForm>(tb);
        SCOPED_TRACE(testing::Message() << "round " << round);

        const auto agree = [&](const char *what, const polyt::Polynome &t, polyp::Polynome p) {
            SCOPED_TRACE(what);
            EXPECT_EQ(sparse<ArrayForm>(t), sparse<ListForm>(p));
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

// With non-integer coefficients too, both forms round every product and sum the same way.
TEST(FormsAgree, ProductsAreBitIdentical) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> any(-4.0f, 4.0f);
    std::uniform_int_distribution<int> small(1, 9);
    // Half the rounds on small integers, half on values whose sums round.
    const auto coefficient = [&](int round) {
        const float sign = random() % 2 ? 1.0f : -1.0f;
        return round % 2 ? any(random) : sign * static_cast<float>(small(random));
    };
    for (int round = 0; round < 300; ++round) {
        Sparse ta, tb;
        const int d1 = static_cast<int>(random() % 35), d2 = static_cast<int>(random() % 35);
        for (int i = 0; i <= d1; ++i)
            ta[i] = coefficient(round);
        for (int i = 0; i <= d2; ++i)
            tb[i] = coefficient(round);
        polyt::Polynome t;
        polyp::Polynome p;
        polyt::mult(make<ArrayForm>(ta), make<ArrayForm>(tb), &t);
        polyp::mult(make<ListForm>(ta), make<ListForm>(tb), &p);
        const std::vector<float> dt = ArrayForm::dense(t), dp = ListForm::dense(p);
        ASSERT_EQ(dt.size(), dp.size());
        EXPECT_EQ(std::memcmp(dt.data(), dp.data(), dt.size() * sizeof(float)), 0) << round;
    }
}

} // namespace
