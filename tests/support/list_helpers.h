// Building and inspecting list polynomials in tests.
#ifndef TESTS_SUPPORT_LIST_HELPERS_H
#define TESTS_SUPPORT_LIST_HELPERS_H

#include "polyp.h"

#include <set>
#include <utility>
#include <vector>

using Terms = std::vector<std::pair<int, float>>; // (degree, coefficient), in list order

// Every term goes through plus, in the vector's order, so where a cell lands is decided by plus
// and not by its position in terms.
inline polyp::Polynome list_of(const Terms &terms) {
    polyp::Polynome P;
    polyp::zero(&P);
    for (const auto &[deg, coeff] : terms)
        polyp::plus(&P, coeff, deg);
    return P;
}

inline Terms terms_of(polyp::Polynome P) {
    Terms terms;
    for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien)
        terms.emplace_back(cell->element.degre, cell->element.coeff);
    return terms;
}

// Cells are told apart by address, not by content, and the set owns none of them.
inline std::set<const polyp::Cellule *> cells_of(polyp::Polynome P) {
    std::set<const polyp::Cellule *> cells;
    for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien)
        cells.insert(cell);
    return cells;
}

// Two equal lists built from separate cells give false, and so does a null list on either side.
inline bool share_a_cell(polyp::Polynome A, polyp::Polynome B) {
    const std::set<const polyp::Cellule *> a = cells_of(A);
    for (const polyp::Cellule *cell = B; cell != nullptr; cell = cell->lien)
        if (a.count(cell) != 0)
            return true;
    return false;
}

// Degrees strictly decreasing and never negative.
inline bool well_ordered(polyp::Polynome P) {
    for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien) {
        // Comparing neighbours is enough for the whole list. The >= also refuses duplicates:
        // degrees 5, 3, 3 fail at the second cell. A null list passes.
        if (cell->element.degre < 0)
            return false;
        if (cell->lien != nullptr && cell->lien->element.degre >= cell->element.degre)
            return false;
    }
    return true;
}

#endif
