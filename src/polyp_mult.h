// The list product's three ways of forming the same cells, and the cut-offs that choose one.
// Each gives exactly the definition's cells, in its order, with its bits: on each degree the
// products are added in the order of P2's cells, and the first one becomes the cell as it is.
#ifndef POLYP_MULT_H
#define POLYP_MULT_H

#include "polyp.h"
#include "polyp_new_list.h"

#include <cstdint>

namespace polyp::detail {

// What the dispatch knows of two non-null operands.
struct ProductShape {
    std::int64_t n1, n2; // cells
    int top, lowest;     // the highest and the lowest degree of a product
    std::int64_t span() const { return std::int64_t{top} - lowest + 1; }
};

// The walk costs one pass over the result per cell of P2: as cheap as any other way while the
// result stays this short (measured: the heap's set-up costs as much as ~6 steps of the walk).
constexpr std::int64_t walk_max_products = 16;

// A dense accumulator costs about one step per degree of the span and one per product; a heap
// costs about log2(min(n1, n2)) steps per product. Dense wins while the span is at most this
// many degrees per product (measured across 100..10000 terms, see bench/README.md).
constexpr std::int64_t dense_max_span_per_product = 4;

// The accumulator's window, in degrees: with its flags (5 bytes a degree) it fits in the
// first-level cache, where scattered sums cost least (measured: 2^12 177 ms, 2^14 260 ms for
// 10000 x 10000 terms over [0, 10^6)). A sparser product takes wider windows, up to the
// widest, which bounds the scratch memory (320 KB) however wide the span.
constexpr int dense_window = 1 << 12;
constexpr int dense_widest_window = 1 << 16;

void mult_walk(Polynome P1, Polynome P2, NewList &product); // the definition
void mult_dense(Polynome P1, Polynome P2, const ProductShape &shape, NewList &product);
void mult_heap(Polynome P1, Polynome P2, const ProductShape &shape, NewList &product);

} // namespace polyp::detail

#endif
