// How a product is shared among threads: the number it may use, where its degrees are split,
// and running the parts. A part sums every product of the degrees in its range, in the
// definition's order, so that the parts joined highest first are the definition's cells.
#ifndef POLYP_THREADS_H
#define POLYP_THREADS_H

#include "polyp_new_list.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace polyp::detail {

// The number of threads a product may use: what `taches` set, else POLYNOMES_THREADS, read
// once, else 1.
constexpr int most_threads = 1024;
int product_threads();
void set_product_threads(int n); // n >= 1

// Reads a setting of POLYNOMES_THREADS: a positive integer, or 0 for anything else (null
// included), which the caller reports.
int parse_threads(const char *text);

// Bounds of `parts` ranges of a product's degrees, highest first, with about as many products
// in each: bounds[0] = top + 1 > ... > bounds[parts] = lowest, non-increasing, part k summing
// the degrees d with bounds[k + 1] <= d < bounds[k] (some may be empty). The degrees of each
// operand are given in decreasing or in increasing order.
std::vector<std::int64_t> split_degrees(const int *degrees1, std::size_t n1, const int *degrees2,
                                        std::size_t n2, int parts);
inline std::vector<std::int64_t> split_degrees(const std::vector<int> &degrees1,
                                               const std::vector<int> &degrees2, int parts) {
    return split_degrees(degrees1.data(), degrees1.size(), degrees2.data(), degrees2.size(), parts);
}

// Where a shared product's parts split its degrees: bounds as split_degrees gives them, or the
// number of parts for split_degrees to split them into, from the operands' terms once the
// product has them at hand.
struct PartBounds {
    std::vector<std::int64_t> given;
    int parts = 0;

    PartBounds(std::vector<std::int64_t> bounds) : given(std::move(bounds)) {}
    PartBounds(int parts_) : parts(parts_) {}
    std::vector<std::int64_t> of(const int *degrees1, std::size_t n1, const int *degrees2,
                                 std::size_t n2) const {
        return parts > 0 ? split_degrees(degrees1, n1, degrees2, n2, parts) : given;
    }
};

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

// Runs part(k) for every k in 0..parts-1 on the calling thread and on up to threads - 1 others,
// each thread taking the next part not yet taken, and waits for all of them. If any threw, the
// first exception in order of k is thrown again once every part has ended.
void run_parts(int parts, int threads, const std::function<void(int)> &part);

// Runs sum_degrees(high_end, low, part) for each part's degrees, low <= d < high_end, on up to
// `threads` threads, each part into a list of its thread's cells, then links the parts, highest
// first, at the end of `product`. If any part fails, every cell of every part goes back and the
// first failure is thrown again.
template <class SumDegrees>
void sum_parts(const std::vector<std::int64_t> &bounds, int threads, NewList &product,
               SumDegrees sum_degrees) {
    const int parts = static_cast<int>(bounds.size()) - 1;
    std::vector<NewList::Chain> chains(static_cast<std::size_t>(parts));
    try {
        run_parts(parts, threads, [&](int k) {
            const auto at = static_cast<std::size_t>(k);
            NewList part;
            sum_degrees(bounds[at], bounds[at + 1], part);
            chains[at] = part.hand_over_chain();
        });
    } catch (...) {
        for (const NewList::Chain &chain : chains)
            store::give_back(chain.first);
        throw;
    }
    for (const NewList::Chain &chain : chains)
        product.append_chain(chain);
}

} // namespace polyp::detail

#endif
