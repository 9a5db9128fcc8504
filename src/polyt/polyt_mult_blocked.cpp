// The array product with every output coefficient's sum held in a vector register while the
// rows of P1 are added into them: each sum is a chain of dependent additions, and all of them
// advance together, so that the product costs about the longest chain (d1 + 1 additions)
// rather than the chains of one block after another. A lane whose product has a zero factor (a
// slot of 0.0, or the padding around P2) adds +-0 to its sum, which can never be -0, and so
// leaves it as it is: the definition's bits, as long as no coefficient is infinite or NaN.
// Otherwise 0 * inf would be NaN, so when the product shows one, it is formed again with a row
// of 0.0 skipped and a row whose coefficient is not finite masked to P2's terms.
#include "common/simd.h"
#include "polyt_mult.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace polyt::detail {

namespace {

using polynomes::detail::Lanes4;
using polynomes::detail::Lanes8;
using polynomes::detail::load;
using polynomes::detail::store;
typedef polynomes::detail::Ints4 Mask4;
typedef polynomes::detail::Ints8 Mask8;

// Sums held in registers at once: all but a broadcast factor and a product of the 16 vector
// registers of x86-64 (then 9 AVX2 vectors hold every slot), 6 of the 8 of i386.
#if defined(__x86_64__)
constexpr int most_sums = 12;
#else
constexpr int most_sums = 6;
#endif

// P2 with `pad` zeros on each side, so that any row may be read whole, and where needed the
// mask of its terms.
template <class Lanes, int pad> struct Padded {
    static constexpr int width = sizeof(Lanes) / sizeof(float);
    float coeff[pad + capacite + pad];
    std::int32_t keep[pad + capacite + pad];

    float *b() { return coeff + pad; }
    std::int32_t *kept() { return keep + pad; }

    // The whole record is copied, a fixed size, then the `after` slots above the degree and
    // the `before` ones below 0 cleared: all that the chosen way of adding reads.
    void fill(const Polynome &P2, bool with_mask, int before, int after) {
        const int d2 = P2.degre;
        const Lanes none = {};
        for (int k = pad - before; k < pad; k += width)
            store(coeff + k, none);
        std::memcpy(b(), P2.coeff, sizeof P2.coeff);
        for (int k = 0; k < after; k += width)
            store(b() + d2 + 1 + k, none);
        if (!with_mask)
            return;
        std::memset(keep, 0, sizeof keep);
        for (int j = 0; j <= d2; ++j)
            kept()[j] = P2.coeff[j] != 0.0f ? -1 : 0;
    }
};

// Calls f with n, 1 <= n <= most, as a constant the code can be specialised for. Each f given
// is always inlined: out of line, a lambda is not compiled for its caller's target, and 8-float
// vectors outside AVX2 code become pieces of 4 (measured, 4x4 terms by AVX2: 243 ns so, 27 ns
// inlined).
template <int most, class F> __attribute__((always_inline)) inline void with_count(int n, F f) {
    if constexpr (most > 1) {
        if (n < most) {
            with_count<most - 1>(n, f);
            return;
        }
    }
    f(std::integral_constant<int, most>());
}

// Every slot of the product into out; a low product's slots below n, of whatever degree, and
// some above them with parts of their sums.
// Adds row i of P1, whose coefficient is a, into the first `active` of `count` sums whose
// windows of P2 start at row. `active` is a run-time bound, which folds away where it is count:
// one instantiation a count, where one a pair of counts made the file's sanitizer builds take
// minutes.
template <class Lanes, class Mask, int count, bool finite>
__attribute__((always_inline)) inline void add_row(float a, const float *row,
                                                   const std::int32_t *keep, Lanes (&sums)[count],
                                                   int active = count) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    const bool masked = !finite && !std::isfinite(a);
#pragma GCC unroll 16
    for (int v = 0; v < count; ++v) {
        if (v == active)
            break;
        Lanes r;
        load(r, row + v * width);
        r *= a;
        if constexpr (!finite) {
            if (masked) {
                Mask m;
                load(m, keep + v * width);
                r = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(r) & m);
            }
        }
        sums[v] += r;
    }
}

