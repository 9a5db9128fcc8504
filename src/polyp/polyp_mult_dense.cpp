// The list product summed in a dense accumulator indexed by degree, one window of degrees at a
// time from the top, so that its memory is bounded however wide the span. Each sum starts at
// -0.0, which leaves the first product as it is (x + -0 == x for every x), as a new cell does,
// and takes its products in the order of P2's cells.
#include "polyp_mult.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace polyp::detail {

namespace {

struct Terms {
    std::vector<float> coeff;
    std::vector<int> degree;
    double smallest = HUGE_VAL; // the least |coefficient| but NaN, whose products are never 0

    Terms(const Cellule *cell, std::int64_t n) {
        coeff.reserve(static_cast<std::size_t>(n));
        degree.reserve(static_cast<std::size_t>(n));
        for (; cell != nullptr; cell = cell->lien) {
            coeff.push_back(cell->element.coeff);
            degree.push_back(cell->element.degre);
            const double size = std::fabs(static_cast<double>(cell->element.coeff));
            if (size < smallest)
                smallest = size;
        }
    }
};

} // namespace

void mult_dense(Polynome P1, Polynome P2, const ProductShape &shape, NewList &product) {
    Terms a(P1, shape.n1);
    const Terms b(P2, shape.n2);
    const int n1 = static_cast<int>(shape.n1);
    // When P1's degrees follow one another, the products of one cell of P2 fall on consecutive
    // sums and the inner loop needs no index of its own.
    const bool consecutive = a.degree.front() - a.degree.back() == n1 - 1;
    a.degree.push_back(INT_MIN); // ends every walk through P1 below any window

    // When no product can be +-0 (no zero factor, none small enough to underflow), a sum that
    // received a product is never -0, and the sums themselves tell which degrees were formed.
    const bool sums_tell = a.smallest * b.smallest >= 0x1p-149;
    // Each window costs a step per cell of P2: a window of at least span / n1 degrees keeps
    // those steps fewer than the products.
    const std::int64_t wanted = std::max<std::int64_t>(dense_window, shape.span() / shape.n1 + 1);
    const int width = static_cast<int>(
        std::min<std::int64_t>(shape.span(), std::min<std::int64_t>(wanted, dense_widest_window)));
    std::vector<float> sum(static_cast<std::size_t>(width));
    std::vector<unsigned char> formed(sums_tell ? 0 : static_cast<std::size_t>(width));
    // For each cell of P2, the first cell of P1 whose product lies below the windows done.
    std::vector<int> next(b.degree.size(), 0);

    for (std::int64_t high = shape.top; high >= shape.lowest;) {
        const int top = static_cast<int>(high);
        const int bottom = static_cast<int>(std::max<std::int64_t>(shape.lowest, high - width + 1));
        std::fill(sum.begin(), sum.end(), -0.0f);
        if (!sums_tell)
            std::fill(formed.begin(), formed.end(), 0);
        float *const s = sum.data(); // s[top - d] is the sum of degree d
        for (std::size_t j = 0; j < b.degree.size(); ++j) {
            const float c = b.coeff[j];
            const int shift = b.degree[j];
            int i = next[j];
            if (consecutive) {
                // Degrees a.degree[0] - i + shift, from i to the last one in the window.
                const int first_index = top - (a.degree.front() + shift);
                const int end = static_cast<int>(std::min<std::int64_t>(
                    n1, std::int64_t{a.degree.front()} + shift - bottom + 1));
                if (i < end) {
                    const float *const ca = a.coeff.data();
                    for (int k = i; k < end; ++k)
                        s[first_index + k] += ca[k] * c;
                    if (!sums_tell)
                        std::memset(formed.data() + first_index + i, 1,
                                    static_cast<std::size_t>(end - i));
                    i = end;
                }
            } else if (sums_tell) {
                const int *const degree = a.degree.data();
                const float *const coeff = a.coeff.data();
                const int lowest_here = bottom - shift, base = top - shift;
                for (; degree[i] >= lowest_here; ++i)
                    s[base - degree[i]] += coeff[i] * c;
            } else {
                for (; a.degree[static_cast<std::size_t>(i)] + shift >= bottom; ++i) {
                    const int k = top - (a.degree[static_cast<std::size_t>(i)] + shift);
                    s[k] += a.coeff[static_cast<std::size_t>(i)] * c;
                    formed[static_cast<std::size_t>(k)] = 1;
                }
            }
            next[j] = i;
        }
        for (int k = 0; k <= top - bottom; ++k) {
            const float value = sum[static_cast<std::size_t>(k)];
            if (sums_tell ? !(value == 0.0f && std::signbit(value))
                          : formed[static_cast<std::size_t>(k)] != 0)
                product.append(value, top - k);
        }

        // The next window starts at the highest product still to come, past any empty stretch.
        std::int64_t next_high = std::int64_t{shape.lowest} - 1;
        for (std::size_t j = 0; j < b.degree.size(); ++j)
            if (next[j] < n1)
                next_high = std::max<std::int64_t>(
                    next_high,
                    std::int64_t{a.degree[static_cast<std::size_t>(next[j])]} + b.degree[j]);
        high = next_high;
    }
}

} // namespace polyp::detail
