// One traits type per form, so that a test body can run over both forms.
#ifndef TESTS_SUPPORT_FORMS_H
#define TESTS_SUPPORT_FORMS_H

#include "polyp.h"
#include "polyt.h"

#include <map>
#include <vector>

// Gives the array and list forms one shared vocabulary for templated tests. The macro copies a
// namespace's operations into ArrayForm or ListForm as static function pointers; auto can deduce
// each one only while its name is not overloaded. make builds a polynomial through zero and plus,
// and sparse reads it back through the form's dense, so results from either form compare as equal
// maps.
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
    static constexpr int highest_degree = polyt::capacite - 1;

    // Every power up to the degree, absent ones as 0.
    static std::vector<float> dense(const Polynome &P) {
        // The end pointer is one past the slot of degre, so degree 3 copies four slots and degree
        // 0 copies one.
        return std::vector<float>(P.coeff, P.coeff + P.degre + 1);
    }
};

struct ListForm {
    POLY_FORM_OPERATIONS(polyp)
    static constexpr const char *name = "list";
    static constexpr int null_degree = -1;
    static constexpr int highest_degree = 1 << 30;

    static std::vector<float> dense(Polynome P) {
        // The head holds the highest degree, so it sizes the vector for every later cell. 3X^2 + 5
        // gives size 3 and {5, 0, 3}; a null list gives {0}.
        std::vector<float> coeffs(P == nullptr ? 1
                                               : static_cast<std::size_t>(P->element.degre) + 1);
        for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien)
            coeffs[static_cast<std::size_t>(cell->element.degre)] = cell->element.coeff;
        return coeffs;
    }
};

// A polynomial as its nonzero terms, the same in both forms.
using Sparse = std::map<int, float>;

// zero must set P up before the first plus. The map yields degrees in increasing order, so each
// plus brings a degree above those before it.
template <class Form> typename Form::Polynome make(const Sparse &terms) {
    typename Form::Polynome P;
    Form::zero(&P);
    for (const auto &[deg, coeff] : terms)
        Form::plus(&P, coeff, deg);
    return P;
}

// Form must be named at the call, as it cannot be deduced from Form::Polynome. Zeros of either
// sign are dropped, but a NaN is kept: {5, 0, 3} gives {0: 5, 2: 3}.
template <class Form> Sparse sparse(const typename Form::Polynome &P) {
    Sparse terms;
    const std::vector<float> coeffs = Form::dense(P);
    for (std::size_t i = 0; i < coeffs.size(); ++i)
        if (coeffs[i] != 0.0f)
            terms[static_cast<int>(i)] = coeffs[i];
    return terms;
}

#endif
