// The array form's polys, vectorised across points: one kernel a vector width, the wider ones
// compiled for the instructions they need and called only where the processor has them.
#include "polyt_eval.h"

#include "common/horner_lanes.h"

namespace polyt::detail {

namespace {

using polynomes::detail::horner_points;
using polynomes::detail::Lanes16;
using polynomes::detail::Lanes4;
using polynomes::detail::Lanes8;

// Vectors in flight: enough independent chains of an add and a multiply to keep both units
// busy, as many as the registers hold (i386 has eight).
#if defined(__x86_64__)
constexpr int chains = 8;
#else
constexpr int chains = 4;
#endif

struct Slots {
    const float *coeff;
    float operator()(int k) const { return coeff[k]; }
};

void polys_sse2(const Polynome &P, const float *x, float *y, int n) {
    horner_points<Lanes4, chains>(Slots{P.coeff}, P.degre, x, y, n);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void polys_avx2(const Polynome &P, const float *x, float *y,
                                                int n) {
    horner_points<Lanes8, chains>(Slots{P.coeff}, P.degre, x, y, n);
}

__attribute__((target("avx512f"))) void polys_avx512(const Polynome &P, const float *x, float *y,
                                                     int n) {
    horner_points<Lanes16, chains>(Slots{P.coeff}, P.degre, x, y, n);
}
#endif

} // namespace

int polys_widest_lanes() { return polynomes::detail::polys_widest_lanes(); }

void polys_lanes(const Polynome &P, const float *x, float *y, int n, int lanes) {
#if defined(__x86_64__)
    if (lanes == 16)
        return polys_avx512(P, x, y, n);
    if (lanes == 8)
        return polys_avx2(P, x, y, n);
#endif
    (void)lanes;
    polys_sse2(P, x, y, n);
}

} // namespace polyt::detail
