// The list form when no cell can be had: the n-th cell an operation takes fails, for every n
// up to the cells it needs. The operation must throw std::bad_alloc, leave its output variable
// and its in-place operand as they were, give back every cell it took, and let later work go on.
#include "polyp_divide.h"
#include "polyp_mult.h"
#include "store_seams.h"
#include "support/capture.h"
#include "support/terms.h"
#include <polynomes/polynomial.h>
#include <polynomes/polyp.h>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace {

using polyp::Polynome;

struct Operation {
    const char *name;
    std::function<void(Polynome *)> run; // writes its result into, or changes, the variable
};

std::vector<const polyp::Cellule *> cells_of(Polynome P) {
    std::vector<const polyp::Cellule *> cells;
    for (; P != nullptr; P = P->lien)
        cells.push_back(P);
    return cells;
}

class ExhaustedHeap : public testing::Test {
  protected:
    void TearDown() override { polyp::store::fail_after(-1); }

    const Polynome A = list_of({{1, 6}, {-2, 4}, {5, 3}, {1, 1}, {3, 0}});
    const Polynome B = list_of({{2, 5}, {3, 4}, {-1, 2}, {7, 0}});
    const Polynome Short = list_of({{2, 1}, {1, 0}});
    // Long enough to take the product's dense and heap paths, and with Short its walks from P1.
    const Polynome Dense = terms_in_steps(0, 1);
    const Polynome Sparse = terms_in_steps(3, 1000, 30);
    const Polynome Long = terms_in_steps(0, 7, 40);
    // Too few products for mult to take the mixed path, which is forced on it: 16 consecutive
    // terms and two far ones, whose ranges are dense and heap both.
    const Polynome BlockAndTail = list_of({{1, 150000},
                                           {2, 100000},
                                           {1, 15},
                                           {2, 14},
                                           {3, 13},
                                           {4, 12},
                                           {5, 11},
                                           {6, 10},
                                           {7, 9},
                                           {8, 8},
                                           {9, 7},
                                           {1, 6},
                                           {2, 5},
                                           {3, 4},
                                           {4, 3},
                                           {5, 2},
                                           {6, 1},
                                           {7, 0}});

    // Divisions that take the dense path, the row path and the heap path, with a few hundred
    // cells: a dividend of every degree, and a sparse product the division undoes.
    const Polynome Divisor = list_of({{1, 8}, {2, 5}, {-1, 3}, {1, 0}});
    const Polynome Consecutive = terms_in_steps(0, 1, 100);
    const Polynome EveryDegree = terms_in_steps(0, 1, 8); // the row path's divisor
    const Polynome SparseDivisor =
        list_of({{1, 2000}, {2, 1500}, {-1, 1100}, {3, 300}, {1, 1}, {1, 0}});
    const Polynome SparseProduct = product(Sparse, SparseDivisor);

    static Polynome product(Polynome P1, Polynome P2) {
        Polynome P;
        polyp::mult(P1, P2, &P);
        return P;
    }

    // Each of a division's two outputs in the variable, the other given back.
    static void quotient_of(Polynome P1, Polynome P2, Polynome *Q) {
        Polynome R;
        polyp::divise(P1, P2, Q, &R);
        polyp::libere(&R);
    }
    static void remainder_of(Polynome P1, Polynome P2, Polynome *R) {
        Polynome Q;
        polyp::divise(P1, P2, &Q, R);
        polyp::libere(&Q);
    }

    // `count` terms, from X^(first + (count - 1) * step) down to X^first.
    static Polynome terms_in_steps(int first, int step, int count = 16) {
        Terms terms;
        for (int k = count - 1; k >= 0; --k)
            terms.push_back({static_cast<float>(k + 1), first + k * step});
        return list_of(terms);
    }
};

