// Sharing a product among threads: the setting, the split of its degrees, and the parts'
// errors.
#include "polyp_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using polyp::detail::split_degrees;

TEST(ProductThreads, SettingIsAPositiveIntegerAndNothingElse) {
    struct Case {
        const char *text;
        int threads; // 0: ignored
    };
    const Case cases[] = {{"1", 1},     {"8", 8},      {"9", 9},       {"19", 19},
                          {"999", 999}, {"0100", 100}, {"1024", 1024}, {"1025", 0},
                          {"0", 0},     {"", 0},       {"-2", 0},      {"+2", 0},
                          {"2 ", 0},    {"2x", 0},     {"x", 0},       {"99999999999999999999", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(polyp::detail::parse_threads(c.text), c.threads) << '"' << c.text << '"';
    EXPECT_EQ(polyp::detail::parse_threads(nullptr), 0);
}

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

TEST(ProductThreads, EveryPartRunsOnceAndTheFirstErrorComesBack) {
    for (int threads : {1, 2, 3, 7})
        for (int parts : {1, 2, 3, 7, 28}) {
            SCOPED_TRACE(std::to_string(parts) + " parts on " + std::to_string(threads));
            std::vector<std::atomic<int>> ran(static_cast<std::size_t>(parts));
            EXPECT_NO_THROW(polyp::detail::run_parts(parts, threads, [&](int k) { ++ran[k]; }));
            for (const auto &times : ran)
                EXPECT_EQ(times, 1);

            std::atomic<int> all{0};
            try {
                polyp::detail::run_parts(parts, threads, [&](int k) {
                    ++all;
                    if (k == parts - 1 || k == parts / 2)
                        throw std::runtime_error(std::to_string(k));
                });
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error &e) {
                EXPECT_EQ(e.what(), std::to_string(parts / 2)); // the first in order of parts
            }
            EXPECT_EQ(all, parts); // the others still ran to their end
        }
}

// Products from several threads at once share the workers, each with its own parts.
TEST(ProductThreads, CallersAtOnceEachGetTheirOwnParts) {
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int caller = 0; caller < 4; ++caller)
        callers.emplace_back([&, caller] {
            for (int round = 0; round < 50; ++round) {
                std::vector<int> ran(16, 0);
                polyp::detail::run_parts(16, 3, [&](int k) { ran[k] += caller + 1; });
                for (int times : ran)
                    if (times != caller + 1)
                        ++wrong;
            }
        });
    for (std::thread &caller : callers)
        caller.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
