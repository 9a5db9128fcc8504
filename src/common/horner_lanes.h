// Horner's scheme on many points at once, each lane of a vector one point, for both forms'
// polys. Every lane does what poly does on one point, in the same order, one rounding to float
// for each sum and each product: (c + px) * x from the top power down, then c0 + px, px
// starting at +0.0. The caller's file is compiled with -ffp-contract=off, so nothing is fused.
#ifndef POLY_HORNER_LANES_H
#define POLY_HORNER_LANES_H

#include "simd.h"
#include "vector_width.h"

#include <cstring>

namespace polynomes::detail {

// The widest vector polys uses here: the products' (vector_width.h) on 64-bit; the i686 build
// keeps to SSE2's 4, the width it is built for (-msse2), whose 8 registers a wider kernel's
// chains would not fit.
inline int polys_widest_lanes() {
#if defined(__x86_64__)
    return widest_float_lanes();
#else
    return 4;
#endif
}

// `vectors` vectors of points from x into y; coeff(k) is called for k from top down to 0, once
// each. x and y may be the same array: every point is read before any is written.
template <class Lanes, int vectors, class Coeffs>
__attribute__((always_inline)) inline void horner_block(Coeffs coeff, int top, const float *x,
                                                        float *y) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    Lanes xs[vectors], px[vectors];
#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v) {
        std::memcpy(&xs[v], x + v * width, sizeof(Lanes));
        px[v] = Lanes{};
    }
    for (int k = top; k >= 1; --k) {
        const float c = coeff(k);
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v)
            px[v] = (c + px[v]) * xs[v];
    }
    const float c0 = coeff(0);
#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v) {
        const Lanes value = c0 + px[v];
        std::memcpy(y + v * width, &value, sizeof(Lanes));
    }
}

// Every point of x into y, a block of `vectors` vectors at a time; the last, partial block
// goes through a block of its own, padded with zeros. Each block starts from a copy of
// `coeff`, so that a walk through a list's cells starts again at the top.
template <class Lanes, int vectors, class Coeffs>
__attribute__((always_inline)) inline void horner_points(const Coeffs &coeff, int top,
                                                         const float *x, float *y, int n) {
    constexpr int block = vectors * static_cast<int>(sizeof(Lanes) / sizeof(float));
    int at = 0;
    for (; at + block <= n; at += block)
        horner_block<Lanes, vectors>(coeff, top, x + at, y + at);
    if (at < n) {
        float in[block] = {}, out[block];
        const auto rest = static_cast<std::size_t>(n - at);
        std::memcpy(in, x + at, rest * sizeof(float));
        horner_block<Lanes, vectors>(coeff, top, in, out);
        std::memcpy(y + at, out, rest * sizeof(float));
    }
}

} // namespace polynomes::detail

#endif
