// The list product summed in a dense accumulator indexed by degree, one window of degrees at a
// time from the top, so that its memory is bounded however wide the span. Each sum starts at
// -0.0, which leaves the first product as it is (x + -0 == x for every x), as a new cell does,
// and takes its products in the order of P2's cells.
#include "polyp_mult.h"
#include "polyp_threads.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace polyp::detail {

namespace {

// One operand's terms, copied out of the cells for quick access.
struct Terms {
    std::vector<float> coeff;
    std::vector<int> degree;
    double smallest = HUGE_VAL; // the least |coefficient| but NaN, whose products are never 0

    Terms(const Cellule *cell, std::int64_t n) {
        coeff.reserve(static_cast<std::size_t>(n) + 1);
        degree.reserve(static_cast<std::size_t>(n) + 1);
        for (; cell != nullptr; cell = cell->lien) {
            coeff.push_back(cell->element.coeff);
            degree.push_back(cell->element.degre);
            smallest = std::min(smallest, std::fabs(static_cast<double>(cell->element.coeff)));
        }
    }
};

struct Operands {
    Terms a, b; // P1's terms end with a degree of INT_MIN, below any window
    int n1;
    // P1's degrees follow one another: the products of one cell of P2 fall on consecutive sums.
    bool consecutive;
    // No product can be +-0 (no zero factor, none small enough to underflow), so a sum that
    // received a product is never -0, and the sums themselves tell which degrees were formed.
    bool sums_tell;

    Operands(Polynome P1, Polynome P2, const ProductShape &shape)
        : a(P1, shape.n1), b(P2, shape.n2), n1(static_cast<int>(shape.n1)),
          consecutive(a.degree.front() - a.degree.back() == n1 - 1),
          sums_tell(a.smallest * b.smallest >= 0x1p-149) {
        a.degree.push_back(INT_MIN);
    }
};

// The sums of the degrees top down to bottom: sum[top - d] is the sum of degree d, and where
// the sums cannot tell, formed[top - d] says whether degree d received a product.
struct Window {
    int top, bottom;
    std::vector<float> sum;
    std::vector<unsigned char> formed;