// The rows in chunks of one vector's width. Chunk c adds rows c*width.. into the `count`
// vectors of slots from c*width on, which are all the rows can reach when P2 spans at most
// count - 1 vectors; the windows of P2 that row c*width + r reads are then the same in every
// chunk, at rows + r * step. The lowest vector is done after its chunk, the others move down.
// A low product forms the first `kept` vectors alone: chunk c adds into those below kept - c.
template <class Lanes, class Mask, int count, bool finite, bool low = false>
__attribute__((always_inline)) inline void by_chunks(const Polynome &P1, const float *rows,
                                                     const std::int32_t *kept, int step, float *out,
                                                     int kept_vectors = 0) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    Lanes sums[count] = {};
    const int d1 = P1.degre;
    int c0 = 0;
    for (int c = 0; c0 <= d1; c0 += width, ++c) {
        const int in_chunk = std::min(width, d1 - c0 + 1);
        const auto rows_into = [&](int active) __attribute__((always_inline)) {
            for (int r = 0; r < in_chunk; ++r) {
                const float a = P1.coeff[c0 + r];
                if (!finite && a == 0.0f)
                    continue;
                add_row<Lanes, Mask, count, finite>(a, rows + r * step,
                                                    finite ? kept : kept + r * step, sums, active);
            }
        };
        if (!low || kept_vectors - c >= count)
            rows_into(count);
        else if (kept_vectors - c <= 0)
            break;
        else
            rows_into(kept_vectors - c);
        store(out + c0, sums[0]);
#pragma GCC unroll 16
        for (int v = 0; v + 1 < count; ++v)
            sums[v] = sums[v + 1];
        sums[count - 1] = Lanes{};
    }
    if constexpr (count > 1) {
#pragma GCC unroll 16
        for (int v = 0; v + 1 < count; ++v)
            store(out + c0 + v * width, sums[v]);
    }
}

// Slots 4q .. 4q + 3 of P2, those above its degree cleared, read as 16-byte pieces: a caller
// copies a record by value in pieces of 16 bytes or more from its start, and a load that lies
// within one of the stores just made is served from it, where one across two waits for both
// to reach the cache (tens of cycles at the start of every product).
typedef float Quarter __attribute__((vector_size(16)));
typedef std::int32_t QuarterMask __attribute__((vector_size(16)));
__attribute__((always_inline)) inline Quarter quarter(const Polynome &P2, int q) {
    Quarter x = {};
    if (4 * q + 4 <= capacite)
        load(x, P2.coeff + 4 * q);
    else
        for (int k = 4 * q; k < capacite; ++k)
            x[k - 4 * q] = P2.coeff[k];
    const QuarterMask slot = QuarterMask{0, 1, 2, 3} + 4 * q;
    return reinterpret_cast<Quarter>(reinterpret_cast<QuarterMask>(x) & (slot <= P2.degre));
}

__attribute__((always_inline)) inline void part(const Polynome &P2, int k, Lanes4 &x) {
    x = k < 0 ? Lanes4{} : quarter(P2, k);
}
__attribute__((always_inline)) inline void part(const Polynome &P2, int k, Lanes8 &x) {
    if (k < 0) {
        x = Lanes8{};
        return;
    }
    x = __builtin_shufflevector(quarter(P2, 2 * k), quarter(P2, 2 * k + 1), 0, 1, 2, 3, 4, 5, 6, 7);
}

// Slots width*v - r .. width*v - r + width - 1 of P2, from the two aligned parts around them.
template <int r>
__attribute__((always_inline)) inline void window(const Lanes4 &low, const Lanes4 &high,
                                                  Lanes4 &x) {
    if constexpr (r == 0)
        x = high;
    else
        x = __builtin_shufflevector(low, high, 4 - r, 5 - r, 6 - r, 7 - r);
}
template <int r>
__attribute__((always_inline)) inline void window(const Lanes8 &low, const Lanes8 &high,
                                                  Lanes8 &x) {
    if constexpr (r == 0)
        x = high;
    else
        x = __builtin_shufflevector(low, high, 8 - r, 9 - r, 10 - r, 11 - r, 12 - r, 13 - r, 14 - r,
                                    15 - r);
}

