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

namespace {

// Both lists in one loop while both go on: a walk whose guess fails waits on each load, and two
// of them overlap. Each list's cells are copied while the copies fit; the lists' degrees
// decrease, so their lowest are their last cells'.
template <bool copied>
DivisionShape walk_shape(Polynome P1, const Cellule *lead, DivisionCells *cells) {
    constexpr auto most = static_cast<std::int64_t>(DivisionCells::most);
    std::int64_t n1 = 0, rest = 0;
    const Cellule *cell = P1, *other = lead->lien;
    const Cellule *last1 = P1, *last2 = lead;
    const auto take1 = [&](bool copy) {
        if (copy)
            cells->p1[n1] = cell->element;
        ++n1;
        last1 = cell;
        cell = next_cell(cell);
    };
    const auto take2 = [&](bool copy) {
        if (copy)
            cells->rest[rest] = other->element.coeff;
        ++rest;
        last2 = other;
        other = next_cell(other);
    };
    if (copied)
        while (cell != nullptr && other != nullptr && n1 < most && rest < most) {
            take1(true);
            take2(true);
        }
    while (cell != nullptr && other != nullptr) {
        take1(false);
        take2(false);
    }
    // One list left: copied on while both still fit.
    const bool fits = copied && n1 <= most && rest <= most;
    while (cell != nullptr)
        take1(fits && n1 < most);
    while (other != nullptr)
        take2(fits && rest < most);
    DivisionShape shape{lead, n1, rest, P1->element.degre, 0, true};
    shape.lowest = std::min(last1->element.degre, last2->element.degre);
    shape.every_degree =
        rest == 0 || (lead->lien->element.degre == lead->element.degre - 1 &&
                      lead->lien->element.degre - last2->element.degre == rest - 1);
    return shape;
}

} // namespace

DivisionShape division_shape(Polynome P1, const Cellule *lead, DivisionCells *cells) {
    return cells != nullptr ? walk_shape<true>(P1, lead, cells)
                            : walk_shape<false>(P1, lead, nullptr);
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
        detail::DivisionCells cells; // filled as far as the walk goes
        const detail::DivisionShape shape = detail::division_shape(P1, lead, &cells);
        const detail::DivisionPath path = detail::choose_division_path(shape);
        if (path == detail::DivisionPath::rows)
            detail::divise_rows(cells, shape, quotient, remainder);
        else
            detail::divise_by(path, P1, shape, quotient, remainder);
    }
    *Q = quotient.hand_over();
    *R = remainder.hand_over();
}

} // namespace polyp