TEST_F(ExhaustedHeap, EveryFailedCellLeavesEverythingAsItWas) {
    const Polynome a = A, b = B, dense = Dense, sparse = Sparse, short_one = Short, long_one = Long;
    const Polynome consecutive = Consecutive, divisor = Divisor, sparse_product = SparseProduct,
                   sparse_divisor = SparseDivisor, every_degree = EveryDegree;
    const Polynome block_and_tail = BlockAndTail;
    const Operation operations[] = {
        {"copie", [a](Polynome *P) { polyp::copie(a, P); }},
        {"add", [a, b](Polynome *P) { polyp::add(a, b, P); }},
        {"soust", [a, b](Polynome *P) { polyp::soust(a, b, P); }},
        {"soust from null", [b](Polynome *P) { polyp::soust(nullptr, b, P); }},
        {"mult, definition", [a, short_one](Polynome *P) { polyp::mult(a, short_one, P); }},
        {"mult, walks from P1",
         [short_one, long_one](Polynome *P) { polyp::mult(short_one, long_one, P); }},
        {"mult, dense", [dense](Polynome *P) { polyp::mult(dense, dense, P); }},
        {"mult, heap", [sparse](Polynome *P) { polyp::mult(sparse, sparse, P); }},
        {"mult, mixed (forced)",
         [block_and_tail](Polynome *P) {
             const Polynome x = block_and_tail;
             polyp::detail::NewList product;
             polyp::detail::mult_by(polyp::detail::Path::mixed, x, x, polyp::detail::shape_of(x, x),
                                    product);
             *P = product.hand_over();
         }},
        {"deriv", [a](Polynome *P) { polyp::deriv(a, P); }},
        {"plus, new cell", [](Polynome *P) { polyp::plus(P, 4, 2); }},
        {"plus, new first cell", [](Polynome *P) { polyp::plus(P, 4, 9); }},
        {"output is an operand", [b](Polynome *P) { polyp::mult(*P, b, P); }},
        {"divise, quotient, definition", [a, b](Polynome *P) { quotient_of(a, b, P); }},
        {"divise, remainder, definition", [a, b](Polynome *P) { remainder_of(a, b, P); }},
        {"divise, quotient, dense",
         [consecutive, divisor](Polynome *P) { quotient_of(consecutive, divisor, P); }},
        {"divise, remainder, dense",
         [consecutive, divisor](Polynome *P) { remainder_of(consecutive, divisor, P); }},
        {"divise, quotient, rows",
         [consecutive, every_degree](Polynome *P) { quotient_of(consecutive, every_degree, P); }},
        {"divise, remainder, rows",
         [consecutive, every_degree](Polynome *P) { remainder_of(consecutive, every_degree, P); }},
        {"divise, quotient, heap",
         [sparse_product, sparse_divisor](Polynome *P) {
             quotient_of(sparse_product, sparse_divisor, P);
         }},
        {"divise, remainder, heap",
         [sparse_product, sparse_divisor](Polynome *P) {
             remainder_of(sparse_product, sparse_divisor, P);
         }},
        {"primitive", [a](Polynome *P) { polyp::primitive(a, P); }},
        {"puissance", [b](Polynome *P) { polyp::puissance(b, 5, P); }},
        {"compose", [a, b](Polynome *P) { polyp::compose(a, b, P); }},
        {"multbas, walks", [a, b](Polynome *P) { polyp::multbas(a, b, 6, P); }},
        {"multbas, dense", [dense](Polynome *P) { polyp::multbas(dense, dense, 20, P); }},
        {"multbas, heap", [sparse](Polynome *P) { polyp::multbas(sparse, sparse, 20000, P); }},
    };
    const Terms a_terms = terms_of(A), b_terms = terms_of(B);
    for (const Operation &operation : operations) {
        SCOPED_TRACE(operation.name);
        // How many cells the operation takes when nothing fails.
        Polynome variable = list_of({{1, 3}, {-1, 1}});
        const std::size_t before = polyp::store::cells_in_use();
        operation.run(&variable);
        const long needed = static_cast<long>(polyp::store::cells_in_use() - before);
        ASSERT_GT(needed, 0);

        for (long n = 0; n < 2 * needed; ++n) {
            // The first half of the runs takes new cells; the second, cells given back first.
            const bool reusing = n >= needed;
            SCOPED_TRACE("cell " + std::to_string(n % needed) + " of " + std::to_string(needed) +
                         (reusing ? ", cells given back first" : ""));
            variable = list_of({{1, 3}, {-1, 1}});
            if (reusing) {
                Polynome spare = list_of({{1, 2}, {1, 1}, {1, 0}});
                polyp::libere(&spare);
            }
            const Polynome handle = variable;
            const auto cells = cells_of(variable);
            const std::size_t in_use = polyp::store::cells_in_use();
            polyp::store::fail_after(n % needed);
            EXPECT_THROW(operation.run(&variable), std::bad_alloc);
            polyp::store::fail_after(-1);

            EXPECT_EQ(variable, handle);
            EXPECT_EQ(cells_of(variable), cells);
            EXPECT_EQ(terms_of(variable), (Terms{{1, 3}, {-1, 1}}));
            EXPECT_EQ(polyp::store::cells_in_use(), in_use); // nothing leaked
            EXPECT_EQ(terms_of(A), a_terms);
            EXPECT_EQ(terms_of(B), b_terms);
        }
        // Later work still succeeds, on cells given back as well as new ones.
        Polynome after;
        polyp::mult(A, B, &after);
        EXPECT_EQ(check_invariants(after), "");
        EXPECT_EQ(terms_of(after).size(), 12u); // every degree from 11 down to 0
    }
}