    Window(int width, bool sums_tell)
        : top(0), bottom(0), sum(static_cast<std::size_t>(width)),
          formed(sums_tell ? 0 : static_cast<std::size_t>(width)) {}
};

// Each window costs a step per cell of P2: a window of at least span / n1 degrees keeps those
// steps fewer than the products.
int window_width(const ProductShape &shape) {
    const std::int64_t wanted = std::max<std::int64_t>(dense_window, shape.span() / shape.n1 + 1);
    return static_cast<int>(std::min({shape.span(), wanted, std::int64_t{dense_widest_window}}));
}

// Adds c * P1's cells from `first` on into the window, shifted by `shift`, while their degree
// is at least the window's bottom; returns the first cell left out.
int add_consecutive(const Operands &ops, float c, int shift, int first, Window &w) {
    // Cell k of P1 has degree a.degree[0] - k, its product top - (a.degree[0] + shift) + k.
    const int offset = w.top - (ops.a.degree.front() + shift);
    const int end = static_cast<int>(
        std::min<std::int64_t>(ops.n1, std::int64_t{ops.a.degree.front()} + shift - w.bottom + 1));
    if (first >= end)
        return first;
    const float *const a = ops.a.coeff.data();
    float *const s = w.sum.data();
    for (int k = first; k < end; ++k)
        s[offset + k] += a[k] * c;
    if (!ops.sums_tell)
        std::memset(w.formed.data() + offset + first, 1, static_cast<std::size_t>(end - first));
    return end;
}

template <bool flagged>
int add_scattered(const Operands &ops, float c, int shift, int first, Window &w) {
    const int *const degree = ops.a.degree.data();
    const float *const a = ops.a.coeff.data();
    float *const s = w.sum.data();
    const int lowest_here = w.bottom - shift, base = w.top - shift;
    int i = first;
    for (; degree[i] >= lowest_here; ++i) {
        s[base - degree[i]] += a[i] * c;
        if (flagged)
            w.formed[static_cast<std::size_t>(base - degree[i])] = 1;
    }
    return i;
}

// Sums every product of degree bottom..top into the window, in the order of P2's cells. For
// each cell j of P2, next[j] is the first cell of P1 whose product with it is at most top; it
// is left at the first one below bottom.
void fill_window(const Operands &ops, Window &w, std::vector<int> &next) {
    const std::size_t width = static_cast<std::size_t>(w.top - w.bottom) + 1;
    std::fill_n(w.sum.begin(), width, -0.0f);
    if (!ops.sums_tell)
        std::fill_n(w.formed.begin(), width, 0);
    for (std::size_t j = 0; j < next.size(); ++j) {
        const float c = ops.b.coeff[j];
        const int shift = ops.b.degree[j];
        if (ops.consecutive)
            next[j] = add_consecutive(ops, c, shift, next[j], w);
        else if (ops.sums_tell)
            next[j] = add_scattered<false>(ops, c, shift, next[j], w);
        else
            next[j] = add_scattered<true>(ops, c, shift, next[j], w);
    }
}

// Appends a cell for every degree of the window that received a product, from the top.
void emit_window(const Operands &ops, const Window &w, NewList &product) {
    for (int k = 0; k <= w.top - w.bottom; ++k) {
        const float value = w.sum[static_cast<std::size_t>(k)];
        if (ops.sums_tell ? !(value == 0.0f && std::signbit(value))
                          : w.formed[static_cast<std::size_t>(k)] != 0)
            product.append(value, w.top - k);
    }
}

// The highest degree of a product still to come, past any empty stretch; below lowest if none.
std::int64_t highest_left(const Operands &ops, const std::vector<int> &next, int lowest) {
    std::int64_t high = std::int64_t{lowest} - 1;
    for (std::size_t j = 0; j < next.size(); ++j)
        if (next[j] < ops.n1)
            high = std::max<std::int64_t>(
                high,
                std::int64_t{ops.a.degree[static_cast<std::size_t>(next[j])]} + ops.b.degree[j]);
    return high;
}

// The degrees from below `high_end` down to `low` into `product`, window after window. For each
// cell j of P2 the walk through P1 starts at its first product below high_end.
void sum_degrees(const Operands &ops, const ProductShape &shape, std::int64_t high_end,
                 std::int64_t low, NewList &product) {
    const int width = window_width(shape);
    Window w(width, ops.sums_tell);
    std::vector<int> next(ops.b.degree.size(), 0);
    if (high_end <= shape.top)
        for (std::size_t j = 0; j < next.size(); ++j) {
            const std::int64_t shift = ops.b.degree[j];
            const auto above = [&](int d) { return d + shift >= high_end; };
            next[j] = static_cast<int>(
                std::partition_point(ops.a.degree.begin(), ops.a.degree.begin() + ops.n1, above) -
                ops.a.degree.begin());
        }
    for (std::int64_t high = highest_left(ops, next, shape.lowest); high >= low;
         high = highest_left(ops, next, shape.lowest)) {
        w.top = static_cast<int>(high);
        w.bottom = static_cast<int>(std::max(low, high - width + 1));
        fill_window(ops, w, next);
        emit_window(ops, w, product);
    }
}

} // namespace

void mult_dense(Polynome P1, Polynome P2, const ProductShape &shape, NewList &product) {
    sum_degrees(Operands(P1, P2, shape), shape, std::int64_t{shape.top} + 1, shape.lowest, product);
}

void mult_dense_shared(Polynome P1, Polynome P2, const ProductShape &shape,
                       const std::vector<std::int64_t> &bounds, NewList &product) {
    const Operands ops(P1, P2, shape);
    sum_parts(bounds, product, [&](std::int64_t high_end, std::int64_t low, NewList &part) {
        sum_degrees(ops, shape, high_end, low, part);
    });
}

} // namespace polyp::detail