// Every window the chunks read, built in registers and stored aligned, so that each later load
// is served by the store of the same address and size.
template <class Lanes, int count> struct Windows {
    static constexpr int width = sizeof(Lanes) / sizeof(float);
    Lanes at[width][count];

    template <int r> __attribute__((always_inline)) void fill_row(const Lanes (&parts)[count + 1]) {
#pragma GCC unroll 16
        for (int v = 0; v < count; ++v)
            window<r>(parts[v], parts[v + 1], at[r][v]);
    }
    template <int... r>
    __attribute__((always_inline)) void fill(const Polynome &P2, std::integer_sequence<int, r...>) {
        Lanes parts[count + 1]; // parts[v] holds slots width*(v - 1) ..
#pragma GCC unroll 16
        for (int v = 0; v <= count; ++v)
            part(P2, v - 1, parts[v]);
        (fill_row<r>(parts), ...);
    }
    const float *rows() const { return reinterpret_cast<const float *>(at); }
};

template <class Lanes, class Mask, int count, bool low>
__attribute__((always_inline)) inline void by_windows(const Polynome &P1, const Polynome &P2,
                                                      float *out, int kept_vectors) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    Windows<Lanes, count> windows;
    windows.fill(P2, std::make_integer_sequence<int, width>());
    by_chunks<Lanes, Mask, count, true, low>(P1, windows.rows(), nullptr, count * width, out,
                                             kept_vectors);
}

// Wider operands: groups of `count` vectors of slots from `from` on, each group over every
// row that reaches it.
template <class Lanes, class Mask, int count, bool finite>
__attribute__((always_inline)) inline void by_groups(const Polynome &P1, const float *b,
                                                     const std::int32_t *kept, int d2, int from,
                                                     float *out) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    Lanes sums[count] = {};
    const int first = std::max(0, from - d2);
    const int last = std::min(P1.degre, from + count * width - 1);
    for (int i = first; i <= last; ++i) {
        const float a = P1.coeff[i];
        if (!finite && a == 0.0f)
            continue;
        add_row<Lanes, Mask, count, finite>(a, b + (from - i), kept + (from - i), sums);
    }
#pragma GCC unroll 16
    for (int v = 0; v < count; ++v)
        store(out + from + v * width, sums[v]);
}

template <class Lanes, class Mask, bool finite, bool low = false>
__attribute__((always_inline)) inline void product(const Polynome &P1, const Polynome &P2,
                                                   float *out, int n = 0) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    constexpr int most = std::min(most_sums, (capacite + width - 1) / width);
    const int d2 = P2.degre, degree = low ? std::min(P1.degre + d2, n - 1) : P1.degre + d2;
    const int kept_vectors = degree / width + 1;
    // Chunk c's rows reach the vectors c .. c + (d2 + width - 1) / width.
    const int reached = (d2 + width - 1) / width + 1;

    if (reached <= most && finite) {
        with_count<most>(
            reached, [&](auto count) __attribute__((always_inline)) {
                by_windows<Lanes, Mask, decltype(count)::value, low>(P1, P2, out, kept_vectors);
            });
        return;
    }
    Padded<Lanes, most * width> padded;
    if (reached <= most) {
        padded.fill(P2, !finite, width, reached * width);
        with_count<most>(
            reached, [&](auto count) __attribute__((always_inline)) {
                by_chunks<Lanes, Mask, decltype(count)::value, finite, low>(
                    P1, padded.b(), padded.kept(), -1, out, kept_vectors);
            });
        return;
    }
    padded.fill(P2, !finite, most * width, most * width);
    for (int v = 0; v < kept_vectors; v += most)
        with_count<most>(
            std::min(most, kept_vectors - v), [&](auto count) __attribute__((always_inline)) {
                by_groups<Lanes, Mask, decltype(count)::value, finite>(
                    P1, padded.b(), padded.kept(), d2, v * width, out);
            });
}

// Whether every slot in out[0 .. capacite) is finite, a vector at a time.
template <class Lanes, class Mask> bool all_finite(const float *out) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    constexpr std::int32_t exponent = 0x7f800000;
    Mask infinite = {};
    for (int k = 0; k < capacite; k += width) {
        Mask x;
        load(x, out + k);
        infinite |= (x & exponent) == exponent;
    }
    std::int32_t any = 0;
    for (int l = 0; l < width; ++l)
        any |= infinite[l];
    return any == 0;
}

