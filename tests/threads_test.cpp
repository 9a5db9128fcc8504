// The list form from several threads at once: each thread's own polynomials, lists handed from
// one thread to another after a join, cells given back in another thread than took them, and what
// an ended thread leaves to the next. Run under ThreadSanitizer as well (the tsan preset).
#include "store_seams.h"
#include "support/terms.h"
#include <polynomes/polyp.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using polyp::Polynome;

Polynome one_term(float coeff, int deg) {
    Polynome P;
    polyp::zero(&P);
    polyp::plus(&P, coeff, deg);
    return P;
}

// T(k+1) = 2X·T(k) − T(k−1), giving back every polynomial dropped on the way.
Polynome chebyshev(int n) {
    Polynome previous = one_term(1, 0), current = one_term(1, 1);
    for (int k = 1; k < n; ++k) {
        Polynome doubled, next;
        polyp::copie(current, &doubled);
        polyp::multm(&doubled, 2, 1);
        polyp::soust(doubled, previous, &next);
        polyp::libere(&doubled);
        polyp::libere(&previous);
        previous = current;
        current = next;
    }
    polyp::libere(&previous);
    return current;
}

// What one thread computes: a Chebyshev polynomial, products that take each of the product's
// paths, and a list built term by term in decreasing degree.
std::vector<Terms> work(int seed) {
    std::vector<Terms> results;
    const Polynome t = chebyshev(30 + seed % 3);
    results.push_back(terms_of(t));
    Polynome square, sparse_square;
    polyp::mult(t, t, &square);
    results.push_back(terms_of(square));
    Polynome sparse;
    polyp::zero(&sparse);
    for (int k = 400; k >= 0; --k)
        polyp::plus(&sparse, static_cast<float>(k % 7 + 1 + seed), 1000 * k); // never 0
    polyp::mult(sparse, sparse, &sparse_square);
    results.push_back(terms_of(sparse_square));
    for (Polynome *P : {&square, &sparse, &sparse_square})
        polyp::libere(P);
    return results;
}

TEST(Threads, EachBuildingItsOwnPolynomialsGetsWhatOneThreadGets) {
    constexpr int threads = 8;
    std::vector<std::vector<Terms>> alone, together(threads);
    for (int i = 0; i < threads; ++i)
        alone.push_back(work(i));
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([i, &together] {
            for (int round = 0; round < 3; ++round)
                together[i] = work(i);
        });
    for (std::thread &thread : running)
        thread.join();
    for (int i = 0; i < threads; ++i)
        EXPECT_EQ(together[i], alone[i]) << "thread " << i;
}

TEST(Threads, AListBuiltInOneThreadIsReadAndGivenBackInAnother) {
    Polynome built = nullptr;
    std::thread([&built] { built = chebyshev(30); }).join();
    const Polynome here = chebyshev(30);
    EXPECT_EQ(terms_of(built), terms_of(here));

    // Given back here, the other thread's cells are reused here.
    std::set<const polyp::Cellule *> cells;
    for (const polyp::Cellule *cell = built; cell != nullptr; cell = cell->lien)
        cells.insert(cell);
    polyp::libere(&built);
    Polynome copy;
    polyp::copie(here, &copy);
    for (const polyp::Cellule *cell = copy; cell != nullptr; cell = cell->lien)
        EXPECT_EQ(cells.count(cell), 1u);
}

// plus remembers where it last put a term in this thread. Another thread giving that list back
// and building a new one from its cells, first cell included, must not make plus here trust it.
TEST(Threads, ListsHandedOverNeverMeetAStaleHintOfPlus) {
    Polynome P;
    polyp::zero(&P);
    for (int deg = 9; deg >= 1; --deg)
        polyp::plus(&P, 1, deg); // the hint: P's first cell, and its cell of degree 1
    const polyp::Cellule *const first = P;
    Polynome rebuilt = nullptr;
    std::thread([&P, &rebuilt] {
        polyp::libere(&P);
        rebuilt = list_of({{5, 20}, {6, 10}});
    }).join();
    ASSERT_EQ(rebuilt, first); // the same first cell, so only the give-back tells the lists apart
    polyp::plus(&rebuilt, 7, 0);
    EXPECT_EQ(terms_of(rebuilt), (Terms{{5, 20}, {6, 10}, {7, 0}}));
}

// What a thread had not used when it ended goes to the next thread that runs out of cells: first
// the cells it gave back, then the rest of its range.
TEST(Threads, WhatAnEndedThreadLeftIsTakenByTheNext) {
    polyp::store::release_all(); // every store starts empty, and no other thread runs
    const polyp::Cellule *first = nullptr;
    std::set<const polyp::Cellule *> given;
    std::thread([&] {
        Polynome P = list_of({{1, 2}, {1, 1}, {1, 0}}); // the first cells of a new block
        first = P;
        for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien)
            given.insert(cell);
        polyp::libere(&P);
    }).join();
    std::vector<const polyp::Cellule *> taken;
    std::thread([&] {
        for (const polyp::Cellule *cell = list_of({{1, 4}, {1, 3}, {1, 2}, {1, 1}, {1, 0}});
             cell != nullptr; cell = cell->lien)
            taken.push_back(cell);
    }).join();
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(std::set<const polyp::Cellule *>(taken.begin(), taken.begin() + 3), given);
    EXPECT_EQ(taken[3], first + 3);
    EXPECT_EQ(taken[4], first + 4);
}

TEST(Threads, CellsGivenBackByAThreadThatTookNoneGoToTheNext) {
    Polynome P = list_of({{1, 2}, {1, 1}, {1, 0}});
    std::set<const polyp::Cellule *> given;
    for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien)
        given.insert(cell);
    std::thread([&P] { polyp::libere(&P); }).join();
    std::set<const polyp::Cellule *> taken;
    std::thread([&taken] {
        for (const polyp::Cellule *cell = list_of({{1, 2}, {1, 1}, {1, 0}}); cell != nullptr;
             cell = cell->lien)
            taken.insert(cell);
    }).join();
    EXPECT_EQ(taken, given);
}

} // namespace
