// Memory that comes back: cells given back in one thread and taken in another, what a
// thread_local destructor gives back after its thread's store ended, and whole free blocks given
// back to the system. Each checks the cells the store holds (its seams), not a time. Then the
// order in which cells come back: lists interleaved and given back, round after round, must
// leave the next list in increasing address rather than scattered over the blocks.
#include "cell_store.h"
#include "store_seams.h"
#include "support/terms.h"
#include <polynomes/polyp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <set>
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
        // Cells given back alone, none taken again in between, as temporaries dropped late.
        std::vector<Polynome> alone(2000);
        for (Polynome &single : alone) {
            polyp::zero(&single);
            polyp::plus(&single, 1.0f, 0);
        }
        for (Polynome &single : alone)
            polyp::libere(&single);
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
    threads(200); // 1.5 * 10^6 cells given back late, 4 * 10^5 of them alone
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

// ---- The order cells come back in.

// Links of a list from one cell to one more than 4 KB away, either way.
std::size_t far_links(Polynome P) {
    std::size_t far = 0;
    for (; P != nullptr && P->lien != nullptr; P = P->lien) {
        const auto from = reinterpret_cast<std::uintptr_t>(P);
        const auto to = reinterpret_cast<std::uintptr_t>(P->lien);
        far += (to > from ? to - from : from - to) > 4096;
    }
    return far;
}

Polynome decreasing(int n, float coeff) {
    Polynome P;
    polyp::zero(&P);
    for (int d = n - 1; d >= 0; --d)
        polyp::plus(&P, coeff, d);
    return P;
}

// Two lists of n terms in decreasing degree, built a term of each in turn: each takes every
// other cell.
void built_in_turn(int n, Polynome *A, Polynome *B) {
    polyp::zero(A);
    polyp::zero(B);
    for (int d = n - 1; d >= 0; --d) {
        polyp::plus(A, 1, d);
        polyp::plus(B, 2, d);
    }
}

// Two lists built a term of each in turn take every other cell; given back, each as a chain of
// its own, they leave the free cells in a new order, and a store that hands them out in the
// order they came back shuffles them further at every round, until a list built alone has
// nearly every link a cache miss. Taken lowest address first, the next list is as dense as
// after the first round.
TEST(StoreOrder, ListsBuiltInTurnAndGivenBackLeaveTheNextListInOrder) {
    constexpr int n = 1 << 18, rounds = 12;
    Polynome P = decreasing(n, 1);
    polyp::libere(&P);
    for (int r = 0; r < rounds; ++r) {
        Polynome A, B;
        built_in_turn(n, &A, &B);
        polyp::libere(&A);
        polyp::libere(&B);
    }
    P = decreasing(n, 3);
    // Between blocks and where a piece of the pool meets the thread's own free cells.
    EXPECT_LE(far_links(P), 32u);
    polyp::libere(&P);
}

// Cells of several blocks given back in a shuffled order, and the thread's own handed over: a
// list then built of as many cells takes them in increasing address, piece after piece. One
// cell in 4096 stays in a list, so that no block is whole free and given back to the system.
TEST(StoreOrder, CellsFromThePoolComeInIncreasingAddress) {
    constexpr int n = 3 << 17;
    Polynome P = decreasing(n, 1);
    std::vector<polyp::Cellule *> cells;
    for (polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien)
        cells.push_back(cell);
    Polynome kept = nullptr, *kept_tail = &kept;
    std::vector<polyp::Cellule *> given;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k % 4096 == 0) {
            *kept_tail = cells[k];
            kept_tail = &cells[k]->lien;
        } else {
            given.push_back(cells[k]);
        }
    }
    *kept_tail = nullptr;
    std::shuffle(given.begin(), given.end(), std::mt19937(29));
    for (std::size_t k = 0; k + 1 < given.size(); ++k)
        given[k]->lien = given[k + 1];
    given.back()->lien = nullptr;
    Polynome shuffled = given.front();
    polyp::libere(&shuffled);
    polyp::store::hand_over(); // the thread keeps no cell: what it takes next is from the pool
    Polynome Q = decreasing(static_cast<int>(given.size()), 2);
    std::size_t decreasing_links = 0;
    for (const polyp::Cellule *cell = Q; cell->lien != nullptr; cell = cell->lien)
        decreasing_links += cell->lien < cell;
    EXPECT_EQ(decreasing_links, 0u);
    polyp::libere(&Q);
    polyp::libere(&kept);
}

// Every cell of a chain given back reaches the pool, however the chain lies in memory: in
// increasing address (a list built from its highest term), in decreasing address (from its
// lowest), shuffled, and across blocks; the chains are longer than what a thread keeps, so
// that they go there in pieces as they are walked, and the rest with the thread's hand-over.
// Once every thread holds nothing, each cell of every block but its first is free in the pool.
TEST(StoreOrder, EveryCellGivenBackReachesThePoolInWhateverOrder) {
    constexpr int n = 3 << 16;
    const auto increasing = [](int count) {
        Polynome P;
        polyp::zero(&P);
        for (int d = 0; d < count; ++d)
            polyp::plus(&P, 1, d);
        return P;
    };
    const auto shuffled = [](Polynome P) {
        std::vector<polyp::Cellule *> cells;
        for (polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien)
            cells.push_back(cell);
        std::shuffle(cells.begin(), cells.end(), std::mt19937(31));
        for (std::size_t k = 0; k + 1 < cells.size(); ++k)
            cells[k]->lien = cells[k + 1];
        cells.back()->lien = nullptr;
        return cells.front();
    };
    struct Case {
        const char *order;
        std::function<Polynome()> chain;
    };
    const Case cases[] = {
        {"increasing address", [] { return decreasing(n, 1); }},
        {"decreasing address", [&] { return increasing(n); }},
        {"shuffled", [&] { return shuffled(decreasing(n, 1)); }},
        {"two lists' cells in turn",
         [] {
             Polynome A, B;
             built_in_turn(n, &A, &B);
             polyp::Cellule *last = A;
             while (last->lien != nullptr)
                 last = last->lien;
             last->lien = B;
             return A;
         }},
    };
    for (const Case &c : cases) {
        polyp::store::release_all();
        Polynome P = c.chain();
        polyp::libere(&P);
        polyp::store::hand_over();
        std::lock_guard<std::mutex> hold(polyp::store::detail::shared.lock);
        const auto &shared = polyp::store::detail::shared;
        EXPECT_EQ(shared.pool_cells, shared.cells_in_blocks - shared.blocks_in_all) << c.order;
    }
}

