// The array division a vector of slots at a time, with the definition's bits. A step's products
// each fall on a slot of their own, so they may go in any order; a zero slot of the divisor
// takes no part (q·0 could turn a -0 into +0, or be NaN), which a mask keeps. Each step's
// quotient term divides the slot that the step before has just lowered: that one product is
// formed first and handed on in a register, so that the serial chain is a division, a product
// and a subtraction, while the rest of the row goes in vectors beside it.
#include "common/simd.h"
#include "common/vector_width.h"
#include "polyt_more.h"

#include <algorithm>
#include <cstring>

namespace polyt::detail {

namespace {

using polynomes::detail::IntsOf;
using polynomes::detail::Lanes4;
using polynomes::detail::Lanes8;
using polynomes::detail::load;
using polynomes::detail::store;

// Room for a whole vector read or written past the last slot, and for the divisor's coefficients
// read a vector before its first.
constexpr int padded_slots = capacite + 8;
constexpr int divisor_front = 8;

template <class Lanes>
__attribute__((always_inline)) inline void divide(const Polynome &P1, const Polynome &P2, int d2,
                                                  Polynome *Q, Polynome *R) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    typedef typename IntsOf<Lanes>::type Ints;
    // The divisor's slots below its leading term, zeros past them, so that a vector reaching
    // the step's own slot or above leaves it as it is; and which of them take part.
    float padded_b[divisor_front + padded_slots] = {};
    float *const b = padded_b + divisor_front;
    std::memcpy(b, P2.coeff, sizeof(float) * static_cast<std::size_t>(d2));
    // The slots a vector at a time at multiples of the width: each step reads the vectors the
    // step before stored, at the same addresses, which store forwarding serves. A step's row
    // taken from its own first slot overlapped each of them by all but one slot, and every load
    // waited for the stores to reach the cache (35 terms by 35 at 8 lanes: 350-371 ns against
    // 313-320 ns so, the fastest of 5 in four rounds in turn).
    alignas(32) float r[padded_slots] = {};
    std::memcpy(r, P1.coeff, sizeof P1.coeff);
    Polynome quotient{};
    const float lead = P2.coeff[d2], top = d2 > 0 ? P2.coeff[d2 - 1] : 0.0f;
    float c = r[P1.degre]; // the step's slot, every product above it subtracted
    for (int k = P1.degre; k >= d2; --k) {
        // The next slot before this step's product on it.
        float next = k > d2 ? r[k - 1] : 0.0f;
        r[k] = 0.0f;
        if (c != 0.0f) {
            const float q = c / lead;
            quotient.coeff[k - d2] = q;
            if (top != 0.0f)
                next = next - q * top;
            const Lanes qs = q - Lanes{};
            const int first = k - d2; // the row's slots are first..k-1, the divisor's 0..d2-1
            for (int x = first & -width; x < k; x += width) {
                Lanes slots, factors;
                load(slots, r + x);
                load(factors, b + (x - first)); // zeros outside the row: those slots stay
                const Ints wanted = factors != Lanes{};
                const Lanes lowered = slots - qs * factors;
                Ints kept, changed;
                std::memcpy(&kept, &slots, sizeof kept);
                std::memcpy(&changed, &lowered, sizeof changed);
                const Ints chosen = (changed & wanted) | (kept & ~wanted);
                store(r + x, chosen);
            }
        }
        c = next;
    }
    quotient.degre = P1.degre - d2;
    Polynome remainder;
    std::memcpy(remainder.coeff, r, sizeof remainder.coeff);
    remainder.degre = std::max(d2 - 1, 0);
    *Q = quotient;
    *R = remainder;
}

void divide_sse(const Polynome &P1, const Polynome &P2, int d2, Polynome *Q, Polynome *R) {
    divide<Lanes4>(P1, P2, d2, Q, R);
}
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void divide_avx2(const Polynome &P1, const Polynome &P2, int d2,
                                                 Polynome *Q, Polynome *R) {
    divide<Lanes8>(P1, P2, d2, Q, R);
}
#endif

} // namespace

int divide_widest_lanes() { return std::min(polynomes::detail::widest_float_lanes(), 8); }

void divise_vectors(const Polynome &P1, const Polynome &P2, int d2, Polynome *Q, Polynome *R,
                    int lanes) {
    if (P1.degre < d2) { // nothing to divide
        divise_definition(P1, P2, d2, Q, R);
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (lanes == 8) {
        divide_avx2(P1, P2, d2, Q, R);
        return;
    }
#endif
    divide_sse(P1, P2, d2, Q, R);
}

} // namespace polyt::detail
