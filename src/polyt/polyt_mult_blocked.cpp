// The array product with blocks of output coefficients held in vector registers while every
// row of P1 is added into them. A lane whose product has a zero factor (a slot of 0.0, or the
// padding around P2) adds +-0 to its sum, which can never be -0, and so leaves it as it is: the
// definition's bits, as long as no coefficient is infinite or NaN. Otherwise 0 * inf would be
// NaN, so a row of 0.0 is skipped and a row whose coefficient is not finite is masked to P2's
// terms.
#include "polyt_mult.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace polyt::detail {

namespace {

typedef float Lanes4 __attribute__((vector_size(16)));
typedef std::int32_t Mask4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));
typedef std::int32_t Mask8 __attribute__((vector_size(32)));

// Four chains of additions in flight: each output slot is one chain, its additions dependent.
constexpr int chains = 4;

// Through a reference: a 32-byte vector returned by value changes the ABI outside AVX code.
// One vector at a time, so that no copy becomes a library call or a rep movs, whose start-up
// costs more than a small product.
template <class V> __attribute__((always_inline)) inline void load(V &v, const void *from) {
    std::memcpy(&v, from, sizeof v);
}
template <class V> __attribute__((always_inline)) inline void store(void *to, const V &v) {
    std::memcpy(to, &v, sizeof v);
}

// Adds a * row into the four accumulators; `masked` keeps only the lanes that fall on P2's terms.
template <class Lanes, class Mask, bool masked>
__attribute__((always_inline)) inline void add_row(Lanes &acc0, Lanes &acc1, Lanes &acc2,
                                                   Lanes &acc3, float a, const float *row,
                                                   const std::int32_t *keep) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    Lanes r0, r1, r2, r3;
    load(r0, row);
    load(r1, row + width);
    load(r2, row + 2 * width);
    load(r3, row + 3 * width);
    r0 *= a;
    r1 *= a;
    r2 *= a;
    r3 *= a;
    if (masked) {
        Mask m0, m1, m2, m3;
        load(m0, keep);
        load(m1, keep + width);
        load(m2, keep + 2 * width);
        load(m3, keep + 3 * width);
        r0 = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(r0) & m0);
        r1 = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(r1) & m1);
        r2 = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(r2) & m2);
        r3 = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(r3) & m3);
    }
    acc0 += r0;
    acc1 += r1;
    acc2 += r2;
    acc3 += r3;
}

template <class Lanes, class Mask>
__attribute__((always_inline)) inline void product(const Polynome &P1, const Polynome &P2,
                                                   Polynome *P3) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    constexpr int block = chains * width;
    const int d1 = P1.degre, d2 = P2.degre, degree = d1 + d2;

    // P2 and the mask of its terms, with a block of padding on each side so that any row may be
    // read whole.
    float padded[block + capacite + block];
    std::int32_t keep_padded[block + capacite + block];
    float *const b = padded + block;
    std::int32_t *const keep = keep_padded + block;
    bool finite = true;
    for (int i = 0; i <= d1; ++i)
        finite &= std::isfinite(P1.coeff[i]);
    for (int j = 0; j <= d2; ++j)
        finite &= std::isfinite(P2.coeff[j]);

    const Lanes none = {};
    const Mask none_kept = {};
    for (int c = 0; c < chains; ++c) {
        store(padded + c * width, none);
        store(keep_padded + c * width, none_kept);
    }
    for (int j = 0; j <= d2; ++j) {
        b[j] = P2.coeff[j];
        keep[j] = P2.coeff[j] != 0.0f ? -1 : 0;
    }
    for (int c = 0; c < chains; ++c) {
        store(b + d2 + 1 + c * width, none);
        store(keep + d2 + 1 + c * width, none_kept);
    }

    int written = 0;
    for (int k0 = 0; k0 <= degree; k0 += block) {
        // Named one by one: an array of accumulators may be kept in memory.
        Lanes acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
        const int first = std::max(0, k0 - d2), last = std::min(d1, k0 + block - 1);
        for (int i = first; i <= last; ++i) {
            const float a = P1.coeff[i];
            if (finite)
                add_row<Lanes, Mask, false>(acc0, acc1, acc2, acc3, a, b + (k0 - i),
                                            keep + (k0 - i));
            else if (a != 0.0f && std::isfinite(a))
                add_row<Lanes, Mask, false>(acc0, acc1, acc2, acc3, a, b + (k0 - i),
                                            keep + (k0 - i));
            else if (a != 0.0f)
                add_row<Lanes, Mask, true>(acc0, acc1, acc2, acc3, a, b + (k0 - i),
                                           keep + (k0 - i));
        }

        // Lanes above the degree hold +0.0: each of their products had a zero factor or was masked.
        if (k0 + block <= capacite) {
            store(P3->coeff + k0, acc0);
            store(P3->coeff + k0 + width, acc1);
            store(P3->coeff + k0 + 2 * width, acc2);
            store(P3->coeff + k0 + 3 * width, acc3);
            written = k0 + block;
        } else {
            float lanes[block];
            store(lanes, acc0);
            store(lanes + width, acc1);
            store(lanes + 2 * width, acc2);
            store(lanes + 3 * width, acc3);
            for (int k = k0; k < capacite; ++k)
                P3->coeff[k] = lanes[k - k0];
            written = capacite;
        }
    }
    for (int k = written; k < capacite; ++k)
        P3->coeff[k] = 0.0f;
    P3->degre = degree;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void product_avx2(const Polynome &P1, const Polynome &P2,
                                                  Polynome *P3) {
    product<Lanes8, Mask8>(P1, P2, P3);
}
#endif

} // namespace

// Fused multiply-adds stay off with AVX2: the target does not enable them, and
// -ffp-contract=off forbids contracting anyway.
int widest_lanes() {
#if defined(__x86_64__) || defined(__i386__)
    static const int lanes = __builtin_cpu_supports("avx2") ? 8 : 4;
    return lanes;
#else
    return 4;
#endif
}

void mult_blocked(const Polynome &P1, const Polynome &P2, Polynome *P3, int lanes) {
#if defined(__x86_64__) || defined(__i386__)
    if (lanes == 8) {
        product_avx2(P1, P2, P3);
        return;
    }
#endif
    (void)lanes;
    product<Lanes4, Mask4>(P1, P2, P3);
}

} // namespace polyt::detail
