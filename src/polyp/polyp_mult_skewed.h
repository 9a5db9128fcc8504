// The dense product's kernel for a run of outer cells whose degrees follow one another, against
// inner cells whose degrees follow one another too: the block of sums is skewed along the
// diagonal, so that one load of the inner coefficients serves every vector of sums at once.
//
// With the outer cell u of the run at window offset o - sigma * u (sigma = +1 where the outer
// degrees increase along the run, -1 where they decrease), sum i of the window receives
// inner[i - o + sigma * u] * outer[u] for u = 0, 1, ... in turn. A block of `vectors` vectors of
// sums, vector r holding the sums B + width * r + lane, takes at step t the outer cell
// u = t - sigma * width * r in vector r: every vector then reads the same inner coefficients
// inner[B - o + sigma * t + lane], and each still takes its outer cells in increasing u, so every
// sum adds its products in the order the other kernels do, with their bits. A step is one load of
// the inner coefficients, and for each vector a multiply by its outer cell (from memory, in every
// lane) and an add; the vectors stay in registers from the block's first step to its last.
//
// A vector with no outer cell at a step (the first and last width * (vectors - 1) steps), and the
// lanes whose inner index leaves the inner terms, receive -0.0 in place of their products, which
// leaves any sum as it is (x + -0 == x); a product of 0 would turn a -0 sum into +0, and 0 * inf
// would be NaN.
//
// With `subtract`, for the division's groups of steps (polyp_divide_fast.cpp), each product is
// subtracted, sum - inner·outer, and the products left out are +0.0 (x - +0 == x for every x,
// -0 included).
#ifndef POLYP_MULT_SKEWED_H
#define POLYP_MULT_SKEWED_H

#include "common/simd.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace polyp::detail {

// Vectors of sums a skewed block keeps in registers, beside one for the inner coefficients and
// one for a product: 8 fit AVX2's 16 registers on x86-64 (and AVX-512's 32), 5 the 8 of i386. At
// 16 lanes eight take 4 cycles a step at two multiplies and two adds a cycle, longer than an
// add's latency, so no vector's chain of adds waits; more would lengthen the ramps.
#if defined(__x86_64__)
constexpr int skewed_vectors = 8;
#else
constexpr int skewed_vectors = 5;
#endif

// The widest block of sums, in floats: the window's sums and the outer coefficients have this
// much room beyond their ends, as a block's last vectors, and a ramp's outer coefficients, may
// reach past them into lanes and steps whose products are left out.
#if defined(__x86_64__)
constexpr int skewed_margin = skewed_vectors * 16;
#else
constexpr int skewed_margin = skewed_vectors * 8;
#endif

