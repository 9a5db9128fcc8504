// What the low product adds to the product's plan: the count of the products it keeps, and the
// split of its degrees into parts for threads.
#ifndef POLYP_MORE_H
#define POLYP_MORE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace polyp::detail {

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

} // namespace polyp::detail

#endif