// After a hand-over (a product's worker after its job), a thread takes small pieces of the pool
// first, twice as large at each piece after, so that a part that needs a few cells links and
// hands back a few, not 16384; a long run of takes soon takes the largest. One cell in two stays
// in a list, so that the pool's words are never whole and every piece is linked.
TEST(StoreOrder, PiecesFromThePoolStartSmallAfterAHandOver) {
    polyp::store::release_all();
    constexpr int n = 1 << 18;
    Polynome P = decreasing(n, 1);
    Polynome kept = nullptr, *kept_tail = &kept, given = nullptr, *given_tail = &given;
    int k = 0;
    for (polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien, ++k) {
        Polynome *&tail = k % 2 == 0 ? kept_tail : given_tail;
        *tail = cell;
        tail = &cell->lien;
    }
    *kept_tail = *given_tail = nullptr;
    polyp::libere(&given);
    auto &cursor = polyp::store::this_thread().cursor;
    const std::size_t word = 32; // free cells of a word where one in two is free
    const std::size_t first = polyp::store::detail::first_piece_words * word;
    const std::size_t largest = polyp::store::detail::piece_words * word;
    for (int round = 0; round < 2; ++round) { // the second after the pieces grew
        SCOPED_TRACE(round);
        polyp::store::hand_over();
        std::vector<std::size_t> pieces; // the free cells after each take that ran out
        Polynome Q;
        polyp::zero(&Q);
        for (int d = 0; d < 40000; ++d) {
            const bool ran_out = cursor.free_cells == nullptr;
            polyp::plus(&Q, 1, d);
            if (ran_out)
                pieces.push_back(cursor.free_count + 1);
        }
        ASSERT_GE(pieces.size(), 4u);
        // The first words, of the smallest blocks, hold a few cells less.
        EXPECT_LE(pieces[0], first);
        EXPECT_GE(pieces[0], first * 3 / 4);
        EXPECT_LE(pieces[1], 2 * first);
        EXPECT_GE(*std::max_element(pieces.begin(), pieces.end()), largest * 3 / 4);
        polyp::libere(&Q);
    }
    polyp::libere(&kept);
}

// A hint of plus names cells of a list that another thread gave back; this thread takes them
// again from the pool, for other lists, before its next plus on the first list's handle. The
// hint must not be trusted: its first cell is again the list's first cell, and its predecessor
// again links to its cell, but in another list.
TEST(StoreOrder, CellsTakenFromThePoolNeverPassForAStaleHint) {
    polyp::store::release_all(); // every store starts empty, and no other thread runs
    Polynome A;
    polyp::zero(&A);
    for (int deg = 9; deg >= 1; --deg)
        polyp::plus(&A, 1, deg); // the hint: A's first cell, and its cells of degree 2 and 1
    Polynome T = list_of({{4, 50}});
    std::thread([&A] { polyp::libere(&A); }).join(); // its cells go to the pool at its end
    polyp::store::hand_over();
    polyp::copie(T, &A); // A's old first cell, the lowest in the pool
    Polynome C;
    polyp::zero(&C);
    for (int deg = 80; deg >= 10; deg -= 10)
        polyp::plus(&C, 1, deg); // A's old cells of degree 8 to 1, the last two linked again
    polyp::plus(&A, 7, 3);
    EXPECT_EQ(terms_of(A), (Terms{{4, 50}, {7, 3}}));
    EXPECT_EQ(terms_of(C).size(), 8u);
    polyp::libere(&A);
    polyp::libere(&C);
    polyp::libere(&T);
}

std::set<const polyp::Cellule *> cells_of(Polynome P) {
    std::set<const polyp::Cellule *> cells;
    for (; P != nullptr; P = P->lien)
        cells.insert(P);
    return cells;
}

// A thread gives back a list of one term, whose cell waits in the thread for a list's first
// cell, and ends: its hand-over gives the pool that cell too, which the next thread to run out
// then takes with the rest.
TEST(StoreReuse, ACellGivenBackAloneReachesThePoolAtTheThreadsEnd) {
    polyp::store::release_all();
    const Polynome source = list_of({{1, 4}, {1, 3}, {1, 2}, {1, 1}});
    Polynome A = list_of({{2, 3}, {2, 2}, {2, 1}}), T = nullptr;
    polyp::plus(&T, 1, 9);
    std::set<const polyp::Cellule *> given = cells_of(A);
    given.insert(T);
    std::thread([&] {
        polyp::libere(&A);
        polyp::libere(&T);
    }).join();
    polyp::store::hand_over();
    Polynome P;
    polyp::copie(source, &P);
    EXPECT_EQ(cells_of(P), given);
    polyp::libere(&P);
    Polynome S = source;
    polyp::libere(&S);
}

} // namespace