// Operations built of others take more cells than they keep: a failure at any of them, up to
// the first run that takes all it needs, leaves everything as it was.
TEST_F(ExhaustedHeap, OperationsOfSeveralStepsFailAtAnyCell) {
    const Polynome a = A, b = B;
    const Operation operations[] = {
        {"puissance", [b](Polynome *P) { polyp::puissance(b, 13, P); }},
        {"compose", [a, b](Polynome *P) { polyp::compose(a, b, P); }},
    };
    for (const Operation &operation : operations) {
        SCOPED_TRACE(operation.name);
        Polynome expected;
        operation.run(&expected);
        long n = 0;
        for (;; ++n) {
            Polynome variable = list_of({{1, 3}, {-1, 1}});
            const Polynome handle = variable;
            const std::size_t in_use = polyp::store::cells_in_use();
            polyp::store::fail_after(n);
            try {
                operation.run(&variable);
            } catch (const std::bad_alloc &) {
                polyp::store::fail_after(-1);
                EXPECT_EQ(variable, handle);
                EXPECT_EQ(terms_of(variable), (Terms{{1, 3}, {-1, 1}}));
                EXPECT_EQ(polyp::store::cells_in_use(), in_use) << "cell " << n;
                continue;
            }
            polyp::store::fail_after(-1);
            EXPECT_EQ(terms_of(variable), terms_of(expected));
            break;
        }
        EXPECT_GT(static_cast<std::size_t>(n), terms_of(expected).size()); // the steps' cells too
    }
}

// The divisions above between them take every path of the division's dispatch.
TEST_F(ExhaustedHeap, TheDivisionsTakeEveryPath) {
    using polyp::detail::DivisionPath;
    const std::pair<Polynome, Polynome> divisions[] = {
        {A, B}, {Consecutive, Divisor}, {SparseProduct, SparseDivisor}, {Consecutive, EveryDegree}};
    for (const DivisionPath path : polyp::detail::division_paths) {
        bool taken = false;
        for (const auto &[P1, P2] : divisions)
            taken |=
                polyp::detail::choose_division_path(polyp::detail::division_shape(P1, P2)) == path;
        EXPECT_TRUE(taken) << polyp::detail::division_path_name(path);
    }
}

// The products above between them take every path of the dispatch.
TEST_F(ExhaustedHeap, TheProductsTakeEveryPath) {
    using polyp::detail::Path;
    const std::pair<Polynome, Polynome> products[] = {
        {A, Short}, {Short, Long}, {Dense, Dense}, {Sparse, Sparse}};
    for (const Path path : polyp::detail::paths) {
        if (path == Path::mixed)
            continue; // above 2^18 products only: forced in "mult, mixed (forced)"
        bool taken = false;
        for (const auto &[P1, P2] : products)
            taken |= polyp::detail::choose_path(polyp::detail::shape_of(P1, P2)) == path;
        EXPECT_TRUE(taken) << polyp::detail::path_name(path);
    }
}

TEST_F(ExhaustedHeap, OperationsThatTakeNoCellCannotFail) {
    Polynome scaled;
    polyp::copie(A, &scaled);
    polyp::store::fail_after(0);
    Polynome P;
    polyp::copie(nullptr, &P);
    EXPECT_EQ(P, nullptr);
    polyp::mult(A, nullptr, &P);
    polyp::deriv(list_of({}), &P);
    polyp::multr(&scaled, 2);
    polyp::multm(&scaled, 1, 1);
    polyp::plus(&scaled, 1, 7); // into an existing cell
    EXPECT_EQ(polyp::coef(scaled, 7), 3.0f);
    EXPECT_EQ(polyp::poly(B, 1), 11.0f);
    EXPECT_EQ(captured_stdout([&] { polyp::affpol(B); }).substr(0, 7), " POLYP>");
}

