// How many threads a product takes: the setting, and the cap at the CPUs the process may run on.
#include "common/thread_pool.h"
#include "polyp_mult.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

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

// However many taches allows, a product takes no more threads than the process has CPUs, and
// one thread per half cut-off of its products on the heap.
TEST(ProductThreads, AProductTakesNoMoreThreadsThanCPUsOrHalfCutOffs) {
    const int cpus = polynomes::detail::usable_cpus();
    ASSERT_GE(cpus, 1);
    const std::int64_t half = polyp::detail::threaded_min_heap_products / 2;
    // Sparse n x n terms: the heap path, by ranges (mixed) from mixed_min_products on, on the
    // heap's cut-off.
    const auto plan_of = [](std::int64_t n) {
        return polyp::detail::plan_product({n, n, 2000000000, 0});
    };
    polyp::taches(polyp::detail::most_threads);
    const polyp::detail::Plan large = plan_of(4096);
    EXPECT_EQ(large.path, polyp::detail::Path::mixed);
    EXPECT_EQ(large.threads, std::min(cpus, polyp::detail::most_threads));
    const polyp::detail::Plan small = plan_of(128); // 2^14 products: two halves
    EXPECT_EQ(small.path, polyp::detail::Path::heap);
    EXPECT_EQ(small.threads, std::min<std::int64_t>(cpus, 128 * 128 / half));
    polyp::taches(1);
    EXPECT_EQ(plan_of(4096).threads, 1);
}

// Dense products start threads late, at a fixed cost of a millisecond or so, but then share
// as widely as their least share a thread allows.
TEST(ProductThreads, ADenseProductSharesByItsLeastShareNotByItsCutOff) {
    const int cpus = polynomes::detail::usable_cpus();
    const std::int64_t share = polyp::detail::dense_min_products_per_thread;
    const auto plan_of = [](std::int64_t n1, std::int64_t n2) {
        return polyp::detail::plan_product({n1, n2, static_cast<int>(n1 + n2 - 2), 0});
    };
    polyp::taches(polyp::detail::most_threads);
    const std::int64_t cut_off = polyp::detail::threaded_min_dense_products;
    const polyp::detail::Plan at = plan_of(cut_off / 1024, 1024);
    EXPECT_EQ(at.path, polyp::detail::Path::dense);
    EXPECT_EQ(at.threads, std::min<std::int64_t>(cpus, cut_off / share));
    EXPECT_EQ(plan_of(cut_off / 1024 - 1, 1024).threads, 1);
    EXPECT_EQ(plan_of(10000, 10000).threads, std::min<std::int64_t>(cpus, 10000 * 10000 / share));
    polyp::taches(1);
}

} // namespace
