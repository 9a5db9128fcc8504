// Definitions and entries of the list form that only tests and the fuzzer use: the walk that
// defines plus, the split of degrees from vectors, and the dense path at a given vector width.
#ifndef TESTS_SUPPORT_LIST_DEFINITIONS_H
#define TESTS_SUPPORT_LIST_DEFINITIONS_H

#include "polyp_kernels.h"
#include "polyp_plus.h"
#include "polyp_split.h"
#include <polynomes/polyp.h>

#include <cstdint>
#include <vector>

namespace polyp::detail {

// plus's definition once its arguments are accepted (deg >= 0, coeff != 0): the walk from the
// head.
inline void plus_walk(Polynome *P, float coeff, int deg) {
    add_term_at(store::this_thread(), link_for(P, deg), coeff, deg);
}

inline std::vector<std::int64_t> split_degrees(const std::vector<int> &degrees1,
                                               const std::vector<int> &degrees2, int parts) {
    return split_degrees(degrees1.data(), degrees1.size(), degrees2.data(), degrees2.size(), parts);
}

inline void mult_dense(Polynome P1, Polynome P2, const ProductShape &shape, NewList &product,
                       int lanes, int skewed_from = skewed_min_run) {
    with_dense_kernel(
        P1, P2, shape, lanes,
        [&](const Kernel &kernel) {
            kernel.sum_range(std::int64_t{shape.top} + 1, shape.lowest, product);
        },
        skewed_from);
}

} // namespace polyp::detail

#endif
