// The value interface over both forms: values that own their cells, each operator against the
// form's operations bit for bit, refusals as exceptions with nothing written and nothing
// changed, and text that reads back to the same bits.
#include "store_seams.h"
#include "support/capture.h"
#include "support/terms.h"
#include <polynomes/polynomial.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using polynomes::array_polynomial;
using polynomes::list_polynomial;
using polynomes::term;

namespace {

// Ties an interface type to its form's operations, so that a typed test can write F::add or
// F::poly once and run it against the array or the list.
template <class Polynomial> struct FormOf;
template <> struct FormOf<array_polynomial> : ArrayForm {};
template <> struct FormOf<list_polynomial> : ListForm {};

// The operations' own value behind a polynomial, compared bit for bit: a record's degree and
// every slot, a list's every cell.
bool same_value(const polyt::Polynome &P, const polyt::Polynome &Q) {
    // The whole coeff array is compared, slots above degre included, so a stale value left up
    // there counts as a difference. memcmp also tells 0.0 from -0.0 and takes two NaNs of the same
    // bits as equal.
    return P.degre == Q.degre && std::memcmp(P.coeff, Q.coeff, sizeof P.coeff) == 0;
}
// Lists are compared by their terms in order, not by cell addresses: a cell with a zero
// coefficient counts, and two separate copies are the same value.
bool same_value(polyp::Polynome P, polyp::Polynome Q) { return terms_of(P) == terms_of(Q); }

// Writes the slots from degre down to 0, empty ones too. Slots above degre are not shown although
// same_value compares them, so a failure that prints two identical texts points there.
std::string text_of(const polyt::Polynome &P) {
    std::ostringstream out;
    out << "degre " << P.degre << ":";
    for (int i = P.degre; i >= 0; --i)
        out << ' ' << Term{P.coeff[i], i};
    return out.str();
}
std::string text_of(polyp::Polynome P) {
    std::ostringstream out;
    for (const Term &t : terms_of(P))
        out << ' ' << t;
    return out.str();
}

// A macro rather than a function, so that a failure names the caller's line. On failure P and Q
// are evaluated a second time for the message, so the arguments must be expressions that can be
// repeated, as (a + b).form() is.
#define EXPECT_SAME_VALUE(P, Q)                                                                    \
    EXPECT_TRUE(same_value(P, Q)) << text_of(P) << "\nagainst\n" << text_of(Q)

// Comparing through the bits lets a NaN equal itself and keeps 0.0 and -0.0 apart, neither of
// which == on floats does.
std::uint32_t bits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

template <class Polynomial> class Interface : public testing::Test {
  protected:
    // The message setting outlives a test. Putting it back here covers a test that leaves early
    // between messages(nullptr) and its own messages(stdout), which would otherwise silence the
    // tests after it.
    void TearDown() override { polynomes::messages(stdout); }
};
using Polynomials = testing::Types<array_polynomial, list_polynomial>;
// Puts the form's name in the test's name where googletest would write the type's index.
struct PolynomialNames {
    template <class T> static std::string GetName(int) { return FormOf<T>::name; }
};
TYPED_TEST_SUITE(Interface, Polynomials, PolynomialNames);

// Operands written as text, and their negatives: signed zeros (cancelled cells, a zero times -1),
// infinities and NaNs, cancellation, the null polynomial, a lone constant.
const char *const operand_texts[] = {
    "0",
    "3",
    "2*X^2 - 1",
    "X^3 - 2*X + 0.5",
    "0*X^2 + X",
    "-0*X^4 + 1e+30*X^2 - 0",
    "inf*X^2 - 1",
    "nan*X + 2",
    "1e-45*X^5 + 16777217*X - 3",
    "X^2 + 1e+08*X - 1e+08",
};

// Gives each text's polynomial followed by its negative, 20 operands for the 10 texts, so a test
// over pairs sees 400 of them. The negative is a complete temporary before push_back can move the
// vector's storage, so reading all.back() in the same call is sound.
template <class Polynomial> std::vector<Polynomial> operands() {
    std::vector<Polynomial> all;
    for (const char *text : operand_texts) {
        all.push_back(Polynomial::parse(text));
        all.push_back(-all.back());
    }
    return all;
}

TYPED_TEST(Interface, EachOperatorGivesTheOperationsBits) {
    using F = FormOf<TypeParam>;
    using P = typename F::Polynome;
    const std::vector<TypeParam> all = operands<TypeParam>();
    const float factors[] = {3.0f, -1.0f, 0.0f, -0.0f, 0.1f, INFINITY, NAN};
    for (const TypeParam &a : all) {
        SCOPED_TRACE("a = " + to_string(a));
        for (const TypeParam &b : all) {
            SCOPED_TRACE("b = " + to_string(b));
            P R;
            // R is the reference for the checks that follow it. Each operation writes it anew, so
            // a check must stand right after the operation it belongs to.
            F::add(a.form(), b.form(), &R);
            EXPECT_SAME_VALUE((a + b).form(), R);
            F::soust(a.form(), b.form(), &R);
            EXPECT_SAME_VALUE((a - b).form(), R);
            F::mult(a.form(), b.form(), &R);
            EXPECT_SAME_VALUE((a * b).form(), R);
            // R still holds the product here: *= must give the same bits as * does.
            TypeParam compound = a;
            compound *= b;
            EXPECT_SAME_VALUE(compound.form(), R);
        }
        for (const float r : factors) {
            P R;
            // multr works in place, so it is given a copy; a itself is needed unchanged for the
            // other factors.
            F::copie(a.form(), &R);
            F::multr(&R, r);
            EXPECT_SAME_VALUE((a * r).form(), R);
            EXPECT_SAME_VALUE((r * a).form(), R);
            TypeParam scaled = a;
            scaled *= r;
            EXPECT_SAME_VALUE(scaled.form(), R);
            // The factors serve a second time as evaluation points, which brings in both zeros,
            // infinity and NaN.
            EXPECT_EQ(bits(a(r)), bits(F::poly(a.form(), r)));
        }
        P R;
        F::copie(a.form(), &R);
        // Negation is held to a product by -1, not to a subtraction from the null polynomial: 0 *
        // -1 is -0.0, where 0 - 0 would be 0.0, and the comparison sees the sign.
        F::multr(&R, -1.0f);
        EXPECT_SAME_VALUE((-a).form(), R);
        F::deriv(a.form(), &R);
        EXPECT_SAME_VALUE(a.derivative().form(), R);

        EXPECT_EQ(a.is_null(), F::nul(a.form()) == polynomes::True);
        // The interface reports degree -1 for a null polynomial in both forms, whatever the form's
        // own degre says, so degre is asked only when the value is not null.
        EXPECT_EQ(a.degree(), a.is_null() ? -1 : F::degre(a.form()));
        for (int i = 0; i <= F::degre(a.form()); ++i)
            EXPECT_EQ(bits(a.coefficient(i)), bits(F::coef(a.form(), i))) << "X^" << i;
        // Reading above the degree gives 0.0 and does not throw, even at INT_MAX, far past what
        // the array form can hold. Only a negative degree is refused.
        EXPECT_EQ(a.coefficient(F::degre(a.form()) + 1), 0.0f);
        EXPECT_EQ(a.coefficient(INT_MAX), 0.0f);
    }
}

// Division has no operation of its own: each term's coefficient divided once, the degree kept.
TYPED_TEST(Interface, DivisionDividesEachTerm) {
    for (const TypeParam &a : operands<TypeParam>()) {
        SCOPED_TRACE(to_string(a));
        for (const float r : {3.0f, -0.1f, 0.0f, INFINITY, NAN}) {
            const TypeParam q = a / r;
            if constexpr (std::is_same_v<TypeParam, list_polynomial>) {
                // In the list every cell is a term, zero coefficients included, so a zero cell
                // divided by 0.0 is expected to become NaN.
                Terms expected = terms_of(a.form());
                for (Term &t : expected)
                    t.coeff /= r;
                EXPECT_EQ(terms_of(q.form()), expected);
            } else {
                // Starts from a copy, so the slots above degre are expected to come through the
                // division untouched.
                polyt::Polynome expected = a.form();
                // A slot equal to zero is left alone when r is zero or NaN, since the quotient
                // would be NaN. For other r it is divided like the rest, and its sign can change:
                // 0.0 / -0.1 is -0.0, which the comparison checks.
                for (int i = 0; i <= expected.degre; ++i)
                    if (expected.coeff[i] != 0.0f || !(r == 0.0f || std::isnan(r)))
                        expected.coeff[i] /= r;
                EXPECT_SAME_VALUE(q.form(), expected);
            }
        }
    }
}

// The array form's slots of 0.0 hold no term and stay 0.0 where r would make them NaN.
TEST(ArrayInterface, DivisionByZeroLeavesTheEmptySlots) {
    // 1 / 0.0 and -2 / 0.0 give the two infinities, while slots 2 and 1, which held no term, must
    // not turn into 0 / 0. The list line below shows the contrast: its "- 0" is a cell of its own
    // and does become NaN.
    const array_polynomial q = array_polynomial::parse("X^3 - 2") / 0.0f;
    EXPECT_EQ(to_string(q), "inf*X^3 - inf");
    EXPECT_EQ(q.form().coeff[1], 0.0f);
    EXPECT_EQ(to_string(list_polynomial::parse("X^3 - 0") / 0.0f), "inf*X^3 - nan");
}

// Terms in any order give the polynomial that plus gives term by term, to the bit: one degree's
// terms are summed in the order given. Coefficients of all sizes, so that order changes sums.
TYPED_TEST(Interface, TermsInAnyOrderAsPlusSumsThem) {
    using F = FormOf<TypeParam>;
    using P = typename F::Polynome;
    std::mt19937 random(11);
    // 600 terms over 61 degrees put about ten on each degree. Exponents from -30 to 30 span more
    // than a float's 24 significant bits, so 2^30 + 2^-30 rounds to 2^30 and a sum taken in
    // another order gives other bits. About one term in ten is 0.0.
    std::uniform_int_distribution<int> degree(0, 60), exponent(-30, 30), sign(0, 1), zero(0, 9);
    for (int round = 0; round < 20; ++round) {
        std::vector<term> terms;
        for (int k = 0; k < 600; ++k) {
            const float magnitude =
                std::ldexp(1.0f + static_cast<float>(k % 7) / 8.0f, exponent(random));
            terms.push_back({zero(random) == 0 ? 0.0f : (sign(random) ? -magnitude : magnitude),
                             degree(random)});
        }
        // The reference: the same terms handed to plus one at a time, in the order the constructor
        // receives them.
        P by_plus;
        F::zero(&by_plus);
        polynomes::messages(nullptr); // the list's plus displays P for a zero coefficient
        for (const term &t : terms)
            F::plus(&by_plus, t.coefficient, t.degree);
        polynomes::messages(stdout);
        const TypeParam built(terms);
        EXPECT_SAME_VALUE(built.form(), by_plus);
        if constexpr (std::is_same_v<TypeParam, list_polynomial>)
            polyp::libere(&by_plus);
    }
}

TYPED_TEST(Interface, OtherConstructions) {
    using F = FormOf<TypeParam>;
    EXPECT_EQ(to_string(TypeParam{{2.0f, 2}, {-1.0f, 0}}), "2*X^2 - 1");
    // Coefficients are given from X^0 upwards, the reverse of the written order: {-1, 0, 2} is
    // 2*X^2 - 1.
    EXPECT_EQ(TypeParam::from_coefficients({-1.0f, 0.0f, 2.0f}),
              (TypeParam{{2.0f, 2}, {-1.0f, 0}}));
    EXPECT_EQ(TypeParam::from_coefficients(std::vector<int>{1, 2}), TypeParam::parse("2*X + 1"));
    EXPECT_EQ(TypeParam::monomial(-3.0f, 4), TypeParam::parse("-3*X^4"));
    EXPECT_TRUE(TypeParam().is_null());
    EXPECT_TRUE(TypeParam::from_coefficients(std::vector<float>{}).is_null());
    // A zero coefficient: nothing in the list, the degree in the array, as plus.
    EXPECT_EQ(TypeParam::monomial(0.0f, 3).degree(), F::null_degree == -1 ? -1 : 3);
    // null_degree tells the two forms apart here. A trailing 0.0 adds no cell to the list, whose
    // degree stays 0, while the array counts the slot and has degree 1.
    EXPECT_EQ(TypeParam::from_coefficients({1.0f, 0.0f}).degree(), F::null_degree == -1 ? 0 : 1);
}

TYPED_TEST(Interface, TermsAreReadInDecreasingDegree) {
    // Unlike the constructors, parse keeps a written zero term as a cell in the list, and text
    // could not read back to the same cells otherwise. The array has no such cells, so its terms
    // skip the slots equal to zero.
    const TypeParam p = TypeParam::parse("X^5 + 0*X^3 - 2*X - 0");
    std::vector<Term> seen;
    for (const term t : p.terms())
        seen.push_back({t.coefficient, t.degree});
    if constexpr (std::is_same_v<TypeParam, list_polynomial>)
        EXPECT_EQ(seen, (Terms{{1, 5}, {0, 3}, {-2, 1}, {-0.0f, 0}})); // every cell
    else
        EXPECT_EQ(seen, (Terms{{1, 5}, {-2, 1}})); // the slots that hold a term
    EXPECT_TRUE(TypeParam().terms().empty());
}

TYPED_TEST(Interface, FromTheFormsOwnValue) {
    using F = FormOf<TypeParam>;
    // The leading coefficient is -0.0 and the last 0.0: from_form has to keep both as they are,
    // without trimming the degree or changing a sign.
    const typename F::Polynome raw = F::of({{-0.0f, 3}, {2, 1}, {0, 0}});
    const TypeParam p = TypeParam::from_form(raw);
    EXPECT_SAME_VALUE(p.form(), raw);
    if constexpr (std::is_same_v<TypeParam, list_polynomial>) {
        // The polynomial owns its cells, so it must copy those of raw. A shared cell would let a
        // change or a release on one side reach the other.
        EXPECT_FALSE(shares_a_cell(p.form(), raw));
    }
}

TEST(Conversion, BetweenTheForms) {
    // X^3 cancels but its cell stays, which makes the value 0*X^3 + 2 and not the constant 2.
    const list_polynomial cancelled =
        list_polynomial::parse("X^3 + 2") - list_polynomial::parse("X^3");
    const array_polynomial array(cancelled);
    EXPECT_EQ(array.degree(), 3); // a cancelled cell raises the degree, as plus does
    EXPECT_EQ(to_string(array), "0*X^3 + 2");
    const list_polynomial back(array);
    EXPECT_EQ(back, cancelled);
    EXPECT_EQ(list_polynomial(array_polynomial()), list_polynomial());
    // X^70 is an ordinary list but lies one past the array's last slot, X^69, so the conversion
    // has to refuse it.
    EXPECT_THROW(array_polynomial(list_polynomial::monomial(1.0f, 70)), std::length_error);
}

// A copy owns its cells; a move leaves its source null; assignments to itself keep the value;
// every cell taken is given back.
TYPED_TEST(Interface, ValueSemantics) {
    // Counted before the inner block and again after it, once its polynomials are destroyed, so a
    // copy, move or assignment that loses a cell shows as a difference. A polynomial declared
    // outside the block would upset the count.
    const std::size_t cells = polyp::store::cells_in_use();
    {
        const TypeParam a = TypeParam::parse("2*X^3 - X + 1");
        TypeParam b = a;
        // Changing the copy must leave a as it was; a copy that shared cells would change both.
        b += TypeParam::monomial(1.0f, 3);
        EXPECT_EQ(to_string(a), "2*X^3 - X + 1");
        EXPECT_EQ(to_string(b), "3*X^3 - X + 1");
        if constexpr (std::is_same_v<TypeParam, list_polynomial>) {
            const list_polynomial c = a;
            EXPECT_FALSE(shares_a_cell(a.form(), c.form()));
        }
        b = a;
        EXPECT_EQ(b, a);
        TypeParam moved = std::move(b);
        // Reading a moved-from value is deliberate: this class promises the null polynomial there,
        // more than the unspecified state the standard library's own types usually leave.
        EXPECT_TRUE(b.is_null());
        EXPECT_EQ(moved, a);
        b = std::move(moved);
        EXPECT_TRUE(moved.is_null());
        EXPECT_EQ(b, a);

        // Through the reference b is both source and target. An assignment that released the
        // target's cells before reading the source would lose the value.
        TypeParam &same = b;
        b = same;
        EXPECT_EQ(b, a);
        b = std::move(same);
        EXPECT_EQ(b, a);

        TypeParam p = a;
        p = p * p;
        EXPECT_EQ(p, a * a);
        p = a;
        // Target and both operands are one object, so the result must be complete before p is
        // overwritten.
        p *= p;
        EXPECT_EQ(p, a * a);
        p = a;
        p += p;
        EXPECT_EQ(p, a + a);
        p -= p;
        // The expected value is another cancelled difference, not the null polynomial, since
        // subtraction leaves zero terms behind.
        EXPECT_EQ(p, (a + a) - (a + a));
        // The value is overwritten at once; the line is there for its chain of temporaries, whose
        // cells must be back by the final count.
        p = -a / 2.0f * 3.0f;
        p = a.derivative();
        swap(p, b);
        EXPECT_EQ(p, a);
        EXPECT_EQ(TypeParam::parse(to_string(a)), a);
        EXPECT_EQ(array_polynomial(list_polynomial(a)), array_polynomial(a));
    }
    EXPECT_EQ(polyp::store::cells_in_use(), cells);
}

// Refusals: the named exception, the target as it was, nothing written.
TYPED_TEST(Interface, RefusalsThrowAndChangeNothing) {
    // One refused call and the exception it must raise. EXPECT_THROW needs its type at compile
    // time, hence a flag that picks between two calls rather than a stored type.
    struct Refusal {
        const char *what;
        std::function<void(TypeParam &)> run;
        bool is_length_error; // else std::invalid_argument
    };
    // One past the largest degree. It is computed as long long because for the list it is INT_MAX
    // + 1, which an int cannot hold; for the array it is 70.
    const long long past = TypeParam::max_degree + 1LL;
    const bool array = TypeParam::max_degree != INT_MAX;
    // The cases run on X^2 - 3, so the capacity ones pass the limit in either form: the product
    // with X^max_degree would reach max_degree + 2, and the power and the composition twice
    // max_degree. The low product is refused for its full degree even though just the terms below
    // X^100 are asked for.
    std::vector<Refusal> refusals = {
        {"monomial below X^0", [](TypeParam &p) { p = TypeParam::monomial(1.0f, -1); }, false},
        {"a term below X^0, after a valid one",
         [](TypeParam &p) {
             p = TypeParam{{1.0f, 2}, {1.0f, -3}};
         },
         false},
        {"a term below X^0 with a zero coefficient",
         [](TypeParam &p) {
             p = TypeParam{{0.0f, -1}};
         },
         false},
        {"coefficient below X^0", [](TypeParam &p) { p.coefficient(-1); }, false},
        {"parse of a negative power", [](TypeParam &p) { p = TypeParam::parse("X^-1"); }, false},
        {"a product past the capacity",
         [](TypeParam &p) { p *= TypeParam::monomial(1.0f, TypeParam::max_degree); }, true},
        {"parse past the capacity",
         [past](TypeParam &p) { p = TypeParam::parse("X^" + std::to_string(past)); }, true},
        {"division by the null polynomial", [](TypeParam &p) { p /= TypeParam(); }, false},
        {"division by cancelled terms",
         [](TypeParam &p) { p %= TypeParam::parse("X") - TypeParam::parse("X"); }, false},
        {"a power below 0", [](TypeParam &p) { p = pow(p, -1); }, false},
        {"a power past the capacity", [](TypeParam &p) { p = pow(p, TypeParam::max_degree); },
         true},
        {"primitive at the capacity",
         [](TypeParam &p) { p = TypeParam::monomial(1.0f, TypeParam::max_degree).primitive(); },
         true},
        {"composition past the capacity",
         [](TypeParam &p) { p = compose(TypeParam::monomial(1.0f, TypeParam::max_degree), p); },
         true},
        {"low product past the capacity",
         [](TypeParam &p) { p = mullow(p, TypeParam::monomial(1.0f, TypeParam::max_degree), 100); },
         true},
    };
    // Refusals that hold for the array alone: X^70 and 71 coefficients, whose last is that of
    // X^70, are valid lists.
    if (array) {
        refusals.push_back(
            {"monomial past X^69", [](TypeParam &p) { p = TypeParam::monomial(1.0f, 70); }, true});
        refusals.push_back(
            {"71 coefficients",
             [](TypeParam &p) { p = TypeParam::from_coefficients(std::vector<float>(71, 1.0f)); },
             true});
    }
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // A fresh target for each case, so a change made by one refusal cannot hide or cause a
        // failure in the next.
        TypeParam target = TypeParam::parse("X^2 - 3");
        // Messages are still on, so a refusal that came from the form's own operation displaying
        // its error would leave text here. EXPECT_THROW catches the exception inside the lambda,
        // which lets the capture end normally.
        const std::string output = captured_stdout([&] {
            if (refusal.is_length_error)
                EXPECT_THROW(refusal.run(target), std::length_error);
            else
                EXPECT_THROW(refusal.run(target), std::invalid_argument);
        });
        EXPECT_EQ(output, "");
        EXPECT_EQ(to_string(target), "X^2 - 3");
    }
}

