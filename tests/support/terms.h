// The tests' vocabulary, shared with the fuzzer and the benchmark: polynomials of either form
// built from and read back as terms, each form's invariant, and the operations that write an
// output, in one table per form.
#ifndef TESTS_SUPPORT_TERMS_H
#define TESTS_SUPPORT_TERMS_H

#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <ostream>
#include <string>
#include <vector>

// coeff·X^deg, in the operations' own argument order.
struct Term {
    float coeff;
    int deg;
};
// Same degree and the same bits: -0 differs from +0, a NaN equals only the same NaN.
bool operator==(const Term &a, const Term &b);
inline bool operator!=(const Term &a, const Term &b) { return !(a == b); }
std::ostream &operator<<(std::ostream &out, const Term &term); // exact, as %a

using Terms = std::vector<Term>; // in decreasing degree, as a list holds them

// A record whose slot of each term holds its coefficient's bits, every other slot 0.0; its
// degree is the highest term's, and no terms give the null polynomial.
polyt::Polynome array_of(const Terms &terms);
// A list with one cell per term, in the order given, coefficients as they are (zeros too).
polyp::Polynome list_of(const Terms &terms);

// Every slot from the degree down whose bits are not +0.0; every cell.
Terms terms_of(const polyt::Polynome &P);
Terms terms_of(polyp::Polynome P);

// The terms whose coefficient is not zero of either sign: what both forms agree on.
Terms without_zeros(Terms terms);

// What is wrong with a polynomial, or "" when it is valid. Array: degree in 0..69 and every
// slot above it 0.0. List: strictly decreasing degrees, none below 0.
std::string check_invariants(const polyt::Polynome &P);
std::string check_invariants(polyp::Polynome P);

bool shares_a_cell(polyp::Polynome A, polyp::Polynome B);

// The operations that write an output variable, as one signature.
template <class Polynome> struct Producer {
    const char *name;
    void (*run)(Polynome P1, Polynome P2, Polynome *P3);
};
extern const Producer<polyt::Polynome> array_producers[6];
extern const Producer<polyp::Polynome> list_producers[6];

// One traits type per form, for tests written once over both.
#define POLY_FORM_OPERATIONS(ns)                                                                   \
    using Polynome = ns::Polynome;                                                                 \
    static constexpr auto zero = ns::zero;                                                         \
    static constexpr auto plus = ns::plus;                                                         \
    static constexpr auto add = ns::add;                                                           \
    static constexpr auto soust = ns::soust;                                                       \
    static constexpr auto mult = ns::mult;                                                         \
    static constexpr auto multr = ns::multr;                                                       \
    static constexpr auto multm = ns::multm;                                                       \
    static constexpr auto deriv = ns::deriv;                                                       \
    static constexpr auto copie = ns::copie;                                                       \
    static constexpr auto nul = ns::nul;                                                           \
    static constexpr auto degre = ns::degre;                                                       \
    static constexpr auto coef = ns::coef;                                                         \
    static constexpr auto poly = ns::poly;                                                         \
    static constexpr auto affpol = ns::affpol;

struct ArrayForm {
    POLY_FORM_OPERATIONS(polyt)
    static constexpr const char *name = "array";
    static constexpr int null_degree = 0;
    static Polynome of(const Terms &terms) { return array_of(terms); }
    static constexpr const auto &producers = array_producers;
};

struct ListForm {
    POLY_FORM_OPERATIONS(polyp)
    static constexpr const char *name = "list";
    static constexpr int null_degree = -1;
    static Polynome of(const Terms &terms) { return list_of(terms); }
    static constexpr const auto &producers = list_producers;
};

#endif
