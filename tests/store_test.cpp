// Giving cells back: libere in both forms, and what the list form's store does with the cells,
// counted through its seams.
#include "cell_store.h"
#include "store_seams.h"
#include "support/terms.h"
#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <gtest/gtest.h>

#include <set>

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

} // namespace