// Products first as if every coefficient were finite. A term that is not puts a NaN or an
// infinity into every slot it reaches, which stays in the sum; so a product whose slots are all
// finite had finite terms, and only one that is not needs its terms looked at.
template <class Lanes, class Mask>
__attribute__((always_inline)) inline void product(const Polynome &P1, const Polynome &P2,
                                                   Polynome *P3) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    constexpr int vectors = (capacite + width - 1) / width;
    constexpr int most = std::min(most_sums, vectors);
    // Every vector the paths write, and the vectors above them up to the record's end, cleared
    // a vector at a time so that each load of a slot finds one store of its size.
    alignas(sizeof(Lanes)) float out[(vectors + most + 1) * width];
    const int degree = P1.degre + P2.degre;
    for (int k = (degree / width + 1) * width; k < vectors * width; k += width)
        store(out + k, Lanes{});
    product<Lanes, Mask, true>(P1, P2, out);
    if (!all_finite<Lanes, Mask>(out)) {
        bool finite = true;
        for (int i = 0; i <= P1.degre; ++i)
            finite &= std::isfinite(P1.coeff[i]);
        for (int j = 0; j <= P2.degre; ++j)
            finite &= std::isfinite(P2.coeff[j]);
        if (!finite)
            product<Lanes, Mask, false>(P1, P2, out);
    }
    std::memcpy(P3->coeff, out, sizeof P3->coeff);
    P3->degre = degree;
}

// The slots below n, as product's, and 0.0 from n up.
template <class Lanes, class Mask>
__attribute__((always_inline)) inline void product_low(const Polynome &P1, const Polynome &P2,
                                                       int n, Polynome *P3) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    constexpr int vectors = (capacite + width - 1) / width;
    constexpr int most = std::min(most_sums, vectors);
    alignas(sizeof(Lanes)) float out[(vectors + most + 1) * width];
    const int degree = std::min(P1.degre + P2.degre, n - 1);
    // The slots above the degree cleared a vector at a time, over whatever the paths left there,
    // so that each load of a slot finds one store of its size.
    const auto clear_above = [&]() __attribute__((always_inline)) {
        const int last = degree / width * width;
        Mask lane;
        for (int l = 0; l < width; ++l)
            lane[l] = last + l;
        Mask x;
        load(x, out + last);
        store(out + last, x & (lane <= degree));
        for (int k = last + width; k < vectors * width; k += width)
            store(out + k, Lanes{});
    };
    product<Lanes, Mask, true, true>(P1, P2, out, n);
    clear_above();
    if (!all_finite<Lanes, Mask>(out)) {
        bool finite = true;
        for (int i = 0; i <= P1.degre; ++i) // a row above n still adds 0 * c below it
            finite &= std::isfinite(P1.coeff[i]);
        for (int j = 0; j <= P2.degre; ++j)
            finite &= std::isfinite(P2.coeff[j]);
        if (!finite) {
            product<Lanes, Mask, false, true>(P1, P2, out, n);
            clear_above();
        }
    }
    std::memcpy(P3->coeff, out, sizeof P3->coeff);
    P3->degre = degree;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void product_avx2(const Polynome &P1, const Polynome &P2,
                                                  Polynome *P3) {
    product<Lanes8, Mask8>(P1, P2, P3);
}
__attribute__((target("avx2"))) void product_low_avx2(const Polynome &P1, const Polynome &P2, int n,
                                                      Polynome *P3) {
    product_low<Lanes8, Mask8>(P1, P2, n, P3);
}
#endif

} // namespace

void mult_blocked(const Polynome &P1, const Polynome &P2, Polynome *P3, int lanes) {
#if defined(__x86_64__) || defined(__i386__)
    if (lanes >= 8) {
        product_avx2(P1, P2, P3);
        return;
    }
#endif
    (void)lanes;
    product<Lanes4, Mask4>(P1, P2, P3);
}

void mult_blocked_low(const Polynome &P1, const Polynome &P2, int n, Polynome *P3, int lanes) {
#if defined(__x86_64__) || defined(__i386__)
    if (lanes >= 8) {
        product_low_avx2(P1, P2, n, P3);
        return;
    }
#endif
    (void)lanes;
    product_low<Lanes4, Mask4>(P1, P2, n, P3);
}

} // namespace polyt::detail
