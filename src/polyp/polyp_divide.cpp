// The list division: its dispatch, and the long division that defines it.
#include <polynomes/polyp.h>

#include "cell_store.h"
#include "polyp_divide.h"
#include "polyp_messages.h"
#include "polyp_plus.h"
#include "polyp_walk.h"

#include <algorithm>

namespace polyp {

namespace detail {

DivisionShape division_shape(Polynome P1, const Cellule *lead) {
    DivisionShape shape{lead, 0, 0, P1->element.degre, lead->element.degre};
    // Both lists in one loop: each walk waits on its loads, and two of them overlap.
    const Cellule *cell = P1, *other = lead->lien;
    while (cell != nullptr || other != nullptr) {
        if (cell != nullptr) {
            shape.lowest = std::min(shape.lowest, cell->element.degre);
            ++shape.n1;
            cell = next_cell(cell);
        }
        if (other != nullptr) {
            shape.lowest = std::min(shape.lowest, other->element.degre);
            ++shape.rest;
            other = next_cell(other);
        }
    }
    return shape;
}

namespace {

// A chain of cells that goes back to the store unless it is handed over.
struct OwnedChain {
    Cellule *first = nullptr;
    OwnedChain() = default;
    OwnedChain(const OwnedChain &) = delete;
    OwnedChain &operator=(const OwnedChain &) = delete;
    ~OwnedChain() { store::give_back(first); }
};

// Subtracts p at `link`, found by link_for: from the cell of that degree, or from +0 in a new
// one.
void subtract_term_at(Cellule **link, float p, int deg) {
    if (*link != nullptr && (*link)->element.degre == deg) {
        (*link)->element.coeff = (*link)->element.coeff - p;
        return;
    }
    Cellule *cell = store::take_cell();
    cell->element = Monome{0.0f - p, deg};
    cell->lien = *link;
    *link = cell;
}

} // namespace

void divise_definition(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R) {
    OwnedChain remainder;
    {
        NewList copy;
        copy.append_rest<false>(P1);
        remainder.first = copy.hand_over();
    }
    const Monome lead = shape.lead->element;
    while (remainder.first != nullptr && remainder.first->element.degre >= lead.degre) {
        Cellule *const top = remainder.first;
        const float c = top->element.coeff;
        const int k = top->element.degre - lead.degre;
        remainder.first = top->lien;
        top->lien = nullptr;
        store::give_back(top);
        if (c == 0.0f) // nothing to divide
            continue;
        const float q = c / lead.coeff;
        Q.append(q, k);
        Cellule **link = &remainder.first;
        for (const Cellule *b = shape.lead->lien; b != nullptr; b = b->lien) {
            const int deg = k + b->element.degre;
            link = link_for(link, deg);
            subtract_term_at(link, q * b->element.coeff, deg);
        }
    }
    if (remainder.first == nullptr)
        return;
    Cellule *last = remainder.first;
    while (last->lien != nullptr)
        last = last->lien;
    R.append_chain({remainder.first, &last->lien});
    remainder.first = nullptr;
}

} // namespace detail

void divise(Polynome P1, Polynome P2, Polynome *Q, Polynome *R) {
    const Cellule *lead = P2;
    while (lead != nullptr && lead->element.coeff == 0.0f)
        lead = lead->lien;
    if (lead == nullptr) {
        detail::report_error();
        return;
    }
    detail::NewList quotient, remainder;
    if (P1 != nullptr) {
        const detail::DivisionShape shape = detail::division_shape(P1, lead);
        detail::divise_by(detail::choose_division_path(shape), P1, shape, quotient, remainder);
    }
    *Q = quotient.hand_over();
    *R = remainder.hand_over();
}

} // namespace polyp
