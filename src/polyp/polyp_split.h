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

// For operands whose degrees follow one another, as dense operands' do, n1 and n2 of them, the
// lowest product's degree `lowest`: the products of degree below `end`, and the bounds of
// `parts` ranges of the degrees from end - 1 down to lowest as split_degrees gives them
// (bounds[0] = end), from their count in closed form; split_degrees takes this split for such
// operands. Each part holds its share and at most one degree's products more.
std::int64_t consecutive_products_below(std::size_t n1, std::size_t n2, std::int64_t lowest,
                                        std::int64_t end);
std::vector<std::int64_t> split_consecutive_degrees(std::size_t n1, std::size_t n2,
                                                    std::int64_t lowest, std::int64_t end,
                                                    int parts);

// About how many products fall in each range of a product's degrees: range r holds the
// degrees d with top - (r + 1) * width < d <= top - r * width (the last one clamped to lowest),
// and products[r] counts those of its degrees, from the operands' degrees counted in buckets
// as split_degrees counts them. The degrees of each operand are given as split_degrees takes
// them.
struct DegreeProfile {
    std::int64_t top, lowest, width;
    std::vector<double> products;
};
DegreeProfile profile_degrees(const int *degrees1, std::size_t n1, const int *degrees2,
                              std::size_t n2);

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
