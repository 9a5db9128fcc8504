// Giving cells back: libere in both forms, and what the list form's store does with the cells,
// counted through its seams.
#include "cell_store.h"
#include "store_seams.h"
#include "support/terms.h"
#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using polyp::Polynome;
using Cells = std::set<const polyp::Cellule *>;

Cells cells_of(Polynome P) {
    Cells cells;
    for (; P != nullptr; P = P->lien)
        cells.insert(P);
    return cells;
}

const Terms a_terms = {{1, 5}, {-2, 3}, {4, 1}, {3, 0}};
const Terms b_terms = {{2, 4}, {2, 3}, {-1, 0}};

TEST(Libere, GivesEveryCellBackAndMakesTheVariableNull) {
    Polynome P = list_of(a_terms);
    const std::size_t in_use = polyp::store::cells_in_use();
    polyp::libere(&P);
    EXPECT_EQ(P, nullptr);
    EXPECT_EQ(polyp::store::cells_in_use(), in_use - a_terms.size());
    polyp::libere(&P); // the null polynomial has no cell
    EXPECT_EQ(P, nullptr);
    EXPECT_EQ(polyp::store::cells_in_use(), in_use - a_terms.size());

    polyt::Polynome T = array_of(a_terms);
    polyt::libere(&T);
    EXPECT_EQ(polyt::nul(T), polyt::True);
    EXPECT_EQ(check_invariants(T), "");
}

// While the block that cells came from lasts, cells given back are taken before any other.
TEST(Libere, EveryOperationReusesTheCellsGivenBack) {
    const Polynome A = list_of(a_terms), B = list_of(b_terms);
    for (const auto &producer : list_producers) {
        SCOPED_TRACE(producer.name);
        Polynome R;
        producer.run(A, B, &R);
        const Cells first = cells_of(R);
        const Terms terms = terms_of(R);
        polyp::libere(&R);
        producer.run(A, B, &R);
        EXPECT_EQ(cells_of(R), first);
        EXPECT_EQ(terms_of(R), terms);
    }
    Polynome P = list_of(a_terms);
    const Cells given = cells_of(P);
    polyp::libere(&P);
    for (const Term &term : b_terms)
        polyp::plus(&P, term.coeff, term.deg);
    EXPECT_EQ(terms_of(P), b_terms);
    for (const polyp::Cellule *cell : cells_of(P))
        EXPECT_EQ(given.count(cell), 1u);
}

// The misuse the header names: a handle copied before libere still designates the cells, which
// the next list takes over.
TEST(Libere, AHandleCopiedBeforeSeesItsCellsInTheNextList) {
    Polynome P = list_of(a_terms);
    const Polynome copy = P;
    polyp::libere(&P);
    const Polynome next = list_of(b_terms);
    EXPECT_EQ(copy, next);
    EXPECT_EQ(terms_of(copy), b_terms);
}

// The seam that empties the store for long runs: no cell given back before it may come back
// after it (under AddressSanitizer, a stale free list is a use after free).
TEST(StoreSeams, ReleaseAllForgetsTheCellsGivenBack) {
    Polynome P = list_of(a_terms);
    polyp::libere(&P);
    polyp::store::release_all();
    EXPECT_EQ(polyp::store::cells_in_use(), 0u);
    Polynome Q;
    polyp::copie(list_of(b_terms), &Q);
    EXPECT_EQ(terms_of(Q), b_terms);
    EXPECT_EQ(polyp::store::cells_in_use(), 2 * b_terms.size());
    polyp::libere(&Q);
    EXPECT_EQ(polyp::store::cells_in_use(), b_terms.size());
}

// Two chains given back, then handed to the pool: the next take from the pool gets every cell of
// both (the free list's last cell is the first chain's, which the second was put in front of).
TEST(StoreHandOver, EveryCellOfEveryChainGivenBackReachesThePool) {
    Polynome A = list_of(a_terms), B = list_of(b_terms);
    Cells given = cells_of(A);
    const Cells of_b = cells_of(B);
    given.insert(of_b.begin(), of_b.end());
    polyp::libere(&A);
    polyp::libere(&B);
    polyp::store::hand_over(); // the thread keeps no cell: its next take is from the pool
    Terms both = a_terms;
    both.insert(both.end(), b_terms.begin(), b_terms.end());
    for (std::size_t k = 0; k < both.size(); ++k)
        both[k].deg = static_cast<int>(both.size() - k);
    Polynome P = list_of(both);
    EXPECT_EQ(cells_of(P), given);
    polyp::libere(&P);
}

// One term, as a temporary's list: plus on an empty list, which takes the cell that waits.
Polynome one_term(float coeff, int deg) {
    Polynome P;
    polyp::zero(&P);
    polyp::plus(&P, coeff, deg);
    return P;
}

// A cell given back alone waits for the next list's first cell: each such cell goes to one
// list only, and one given back while another waits goes to the free cells, not over it.
TEST(LastGiven, ACellGivenBackAloneIsHandedOutOnce) {
    polyp::store::release_all(); // no cell waits from before, and no other thread runs
    Polynome x = one_term(1, 1), y = one_term(1, 2);
    const polyp::Cellule *const first = x, *const second = y;
    polyp::libere(&x);
    polyp::libere(&y);
    std::vector<Polynome> lists;
    for (int k = 0; k < 3; ++k)
        lists.push_back(one_term(2, k));
    EXPECT_EQ(lists[0], first);  // the cell that waited
    EXPECT_EQ(lists[1], second); // then the free cells
    EXPECT_EQ(Cells(lists.begin(), lists.end()).size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(terms_of(lists[static_cast<std::size_t>(k)]), (Terms{{2, k}}));
    for (Polynome &P : lists)
        polyp::libere(&P);
}

// plus's hint on P names two cells cut off P by hand, then given back one at a time: the first
// waits for a list's first cell, the second goes to the free cells. A new list takes them back in
// the same order, so that the hint's predecessor again links to its cell. The hint must have gone
// with the cells: followed, it would put P's next term into the other list.
TEST(LastGiven, AHintNeverSurvivesItsCellGivenBackAlone) {
    polyp::store::release_all();
    Polynome P;
    polyp::zero(&P);
    for (int deg : {10, 8, 5})
        polyp::plus(&P, 1, deg); // the hint: P's first cell, and its cells of degree 8 and 5
    Polynome pred = P->lien, cell = pred->lien;
    const polyp::Cellule *const was_pred = pred, *const was_cell = cell;
    P->lien = nullptr;
    pred->lien = nullptr;
    polyp::libere(&pred);
    polyp::libere(&cell);
    Polynome other = one_term(1, 8);
    polyp::plus(&other, 1, 5);
    ASSERT_EQ(other, was_pred); // the two cells, linked as in P
    ASSERT_EQ(other->lien, was_cell);
    polyp::plus(&P, 1, 2);
    EXPECT_EQ(terms_of(P), (Terms{{1, 10}, {1, 2}}));
    EXPECT_EQ(terms_of(other), (Terms{{1, 8}, {1, 5}}));
    polyp::libere(&P);
    polyp::libere(&other);
}

} // namespace
