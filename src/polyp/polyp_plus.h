// Where plus puts a term: the walk from the head, which is the definition, and the same walk
// started where the thread's last plus on the same list left off, which makes building a list
// in either order of degrees cost O(1) a term.
#ifndef POLYP_PLUS_H
#define POLYP_PLUS_H

#include "cell_store.h"
#include <polynomes/polyp.h>

namespace polyp::detail {

// The link from which a term of degree deg belongs: its cell has degree deg or less, or is null.
inline Cellule **link_for(Cellule **link, int deg) {
    while (*link != nullptr && (*link)->element.degre > deg)
        link = &(*link)->lien;
    return link;
}

// Adds coeff·X^deg at `link`, found by link_for: into the cell of that degree, or in a new one.
// A new cell comes from `thread`, the calling thread's store.
inline void add_term_at(store::Thread &thread, Cellule **link, float coeff, int deg) {
    if (*link != nullptr && (*link)->element.degre == deg) {
        (*link)->element.coeff += coeff;
        return;
    }
    Cellule *cell = store::take_cell(thread);
    cell->element = Monome{coeff, deg};
    cell->lien = *link;
    *link = cell;
}

// plus's work once its arguments are accepted (deg >= 0, coeff != 0): the walk from the head
// (add_term_at(link_for(P, deg), ...), the definition) started from the hint where it may, on a
// list that has a first cell.
void plus_from_hint(Polynome *P, float coeff, int deg);
// The first term where its cell is not the one a temporary left in last_given, or the thread's
// store is not reached without a call: out of line, so that the inline path keeps no frame.
void first_term_slowly(Polynome *P, float coeff, int deg);

// The same on an empty list: its first cell, and no hint looked up, made or refreshed. Apart
// from plus_from_hint, so that plus branches once on *P and neither path saves registers or
// takes branches for the other. Inline in plus where the cell is the one a temporary given back
// left in last_given.
//
// A list's first term, as a temporary's often is: no hint is looked up, made or refreshed, so
// that a temporary of one term given back at once keeps the hints of the lists being built.
// A hint the handle kept from a list before names a first cell that is not this new one: that
// cell is still in a list, or was given back, which forgot the hint before the cell could be
// taken again (by this thread, from last_given, its free cells or the pool).
inline void plus_first_term(Polynome *P, float coeff, int deg) {
    store::Thread *const thread = store::detail::local_without_call();
    Cellule *const cell = thread != nullptr ? store::take_last_given(*thread) : nullptr;
    if (cell == nullptr)
        return first_term_slowly(P, coeff, deg);
    cell->element = Monome{coeff, deg};
    cell->lien = nullptr;
    *P = cell;
}

// Whether a hint of the calling thread's plus may name the handle P: inline, as zero often
// starts a temporary of one term; true where the thread's store is not reached without a call.
inline bool may_name_handle(const Polynome *P) {
    const store::detail::Local *const local = store::detail::local_without_call();
    if (local == nullptr)
        return true;
    for (const store::detail::PlusHint &hint : local->hints.slot)
        if (hint.handle == P)
            return true;
    return false;
}
// Forgets where the calling thread's last plus on the handle P left off (zero).
void forget_hint(const Polynome *P);

} // namespace polyp::detail

#endif
