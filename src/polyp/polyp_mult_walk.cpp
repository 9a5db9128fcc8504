// The definition's walks taken from P1's side: once per cell of P1 rather than once per cell of
// P2, for a short P1 and a longer P2.
//
// The cells of P1 whose products meet on one degree stand on P2's cells in the reverse of their
// own order (both lists' degrees decrease). Walking from P1's last cell to its first therefore
// adds each degree's products in the order of P2's cells, as the definition does, and each
// degree's cell sees the same additions: the same cells and bits.
#include "polyp_mult.h"
#include "polyp_plus.h"
#include "polyp_scratch.h"

#include <memory_resource>
#include <vector>

namespace polyp::detail {

void mult_walk_p1(Polynome P1, Polynome P2, NewList &product) {
    Scratch scratch;
    std::pmr::vector<const Cellule *> p1_cells(&scratch.memory);
    for (const Cellule *a = P1; a != nullptr; a = a->lien)
        p1_cells.push_back(a);
    for (auto a = p1_cells.rbegin(); a != p1_cells.rend(); ++a) {
        const Monome factor = (*a)->element;
        Cellule **link = product.head();
        for (const Cellule *b = P2; b != nullptr; b = b->lien) {
            const int deg = factor.degre + b->element.degre;
            link = link_for(link, deg);
            add_term_at(link, factor.coeff * b->element.coeff, deg);
        }
    }
}

} // namespace polyp::detail
