// Where a product's degrees are cut into ranges, and where a range starts in an operand's terms.
// A range sums every product of its degrees in the definition's order, so that ranges joined
// highest first are the definition's cells.
#ifndef POLYP_SPLIT_H
#define POLYP_SPLIT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace polyp::detail {

// Bounds of `parts` ranges of a product's degrees, highest first, with about as many products
// in each: bounds[0] = top + 1 > ... > bounds[parts] = lowest, non-increasing, part k summing
// the degrees d with bounds[k + 1] <= d < bounds[k] (some may be empty). The degrees of each
// operand are given in decreasing or in increasing order.
std::vector<std::int64_t> split_degrees(const int *degrees1, std::size_t n1, const int *degrees2,
                                        std::size_t n2, int parts);

// The first of n degrees, in decreasing order, whose product with a term of degree `shift`
// lies below `high_end` (n if none): where a part's walk through them starts. The search gallops
// from `from`, the answer for the term before: along either operand's terms the answers move
// one way, by about as many cells as the terms' degrees differ, and finding them all costs about
// a step a term where the degrees follow one another, log n where they are far apart.
template <class Degrees>
std::size_t first_below(const Degrees &degrees, std::size_t n, std::size_t from, std::int64_t shift,
                        std::int64_t high_end) {
    const auto below = [&](std::size_t k) { return degrees[k] + shift < high_end; };
    std::size_t lo = 0, hi = 0; // the answer is in [lo, hi]
    from = std::min(from, n);
    if (from < n && !below(from)) {
        std::size_t step = 1;
        lo = from + 1;
        while (lo + step - 1 < n && !below(lo + step - 1)) {
            lo += step;
            step *= 2;
        }
        hi = std::min(n, lo + step - 1);
    } else {
        std::size_t step = 1;
        hi = from;
        while (hi >= step && below(hi - step)) {
            hi -= step;
            step *= 2;
        }
        lo = hi >= step ? hi - step + 1 : 0;
    }
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (below(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace polyp::detail

#endif
