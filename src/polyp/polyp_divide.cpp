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

// next_cell with a branch the compiler keeps: where it makes the guess a conditional move, the
// move waits for the loaded link and each cell for the one before (the shape's walk of a
// division of 100 terms by 100 took 13% of it so).
inline const Cellule *next_walked(const Cellule *cell) {
#if defined(__x86_64__)
    const Cellule *const next = cell->lien;
    const Cellule *const guess = cell + 1; // one past a block at most, and then never read
    asm goto("cmp %0, %1\n\tjne %l[elsewhere]" : : "r"(next), "r"(guess) : "cc" : elsewhere);
    return guess;
elsewhere:
    return next;
#else
    return next_cell(cell);
#endif
}

template <bool copied>
DivisionShape walk_shape(Polynome P1, const Cellule *lead, DivisionCells *cells) {
    DivisionShape shape{lead, 0, 0, P1->element.degre, lead->element.degre, true};
    int rest_first = 0, rest_last = 0;
    // Both lists in one loop: each walk waits on its loads, and two of them overlap.
    const Cellule *cell = P1, *other = lead->lien;
    while (cell != nullptr || other != nullptr) {
        if (cell != nullptr) {
            const Monome term = cell->element;
            if (copied && shape.n1 < std::int64_t{DivisionCells::most})
                cells->p1[shape.n1] = term;
            shape.lowest = std::min(shape.lowest, term.degre);
            ++shape.n1;
            cell = next_walked(cell);
        }
        if (other != nullptr) {
            const Monome term = other->element;
            if (copied && shape.rest < std::int64_t{DivisionCells::most})
                cells->rest[shape.rest] = term.coeff;
            if (shape.rest == 0)
                rest_first = term.degre;
            rest_last = term.degre;
            shape.lowest = std::min(shape.lowest, term.degre);
            ++shape.rest;
            other = next_walked(other);
        }
    }
    shape.every_degree = shape.rest == 0 || (rest_first == lead->element.degre - 1 &&
                                             rest_first - rest_last == shape.rest - 1);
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
