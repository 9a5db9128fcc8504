// The list division's three ways of forming the same quotient and remainder, and the cut-offs
// that choose one. The long division is the definition: from the remainder's highest cell down
// to the divisor's leading degree, each cell of the remainder in turn is taken out and, unless
// it holds 0, gives the quotient's cell q·X^k (q its coefficient divided by the leading one),
// and q·X^k times each other cell of the divisor, in their order, is subtracted from the
// remainder, each difference rounded as c - q·b, a new cell starting from +0. (A zero cell
// dividing would only add zero cells, and an exact division of sparse terms would fill every
// degree of the quotient with them.) On one degree of the remainder the products
// are therefore subtracted in decreasing degree of the quotient's cell, which is the increasing
// degree of the divisor's; the other paths subtract them in that order too.
#ifndef POLYP_DIVIDE_H
#define POLYP_DIVIDE_H

#include "polyp_new_list.h"
#include <polynomes/polyp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace polyp::detail {

enum class DivisionPath { definition, dense, heap, rows };
constexpr DivisionPath division_paths[] = {DivisionPath::definition, DivisionPath::dense,
                                           DivisionPath::heap, DivisionPath::rows};
constexpr const char *division_path_name(DivisionPath path) {
    return path == DivisionPath::definition ? "definition"
           : path == DivisionPath::dense    ? "dense"
           : path == DivisionPath::heap     ? "heap"
                                            : "rows";
}

// What the dispatch knows of a dividend and a divisor: the divisor's leading cell (its first
// whose coefficient is not 0; the zero cells before it take no part), its cells after that
// one, the dividend's cells, and the lowest and highest degrees a remainder can hold.
struct DivisionShape {
    const Cellule *lead;
    std::int64_t n1, rest; // cells
    int top, lowest;       // P1's top degree; the lowest of P1's and of the divisor's
    bool every_degree;     // the divisor holds every degree from its leading cell to its last
    constexpr std::int64_t span() const { return std::int64_t{top} - lowest + 1; }
};

// The row path's span at most: its sums, flags, operands and quotient lie on the stack (about
// 14 kB). Up to it the rows cost less than the dense path's blocks of steps at every size
// measured (A·B / B dense, A of n1 terms and B of n2, n1/n2: 100/100 1.73 us against 3.59,
// 400/100 4.77 against 9.14, 256/256 4.89 against 7.48, 64/400 3.60 against 4.31), and less
// than the definition's walks however few the products (n1 x n2: 4 x 4 69 ns against 80, 8 x 4
// 100 against 145, 16 x 8 221 against 333): a divisor of every degree takes them from the
// smallest division on.
constexpr std::int64_t division_rows_most_span = 512;

// The operands' cells as the dispatch's walk copies them, while they fit: the dividend's
// terms, and the coefficients of the divisor's cells after the leading one, in list order.
struct DivisionCells {
    static constexpr std::size_t most = division_rows_most_span;
    Monome p1[most];
    float rest[most];
};

// The shape of a division by a divisor whose leading cell is `lead`, P1 not null; with `cells`,
// the walk also copies the operands into it when both fit (n1 and rest at most its `most`).
DivisionShape division_shape(Polynome P1, const Cellule *lead, DivisionCells *cells = nullptr);

// The definition walks the remainder from its head once per quotient cell, up to its divisor's
// last product; the heap's set-up costs less than those walks as soon as the degrees are sparse
// (measured on A·B / B over [0, 10^6), A of n1 terms and B of n2: 4 x 4 the heap 251 ns against
// the definition's 343, 16 x 8 1.18 against 3.30 us), and the dense remainder's as soon as its
// operands have more than a few cells (every degree held: 4 x 4 the definition 170 ns against
// 192, 8 x 4 319 against 324, 8 x 8 466 against 366).
constexpr std::int64_t division_walk_max_products = 32; // cells of P1 times cells of P2
// A dense remainder costs a step a degree of its span besides its products, the heap about
// log2 of the divisor's cells a product; the dense one is taken while the span has at most this
// many degrees per cell of the dividend, and up to a span whose sums and flags fit in 80 MB.
constexpr std::int64_t division_dense_max_span_per_cell = 8;
constexpr std::int64_t division_dense_most_span = std::int64_t{1} << 24;

constexpr DivisionPath choose_division_path(const DivisionShape &shape) {
    if (shape.top < shape.lead->element.degre) // nothing to divide: a copy
        return DivisionPath::definition;
    const bool dense = shape.span() <= division_dense_most_span &&
                       (shape.span() - 1) / division_dense_max_span_per_cell < shape.n1;
    if (!dense)
        return DivisionPath::heap;
    if (shape.every_degree && shape.span() <= division_rows_most_span)
        return DivisionPath::rows;
    return shape.n1 * (shape.rest + 1) <= division_walk_max_products ? DivisionPath::definition
                                                                     : DivisionPath::dense;
}

