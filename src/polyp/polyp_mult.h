// The list product's three ways of forming the same cells, and the cut-offs that choose one.
// Each gives exactly the definition's cells, in its order, with its bits: on each degree the
// products are added in the order of P2's cells, and the first one becomes the cell as it is.
#ifndef POLYP_MULT_H
#define POLYP_MULT_H

#include "polyp_new_list.h"
#include <polynomes/polyp.h>

#include <cstdint>

namespace polyp::detail {

// What the dispatch knows of two non-null operands.
struct ProductShape {
    std::int64_t n1, n2; // cells
    int top, lowest;     // the highest and the lowest degree of a product
    std::int64_t span() const { return std::int64_t{top} - lowest + 1; }
};

// The shape of two non-null operands whose top degrees add up to at most INT_MAX.
ProductShape shape_of(Polynome P1, Polynome P2);

// The walk passes over the result once per cell of P2, about n2 * n1 * n2 / 2 steps; up to
// this many the other paths' set-up costs more (measured on sparse n x n terms: 19 against the
// heap's 22 ns a product at 12 x 12, 1728 steps; 19 against 19 at 15 x 15, 3375 steps).
constexpr std::int64_t walk_max_steps = 2048;

// A dense accumulator costs about one step per degree of the span and one per product; a heap
// costs about log2(min(n1, n2)) steps per product. Dense wins while the span is at most this
// many degrees per product (measured: the two cost the same near 8 for 32 x 32 terms, 6 for
// 100 x 100, 5.7 for 300 x 300).
constexpr std::int64_t dense_max_span_per_product = 6;

// The accumulator's window, in degrees: small enough for the caches closest to the processor,
// where scattered sums cost least (measured for 10000 x 10000 terms over [0, 10^6): 2^12
// 116 ms, 2^13 94 ms, 2^14 100 ms). A sparser product takes wider windows, up to the widest,
// which bounds the scratch memory (320 KB with the flags) however wide the span.
constexpr int dense_window = 1 << 13;
constexpr int dense_widest_window = 1 << 16;

void mult_walk(Polynome P1, Polynome P2, NewList &product); // the definition
void mult_dense(Polynome P1, Polynome P2, const ProductShape &shape, NewList &product);
void mult_heap(Polynome P1, Polynome P2, const ProductShape &shape, NewList &product);

} // namespace polyp::detail

#endif
