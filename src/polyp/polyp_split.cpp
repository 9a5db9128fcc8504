// The split of a product's degrees into ranges of about as many products.
#include "polyp_split.h"

#include <utility>

namespace polyp::detail {

namespace {

// Each operand's degrees counted in buckets of `width`, from its top down, and the products of
// every pair of buckets by the sum u + v of their indices: the products of buckets u and v lie
// between (u + v) * width and (u + v + 2) * width - 2 below the top. The counts of products are
// doubles, which round past 2^53 but serve as well, and let the convolution run on vectors.
struct BucketSums {
    std::int64_t top, lowest, width;
    std::vector<double> by_sum;
};

constexpr std::size_t buckets = 256;

BucketSums bucket_sums(const int *degrees1, std::size_t n1, const int *degrees2, std::size_t n2) {
    const int top1 = std::max(degrees1[0], degrees1[n1 - 1]);
    const int top2 = std::max(degrees2[0], degrees2[n2 - 1]);
    const int lowest1 = std::min(degrees1[0], degrees1[n1 - 1]);
    const int lowest2 = std::min(degrees2[0], degrees2[n2 - 1]);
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
    return {std::int64_t{top1} + top2, std::int64_t{lowest1} + lowest2, width, std::move(by_sum)};
}

// Products of operands whose degrees follow one another, by the offset s = d - lowest of their
// degree d: x + y = s with 0 <= x < n1, 0 <= y < n2. The pairs with x + y <= k, by inclusion and
// exclusion of the triangles cut off past n1 and n2, in doubles, exact below 2^53.
struct ConsecutiveCounts {
    double n1, n2;
    static double triangle(double k) { return k < 0 ? 0 : (k + 1) * (k + 2) / 2; }
    double at_most(double k) const {
        return triangle(k) - triangle(k - n1) - triangle(k - n2) + triangle(k - n1 - n2);
    }
    double at_least(double s) const { return n1 * n2 - at_most(s - 1); }
};

} // namespace

std::int64_t consecutive_products_below(std::size_t n1, std::size_t n2, std::int64_t lowest,
                                        std::int64_t end) {
    const ConsecutiveCounts counts{static_cast<double>(n1), static_cast<double>(n2)};
    return static_cast<std::int64_t>(counts.at_most(static_cast<double>(end - lowest - 1)));
}

// Each bound is the highest degree with at least its share of the products below `end` at or
// above it, by bisection on their count in closed form: a shared dense product is split in a few
// microseconds while its workers wait, not in the tens the profile's convolution or a walk over
// the degrees takes.
std::vector<std::int64_t> split_consecutive_degrees(std::size_t n1, std::size_t n2,
                                                    std::int64_t lowest, std::int64_t end,
                                                    int parts) {
    const ConsecutiveCounts counts{static_cast<double>(n1), static_cast<double>(n2)};
    const double past_end = counts.at_least(static_cast<double>(end - lowest));
    const double total = counts.n1 * counts.n2 - past_end;
    std::vector<std::int64_t> bounds(static_cast<std::size_t>(parts) + 1, lowest);
    bounds[0] = end;
    for (int k = 1; k < parts; ++k) {
        const double wanted = total * k / parts;
        std::int64_t lo = lowest, hi = bounds[static_cast<std::size_t>(k) - 1];
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo + 1) / 2;
            if (counts.at_least(static_cast<double>(mid - lowest)) - past_end >= wanted)
                lo = mid;
            else
                hi = mid - 1;
        }
        bounds[static_cast<std::size_t>(k)] = lo;
    }
    return bounds;
}

namespace {

bool consecutive(const int *degrees, std::size_t n) {
    const int a = degrees[0], b = degrees[n - 1];
    return static_cast<std::size_t>(std::int64_t{std::max(a, b)} - std::min(a, b)) + 1 == n;
}

} // namespace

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
    if (consecutive(degrees1, n1) && consecutive(degrees2, n2))
        return split_consecutive_degrees(n1, n2, lowest, top + 1, parts);

    const BucketSums sums = bucket_sums(degrees1, n1, degrees2, n2);
    const std::vector<double> &by_sum = sums.by_sum;
    const std::int64_t width = sums.width;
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

DegreeProfile profile_degrees(const int *degrees1, std::size_t n1, const int *degrees2,
                              std::size_t n2) {
    const BucketSums sums = bucket_sums(degrees1, n1, degrees2, n2);
    DegreeProfile profile{sums.top, sums.lowest, sums.width,
                          std::vector<double>(sums.by_sum.size() + 1, 0.0)};
    // A bucket sum's products spread over its own range and the next, half in each.
    for (std::size_t s = 0; s < sums.by_sum.size(); ++s) {
        profile.products[s] += sums.by_sum[s] / 2;
        profile.products[s + 1] += sums.by_sum[s] / 2;
    }
    return profile;
}

} // namespace polyp::detail
