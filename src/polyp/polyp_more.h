// What the low product adds to the product's plan: the count of the products it keeps, and the
// split of its degrees into parts for threads.
#ifndef POLYP_MORE_H
#define POLYP_MORE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace polyp::detail {

// The cells of each operand a low product copies as its walk goes, for the dense path to take
// its terms from: two operands of this many cells take 10 KB of the caller's stack (with their
// margins). Past it the walk copies nothing and the dense path walks the cells again, which costs
// at most a few percent of its products from there on.
constexpr std::int64_t low_copied_most_cells = 512;

// The products of two operands' cells whose degree is below n, their degrees in decreasing
// order: one walk of each.
std::int64_t products_below(const int *degrees1, std::size_t n1, const int *degrees2,
                            std::size_t n2, std::int64_t n);

// Bounds of `parts` ranges of the degrees below n, highest first: bounds[0] = n > ... >=
// bounds[parts] = the lowest degree, part k summing the degrees d with bounds[k + 1] <= d <
// bounds[k], with about as many of the products below n in each (some may be empty). n is
// above the lowest degree and at most the top one. The whole product's split (split_degrees)
// cut at n gave parts of the whole's size, unevenly many of them below n.
std::vector<std::int64_t> split_low_degrees(const int *degrees1, std::size_t n1,
                                            const int *degrees2, std::size_t n2, std::int64_t n,
                                            int parts);

// Operands whose degrees follow one another take the closed-form count and split of
// polyp_split.h (consecutive_products_below, split_consecutive_degrees) instead, with no walk.

} // namespace polyp::detail

#endif
