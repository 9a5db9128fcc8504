// The list division's row path: a short span, and a divisor that holds every degree from its
// leading cell down to its last.
//
// The remainder is an array of sums indexed downward from the dividend's top degree, so that the
// step at index i (the quotient's cell of degree K - i, K the top degree less the leading one)
// subtracts q·b[t] from the sum at i + 1 + t, t below m, b the divisor's m other coefficients in
// list order. Steps go in increasing index, so each sum takes its products in decreasing degree
// of their quotient cell, the definition's order. A degree that no cell of the dividend and no
// product reaches holds +0 and is no step, as in the definition; a degree of the remainder is
// reached if the dividend holds it or it lies within m of the last step that made products.
#include "common/simd.h"
#include "polyp_divide.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace polyp::detail {

namespace {

using polynomes::detail::IntsOf;
using polynomes::detail::Lanes16;
using polynomes::detail::Lanes4;
using polynomes::detail::Lanes8;
using polynomes::detail::load;
using polynomes::detail::store;

// Steps go `together` at a time. Each step's products on the block's own sums, which the next
// steps read, are subtracted one by one in registers (a triangle of them), the next step's
// first, so that the serial chain is a division, a product and a subtraction a step. Those
// above the block's sums go in one pass of vectors that takes each block's steps in turn on a
// vector of sums loaded and stored once (100 terms by 100: 1.48 us against 1.84 with a row of
// vectors a step; six or eight steps a pass were no faster). The pass's vectors lie on
// multiples of their width whatever the block's first sum, so that a load takes what the pass
// before stored at once (rows one float apart from the last one's waited for its stores to
// reach the cache: 3.6 us against 1.84); the divisor's coefficients, never stored, are loaded
// one float apart instead, from a copy with `pad` zeros either side. The sums below the pass
// are the block's own, held in registers, or done with: the pass's lanes there take any value.
constexpr int together = 4;
constexpr std::ptrdiff_t pad = 16;

// The steps of a block that made products: their quotient coefficients, and the index less
// which a sum's index gives the divisor coefficient each multiplies.
struct Taken {
    float q[together];
    std::ptrdiff_t offset[together];
};

// s[x] = s[x] - q[k]·b[x - offset[k]] for the n steps k in turn, x from lo to hi included; the
// lanes above hi keep their bits.
template <class Lanes, int n>
__attribute__((always_inline)) inline void pass(float *__restrict s, const float *__restrict b,
                                                const Taken &taken, std::ptrdiff_t lo,
                                                std::ptrdiff_t hi) {
    constexpr std::ptrdiff_t width = sizeof(Lanes) / sizeof(float);
    typedef typename IntsOf<Lanes>::type Ints;
    Lanes q[n];
    for (int k = 0; k < n; ++k) {
        float splat[width];
        for (float &lane : splat)
            lane = taken.q[k];
        load(q[k], splat);
    }
    std::ptrdiff_t x = lo & -width;
    const auto step = [&](Lanes &a) {
        for (int k = 0; k < n; ++k) {
            Lanes factor;
            load(factor, b + (x - taken.offset[k]));
            a = a - q[k] * factor;
        }
    };
    for (; x + width <= hi + 1; x += width) {
        Lanes a;
        load(a, s + x);
        step(a);
        store(s + x, a);
    }
    if (x <= hi) { // the last vector: its lanes above hi keep their bits
        Ints lane;
        for (int k = 0; k < width; ++k)
            lane[k] = k;
        const Ints wanted = (lane - static_cast<int>(hi - x + 1)) >> 31;
        Lanes a;
        load(a, s + x);
        Lanes lowered = a;
        step(lowered);
        Ints kept, changed;
        std::memcpy(&kept, &a, sizeof kept);
        std::memcpy(&changed, &lowered, sizeof changed);
        changed = (changed & wanted) | (kept & ~wanted);
        std::memcpy(&lowered, &changed, sizeof lowered);
        store(s + x, lowered);
    }
}

template <class Lanes>
__attribute__((always_inline)) inline void
pass_of(int n, float *s, const float *b, const Taken &taken, std::ptrdiff_t lo, std::ptrdiff_t hi) {
    static_assert(together == 4);
    switch (n) {
    case 1:
        return pass<Lanes, 1>(s, b, taken, lo, hi);
    case 2:
        return pass<Lanes, 2>(s, b, taken, lo, hi);
    case 3:
        return pass<Lanes, 3>(s, b, taken, lo, hi);
    default:
        return pass<Lanes, 4>(s, b, taken, lo, hi);
    }
}

// The sums and flags of a span, the divisor's other coefficients, and what the steps make.
struct Rows {
    alignas(64) float s[DivisionCells::most + pad]; // and past the span to the last vector's end
    unsigned char held[DivisionCells::most];
    float padded[DivisionCells::most + 2 * pad];
    const float *b;
    std::ptrdiff_t m;
    float lead;
    float inverse; // exact_inverse(lead)
    // The quotient's coefficients and which steps made one, written out once the steps are
    // done: a call to the store's slow path within them would keep no sum in a register.
    float quotient[DivisionCells::most];
    unsigned char made[DivisionCells::most];
    std::ptrdiff_t last_made = -1; // the last step that made products
};

// The block of n steps from i, c the first one's sum; gives the sum after its last step's (the
// next block's first, or the remainder's). Full:
// `together` steps and a divisor of at least as many other cells, whose conditions fold away.
template <class Lanes, bool full>
__attribute__((always_inline)) inline float block(Rows &rows, std::ptrdiff_t i, int n, float c) {
    float *const s = rows.s;
    const float *const b = rows.b;
    const std::ptrdiff_t m = rows.m;
    // Its sums i + 1 to i + n in r[1] to r[n], r[0] the first step's.
    float r[together + 1];
    r[0] = c;
    for (int u = 1; u <= together; ++u)
        r[u] = s[i + u];
    Taken taken{};
    int count = 0;
#pragma GCC unroll 4
    for (int k = 0; k < together; ++k) {
        if (!full && k == n)
            break;
        rows.made[i + k] = r[k] != 0.0f;
        if (r[k] == 0.0f)
            continue;
        const float q = divided(r[k], rows.lead, rows.inverse);
#pragma GCC unroll 4
        for (int u = k + 1; u <= together; ++u)
            if (full || (u <= n && u - k - 1 < m))
                r[u] = r[u] - q * b[u - k - 1];
        rows.quotient[i + k] = q;
        taken.q[count] = q;
        taken.offset[count] = i + k + 1;
        ++count;
        rows.last_made = i + k;
    }
    // The next block's first sum: r[n], n == together but in the last block.
    float next = r[together];
    if (!full)
        for (int u = 1; u < together; ++u)
            if (u == n)
                next = r[u];
    if (count == 0)
        return next;
    // Above the block's sums: every step's products up to the first step's last, in one pass;
    // then the later steps' last few.
    const std::ptrdiff_t lo = i + n + 1;
    const std::ptrdiff_t common = taken.offset[0] - 1 + m;
    if (lo <= common)
        pass_of<Lanes>(count, s, b, taken, lo, common);
    if (full && count == together) { // every step: the triangle past the first step's last
        static_assert(together == 4);
        float *const t = s + common + 1;
        t[0] = ((t[0] - taken.q[1] * b[m - 1]) - taken.q[2] * b[m - 2]) - taken.q[3] * b[m - 3];
        t[1] = (t[1] - taken.q[2] * b[m - 1]) - taken.q[3] * b[m - 2];
        t[2] = t[2] - taken.q[3] * b[m - 1];
    } else {
        for (std::ptrdiff_t at = std::max(lo, common + 1); at <= taken.offset[count - 1] - 1 + m;
             ++at)
            for (int k = 0; k < count; ++k)
                if (at - taken.offset[k] < m)
                    s[at] = s[at] - taken.q[k] * b[at - taken.offset[k]];
    }
    return next;
}

template <class Lanes>
__attribute__((always_inline)) inline void
divide(const DivisionCells &cells, const DivisionShape &shape, NewList &Q, NewList &R) {
    const Monome lead = shape.lead->element;
    const int top = shape.top;
    const std::ptrdiff_t steps = std::ptrdiff_t{top} - lead.degre; // the last step's index
    const auto span = static_cast<std::ptrdiff_t>(shape.span());
    const auto m = static_cast<std::ptrdiff_t>(shape.rest);
    Rows rows;
    float *const s = rows.s;
    std::memset(s, 0, static_cast<std::size_t>(span + pad) * sizeof(float));
    const auto n1 = static_cast<std::ptrdiff_t>(shape.n1);
    if (top - cells.p1[n1 - 1].degre == n1 - 1) { // every degree: the coefficients in order
        for (std::ptrdiff_t j = 0; j < n1; ++j)
            s[j] = cells.p1[j].coeff;
        std::memset(rows.held, 1, static_cast<std::size_t>(n1));
        std::memset(rows.held + n1, 0, static_cast<std::size_t>(span - n1));
    } else {
        std::memset(rows.held, 0, static_cast<std::size_t>(span));
        for (std::ptrdiff_t j = 0; j < n1; ++j) {
            const std::ptrdiff_t at = std::ptrdiff_t{top} - cells.p1[j].degre;
            s[at] = cells.p1[j].coeff;
            rows.held[at] = 1;
        }
    }
    std::memset(rows.padded, 0, pad * sizeof(float));
    std::memcpy(rows.padded + pad, cells.rest, static_cast<std::size_t>(m) * sizeof(float));
    std::memset(rows.padded + pad + m, 0, pad * sizeof(float));
    rows.b = rows.padded + pad;
    rows.m = m;
    rows.lead = lead.coeff;
    rows.inverse = exact_inverse(lead.coeff);
    float c = s[0];
    std::ptrdiff_t i = 0;
    if (m >= together)
        for (; i + together - 1 <= steps; i += together)
            c = block<Lanes, true>(rows, i, together, c);
    for (; i <= steps; i += together) {
        const int n = static_cast<int>(std::min<std::ptrdiff_t>(together, steps - i + 1));
        c = block<Lanes, false>(rows, i, n, c);
    }
    // The last block's last sum, the remainder's first, went on in a register.
    s[steps + 1] = c;
    for (std::ptrdiff_t k = 0; k <= steps; ++k)
        if (rows.made[k] != 0)
            Q.append(rows.quotient[k], static_cast<int>(steps - k));
    for (std::ptrdiff_t at = steps + 1; at < span; ++at)
        if (rows.held[at] != 0 || at <= rows.last_made + m) // the dividend's cell, or a product's
            R.append(s[at], static_cast<int>(top - at));
}

void divide_sse(const DivisionCells &cells, const DivisionShape &shape, NewList &Q, NewList &R) {
    divide<Lanes4>(cells, shape, Q, R);
}
__attribute__((target("avx2"))) void
divide_avx2(const DivisionCells &cells, const DivisionShape &shape, NewList &Q, NewList &R) {
    divide<Lanes8>(cells, shape, Q, R);
}
#if defined(__x86_64__)
__attribute__((target("avx512f"))) void
divide_avx512(const DivisionCells &cells, const DivisionShape &shape, NewList &Q, NewList &R) {
    divide<Lanes16>(cells, shape, Q, R);
}
#endif

bool fits_rows(const DivisionShape &shape) {
    return shape.top >= shape.lead->element.degre && shape.every_degree &&
           shape.span() <= division_rows_most_span;
}

} // namespace

void divise_rows(const DivisionCells &cells, const DivisionShape &shape, NewList &Q, NewList &R,
                 int lanes) {
#if defined(__x86_64__)
    if (lanes == 16)
        return divide_avx512(cells, shape, Q, R);
#endif
    if (lanes == 8)
        return divide_avx2(cells, shape, Q, R);
    divide_sse(cells, shape, Q, R);
}

void divise_rows(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R, int lanes) {
    if (!fits_rows(shape))
        return divise_definition(P1, shape, Q, R);
    DivisionCells cells;
    division_shape(P1, shape.lead, &cells);
    divise_rows(cells, shape, Q, R, lanes);
}

} // namespace polyp::detail
