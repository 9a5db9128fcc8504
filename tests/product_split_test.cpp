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

// Operands whose degrees follow one another are split from their degrees alone, the whole
// product (split_degrees) or its degrees below some end (multbas): each bound is the highest
// degree with at least its share of the products below the end at or above it, as counting
// them finds it, so that a part holds its share and at most one degree's products more.
TEST(ProductThreads, ConsecutiveOperandsSplitAtTheirShares) {
    const auto run = [](int high, int low) {
        std::vector<int> d;
        for (int k = high; k >= low; --k)
            d.push_back(k);
        return d;
    };
    struct Case {
        std::vector<int> a, b;
    };
    const Case cases[] = {
        {run(299, 0), run(299, 0)},   {run(999, 0), run(199, 0)},
        {run(400, 100), run(900, 7)}, {run(0, 0), run(50, 3)},
        {run(2, 0), run(2, 0)},       {run(1000000040, 1000000000), run(1000000030, 999999990)}};
    for (const Case &c : cases) {
        const std::int64_t top = std::int64_t{c.a.front()} + c.b.front();
        const std::int64_t lowest = std::int64_t{c.a.back()} + c.b.back();
        const auto between = [&](std::int64_t from, std::int64_t end) { // products in [from, end)
            long count = 0;
            for (int x : c.a)
                for (int y : c.b)
                    count += from <= std::int64_t{x} + y && std::int64_t{x} + y < end;
            return count;
        };
        const long one_degree = static_cast<long>(std::min(c.a.size(), c.b.size()));
        for (const std::int64_t end : {top + 1, (lowest + top) / 2, lowest + 1}) {
            const long total = between(lowest, end);
            EXPECT_EQ(
                polyp::detail::consecutive_products_below(c.a.size(), c.b.size(), lowest, end),
                total);
            for (int parts : {2, 3, 4, 8, 16}) {
                SCOPED_TRACE(testing::Message()
                             << c.a.size() << " x " << c.b.size() << " from " << lowest << " to "
                             << end << ", " << parts << " parts");
                const auto bounds = end == top + 1
                                        ? split_degrees(c.a, c.b, parts)
                                        : polyp::detail::split_consecutive_degrees(
                                              c.a.size(), c.b.size(), lowest, end, parts);
                ASSERT_EQ(bounds.size(), static_cast<std::size_t>(parts) + 1);
                EXPECT_EQ(bounds.front(), end);
                EXPECT_EQ(bounds.back(), lowest);
                for (int k = 1; k < parts; ++k) {
                    const std::int64_t b = bounds[static_cast<std::size_t>(k)];
                    const double wanted = double(total) * k / parts;
                    EXPECT_LE(b, bounds[static_cast<std::size_t>(k) - 1]) << "bound " << k;
                    EXPECT_GE(double(between(b, end)), wanted) << "bound " << k;
                    if (b < bounds[static_cast<std::size_t>(k) - 1]) { // not the part before's
                        EXPECT_LT(double(between(b + 1, end)), wanted) << "bound " << k;
                    }
                }
                for (int k = 0; k < parts; ++k)
                    EXPECT_LE(between(bounds[static_cast<std::size_t>(k) + 1],
                                      bounds[static_cast<std::size_t>(k)]),
                              (total + parts - 1) / parts + one_degree)
                        << "part " << k;
            }
        }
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