// The value interface: each operation that takes cells, its n-th cell failing for every n until
// it succeeds, throws std::bad_alloc and leaves its target, its operands and the count of cells
// in use as they were.
TEST_F(ExhaustedHeap, TheValueInterfaceKeepsEveryValue) {
    using polynomes::list_polynomial;
    const list_polynomial a = list_polynomial::parse("X^6 - 2*X^4 + 5*X^3 + X + 3");
    const list_polynomial b = list_polynomial::parse("2*X^5 + 3*X^4 - X^2 + 7");
    const list_polynomial dense = list_polynomial::from_coefficients( // as Dense, the dense path
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const polynomes::array_polynomial array(a);
    struct Step {
        const char *name;
        std::function<void(list_polynomial &)> run;
    };
    const Step steps[] = {
        {"copy", [&](list_polynomial &p) { p = a; }},
        {"+", [&](list_polynomial &p) { p = a + b; }},
        {"-", [&](list_polynomial &p) { p = a - b; }},
        {"*", [&](list_polynomial &p) { p = a * b; }},
        {"*, dense", [&](list_polynomial &p) { p = dense * dense; }},
        {"+= itself", [&](list_polynomial &p) { p += p; }},
        {"*= itself", [&](list_polynomial &p) { p *= p; }},
        {"* by a float", [&](list_polynomial &p) { p = a * 2.0f; }},
        {"unary -", [&](list_polynomial &p) { p = -a; }},
        {"/ by a float", [&](list_polynomial &p) { p = a / 2.0f; }},
        {"derivative", [&](list_polynomial &p) { p = a.derivative(); }},
        {"terms",
         [](list_polynomial &p) {
             p = list_polynomial{{1, 3}, {2, 5}, {1, 3}, {4, 0}};
         }},
        {"coefficients",
         [](list_polynomial &p) {
             p = list_polynomial::from_coefficients({1, 2, 0, 3});
         }},
        {"parse, with zero cells",
         [](list_polynomial &p) { p = list_polynomial::parse("X^3 + 0*X^2 - 0*X + 1"); }},
        {"from the array form", [&](list_polynomial &p) { p = list_polynomial(array); }},
        {"/", [&](list_polynomial &p) { p = a / b; }},
        {"%", [&](list_polynomial &p) { p = a % b; }},
        {"divmod", [&](list_polynomial &p) { p = divmod(a, b).second; }},
        {"primitive", [&](list_polynomial &p) { p = a.primitive(); }},
        {"compose", [&](list_polynomial &p) { p = compose(a, b); }},
        {"pow", [&](list_polynomial &p) { p = pow(a, 3); }},
        {"mullow", [&](list_polynomial &p) { p = mullow(a, b, 6); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        bool done = false;
        long failures = 0;
        for (long n = 0; !done; ++n) {
            ASSERT_LT(n, 1000) << "never succeeds";
            list_polynomial target = list_polynomial::parse("X^3 - X");
            const Polynome handle = target.form();
            const auto cells = cells_of(handle);
            const std::size_t in_use = polyp::store::cells_in_use();
            polyp::store::fail_after(n);
            try {
                step.run(target);
                done = true;
            } catch (const std::bad_alloc &) {
                polyp::store::fail_after(-1);
                ++failures;
                SCOPED_TRACE("cell " + std::to_string(n));
                EXPECT_EQ(target.form(), handle);
                EXPECT_EQ(cells_of(target.form()), cells);
                EXPECT_EQ(to_string(target), "X^3 - X");
                EXPECT_EQ(polyp::store::cells_in_use(), in_use); // nothing leaked
            }
            polyp::store::fail_after(-1);
        }
        EXPECT_GT(failures, 0);
        EXPECT_EQ(to_string(a), "X^6 - 2*X^4 + 5*X^3 + X + 3");
        EXPECT_EQ(to_string(b), "2*X^5 + 3*X^4 - X^2 + 7");
    }
}

} // namespace
