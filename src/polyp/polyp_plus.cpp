// plus starting from the cell the calling thread's last plus on the same list put or changed,
// when that cell is still in the list and comes before the new term's place. Terms added in
// decreasing degree then go straight to the tail, and in increasing degree to the head, as the
// walk from the head would put them: the same cells, the same sums. Each thread keeps such a hint
// for its last few lists, by handle, so that lists built in turn each keep theirs.
#include "polyp_plus.h"

#include "cell_store.h"

namespace polyp::detail {

namespace {

using store::detail::PlusHint;
using store::detail::PlusHints;

PlusHint *hint_of(PlusHints &hints, const Polynome *P) {
    for (PlusHint &hint : hints.slot)
        if (hint.handle == P)
            return &hint;
    return nullptr;
}

// An empty slot, or the one used longest ago.
PlusHint *oldest(PlusHints &hints) {
    PlusHint *oldest = &hints.slot[0];
    for (PlusHint &hint : hints.slot)
        if (hint.used < oldest->used)
            oldest = &hint;
    return oldest;
}

// Whether the walk may start after the hint's cell: the cell is still in the list. The hint was
// right after the plus that made it, and the list's first cell is still the same. The handle got
// no new list since: a new list's first cell is a new cell or one given back, and giving a cell
// back forgets this thread's hints that name it as first cell or as predecessor (cells other
// threads gave back, once this thread takes them, forget them all), while zero forgets the
// handle's. What is left is a hand edit taking the cell out: the check is that the cell still
// follows its predecessor. A cell given back by another thread and not yet taken holds a negative
// degree, below any new term's, so that the walk never starts after it. Degrees are read now, never
// remembered, as multm moves them all alike.
bool still_linked(const PlusHint &hint, const Cellule *head) {
    return hint.pred == nullptr ? hint.cell == head : hint.pred->lien == hint.cell;
}

} // namespace

__attribute__((noinline)) void first_term_slowly(Polynome *P, float coeff, int deg) {
    store::Thread &thread = store::this_thread();
    Cellule *cell = store::take_last_given(thread);
    if (cell == nullptr)
        cell = store::take_cell(thread);
    cell->element = Monome{coeff, deg};
    cell->lien = nullptr;
    *P = cell;
}

void forget_hint(const Polynome *P) {
    for (PlusHint &hint : store::this_thread().hints.slot)
        if (hint.handle == P)
            hint = {};
}

void plus_from_hint(Polynome *P, float coeff, int deg) {
    store::Thread &thread = store::this_thread();
    PlusHints &hints = thread.hints;
    PlusHint *hint = hint_of(hints, P);
    if (hint != nullptr && hint->used != hints.clock) // not the last one used already
        hint->used = ++hints.clock;
    Cellule **link = P;
    const Cellule *pred = nullptr;
    // A term at or above the first cell's degree is one step from the head.
    Cellule *const head = *P;
    if (hint != nullptr && head->element.degre > deg && head == hint->head &&
        still_linked(*hint, head)) {
        Cellule *cell = hint->cell;
        const int at = cell->element.degre;
        if (at == deg) {
            cell->element.coeff += coeff;
            return;
        }
        if (at > deg) {
            pred = cell;
            link = &cell->lien;
        }
    }
    while (*link != nullptr && (*link)->element.degre > deg) { // link_for, keeping the cell
        pred = *link;
        link = &(*link)->lien;
    }
    add_term_at(thread, link, coeff, deg);
    if (hint == nullptr) {
        hint = oldest(hints);
        *hint = {P, *P, pred, *link, ++hints.clock};
        return;
    }
    // In this order GCC stores head and pred one by one. Written in field order, it packed them
    // into one 16-byte store, of which the next plus loads each half on its own: one list alone,
    // in decreasing order, took 8% longer.
    hint->cell = *link;
    hint->pred = pred;
    hint->head = *P;
}

} // namespace polyp::detail
