// plus starting from the cell the calling thread's last plus put or changed, when that cell is
// still in the list and comes before the new term's place. Terms added in decreasing degree then
// go straight to the tail, and in increasing degree to the head, as the walk from the head would
// put them: the same cells, the same sums.
#include "polyp_plus.h"

#include "cell_store.h"

#include <cstdint>

namespace polyp::detail {

void plus_from_hint(Polynome *P, float coeff, int deg) {
    store::Thread &thread = store::this_thread();
    store::detail::PlusHint &hint = thread.hint;
    const std::uint64_t give_backs = store::give_back_count();
    Cellule **start = P;
    // A term at or above the first cell's degree is one step from the head. Otherwise: a list
    // only gains cells while none is given back (multm moves every degree alike, zero and multr
    // by 0 only forget the handle), so the hint's cell is still in a list that starts at the same
    // cell, in order. Its degree is read now, never remembered.
    if (*P != nullptr && (*P)->element.degre > deg && *P == hint.head &&
        give_backs == hint.give_backs) {
        Cellule *cell = hint.cell;
        const int at = cell->element.degre;
        if (at == deg) {
            cell->element.coeff += coeff;
            return;
        }
        if (at > deg)
            start = &cell->lien;
    }
    Cellule **link = link_for(start, deg);
    add_term_at(thread, link, coeff, deg);
    hint = {*P, *link, give_backs};
}

} // namespace polyp::detail
