// The definition's walks taken from P1's side: once per cell of P1 rather than once per cell of
// P2, for a short P1 and a longer P2.
//
// The cells of P1 whose products meet on one degree stand on P2's cells in the reverse of their
// own order (both lists' degrees decrease). Walking from P1's last cell to its first therefore
// adds each degree's products in the order of P2's cells, as the definition does, and each
// degree's cell sees the same additions: the same cells and bits.
#include "polyp_mult.h"
#include "polyp_plus.h"

#include <cstddef>
#include <vector>

namespace polyp::detail {

void mult_walk_p1(Polynome P1, Polynome P2, NewList &product) {
    // P1's cells in an array, to be taken from the last: on the stack for the short P1s the
    // dispatch gives this path, since a scratch memory's set-up doubled the cost of a product
    // of 2 x 2 terms (22.7 against 50.1 ns).
    constexpr std::size_t on_stack = 32;
    const Cellule *few[on_stack];
    std::vector<const Cellule *> many;
    std::size_t n = 0;
    for (const Cellule *a = P1; a != nullptr; a = a->lien, ++n) {
        if (n < on_stack) {
            few[n] = a;
            continue;
        }
        if (many.empty())
            many.assign(few, few + on_stack);
        many.push_back(a);
    }
    const Cellule *const *cells = many.empty() ? few : many.data();
    while (n-- > 0) {
        const Monome factor = cells[n]->element;
        Cellule **link = product.head();
        for (const Cellule *b = P2; b != nullptr; b = b->lien) {
            const int deg = factor.degre + b->element.degre;
            link = link_for(link, deg);
            add_term_at(link, factor.coeff * b->element.coeff, deg);
        }
    }
}

} // namespace polyp::detail
