// The list form on its own: cells, displays, messages and ownership of cells.
#include "support/capture.h"
#include "support/list_definitions.h"
#include "support/terms.h"
#include <polynomes/polyp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using polynomes::False;
using polynomes::True;

namespace {

using polyp::Polynome;

// Runs affpol with standard output redirected and returns the text, so a display can be compared
// as a string. The lambda takes P by reference, which holds because it runs before this function
// returns.
std::string shown(Polynome P) {
    return captured_stdout([&] { polyp::affpol(P); });
}

// A Polynome is a pointer to its first cell, so const protects this handle and not the cells.
// Several tests copy the handle and share these two cells, so a test must not let an operation
// change them.
const Polynome t2 = list_of({{2, 2}, {-1, 0}}); // 2X^2 - 1

TEST(ListDisplay, Table) {
    // The display column is the exact output, spaces and final newline included.
    struct Case {
        Terms terms;
        const char *display;
    };
    // The coefficient is right-aligned on six characters: five spaces before 2, four before -1.
    // 1234567 has seven digits, so it goes past the width with no padding and no cut. A term of
    // degree 1 or more begins with a space and the constant does not. Only the null polynomial
    // ends its line.
    const Case cases[] = {
        {{}, "POLYP>POLYNOME NUL\n"},
        {{{2, 2}, {-1, 0}}, " POLYP>     2*X^2+POLYP>    -1"},
        {{{1, 1}}, " POLYP>     1*X^1"},
        {{{1, 0}}, "POLYP>     1"},
        {{{1, 3}, {1, 1}}, " POLYP>     1*X^3+ POLYP>     1*X^1"},
        {{{1234567, 2}}, " POLYP>1234567*X^2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(list_of(c.terms)), c.display);
}

TEST(ListConstruction, PlusKeepsOneCellPerDegreeInDecreasingOrder) {
    struct Step {
        float coeff;
        int deg;
        Terms after;
    };
    // The rows build on one another, so their order matters: each after value is the whole list
    // once that row and the ones above it are added. Together they put a cell into an empty list,
    // at the head, in the middle, and onto a degree already there.
    const Step steps[] = {
        {1, 0, {{1, 0}}},
        {1, 1, {{1, 1}, {1, 0}}},
        {3, 1, {{4, 1}, {1, 0}}},
        {5, 3, {{5, 3}, {4, 1}, {1, 0}}},
        {-4, 1, {{5, 3}, {0, 1}, {1, 0}}}, // the cancelled cell stays
        {7, 2, {{5, 3}, {7, 2}, {0, 1}, {1, 0}}},
        {1, 0, {{5, 3}, {7, 2}, {0, 1}, {2, 0}}},
        {1, 9, {{1, 9}, {5, 3}, {7, 2}, {0, 1}, {2, 0}}},
    };
    Polynome P;
    polyp::zero(&P);
    for (const Step &step : steps) {
        polyp::plus(&P, step.coeff, step.deg);
        EXPECT_EQ(terms_of(P), step.after) << step.coeff << "X^" << step.deg;
    }
    EXPECT_EQ(shown(P), " POLYP>     1*X^9+ POLYP>     5*X^3+ POLYP>     7*X^2+ POLYP>     0*X^1+"
                        "POLYP>     2");
}

// plus starts from where it last put a term; the walk from the head is its definition. Cell for
// cell, they agree in every order of degrees, repeats and cancellations included.
TEST(ListConstruction, PlusGivesTheWalksCellsInAnyOrder) {
    // The coefficients run from 1 to 5 and are never 0, because plus displays the list instead of
    // adding when the coefficient is 0. The degrees are the 301 multiples of 3 from 900 down to 0,
    // so neighbouring cells leave a gap.
    Terms decreasing, increasing, shuffled;
    for (int k = 300; k >= 0; --k)
        decreasing.push_back({static_cast<float>(k % 5 + 1), 3 * k});
    increasing.assign(decreasing.rbegin(), decreasing.rend());
    shuffled = decreasing;
    for (const Term &term : decreasing)
        shuffled.push_back({-term.coeff, term.deg}); // each degree again, cancelling to a cell 0
    // The seed is fixed so that a failure comes back with the same order on the next run.
    std::mt19937 random(15);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const Terms *order : {&decreasing, &increasing, &shuffled}) {
        Polynome hinted = nullptr, walked = nullptr;
        for (const Term &term : *order) {
            polyp::plus(&hinted, term.coeff, term.deg);
            polyp::detail::plus_walk(&walked, term.coeff, term.deg);
        }
        EXPECT_EQ(terms_of(hinted), terms_of(walked));
        // The shuffled order adds 602 terms in 301 pairs that cancel, and the count is still 301
        // because a cancelled cell stays in the list. A plus that dropped zero cells, or made a
        // second cell for a repeated degree, would fail here.
        EXPECT_EQ(terms_of(hinted).size(), decreasing.size());
    }
}

// What may happen to a list between two plus: the next plus must not trust where it left off.
TEST(ListConstruction, PlusAfterAnyChangeBetweenTwoCallsGivesTheWalksCells) {
    // The change gets the address of the handle, because many cases replace the first cell as well
    // as the cells behind it. It is run once on the walked list and once on the hinted one.
    struct Case {
        const char *what;
        std::function<void(Polynome *)> change;
    };
    const Case cases[] = {
        {"degrees moved down", [](Polynome *P) { polyp::multm(P, 2, -5); }},
        {"degrees moved up", [](Polynome *P) { polyp::multm(P, 1, 7); }},
        {"scaled", [](Polynome *P) { polyp::multr(P, -3); }},
        {"given back, its cells taken again",
         [](Polynome *P) {
             polyp::libere(P);
             *P = list_of({{1, 30}, {2, 20}}); // from the first cells given back
         }},
        {"given back, its cells spread over other lists",
         [](Polynome *P) {
             // The old list has eleven cells, of degrees 20 to 10. One goes to X^99 and the other
             // ten to the list below, which is never given back. The cell where plus left off is
             // then in use elsewhere, while the handle ends up on the same first cell as before:
             // an unchanged head proves nothing about the rest.
             polyp::libere(P);
             Polynome first = list_of({{1, 99}}); // the first cell given back
             list_of({{1, 69},
                      {1, 68},
                      {1, 67},
                      {1, 66},
                      {1, 65},
                      {1, 64},
                      {1, 63},
                      {1, 62},
                      {1, 61},
                      {1, 60}}); // the other ten, kept
             polyp::libere(&first);
             *P = list_of({{1, 30}}); // from the first cell again
         }},
        {"its first cell given back, a list from that cell written over the handle",
         [](Polynome *P) {
             // Only the first cell goes back: its link is cleared before libere, which would
             // otherwise follow it into the rest of the list. The new list then starts from that
             // same cell, while the old cell of degree 10 is still intact but no longer reached
             // from the handle.
             Polynome first = *P;
             *P = first->lien;
             first->lien = nullptr;
             polyp::libere(&first);
             *P = list_of({{1, 30}, {1, 9}}); // the rest of the old list left as it is
         }},
        {"made null", [](Polynome *P) { polyp::zero(P); }},
        {"scaled by 0", [](Polynome *P) { polyp::multr(P, 0); }},
        {"a copied handle gains a first cell",
         [](Polynome *P) {
             // Both handles share their cells. X^100 becomes a new head that only the copy sees,
             // but X^6 is linked after the shared cell of degree 10, so the original list gains it
             // too. The next term, X^8, must then go before the cell plus touched last.
             Polynome copy = *P;
             polyp::plus(&copy, 1, 100);
             polyp::plus(&copy, 1, 6);
         }},
        {"another list",
         [](Polynome *) {
             // Here plus leaves off in an unrelated list, at degree 5. A place remembered without
             // its list would put the next X^8 into the wrong one.
             Polynome other = list_of({{1, 12}, {1, 11}});
             polyp::plus(&other, 1, 5);
         }},
        {"written over",
         [](Polynome *P) {
             polyp::copie(list_of({{4, 40}, {4, 4}}), P);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case with no hint left by the ones before, so that the hint it makes is the only
        // one libere has to find.
        polyp::store::detail::forget_hints(polyp::store::this_thread());
        Polynome hinted = nullptr, walked = nullptr;
        // The walked list is built and changed before the hinted one is started. Some changes call
        // plus themselves, and doing them later would come between the last plus on the hinted
        // list and the change under test.
        for (int deg = 20; deg >= 10; --deg)
            polyp::detail::plus_walk(&walked, 1, deg);
        c.change(&walked);
        for (int deg = 20; deg >= 10; --deg)
            polyp::plus(&hinted, 1, deg); // left off at the cell of degree 10
        c.change(&hinted);
        // The degrees go below the old end, back into the middle, above the head, twice on the
        // same degree, then to the two extremes. After the shift by -5 the list holds degrees 15
        // to 5, so 8, 7 and 12 fall on existing cells; after the shift by 7 it holds 27 to 17, and
        // they all need new ones.
        for (int deg : {8, 7, 12, 35, 5, 5, 0, 101}) {
            polyp::plus(&hinted, 1, deg);
            polyp::detail::plus_walk(&walked, 1, deg);
            ASSERT_EQ(terms_of(hinted), terms_of(walked)) << "after adding X^" << deg;
        }
    }
}

// Lists built in turn, each plus on one list between two on another, and temporaries built and
// given back between terms: each list keeps where plus left off in it, and gets the walk's cells.
TEST(ListConstruction, PlusOnListsBuiltInTurnGivesTheWalksCells) {
    struct Case {
        const char *what;
        int lists;
        bool increasing;
        bool temporaries;
    };
    const Case cases[] = {
        {"two lists, decreasing", 2, false, false},
        {"two lists, increasing", 2, true, false},
        {"more lists than plus remembers", 7, false, false},
        {"one list, a temporary given back between terms", 1, false, true},
        {"three lists, increasing, temporaries given back", 3, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One handle per list, all null at first. The vectors never grow afterwards, so the
        // address of each handle given to plus stays the same throughout the test.
        std::vector<Polynome> hinted(static_cast<std::size_t>(c.lists), nullptr);
        std::vector<Polynome> walked = hinted;
        for (int k = 0; k <= 150; ++k) {
            const int deg = c.increasing ? 2 * k : 300 - 2 * k;
            for (std::size_t l = 0; l < hinted.size(); ++l) {
                // Another list's degree between two of this one's, and every third term again.
                const int at = deg + static_cast<int>(l % 2);
                // Each list has its own coefficient, 1 for the first, 2 for the second and so on,
                // so a term added to the wrong list changes the values compared at the end.
                const float coeff = static_cast<float>(l + 1);
                for (int times = k % 3 == 0 ? 2 : 1; times > 0; --times) {
                    polyp::plus(&hinted[l], coeff, at);
                    polyp::detail::plus_walk(&walked[l], coeff, at);
                }
            }
            // The temporaries come and go between two terms of the lists under test, so a cell
            // they have just given back can be taken for the next term, and plus also leaves off
            // in a list that no longer exists.
            if (c.temporaries) {
                Polynome temporary, copy;
                polyp::zero(&temporary);
                polyp::plus(&temporary, 1, k);
                polyp::plus(&temporary, 1, k + 1);
                polyp::copie(temporary, &copy);
                polyp::libere(&temporary);
                polyp::libere(&copy);
            }
        }
        for (std::size_t l = 0; l < hinted.size(); ++l) {
            EXPECT_EQ(terms_of(hinted[l]), terms_of(walked[l])) << "list " << l;
            // There are 151 values of k and one degree for each. Every third term is added twice,
            // but the second time goes onto the cell already there, so the count does not grow.
            EXPECT_EQ(terms_of(hinted[l]).size(), 151u) << "list " << l;
        }
    }
}

// Returns the cell itself, for editing in place. The degree must be in the list, since the walk
// does not test for the end.
polyp::Cellule *cell_of(Polynome P, int deg) {
    while (P->element.degre != deg)
        P = P->lien;
    return P;
}

// Each edit the header allows, and cutting with the rule it gives, made after plus left off at
// the cell of degree 10 (after the one of degree 11): the next plus gets the walk's cells.
TEST(ListConstruction, PlusAfterEachHandEditGivesTheWalksCells) {
    struct Case {
        const char *what;
        std::function<void(Polynome *)> edit;
    };
    // Takes out the cell that follows the given one, which must exist, and clears its link.
    // Without that, giving the cell back or moving it would carry the rest of the old list along.
    const auto unlink_after = [](polyp::Cellule *before) {
        polyp::Cellule *cell = before->lien;
        before->lien = cell->lien;
        cell->lien = nullptr;
        return cell;
    };
    const Case cases[] = {
        {"the cell plus touched last unlinked and kept",
         [&](Polynome *P) { unlink_after(cell_of(*P, 11)); }},
        {"the cell plus touched last unlinked and given back",
         [&](Polynome *P) {
             Polynome cell = unlink_after(cell_of(*P, 11));
             polyp::libere(&cell);
         }},
        {"the cell plus touched last moved into another list",
         [&](Polynome *P) {
             // The other list becomes 40, 10, 2. The moved cell still has degree 10 and a valid
             // link, so nothing in the cell itself shows that it has changed lists.
             polyp::Cellule *cell = unlink_after(cell_of(*P, 11));
             Polynome other = list_of({{1, 40}, {1, 2}});
             cell->lien = other->lien;
             other->lien = cell;
         }},
        {"the cell before it unlinked", [&](Polynome *P) { unlink_after(cell_of(*P, 12)); }},
        {"the first cell unlinked", [](Polynome *P) { *P = (*P)->lien; }},
        {"a cell of another list linked in after it",
         [](Polynome *P) {
             // X^9 now follows the cell where plus left off. When the loop below adds 1 at degree
             // 9, it must find this cell and bring it from 3 to 4, not link a second one.
             cell_of(*P, 10)->lien = list_of({{3, 9}});
         }},
        {"a cell of another list linked in at the head",
         [](Polynome *P) {
             // The head is now the cell of degree 25, though the cell where plus left off is still
             // in the list and still last.
             Polynome other = list_of({{2, 25}});
             other->lien = *P;
             *P = other;
         }},
        {"coefficients changed", [](Polynome *P) { cell_of(*P, 10)->element.coeff = -7; }},
        {"its degree changed, keeping the order",
         [](Polynome *P) { cell_of(*P, 10)->element.degre = 6; }},
        {"cut before it, the cells cut off given back",
         [&](Polynome *P) {
             // The cells of degrees 14 to 10 are cut off, five in all. The link is cleared before
             // they are given back, so the list never leads to a cell it no longer owns.
             polyp::Cellule *last = cell_of(*P, 15);
             Polynome cut = last->lien;
             last->lien = nullptr;
             polyp::libere(&cut);
         }},
        {"cut before it, the cells cut off given back and taken again by another list",
         [](Polynome *P) {
             // After the same cut, the five cells are in use again with new degrees. The one that
             // held degree 10 now ends another list with degree 66.
             polyp::Cellule *last = cell_of(*P, 15);
             Polynome cut = last->lien;
             last->lien = nullptr;
             polyp::libere(&cut);
             list_of({{1, 70}, {1, 69}, {1, 68}, {1, 67}, {1, 66}}); // the five cut off, in order
         }},
        {"cut before it, the cells cut off kept, the handle through zero",
         [](Polynome *P) {
             // The cells cut off keep their degrees and links, so they cannot show that the list
             // now ends at 15. The handle goes through zero before it gets the shortened list
             // back.
             cell_of(*P, 15)->lien = nullptr;
             Polynome kept = *P;
             polyp::zero(P);
             *P = kept;
         }},
        {"cut before it, the cells cut off given back by a thread that then ends",
         [](Polynome *P) {
             polyp::Cellule *last = cell_of(*P, 15);
             Polynome cut = last->lien;
             last->lien = nullptr;
             // The join comes before the next plus, so the cells have been given back and the
             // thread is gone by then. It also keeps cut alive for as long as the thread uses it
             // by reference.
             std::thread([&cut] { polyp::libere(&cut); }).join();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        polyp::store::detail::forget_hints(polyp::store::this_thread()); // as in the test above
        Polynome hinted = nullptr, walked = nullptr;
        for (int deg = 20; deg >= 10; --deg)
            polyp::detail::plus_walk(&walked, 1, deg);
        c.edit(&walked);
        for (int deg = 20; deg >= 10; --deg)
            polyp::plus(&hinted, 1, deg);
        c.edit(&hinted);
        // Checks first that the edit gave both lists the same cells, so that a difference found in
        // the loop below can only come from plus.
        ASSERT_EQ(terms_of(hinted), terms_of(walked));
        // Degree 13 lies among the cells that some edits cut off, and 9 is the degree that one
        // edit links in by hand.
        for (int deg : {8, 7, 13, 9, 35, 5, 5, 0, 101}) {
            polyp::plus(&hinted, 1, deg);
            polyp::detail::plus_walk(&walked, 1, deg);
            ASSERT_EQ(terms_of(hinted), terms_of(walked)) << "after adding X^" << deg;
        }
    }
}

// Nothing is added for a coefficient 0, not even a zero cell at the absent degree 1. The cells
// belong to the shared t2, so their addresses are compared as well as their terms.
TEST(ListConstruction, PlusOfAZeroCoefficientDisplaysTheUnchangedPolynomial) {
    Polynome P = t2;
    const polyp::Cellule *const first = P, *const second = P->lien;
    EXPECT_EQ(captured_stdout([&] { polyp::plus(&P, 0.0f, 1); }), " POLYP>     2*X^2+POLYP>    -1");
    EXPECT_EQ(P, first);
    EXPECT_EQ(P->lien, second);
    EXPECT_EQ(terms_of(P), (Terms{{2, 2}, {-1, 0}}));

    Polynome null;
    polyp::zero(&null);
    EXPECT_EQ(captured_stdout([&] { polyp::plus(&null, 0.0f, 3); }), "POLYP>POLYNOME NUL\n");
    EXPECT_EQ(null, nullptr);
}

// The refusal comes first: a zero coefficient at a negative degree is refused, not displayed.
TEST(ListConstruction, NegativeDegreeIsRefused) {
    // INT_MIN stands beside -1 because a check that negates the degree or subtracts from it would
    // overflow there.
    for (int deg : {-1, INT_MIN})
        for (float coeff : {1.0f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << coeff << " at " << deg);
            Polynome P = t2;
            const polyp::Cellule *const first = P;
            EXPECT_EQ(captured_stdout([&] { polyp::plus(&P, coeff, deg); }), "ERREUR");
            EXPECT_EQ(P, first);
            EXPECT_EQ(terms_of(P), (Terms{{2, 2}, {-1, 0}}));
            Polynome null = nullptr;
            EXPECT_EQ(captured_stdout([&] { polyp::plus(&null, coeff, deg); }), "ERREUR");
            EXPECT_EQ(null, nullptr);
        }
}

// The values are small integers that a float holds exactly, so they are compared without a
// tolerance. The last one is 32 - 12 + 4 = 24.
TEST(ListQueries, NullDegreeAndValue) {
    EXPECT_EQ(polyp::nul(nullptr), True);
    EXPECT_EQ(polyp::nul(t2), False);
    EXPECT_EQ(polyp::degre(nullptr), -1);
    EXPECT_EQ(polyp::degre(t2), 2);
    EXPECT_EQ(polyp::poly(nullptr, 3.0f), 0.0f);
    EXPECT_EQ(polyp::poly(t2, -1.0f), 1.0f);
    EXPECT_EQ(polyp::poly(list_of({{1, 3}}), 2.0f), 8.0f);
    EXPECT_EQ(polyp::poly(list_of({{1, 5}, {-3, 2}, {4, 0}}), 2.0f), 24.0f);
}

TEST(ListQueries, CoefTable) {
    const Polynome null = nullptr;
    struct Case {
        Polynome P;
        int i;
        float value;
        const char *message;
    };
    // The value -1 is both the result of a refusal and the true constant term of t2, so only the
    // message tells the two apart. Any degree above that of the polynomial is refused, while a gap
    // below it gives 0 in silence. The null polynomial has degree -1, so even degree 0 is refused.
    const Case cases[] = {
        {t2, 2, 2.0f, ""},
        {t2, 1, 0.0f, ""}, // absent below the degree
        {t2, 0, -1.0f, ""},
        {t2, 3, -1.0f, "ERREUR"},
        {t2, -1, -1.0f, "ERREUR"},
        {t2, INT_MIN, -1.0f, "ERREUR"},
        {null, 0, -1.0f, "ERREUR"},
        {null, -1, -1.0f, "ERREUR"},
        {list_of({{1, 4}}), 0, 0.0f, ""},
    };
    for (const Case &c : cases) {
        float value = 0;
        EXPECT_EQ(captured_stdout([&] { value = polyp::coef(c.P, c.i); }), c.message) << c.i;
        EXPECT_EQ(value, c.value) << c.i;
    }
}

using Binary = std::function<void(Polynome, Polynome, Polynome *)>;

TEST(ListArithmetic, WorkedExamples) {
    const Binary sum = polyp::add, difference = polyp::soust, product = polyp::mult;
    const Polynome d2 = list_of({{4, 1}});
    const Polynome t4 = list_of({{8, 4}, {-8, 2}, {1, 0}});
    const Polynome d4 = list_of({{32, 3}, {-16, 1}});
    const Polynome x = list_of({{1, 1}});
    const Polynome one = list_of({{1, 0}});
    struct Case {
        Binary operation;
        Polynome P1, P2;
        Terms result;
    };
    // In the product of t4 and d4, degree 5 gets 8 * -16 and -8 * 32, which is -384, and degree 3
    // gets -8 * -16 and 1 * 32, which is 160. Degrees that no pair of terms reaches have no cell,
    // but x - x keeps a cell 0 at degree 1.
    const Case cases[] = {
        {sum, t2, d2, {{2, 2}, {4, 1}, {-1, 0}}},
        {difference, t2, d2, {{2, 2}, {-4, 1}, {-1, 0}}},
        {product, t2, d2, {{8, 3}, {-4, 1}}},
        {product, t4, d4, {{256, 7}, {-384, 5}, {160, 3}, {-16, 1}}},
        {difference, x, x, {{0, 1}}},
        {sum, x, one, {{1, 1}, {1, 0}}},
        {difference, one, list_of({{1, 2}}), {{-1, 2}, {1, 0}}},
    };
    for (const Case &c : cases) {
        // The handle is passed without a value, so an operation must write it without first
        // reading or giving back what it points to.
        Polynome result;
        c.operation(c.P1, c.P2, &result);
        EXPECT_EQ(terms_of(result), c.result);
    }
    Polynome P;
    polyp::mult(t2, d2, &P);
    EXPECT_EQ(shown(P), " POLYP>     8*X^3+ POLYP>    -4*X^1");
}

// A term found only in the subtrahend becomes 0 - c, +0 for a 0, whether it comes while the
// merge goes on or in what is left of P2 after P1 ends.
TEST(ListArithmetic, SubtrahendOnlyZeroBecomesPlusZero) {
    const Polynome zero_x = list_of({{0.0f, 1}}), minus_zero_x = list_of({{-0.0f, 1}});
    struct Case {
        const char *what;
        Polynome P1, P2;
        Terms difference;
        const char *display;
    };
    // 0 and -0 compare equal as floats, so the terms alone could not tell them apart; the display
    // can, since -0 is printed with its sign. Negating the coefficient would turn 0 into -0,
    // whereas 0 - 0 and 0 - (-0) both give +0.
    const Case cases[] = {
        {"during the merge",
         list_of({{1, 0}}),
         zero_x,
         {{0.0f, 1}, {1, 0}},
         " POLYP>     0*X^1+POLYP>     1"},
        {"during the merge, -0",
         list_of({{1, 0}}),
         minus_zero_x,
         {{0.0f, 1}, {1, 0}},
         " POLYP>     0*X^1+POLYP>     1"},
        {"after P1",
         list_of({{1, 2}}),
         zero_x,
         {{1, 2}, {0.0f, 1}},
         " POLYP>     1*X^2+ POLYP>     0*X^1"},
        {"null P1", nullptr, zero_x, {{0.0f, 1}}, " POLYP>     0*X^1"},
    };
    for (const Case &c : cases) {
        Polynome P;
        polyp::soust(c.P1, c.P2, &P);
        EXPECT_EQ(terms_of(P), c.difference) << c.what;
        EXPECT_EQ(shown(P), c.display) << c.what;
    }
}

TEST(ListArithmetic, ProductAddsOnEachDegreeInTheOrderItsTermsAreFormed) {
    // Degree 2 receives 1e8, then 1, then -1e8: 1e8 + 1 rounds back to 1e8, so the sum is 0.
    Polynome P;
    // The exact coefficient is 1. Floats near 1e8 are 8 apart, so the 1 is lost when it is added
    // between the two large terms, while adding those two first would leave 1.
    polyp::mult(list_of({{1, 2}, {1, 1}, {1e8f, 0}}), list_of({{1, 2}, {1, 1}, {-1e8f, 0}}), &P);
    EXPECT_EQ(polyp::coef(P, 2), 0.0f);
    // The cells are those of degrees 4 to 0. Degrees 2 and 1 both come to 0 and still keep their
    // cells.
    EXPECT_EQ(terms_of(P).size(), 5u);
}

// Every cell above degree 0 gives one, zero cells too: the derivative keeps the degree.
TEST(ListArithmetic, DerivativeTable) {
    Polynome cancelled;
    polyp::soust(list_of({{1, 1}}), list_of({{1, 1}}), &cancelled); // X - X, a cell 0
    struct Case {
        const char *what;
        Polynome P;
        Terms derivative;
    };
    // X - X is one cell 0 at degree 1, so its derivative is one cell 0 at degree 0 and not the
    // null polynomial. Only a constant, which has no cell above degree 0, gives null.
    const Case cases[] = {
        {"a constant", list_of({{7, 0}}), {}},
        {"a constant dropped", list_of({{5, 3}, {2, 0}}), {{15, 2}}},
        {"a zero cell on top", list_of({{0, 2}, {3, 1}}), {{0, 1}, {3, 0}}},
        {"a zero cell below", list_of({{1, 3}, {0, 2}, {1, 1}}), {{3, 2}, {0, 1}, {1, 0}}},
        {"X - X", cancelled, {{0, 0}}},
        {"-0", list_of({{-0.0f, 4}}), {{-0.0f, 3}}},
    };
    for (const Case &c : cases) {
        Polynome P;
        polyp::deriv(c.P, &P);
        EXPECT_EQ(terms_of(P), c.derivative) << c.what;
        EXPECT_EQ(polyp::degre(P), c.derivative.empty() ? -1 : c.derivative.front().deg) << c.what;
    }
}

TEST(ListArithmetic, Scalings) {
    Polynome P;

    P = list_of({{2, 1}});
    polyp::multm(&P, 3, 2);
    EXPECT_EQ(terms_of(P), (Terms{{6, 3}}));
    // A factor of 0 empties the list, unlike a sum that cancels, which leaves its zero cells in
    // place.
    polyp::multm(&P, 0, 2);
    EXPECT_EQ(P, nullptr);
    polyp::multm(&P, 5, 2); // a null polynomial stays null, as the array form's does not
    EXPECT_EQ(P, nullptr);

    P = list_of({{1, 3}, {1, 1}});
    polyp::multm(&P, 2, -1); // a negative shift that keeps every degree at 0 or more
    EXPECT_EQ(terms_of(P), (Terms{{2, 2}, {2, 0}}));
    polyp::multr(&P, -0.5f);
    EXPECT_EQ(terms_of(P), (Terms{{-1, 2}, {-1, 0}}));
    polyp::multr(&P, 0);
    EXPECT_EQ(P, nullptr);
}

TEST(ListRange, DegreesOutsideZeroToIntMaxAreRefused) {
    // The two terms reach both limits: a shift of 2 takes the first past INT_MAX, and a negative
    // shift takes the constant below 0.
    const Polynome top = list_of({{1, INT_MAX - 1}, {1, 0}});
    struct Case {
        const char *what;
        Polynome start;
        std::function<void(Polynome *)> operation;
    };
    // The start lists are shared between cases, so a refusal that had already changed some cells
    // would also spoil the rows after it. Each refusal must therefore come before the first write.
    const Case cases[] = {
        {"multm past INT_MAX", top, [](Polynome *P) { polyp::multm(P, 2, 2); }},
        {"multm by INT_MAX", t2, [](Polynome *P) { polyp::multm(P, 2, INT_MAX); }},
        {"multm below 0", t2, [](Polynome *P) { polyp::multm(P, 2, -1); }},
        {"multm by INT_MIN", top, [](Polynome *P) { polyp::multm(P, 2, INT_MIN); }},
        {"mult past INT_MAX", t2,
         [top](Polynome *P) {
             polyp::mult(top, list_of({{1, 2}}), P);
         }},
        {"mult past INT_MAX, other side", t2, [top](Polynome *P) { polyp::mult(t2, top, P); }},
    };
    for (const Case &c : cases) {
        Polynome P = c.start;
        const Terms before = terms_of(P);
        EXPECT_EQ(captured_stdout([&] { c.operation(&P); }), "ERREUR") << c.what;
        // On a refused mult the handle must keep its old list, not become null or hold part of a
        // product.
        EXPECT_EQ(P, c.start) << c.what;
        EXPECT_EQ(terms_of(P), before) << c.what;
    }
    Polynome P;
    polyp::mult(top, list_of({{3, 1}}), &P); // reaching INT_MAX itself is fine
    EXPECT_EQ(terms_of(P), (Terms{{3, INT_MAX}, {3, 1}}));
    // The scaling is done on a copy, so that top keeps its own degrees.
    polyp::copie(top, &P);
    polyp::multm(&P, 2, 1);
    EXPECT_EQ(terms_of(P), (Terms{{2, INT_MAX}, {2, 1}}));
}

// No result shares a cell with an operand.
TEST(ListOwnership, ResultsAreBuiltFromNewCells) {
    // The operands share degrees 3 and 0, where -2 and 2 cancel at 3, and each has degrees of its
    // own. A merge thus meets terms found on one side only, where linking in the operand's cell
    // instead of a new one would give the right terms and still break ownership.
    const Polynome A = list_of({{1, 5}, {-2, 3}, {4, 1}, {3, 0}});
    const Polynome B = list_of({{2, 4}, {2, 3}, {-1, 0}});
    // Terms cannot show sharing, so the cells themselves are checked. With a shared cell, giving
    // back the result would also give back part of an operand.
    for (const auto &producer : list_producers) {
        Polynome result;
        producer.run(A, B, &result);
        EXPECT_FALSE(shares_a_cell(result, A)) << producer.name;
        EXPECT_FALSE(shares_a_cell(result, B)) << producer.name;
    }
}

// Coefficients, degrees and the number of cells are each changed in the copy, going from 3X^2 + 1
// to 6X^2 + 2, then 6X^3 + 2X, then with 5 added. Any cell still shared would show in the source.
TEST(ListOwnership, ACopyIsIndependent) {
    const Polynome source = list_of({{3, 2}, {1, 0}});
    Polynome copy;
    polyp::copie(source, &copy);
    polyp::multr(&copy, 2);
    polyp::multm(&copy, 1, 1);
    polyp::plus(&copy, 5, 0);
    EXPECT_EQ(terms_of(source), (Terms{{3, 2}, {1, 0}}));
    EXPECT_EQ(terms_of(copy), (Terms{{6, 3}, {2, 1}, {5, 0}}));
}

} // namespace
