// The array product with blocks of output coefficients held in vector registers while every
// row of P1 is added into them. A lane whose product has a zero factor (a slot of 0.0, or the
// padding around P2) adds +-0 to its sum, which can never be -0, and so leaves it as it is: the
// definition's bits, as long as the row's coefficient is finite. A row whose coefficient is
// not finite is masked to P2's terms, since 0 * inf would be NaN; a row of 0.0 is skipped.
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
template <class V> __attribute__((always_inline)) inline void load(V &v, const void *from) {
    std::memcpy(&v, from, sizeof v);
}

template <class Lanes, class Mask, bool masked>
__attribute__((always_inline)) inline void add_row(Lanes (&acc)[chains], float a, const float *row,
                                                   const std::int32_t *keep) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    for (int c = 0; c < chains; ++c) {
        Lanes product;
        load(product, row + c * width);
        product *= a;
        if (masked) {
            Mask mask;
            load(mask, keep + c * width);
            product = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(product) & mask);
        }
        acc[c] += product;
    }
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
    std::memset(padded, 0, sizeof(float) * block);
    std::memset(keep_padded, 0, sizeof(std::int32_t) * block);
    for (int j = 0; j <= d2; ++j) {
        b[j] = P2.coeff[j];
        keep[j] = P2.coeff[j] != 0.0f ? -1 : 0;
    }
    std::memset(b + d2 + 1, 0, sizeof(float) * block);
    std::memset(keep + d2 + 1, 0, sizeof(std::int32_t) * block);

    int written = 0;
    for (int k0 = 0; k0 <= degree; k0 += block) {
        Lanes acc[chains] = {};
        const int first = std::max(0, k0 - d2), last = std::min(d1, k0 + block - 1);
        for (int i = first; i <= last; ++i) {
            const float a = P1.coeff[i];
            if (a == 0.0f)
                continue;
            if (std::isfinite(a))
                add_row<Lanes, Mask, false>(acc, a, b + (k0 - i), keep + (k0 - i));
            else
                add_row<Lanes, Mask, true>(acc, a, b + (k0 - i), keep + (k0 - i));
        }

        // Lanes above the degree hold +0.0: each of their products had a zero factor or was masked.
        const int count = std::min(block, capacite - k0);
        std::memcpy(P3->coeff + k0, acc, sizeof(float) * static_cast<unsigned>(count));
        written = k0 + count;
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
