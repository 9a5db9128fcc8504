// The split of a product's degrees into ranges, and where a range starts in an operand's terms.
#include "support/list_definitions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using polyp::detail::split_degrees;

// Products counted per part for given bounds, by brute force.
std::vector<long> products_per_part(const std::vector<int> &a, const std::vector<int> &b,
                                    const std::vector<std::int64_t> &bounds) {
    std::vector<long> count(bounds.size() - 1, 0);
    for (int x : a)
        for (int y : b) {
            const std::int64_t d = std::int64_t{x} + y;
            std::size_t k = 0;
            while (k < count.size() && !(bounds[k + 1] <= d && d < bounds[k]))
                ++k;
            if (k == count.size())
                ADD_FAILURE() << "degree " << d << " in no part";
            else
                ++count[k];
        }
    return count;
}

TEST(ProductThreads, SplitCoversEveryDegreeOnceInBalancedParts) {
    const std::vector<int> dense = [] {
        std::vector<int> d;
        for (int k = 999; k >= 0; --k)
            d.push_back(k);
        return d;
    }();
    const std::vector<int> longer = [] {
        std::vector<int> d;
        for (int k = 2999; k >= 10; --k)
            d.push_back(k);
        return d;
    }();
    const std::vector<int> sparse = {2000000000, 1500000000, 70000, 600, 5, 0};
    struct Case {
        const char *what;
        std::vector<int> a, b;
        double most_per_part; // of the even share
    };
    const Case cases[] = {
        {"dense", dense, dense, 1.1},
        {"dense by one term", dense, {7}, 1.1},
        {"dense by a longer dense", dense, longer, 1.1},
        {"one term each", {5}, {9}, 1e9},
        {"sparse, far apart", sparse, sparse, 1e9},
    };
    for (const Case &c : cases)
        for (int parts : {1, 2, 3, 7}) {
            const auto bounds = split_degrees(c.a, c.b, parts);
            ASSERT_EQ(bounds.size(), static_cast<std::size_t>(parts) + 1);
            EXPECT_EQ(bounds.front(), std::int64_t{c.a.front()} + c.b.front() + 1);
            EXPECT_EQ(bounds.back(), std::int64_t{c.a.back()} + c.b.back());
            for (std::size_t k = 1; k < bounds.size(); ++k)
                EXPECT_LE(bounds[k], bounds[k - 1]) << c.what;
            // Either operand may come in increasing order: the same split.
            const std::vector<int> increasing_a(c.a.rbegin(), c.a.rend());
            const std::vector<int> increasing_b(c.b.rbegin(), c.b.rend());
            EXPECT_EQ(split_degrees(increasing_a, c.b, parts), bounds) << c.what;
            EXPECT_EQ(split_degrees(c.a, increasing_b, parts), bounds) << c.what;
            EXPECT_EQ(split_degrees(increasing_a, increasing_b, parts), bounds) << c.what;
            const auto count = products_per_part(c.a, c.b, bounds);
            const double share = double(c.a.size()) * double(c.b.size()) / parts;
            for (long n : count)
                EXPECT_LE(n, c.most_per_part * share + 1) << c.what << ", " << parts << " parts";
        }
}

// From any starting guess, the first degree whose product falls below the bound, as a linear
// scan finds it, for bounds on, just above and just below each product.
TEST(ProductThreads, FirstBelowFindsTheLinearScansAnswerFromAnyGuess) {
    const std::vector<std::vector<int>> lists = {
        {}, {5}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {2000000000, 70000, 600, 599, 598, 5, 0}};
    for (const auto &degrees : lists)
        for (const std::int64_t shift : {0, 3, 1000000}) {
            std::vector<std::int64_t> bounds = {shift - 1, std::int64_t{1} << 40};
            for (const int d : degrees)
                for (const int near : {-1, 0, 1})
                    bounds.push_back(d + shift + near);
            for (const std::int64_t high_end : bounds) {
                const std::size_t n = degrees.size();
                std::size_t expected = 0;
                while (expected < n && degrees[expected] + shift >= high_end)
                    ++expected;
                for (std::size_t from = 0; from <= n + 1; ++from)
                    ASSERT_EQ(polyp::detail::first_below(degrees, n, from, shift, high_end),
                              expected)
                        << n << " degrees, shift " << shift << ", below " << high_end << ", from "
                        << from;
            }
        }
}

} // namespace