// The leading coefficient's inverse where a product by it gives the quotient's bits, else 0:
// for a power of two whose inverse is a float (exponent from -126 to 127), c / lead and
// c * (1 / lead) are both c·2^-e rounded once, NaN quieted alike, sign alike. A product is a
// third of a division's latency on a step's serial chain; a monic divisor is the common case.
inline float exact_inverse(float lead) {
    std::uint32_t bits;
    std::memcpy(&bits, &lead, sizeof bits);
    const std::uint32_t exponent = bits >> 23 & 0xff;
    return (bits & 0x7fffff) == 0 && exponent != 0 && exponent != 0xff ? 1.0f / lead : 0.0f;
}
// c / lead, inverse being exact_inverse(lead).
inline float divided(float c, float lead, float inverse) {
    return inverse != 0.0f ? c * inverse : c / lead;
}

// Each appends the quotient's cells to Q and the remainder's to R, both empty at first, P1 not
// null; on an exhausted heap each gives back every cell it took for itself.
void divise_definition(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R);
// The dense path subtracts the steps' products a vector at a time where the divisor's degrees
// follow one another, 16 floats wide where the processor has AVX-512F, 8 where it has AVX2 (the
// products' width choice, widest_float_lanes), else 4; all give the same bits.
int divide_widest_lanes();
void divise_dense(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R,
                  int lanes = divide_widest_lanes());
void divise_heap(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R);
// From this many cells of the divisor after its leading one, at 8 and 16 lanes on x86-64, the
// dense path takes its steps in groups, whose products below the group go skewed as the
// product's block: one load of the divisor a step for all the vectors of sums held. Groups of
// division_skewed_steps steps, of division_skewed_long_steps from division_skewed_long_rest
// cells on: a group's own degrees take the blocks' kernel, a cost that grows with the group's
// square, while the skewed block's ramps cost the same in every group (dense A·B / B, 64-bit,
// 16 lanes, fastest of 5: 1000 by 1000 51-57 us in blocks, 42-44 in groups of 512, 40 in
// groups of 256; 10^4 by 10^4 2.5-2.8 ms in blocks, 1.95-1.97 in groups of 256, 1.78-1.84 in
// groups of 512, 1.74-1.79 in groups of 1024; bench/README.md, "The list division's skewed
// groups"). A run of fewer consecutive steps than division_skewed_min_run (a step is left out
// where its degree has no cell or its sum is 0) takes the blocks' kernel instead. Not on i386:
// its eight vector registers, holding four sums and a quotient, leave GCC loading the divisor's
// coefficients once for each vector of sums, as the blocks do, besides the broadcasts (dense
// 10^4 by 10^4 under Wine: 5.5-5.9 ms against 4.1 in blocks).
#if defined(__x86_64__)
constexpr bool division_skewed_groups = true;
#else
constexpr bool division_skewed_groups = false;
#endif
constexpr std::int64_t division_skewed_min_rest = 512;
constexpr int division_skewed_steps = 256;
constexpr std::int64_t division_skewed_long_rest = 4096;
constexpr int division_skewed_long_steps = 512;
constexpr std::size_t division_skewed_min_run = 64;
// The row path, for a short span and a divisor that holds every degree from its leading cell
// down to its last: the remainder as sums on the stack; the steps four at a time, their
// products on the block's own sums in registers, each step's on the next step's sum first, so
// that the serial chain is a division, a product and a subtraction a step (a product in place of
// the division where the lead has an exact inverse); their products above in one pass of
// vectors. From the cells the dispatch's walk copied; on any other shape, the
// definition's.
void divise_rows(const DivisionCells &cells, const DivisionShape &shape, NewList &Q, NewList &R,
                 int lanes = divide_widest_lanes());
void divise_rows(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R,
                 int lanes = divide_widest_lanes());

inline void divise_by(DivisionPath path, Polynome P1, const DivisionShape &shape, NewList &Q,
                      NewList &R) {
    switch (path) {
    case DivisionPath::definition:
        divise_definition(P1, shape, Q, R);
        return;
    case DivisionPath::dense:
        divise_dense(P1, shape, Q, R);
        return;
    case DivisionPath::heap:
        divise_heap(P1, shape, Q, R);
        return;
    case DivisionPath::rows:
        divise_rows(P1, shape, Q, R);
        return;
    }
}

} // namespace polyp::detail

#endif
