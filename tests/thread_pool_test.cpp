// The worker pool alone: every part once, the first error back, callers at once, and the
// callback each worker runs when it leaves a job.
#include "common/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ThreadPool, EveryPartRunsOnceAndTheFirstErrorComesBack) {
    for (int threads : {1, 2, 3, 7})
        for (int parts : {1, 2, 3, 7, 28}) {
            SCOPED_TRACE(std::to_string(parts) + " parts on " + std::to_string(threads));
            std::vector<std::atomic<int>> ran(static_cast<std::size_t>(parts));
            EXPECT_NO_THROW(polynomes::detail::run_parts(parts, threads, [&](int k) { ++ran[k]; }));
            for (const auto &times : ran)
                EXPECT_EQ(times, 1);

            std::atomic<int> all{0};
            try {
                polynomes::detail::run_parts(parts, threads, [&](int k) {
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
TEST(ThreadPool, CallersAtOnceEachGetTheirOwnParts) {
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int caller = 0; caller < 4; ++caller)
        callers.emplace_back([&, caller] {
            for (int round = 0; round < 50; ++round) {
                std::vector<int> ran(16, 0);
                polynomes::detail::run_parts(16, 3, [&](int k) { ran[k] += caller + 1; });
                for (int times : ran)
                    if (times != caller + 1)
                        ++wrong;
            }
        });
    for (std::thread &caller : callers)
        caller.join();
    EXPECT_EQ(wrong, 0);
}

// Each worker that took a part runs after_each before the caller returns (once each time it
// leaves the job: it may take another of the job's offers); the caller never.
std::mutex after_lock;
std::vector<std::thread::id> after_ids;
void record_after() {
    std::lock_guard<std::mutex> hold(after_lock);
    after_ids.push_back(std::this_thread::get_id());
}

TEST(ThreadPool, EachWorkerRunsAfterEachOnceItIsDone) {
    for (int round = 0; round < 20; ++round) {
        after_ids.clear();
        std::vector<std::thread::id> ran(8);
        polynomes::detail::run_parts(
            8, 4,
            [&](int k) {
                ran[static_cast<std::size_t>(k)] = std::this_thread::get_id();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            },
            record_after);
        const std::thread::id caller = std::this_thread::get_id();
        std::set<std::thread::id> helpers(ran.begin(), ran.end());
        helpers.erase(caller);
        std::lock_guard<std::mutex> hold(after_lock);
        const std::set<std::thread::id> after(after_ids.begin(), after_ids.end());
        EXPECT_EQ(after.count(caller), 0u);
        for (const std::thread::id &helper : helpers)
            EXPECT_EQ(after.count(helper), 1u) << "round " << round; // in the set
    }
}

} // namespace
