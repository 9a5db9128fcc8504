// How a product is shared among threads: the number it may use, where its degrees are split,
// and running the parts. A part sums every product of the degrees in its range, in the
// definition's order, so that the parts joined highest first are the definition's cells.
#ifndef POLYP_THREADS_H
#define POLYP_THREADS_H

#include "polyp_new_list.h"

#include <algorithm>
#include <cstdint>
#include <functional>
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
// operand are given in decreasing order.
std::vector<std::int64_t> split_degrees(const std::vector<int> &degrees1,
                                        const std::vector<int> &degrees2, int parts);

// The first of the degrees [begin, end), in decreasing order, whose product with a term of
// degree `shift` lies below `high_end`: where a part's walk through them starts.
template <class Degree>
Degree first_below(Degree begin, Degree end, std::int64_t shift, std::int64_t high_end) {
    return std::partition_point(begin, end, [=](int d) { return d + shift >= high_end; });
}

// Runs part(k) for every k in 0..parts-1, part 0 on the calling thread and each other on a
// thread of its own, and waits for all of them. If any threw, the first exception in order of
// k is thrown again once every part has ended.
void run_parts(int parts, const std::function<void(int)> &part);

// Runs sum_degrees(high_end, low, part) for each part's degrees, low <= d < high_end, each on a
// thread of its own and into a list of that thread's cells, then links the parts, highest
// first, at the end of `product`. If any part fails, every cell of every part goes back and the
// first failure is thrown again.
template <class SumDegrees>
void sum_parts(const std::vector<std::int64_t> &bounds, NewList &product, SumDegrees sum_degrees) {
    const int parts = static_cast<int>(bounds.size()) - 1;
    std::vector<NewList::Chain> chains(static_cast<std::size_t>(parts));
    try {
        run_parts(parts, [&](int k) {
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
