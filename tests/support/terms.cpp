/*
 * Converts term vectors to and from both polynomial forms, checks each form's invariant and
 * tabulates the operations. The builders write slots and cells directly instead of calling plus,
 * so coefficients such as -0 or NaN reach the polynomial unchanged. The list builder takes its
 * cells from the store.
 */
#include "terms.h"

#include "cell_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

bool operator==(const Term &a, const Term &b) {
    return a.deg == b.deg && std::memcmp(&a.coeff, &b.coeff, sizeof a.coeff) == 0;
}

std::ostream &operator<<(std::ostream &out, const Term &term) {
    // The longest text fits: 16 characters for -0x1.fffffep+127, 3 for *X^ and 11 for the lowest
    // int make 30, plus the terminator.
    char text[48];
    std::snprintf(text, sizeof text, "%a*X^%d", static_cast<double>(term.coeff), term.deg);
    return out << text;
}

polyt::Polynome array_of(const Terms &terms) {
    polyt::Polynome P;
    polyt::zero(&P);
    for (const Term &term : terms) {
        // Degrees index the record unchecked, so they must lie in 0..69. Terms may come in any
        // order, and a repeated degree keeps the last coefficient.
        P.coeff[term.deg] = term.coeff;
        P.degre = std::max(P.degre, term.deg);
    }
    return P;
}

polyp::Polynome list_of(const Terms &terms) {
    polyp::Polynome first = nullptr;
    // tail points at the link to fill next, first itself and then each new cell's lien, so
    // appending needs no special case for the empty list. Order is not checked here.
    polyp::Cellule **tail = &first;
    for (const Term &term : terms) {
        polyp::Cellule *cell = polyp::store::take_cell();
        *cell = polyp::Cellule{{term.coeff, term.deg}, nullptr};
        *tail = cell;
        tail = &cell->lien;
    }
    return first;
}

Terms terms_of(const polyt::Polynome &P) {
    Terms terms;
    for (int i = P.degre; i >= 0; --i) {
        const float c = P.coeff[i];
        // -0 compares equal to 0, so signbit is what keeps it: slots {5, -0, 3} give 3, -0, 5 from
        // degree 2 down.
        if (c != 0.0f || std::signbit(c) || c != c)
            terms.push_back({c, i});
    }
    return terms;
}

Terms terms_of(polyp::Polynome P) {
    Terms terms;
    for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien)
        terms.push_back({cell->element.coeff, cell->element.degre});
    return terms;
}

Terms without_zeros(Terms terms) {
    terms.erase(std::remove_if(terms.begin(), terms.end(),
                               [](const Term &term) { return term.coeff == 0.0f; }),
                terms.end());
    return terms;
}

std::string check_invariants(const polyt::Polynome &P) {
    // The degree is checked first because the loop below starts from it and would index outside
    // the record if it were negative.
    if (P.degre < 0 || P.degre >= polyt::capacite)
        return "degree " + std::to_string(P.degre) + " outside 0..69";
    for (int i = P.degre + 1; i < polyt::capacite; ++i)
        if (P.coeff[i] != 0.0f)
            return "slot " + std::to_string(i) + " above the degree is not 0";
    return "";
}

std::string check_invariants(polyp::Polynome P) {
    for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien) {
        if (cell->element.degre < 0)
            return "negative degree " + std::to_string(cell->element.degre);
        // Only the first fault is reported: degrees 5, 3, 3 give "degree 3 after 3".
        if (cell->lien != nullptr && cell->lien->element.degre >= cell->element.degre)
            return "degree " + std::to_string(cell->lien->element.degre) + " after " +
                   std::to_string(cell->element.degre);
    }
    return "";
}

bool shares_a_cell(polyp::Polynome A, polyp::Polynome B) {
    std::set<const polyp::Cellule *> cells;
    for (const polyp::Cellule *cell = A; cell != nullptr; cell = cell->lien)
        cells.insert(cell);
    for (const polyp::Cellule *cell = B; cell != nullptr; cell = cell->lien)
        if (cells.count(cell) != 0)
            return true;
    return false;
}

// Wraps operations with fewer inputs in lambdas that ignore the spare ones. The lambdas capture
// nothing, which lets them convert to the plain function pointer in Producer.
#define POLY_PRODUCERS(ns)                                                                         \
    {                                                                                              \
        {"add", ns::add}, {"soust", ns::soust}, {"mult", ns::mult},                                \
            {"deriv", [](ns::Polynome P1, ns::Polynome, ns::Polynome *P3) { ns::deriv(P1, P3); }}, \
            {"copie", [](ns::Polynome P1, ns::Polynome, ns::Polynome *P3) { ns::copie(P1, P3); }}, \
        {                                                                                          \
            "zero", [](ns::Polynome, ns::Polynome, ns::Polynome *P3) { ns::zero(P3); }             \
        }                                                                                          \
    }

// Both tables come from one macro, so an index names the same operation in each. The size 6 must
// match the macro's entries and the extern declarations in the header.
const Producer<polyt::Polynome> array_producers[6] = POLY_PRODUCERS(polyt);
const Producer<polyp::Polynome> list_producers[6] = POLY_PRODUCERS(polyp);
