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
// vector of sums loaded and stored once: the rows' stores bounded the time when each step
// stored its own (AVX-512 stores a vector every two cycles here). The pass's vectors lie on
// multiples of their width whatever the block's first sum, so that a load takes what the pass
// before stored at once (vectors one float apart from it waited for the stores to reach the
// cache); the divisor's coefficients, never stored, are loaded one float apart instead, from a
// copy with `pad` zeros either side. The sums below the pass are the block's own, held in
// registers, or done with: the pass's lanes there take any value.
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

template <class Lanes>
__attribute__((always_inline)) inline void
divide(const DivisionCells &cells, const DivisionShape &shape, NewList &Q, NewList &R) {
    const Monome lead = shape.lead->element;
    const int top = shape.top;
    const std::ptrdiff_t steps = std::ptrdiff_t{top} - lead.degre; // the last step's index
    const auto span = static_cast<std::ptrdiff_t>(shape.span());
    const auto m = static_cast<std::ptrdiff_t>(shape.rest);
    // The sums, and past the span up to the last vector's end.
    alignas(64) float s[DivisionCells::most + pad];
    unsigned char held[DivisionCells::most];
    std::memset(s, 0, static_cast<std::size_t>(span + pad) * sizeof(float));
    std::memset(held, 0, static_cast<std::size_t>(span));
    for (std::int64_t j = 0; j < shape.n1; ++j) {
        const std::ptrdiff_t at = std::ptrdiff_t{top} - cells.p1[j].degre;
        s[at] = cells.p1[j].coeff;
        held[at] = 1;
    }
    float padded[DivisionCells::most + 2 * pad];
    std::memset(padded, 0, pad * sizeof(float));
    std::memcpy(padded + pad, cells.rest, static_cast<std::size_t>(m) * sizeof(float));
    std::memset(padded + pad + m, 0, pad * sizeof(float));
    const float *const b = padded + pad;
    std::ptrdiff_t last_made = -1; // the last step that made products
    // The quotient's coefficients and which steps made one, written out once the steps are
    // done: a call to the store's slow path within them would keep no sum in a register.
    float quotient[DivisionCells::most];
    unsigned char made[DivisionCells::most];
    float c = s[0];
    for (std::ptrdiff_t i = 0; i <= steps; i += together) {
        // The block's steps i to i + n - 1, and its sums i + 1 to i + n in r[1] to r[n], r[0]
        // the first step's.
        const int n = static_cast<int>(std::min<std::ptrdiff_t>(together, steps - i + 1));
        float r[together + 1];
        r[0] = c;
        for (int u = 1; u <= together; ++u)
            r[u] = s[i + u];
        Taken taken{};
        int count = 0;
#pragma GCC unroll 4
        for (int k = 0; k < together; ++k) {
            if (k == n)
                break;
            made[i + k] = r[k] != 0.0f;
            if (r[k] == 0.0f)
                continue;
            const float q = r[k] / lead.coeff;
#pragma GCC unroll 4
            for (int u = k + 1; u <= together; ++u)
                if (u <= n && u - k - 1 < m)
                    r[u] = r[u] - q * b[u - k - 1];
            quotient[i + k] = q;
            taken.q[count] = q;
            taken.offset[count] = i + k + 1;
            ++count;
            last_made = i + k;
        }
        c = r[together]; // the next block's first sum, unless this one is the last
        if (count == 0)
            continue;
        // Above the block's sums: every step's products up to the first step's last, in one
        // pass; then the later steps' last few, one by one.
        const std::ptrdiff_t lo = i + n + 1;
        const std::ptrdiff_t common = taken.offset[0] - 1 + m;
        if (lo <= common)
            pass_of<Lanes>(count, s, b, taken, lo, common);
        for (std::ptrdiff_t at = std::max(lo, common + 1); at <= taken.offset[count - 1] - 1 + m;
             ++at)
            for (int k = 0; k < count; ++k)
                if (at - taken.offset[k] < m)
                    s[at] = s[at] - taken.q[k] * b[at - taken.offset[k]];
        if (i + n > steps) // the last block: its last sum is the remainder's first
#pragma GCC unroll 4
            for (int u = 1; u <= together; ++u)
                if (u == n)
                    s[i + u] = r[u];
    }
    for (std::ptrdiff_t i = 0; i <= steps; ++i)
        if (made[i] != 0)
            Q.append(quotient[i], static_cast<int>(steps - i));
    for (std::ptrdiff_t at = steps + 1; at < span; ++at)
        if (held[at] != 0 || at <= last_made + m) // a cell of the dividend's, or a product's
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
