// The split of a product's degrees into ranges of about as many products.
#include "polyp_split.h"

namespace polyp::detail {

std::vector<std::int64_t> split_degrees(const int *degrees1, std::size_t n1, const int *degrees2,
                                        std::size_t n2, int parts) {
    const int top1 = std::max(degrees1[0], degrees1[n1 - 1]);
    const int top2 = std::max(degrees2[0], degrees2[n2 - 1]);
    const int lowest1 = std::min(degrees1[0], degrees1[n1 - 1]);
    const int lowest2 = std::min(degrees2[0], degrees2[n2 - 1]);
    const std::int64_t top = std::int64_t{top1} + top2;
    const std::int64_t lowest = std::int64_t{lowest1} + lowest2;
    std::vector<std::int64_t> bounds(static_cast<std::size_t>(parts) + 1, lowest);
    bounds[0] = top + 1;
    if (parts == 1)
        return bounds;

    // Each operand's degrees counted in buckets of `width`, from its top down; the products of
    // buckets u and v lie between (u + v) * width and (u + v + 2) * width - 2 below the top. The
    // counts of products are doubles, which round past 2^53 but balance the parts as well, and
    // let the convolution run on vectors.
    constexpr std::size_t buckets = 256;
    const std::int64_t span1 = std::int64_t{top1} - lowest1 + 1;
    const std::int64_t span2 = std::int64_t{top2} - lowest2 + 1;
    const std::int64_t width = (std::max(span1, span2) + buckets - 1) / buckets;
    // The degrees are monotone: walked from the top, their buckets only grow, and no division
    // is needed (one a term cost as much as the rest of the split).
    const auto histogram = [width](const int *degrees, std::size_t n, int top_degree) {
        std::vector<double> count(buckets, 0.0);
        const bool decreasing = degrees[0] >= degrees[n - 1];
        std::size_t bucket = 0;
        std::int64_t bucket_end = width; // below the top, past the bucket's last degree
        for (std::size_t k = 0; k < n; ++k) {
            const std::int64_t below_top =
                std::int64_t{top_degree} - degrees[decreasing ? k : n - 1 - k];
            while (below_top >= bucket_end) {
                ++bucket;
                bucket_end += width;
            }
            count[bucket] += 1;
        }
        return count;
    };
    const std::vector<double> h1 = histogram(degrees1, n1, top1);
    const std::vector<double> h2 = histogram(degrees2, n2, top2);
    std::vector<double> by_sum(2 * buckets, 0.0);
    for (std::size_t u = 0; u < buckets; ++u)
        if (h1[u] != 0)
            for (std::size_t v = 0; v < buckets; ++v)
                by_sum[u + v] += h1[u] * h2[v];

    const double total = static_cast<double>(n1) * static_cast<double>(n2);
    double below = 0; // products of the bucket sums passed
    std::size_t s = 0;
    for (int k = 1; k < parts; ++k) {
        const double wanted = total * k / parts;
        while (s < by_sum.size() && below + by_sum[s] <= wanted)
            below += by_sum[s++];
        // Part k starts halfway through bucket sum s, where its products are the densest.
        const std::int64_t offset = static_cast<std::int64_t>(s + 1) * width;
        bounds[static_cast<std::size_t>(k)] =
            std::clamp(top + 1 - offset, lowest, bounds[static_cast<std::size_t>(k) - 1]);
    }
    return bounds;
}

} // namespace polyp::detail