// The run: `outer` its coefficients (with skewed_margin floats readable before and after),
// `cells` of them, `offset` o above; the inner coefficients `inner`, `n_inner` of them (with a
// vector's floats readable before and after). Adds the run's products to the sums from..to-1 of
// `s`, `from` a multiple of the vector's width, whose lanes from `to` up to the block's end may be
// written with anything (the caller's sums end there, and it has room); the other sums, and the
// lanes of these that no product of the run reaches, are left as they are. With `subtract`, the
// products are subtracted from the sums.
template <class Lanes, int sigma, int vectors = skewed_vectors, bool subtract = false>
__attribute__((always_inline)) inline void add_skewed(const float *inner, int n_inner,
                                                      const float *outer, int cells, int offset,
                                                      int from, int to, float *s) {
    using polynomes::detail::load;
    using polynomes::detail::store;
    typedef typename polynomes::detail::IntsOf<Lanes>::type Ints;
    constexpr int width = sizeof(Lanes) / sizeof(float);
    constexpr int block = vectors * width;
    // Vector r's outer cell at step t is t - shift * r.
    constexpr int shift = sigma * width;
    Ints lane, neutral;
    for (int k = 0; k < width; ++k) {
        lane[k] = k;
        neutral[k] = subtract ? 0 : INT_MIN; // the bits of +0.0f, -0.0f
    }
    // Steps t at which some vector has an outer cell, and at which all have.
    const int any_from = sigma > 0 ? 0 : -width * (vectors - 1);
    const int any_end = sigma > 0 ? cells + width * (vectors - 1) : cells;
    const int all_from = sigma > 0 ? width * (vectors - 1) : 0;
    const int all_end = sigma > 0 ? cells : cells - width * (vectors - 1);
    for (int b = from; b < to; b += block) {
        // At step t the inner index of lane 0 is k(t) = q + sigma * t.
        const int q = b - offset;
        // Steps at which some lane's inner index is in 0..n_inner-1, and at which all are.
        int lanes_from, lanes_end, whole_from, whole_end;
        if (sigma > 0) {
            lanes_from = -(width - 1) - q, lanes_end = n_inner - q;
            whole_from = -q, whole_end = n_inner - width + 1 - q;
        } else {
            lanes_from = q - (n_inner - 1), lanes_end = q + width;
            whole_from = q - (n_inner - width), whole_end = q + 1;
        }
        const int t_from = std::max(any_from, lanes_from), t_end = std::min(any_end, lanes_end);
        if (t_from >= t_end)
            continue;
        const int fast_from = std::clamp(std::max(all_from, whole_from), t_from, t_end);
        const int fast_end = std::clamp(std::min(all_end, whole_end), fast_from, t_end);
        Lanes sums[vectors];
#pragma GCC unroll 16
        for (int r = 0; r < vectors; ++r)
            load(sums[r], s + b + r * width);
        // The steps t_begin..t_stop-1 for the vectors lo..hi-1, the others having no outer cell
        // there; with the lanes whose inner index leaves the inner terms left out where asked.
        const auto steps = [&](int t_begin, int t_stop, int lo, int hi, auto lanes_checked) {
            for (int t = t_begin; t < t_stop; ++t) {
                const int k = q + sigma * t;
                const Ints index = lane + k;
                const Ints wanted = ~((index | ((n_inner - 1) - index)) >> 31);
                Lanes window;
                load(window, inner + k);
#pragma GCC unroll 16
                for (int r = 0; r < vectors; ++r) {
                    if (r < lo || r >= hi)
                        continue;
                    Lanes products = window * outer[t - shift * r];
                    if (decltype(lanes_checked)::value) {
                        Ints bits;
                        std::memcpy(&bits, &products, sizeof bits);
                        bits = (bits & wanted) | (neutral & ~wanted);
                        std::memcpy(&products, &bits, sizeof bits);
                    }
                    if constexpr (subtract)
                        sums[r] = sums[r] - products;
                    else
                        sums[r] += products;
                }
            }
        };
        // The ramps, in stretches over which the same vectors have an outer cell and the lanes
        // are all in or not: vector r's cell t - shift * r enters or leaves the run where t is
        // a multiple of the width or `cells` more than one.
        const auto masked = [&](int t_begin, int t_stop) {
            const auto next_at = [&](int t, int phase) {
                return t + 1 + ((phase - t - 1) % width + width) % width;
            };
            for (int t = t_begin; t < t_stop;) {
                int lo = vectors, hi = 0;
                for (int r = 0; r < vectors; ++r)
                    if (static_cast<unsigned>(t - shift * r) < static_cast<unsigned>(cells)) {
                        lo = std::min(lo, r);
                        hi = r + 1;
                    }
                int stop = std::min({t_stop, next_at(t, 0), next_at(t, cells % width)});
                const bool whole = t >= whole_from && t < whole_end;
                stop = std::min(stop, t < whole_from  ? whole_from
                                      : t < whole_end ? whole_end
                                                      : stop);
                if (whole)
                    steps(t, stop, lo, hi, std::false_type());
                else
                    steps(t, stop, lo, hi, std::true_type());
                t = stop;
            }
        };
        masked(t_from, fast_from);
        {
            // Every vector has its outer cell and every lane its inner coefficient.
            const auto fast = [&](Lanes *acc) {
                const float *at = inner + q + sigma * fast_from;
                const float *c = outer + fast_from;
                for (int t = fast_from; t < fast_end; ++t, at += sigma, ++c) {
                    Lanes window;
                    load(window, at);
#pragma GCC unroll 16
                    for (int r = 0; r < vectors; ++r)
                        if constexpr (subtract)
                            acc[r] = acc[r] - window * c[-shift * r];
                        else
                            acc[r] += window * c[-shift * r];
                }
            };
#if defined(__x86_64__)
            // On a copy of its own: the ramps take the block's sums by reference, and GCC then
            // stored every vector at every step at 8 lanes (dense 10000 at 8 lanes 3.31 against
            // 2.45 ms). On i386 the copy costs more than it saves (3.29 against 4.67 ms).
            Lanes own[vectors];
#pragma GCC unroll 16
            for (int r = 0; r < vectors; ++r)
                own[r] = sums[r];
            fast(own);
#pragma GCC unroll 16
            for (int r = 0; r < vectors; ++r)
                sums[r] = own[r];
#else
            fast(sums);
#endif
        }
        masked(fast_end, t_end);
#pragma GCC unroll 16
        for (int r = 0; r < vectors; ++r)
            store(s + b + r * width, sums[r]);
    }
}

} // namespace polyp::detail

#endif
