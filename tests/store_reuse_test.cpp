// Memory that comes back: cells given back in one thread and taken in another, what a
// thread_local destructor gives back after its thread's store ended, and whole free blocks given
// back to the system. Each checks the cells the store holds (its seams), not a time.
#include "store_seams.h"
#include "support/terms.h"
#include <polynomes/polyp.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using polyp::Polynome;

// What a thread keeps and what a pool's chain may hold, with room for the blocks each thread
// starts with: the store's growth over a pattern that keeps little live stays under this.
constexpr std::size_t slack_cells = std::size_t{1} << 19;

Polynome sparse(int n, int step, int offset) {
    Polynome P;
    polyp::zero(&P);
    for (int k = n - 1; k >= 0; --k)
        polyp::plus(&P, static_cast<float>(k % 5 + 1), step * k + offset);
    return P;
}

// The caller gives back products whose cells the workers took.
TEST(StoreReuse, ProductsOnThreadsGivenBackByTheirCaller) {
    polyp::taches(4);
    Polynome A = sparse(300, 7919, 0), B = sparse(300, 104729, 3);
    const auto products = [&](int n) {
        for (int k = 0; k < n; ++k) {
            Polynome C;
            polyp::mult(A, B, &C);
            polyp::libere(&C);
        }
    };
    products(4);
    const std::size_t warm = polyp::store::cells_held();
    products(40); // 3.6 * 10^6 cells taken
    EXPECT_LE(polyp::store::cells_held(), warm + slack_cells);
    polyp::libere(&A);
    polyp::libere(&B);
    polyp::taches(1);
}

// One thread builds lists of 16 terms, another gives them back, a few batches in flight.
TEST(StoreReuse, ListsBuiltInOneThreadGivenBackInAnother) {
    constexpr int batches = 400, lists = 500, in_flight = 2; // 3.2 * 10^6 cells
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<Polynome>> queue;
    const std::size_t before = polyp::store::cells_held();
    std::thread giver([&] {
        for (int b = 0; b < batches; ++b) {
            std::vector<Polynome> batch;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return !queue.empty(); });
                batch = std::move(queue.front());
                queue.pop_front();
            }
            changed.notify_all();
            for (Polynome &P : batch)
                polyp::libere(&P);
        }
    });
    std::thread builder([&] {
        for (int b = 0; b < batches; ++b) {
            std::vector<Polynome> batch(lists);
            for (Polynome &P : batch) {
                polyp::zero(&P);
                for (int d = 15; d >= 0; --d)
                    polyp::plus(&P, 1.0f, d);
            }
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return queue.size() < in_flight; });
            queue.push_back(std::move(batch));
            changed.notify_all();
        }
    });
    builder.join();
    giver.join();
    EXPECT_LE(polyp::store::cells_held(), before + slack_cells);
}

// Constructed before its thread's first cell, so destroyed after the store's own end of thread.
Polynome model, factor;
struct GivesBackAtExit {
    Polynome kept = nullptr;
    GivesBackAtExit() = default;
    GivesBackAtExit(const GivesBackAtExit &) = delete;
    GivesBackAtExit &operator=(const GivesBackAtExit &) = delete;
    ~GivesBackAtExit() {
        Polynome product; // cells taken after the end, and given back
        polyp::mult(factor, factor, &product);
        polyp::libere(&product);
        polyp::libere(&kept);
    }
};
thread_local GivesBackAtExit at_exit;

TEST(StoreReuse, WhatThreadLocalDestructorsGiveBackAfterTheThreadsEnd) {
    model = sparse(4096, 1, 0);
    factor = sparse(40, 1000, 0);
    const auto threads = [](int n) {
        for (int t = 0; t < n; ++t)
            std::thread([] { polyp::copie(model, &at_exit.kept); }).join();
    };
    threads(4);
    const std::size_t warm = polyp::store::cells_held();
    threads(200); // 1.1 * 10^6 cells given back late
    EXPECT_LE(polyp::store::cells_held(), warm + slack_cells / 2);
    polyp::libere(&model);
    polyp::libere(&factor);
}

// Where blocks of 2^17 cells are a huge page: 64-bit Linux.
constexpr bool blocks_go_back = sizeof(polyp::Cellule) == 16 &&
#if defined(__linux__)
                                true;
#else
                                false;
#endif

// A list of 2^22 cells split by hand into its cells of even and of odd rank, so that each block
// holds cells of both: giving one back returns no block, giving back the other returns them.
TEST(StoreReuse, WholeFreeBlocksGoBackToTheSystem) {
    if (!blocks_go_back)
        GTEST_SKIP() << "no block goes back in this build";
    constexpr int cells = 1 << 22;
    const std::size_t before = polyp::store::blocks_held();
    Polynome P;
    polyp::zero(&P);
    for (int d = cells - 1; d >= 0; --d)
        polyp::plus(&P, static_cast<float>(d % 7 + 1), d);
    const std::size_t built = polyp::store::blocks_held();
    ASSERT_GE(built, before + 30);
    Polynome even = P, odd = P->lien;
    for (polyp::Cellule *cell = P; cell != nullptr;) {
        polyp::Cellule *const next = cell->lien;
        cell->lien = next == nullptr ? nullptr : next->lien;
        cell = next;
    }
    polyp::libere(&odd);
    EXPECT_EQ(polyp::store::blocks_held(), built); // each block still holds a live cell
    int d = cells - 1;
    bool intact = true;
    for (const polyp::Cellule *cell = even; cell != nullptr; cell = cell->lien, d -= 2)
        intact = intact && cell->element.degre == d &&
                 cell->element.coeff == static_cast<float>(d % 7 + 1);
    EXPECT_TRUE(intact);
    EXPECT_EQ(d, -1);
    polyp::libere(&even);
    // All but the block of the thread's range: the list took 32 blocks of 2^17 cells.
    EXPECT_LE(polyp::store::blocks_held(), built - 29);
    // The addresses come back for the next list, with no new block.
    const std::size_t allocated = polyp::store::blocks_allocated();
    P = sparse(cells / 2, 1, 0);
    EXPECT_EQ(polyp::store::blocks_allocated(), allocated);
    EXPECT_LE(polyp::store::blocks_held(), built);
    polyp::libere(&P);
}

} // namespace