// polynomes::messages sets both forms' setting.
TEST(Messages, SetsBothForms) {
    polynomes::messages(nullptr);
    const std::string output = captured_stdout([] {
        // Both calls are errors the forms report with a message, X^70 in an array and taches(0) in
        // the list module, so silence here means that the setting reached both.
        polyt::Polynome A = array_of({{1, 0}});
        polyt::plus(&A, 1, 70);
        polyp::taches(0);
    });
    // This test has no fixture to restore the setting, so it does so itself. The taches(0) that
    // follows does display, which shows that the earlier silence came from the setting.
    polynomes::messages(stdout);
    EXPECT_EQ(output, "");
    EXPECT_EQ(captured_stdout([] { polyp::taches(0); }), "ERREUR");
}

// Text.

TYPED_TEST(Interface, WritesMathematicalNotation) {
    const struct {
        std::vector<term> terms;
        const char *text;
    } cases[] = {
        {{}, "0"},
        {{{2, 2}, {-1, 0}}, "2*X^2 - 1"},
        {{{1, 3}, {-1, 1}}, "X^3 - X"},
        {{{-1, 2}, {0.25f, 0}}, "-X^2 + 0.25"},
        {{{1e20f, 1}}, "1e+20*X"},
        {{{-INFINITY, 4}, {NAN, 0}}, "-inf*X^4 + nan"},
        {{{1e-45f, 0}}, "1e-45"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(to_string(TypeParam(c.terms)), c.text);
    std::ostringstream out;
    out << TypeParam{{2, 2}, {-1, 0}};
    EXPECT_EQ(out.str(), "2*X^2 - 1");
    // X^2 and the constant cancel. The list writes both zero cells; the array writes its leading
    // slot, which carries the degree 2, and leaves out slot 0.
    const TypeParam cancelled = TypeParam::parse("X^2 - 1") - TypeParam::parse("X^2 + 2*X - 1");
    EXPECT_EQ(to_string(cancelled), (std::is_same_v<TypeParam, list_polynomial>
                                         ? "0*X^2 - 2*X + 0"
                                         : "0*X^2 - 2*X")); // the array's slot 0 holds no term
}

// The shortest digits that read back, where the library has std::to_chars for float; nine
// significant digits otherwise.
TEST(Text, ShortestDigitsWhereTheLibraryHasThem) {
    const std::string tenth = to_string(list_polynomial::monomial(0.1f, 0));
    std::printf("coefficients written by %s: 0.1f as %s\n",
                polynomes::detail::shortest_float_text ? "std::to_chars" : "%.9g", tenth.c_str());
    EXPECT_EQ(tenth, polynomes::detail::shortest_float_text ? "0.1" : "0.100000001");
}

// The lone zero cells a list can hold, apart from its null polynomial.
TEST(Text, TheListsLoneZeroCells) {
    const list_polynomial one = list_polynomial::monomial(1.0f, 0);
    // Two lone cells at X^0, one of each sign. Since "0" reads as the null polynomial, the
    // positive one is written 0*X^0 to stay distinct from it, while "-0" needs no such help.
    const list_polynomial zero = one - one, negative_zero = -zero;
    EXPECT_EQ(to_string(zero), "0*X^0");
    EXPECT_EQ(to_string(negative_zero), "-0");
    EXPECT_EQ(list_polynomial::parse("0*X^0"), zero);
    EXPECT_EQ(list_polynomial::parse("-0"), negative_zero);
    EXPECT_TRUE(list_polynomial::parse("0").is_null());
    EXPECT_FALSE(zero.is_null());
}

// Any float, NaNs with any payload and subnormals included, reads back to its bits.
TYPED_TEST(Interface, TextReadsBackToTheSameBits) {
    std::mt19937 random(5);
    std::uniform_int_distribution<std::uint32_t> any_bits;
    // The list gets degrees spread up to 1000, the array the full range of its slots.
    std::uniform_int_distribution<int> degree(0, TypeParam::max_degree == INT_MAX ? 1000 : 69);
    for (int round = 0; round < 300; ++round) {
        std::vector<term> terms;
        for (int k = 0; k < 8; ++k) {
            std::uint32_t b = any_bits(random);
            // An exponent field of all ones with a nonzero fraction is a NaN; infinities, whose
            // fraction is zero, pass unchanged. For example 0x7f800001 becomes 0x7fc00001, with
            // its sign and the rest of its payload kept.
            if ((b & 0x7f800000u) == 0x7f800000u && (b & 0x7fffffu) != 0)
                b |= 0x400000u; // quiet: arithmetic and x87 loads make any NaN so
            float c;
            std::memcpy(&c, &b, sizeof c);
            terms.push_back({c, degree(random)});
        }
        // Subtracting the first three terms again cancels some coefficients, which brings zero
        // terms, possibly at the leading degree, into the texts to be read back.
        const TypeParam p(terms),
            q = p - TypeParam(std::vector<term>(terms.begin(), terms.begin() + 3));
        for (const TypeParam &r : {p, q, -q}) {
            const std::string text = to_string(r);
            EXPECT_EQ(TypeParam::parse(text), r) << text;
        }
    }
    for (const char *text :
         {"inf", "-inf", "nan", "-nan", "nan(0x1)*X - nan(0x7fffff)", "-0*X^3 + inf*X - nan",
          "0*X^2 + 0", "-X^69", "1e-45*X + 3.4028235e+38"}) {
        const TypeParam p = TypeParam::parse(text);
        EXPECT_EQ(TypeParam::parse(to_string(p)), p) << text;
    }
}

TYPED_TEST(Interface, ReadsWhatUsersType) {
    // The expected text is the canonical writing, so the cases also show what parse does with
    // repeated degrees: 2*x**2 and X^2 are summed to 3*X^2, and X - X stays as a zero term of
    // degree 1.
    const struct {
        const char *typed, *as;
    } cases[] = {
        {"x", "X"},
        {"X**2", "X^2"},
        {"  2 x ^ 3 -  - 1 ", "2*X^3 + 1"},
        {"+ -x", "-X"},
        {"3X+ -2", "3*X - 2"},
        {"2*x**2 + 1 + X^2", "3*X^2 + 1"},
        {"X - X", "0*X"},
        {"INF*X + NaN", "inf*X + nan"},
        {"1.5e3*X + .5", "1500*X + 0.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(to_string(TypeParam::parse(c.typed)), c.as) << c.typed;
}

TYPED_TEST(Interface, ParseErrorsGiveThePosition) {
    // Positions are offsets from 0, and an error at the end of the text gives its length, as 2 for
    // "2*". A number too large for a float is reported where it starts. "X^-1" is also expected as
    // std::invalid_argument among the refusals, so parse_error has to remain catchable as that.
    const struct {
        const char *text;
        std::size_t position;
    } cases[] = {
        {"", 0},     {"   ", 3},   {"2*", 2},      {"X^", 2},        {"X^-1", 2},
        {"2 3", 2},  {"3y", 1},    {"X^2.5", 3},   {"nan(0x0)", 6},  {"X +", 3},
        {"* X", 0},  {"1e50", 0},  {"2 * * X", 4}, {"X^2 X", 4},     {"nan(1)", 4},
        {"2**X", 1}, {"x ** ", 5}, {"--", 2},      {"1 + 2 +- ", 9}, {"X^3 * 2", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            TypeParam::parse(c.text);
            // Reached when parse accepts the text. ADD_FAILURE records the failure without
            // throwing, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const polynomes::parse_error &error) {
            EXPECT_EQ(error.position(), c.position) << error.what();
        }
    }
}

// Evaluation at many points, by terms and with a bound: polys, polytermes and polyprecis.
template <class Polynomial> struct EvaluationOf;
// Gives the typed tests one name for the same function of either namespace. The auto members are
// function pointers, so each name must stand for a single function: an overload would no longer
// compile here.
#define POLY_EVALUATIONS(ns)                                                                       \
    static constexpr auto polys = ns::polys;                                                       \
    static constexpr auto polytermes = ns::polytermes;                                             \
    static constexpr auto polyprecis = ns::polyprecis;
template <> struct EvaluationOf<array_polynomial> { POLY_EVALUATIONS(polyt) };
template <> struct EvaluationOf<list_polynomial> { POLY_EVALUATIONS(polyp) };
#undef POLY_EVALUATIONS

TYPED_TEST(Interface, EvaluationsGiveTheOperationsBits) {
    using M = EvaluationOf<TypeParam>;
    const std::vector<float> points = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0f, INFINITY, NAN};
    for (const TypeParam &a : operands<TypeParam>()) {
        SCOPED_TRACE("a = " + to_string(a));
        std::vector<float> values(points.size());
        M::polys(a.form(), points.data(), values.data(), static_cast<int>(points.size()));
        const std::vector<float> by_interface = a(points);
        std::vector<float> in_place = points;
        // Points and values share one array, so each point must be read before its value is stored
        // over it, and the results must match those of the call with separate arrays.
        a.evaluate(in_place.data(), in_place.data(), in_place.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "x = " << points[k]);
            EXPECT_EQ(bits(by_interface[k]), bits(values[k]));
            EXPECT_EQ(bits(in_place[k]), bits(values[k]));
            EXPECT_EQ(bits(a.by_terms(points[k])), bits(M::polytermes(a.form(), points[k])));
            float bound;
            const float value = M::polyprecis(a.form(), points[k], &bound);
            const polynomes::bounded_value v = a.with_bound(points[k]);
            EXPECT_EQ(bits(v.value), bits(value));
            EXPECT_EQ(bits(v.bound), bits(bound));
        }
    }
}

// Division, primitive, composition, powers and the low product.

template <class Polynomial> struct MoreOf;
// The same arrangement for the operations that follow, with the same need for names that are not
// overloaded.
#define POLY_MORE_OPERATIONS(ns)                                                                   \
    static constexpr auto divise = ns::divise;                                                     \
    static constexpr auto primitive = ns::primitive;                                               \
    static constexpr auto compose = ns::compose;                                                   \
    static constexpr auto puissance = ns::puissance;                                               \
    static constexpr auto multbas = ns::multbas;
template <> struct MoreOf<array_polynomial> { POLY_MORE_OPERATIONS(polyt) };
template <> struct MoreOf<list_polynomial> { POLY_MORE_OPERATIONS(polyp) };
#undef POLY_MORE_OPERATIONS

TYPED_TEST(Interface, DivisionPowersAndCompositionGiveTheOperationsBits) {
    using F = FormOf<TypeParam>;
    using M = MoreOf<TypeParam>;
    using P = typename F::Polynome;
    const std::vector<TypeParam> all = operands<TypeParam>();
    for (const TypeParam &a : all) {
        SCOPED_TRACE("a = " + to_string(a));
        P R, Q;
        M::primitive(a.form(), &R);
        EXPECT_SAME_VALUE(a.primitive().form(), R);
        // The powers include 0 and 1, which need no product, and both even and odd exponents.
        for (const int n : {0, 1, 2, 3, 5}) {
            M::puissance(a.form(), n, &R);
            EXPECT_SAME_VALUE(pow(a, n).form(), R) << "n = " << n;
        }
        for (const TypeParam &b : all) {
            SCOPED_TRACE("b = " + to_string(b));
            // A divisor needs at least one nonzero coefficient, not necessarily the leading one:
            // 0*X^2 + X divides, a polynomial of cancelled terms does not. A NaN differs from 0.0
            // and so counts as nonzero.
            bool divides = false;
            for (const term t : b.terms())
                divides = divides || t.coefficient != 0.0f;
            if (divides) {
                M::divise(a.form(), b.form(), &Q, &R);
                const auto [q, r] = divmod(a, b);
                EXPECT_SAME_VALUE(q.form(), Q);
                EXPECT_SAME_VALUE(r.form(), R);
                EXPECT_EQ(a / b, q);
                EXPECT_EQ(a % b, r);
            } else {
                EXPECT_THROW(divmod(a, b), std::invalid_argument);
            }
            M::compose(a.form(), b.form(), &R);
            EXPECT_SAME_VALUE(compose(a, b).form(), R);
            // The low product keeps the degrees below n: -1 and 0 leave no term, and 20 keeps the
            // whole product, since the operands' degrees go no higher than 5.
            for (const int n : {-1, 0, 1, 3, 20}) {
                M::multbas(a.form(), b.form(), n, &R);
                EXPECT_SAME_VALUE(mullow(a, b, n).form(), R) << "n = " << n;
            }
        }
    }
}

// Degrees that reach the capacity exactly are no refusal.
TYPED_TEST(Interface, AtTheCapacityNothingIsRefused) {
    constexpr int top = TypeParam::max_degree;
    const TypeParam x = TypeParam::monomial(1.0f, 1), below = TypeParam::monomial(1.0f, top - 1);
    EXPECT_EQ(pow(x, top), TypeParam::monomial(1.0f, top));
    EXPECT_EQ(compose(TypeParam::monomial(1.0f, top), x), TypeParam::monomial(1.0f, top));
    // The primitive of X^(top - 1) is X^top / top, so its degree lands exactly on the limit.
    EXPECT_EQ(below.primitive(), TypeParam::monomial(1.0f / static_cast<float>(top), top));
    EXPECT_EQ(x * below, TypeParam::monomial(1.0f, top));
    // The list keeps degrees below n <= INT_MAX: X^INT_MAX itself goes.
    const bool list = top == INT_MAX;
    // The array takes n = 70 and keeps X^69. For the list top + 1 would overflow an int, so n is
    // INT_MAX and the one term of the product falls outside.
    EXPECT_EQ(mullow(x, below, list ? INT_MAX : top + 1),
              list ? TypeParam() : TypeParam::monomial(1.0f, top));
}

// Polynomials of their own in each thread, the products' workers among them.
TEST(Threads, PolynomialsOfTheirOwnInEachThread) {
    const list_polynomial base = list_polynomial::parse("X^3 - 2*X + 1");
    const list_polynomial expected = base * base * base;
    std::vector<std::thread> threads;
    // One int for each thread, written by that thread alone. A std::vector<bool> would not do, as
    // its neighbouring elements can share a byte and the threads would race.
    std::vector<int> same(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 50; ++k) {
                list_polynomial p = list_polynomial::parse(to_string(base));
                // The third factor goes through the array form and back, so both forms are at work
                // in each thread. The factors are multiplied in the same order as in expected, so
                // the rounding is the same and == can hold.
                p = p * p * list_polynomial(array_polynomial(base));
                same[t] += p == expected;
            }
        });
    // The counts may be read only after the joins, which make the threads' writes visible here.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(same, std::vector<int>(4, 50));
}

} // namespace
