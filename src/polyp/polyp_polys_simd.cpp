// The list form's polys, vectorised across points: one kernel a vector width, the wider ones
// compiled for the instructions they need and called only where the processor has them. Each
// block of points walks the cells once, from the top, a power a step as poly does.
#include "polyp_eval.h"

#include "common/horner_lanes.h"

namespace polyp::detail {

namespace {

using polynomes::detail::horner_points;
using polynomes::detail::Lanes16;
using polynomes::detail::Lanes4;
using polynomes::detail::Lanes8;

#if defined(__x86_64__)
constexpr int chains = 8; // as in the array form's kernels
#else
constexpr int chains = 4;
#endif

// The coefficient of each power in turn, from the top: an absent one is 0.0, as in poly.
struct Cells {
    const Cellule *next;
    float operator()(int k) {
        if (next == nullptr || next->element.degre != k)
            return 0.0f;
        const float c = next->element.coeff;
        next = next->lien;
        return c;
    }
};

void polys_sse2(Polynome P, const float *x, float *y, int n) {
    horner_points<Lanes4, chains>(Cells{P}, P->element.degre, x, y, n);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void polys_avx2(Polynome P, const float *x, float *y, int n) {
    horner_points<Lanes8, chains>(Cells{P}, P->element.degre, x, y, n);
}

__attribute__((target("avx512f"))) void polys_avx512(Polynome P, const float *x, float *y, int n) {
    horner_points<Lanes16, chains>(Cells{P}, P->element.degre, x, y, n);
}
#endif

} // namespace

int polys_widest_lanes() { return polynomes::detail::polys_widest_lanes(); }

void polys_lanes(Polynome P, const float *x, float *y, int n, int lanes) {
#if defined(__x86_64__)
    if (lanes == 16)
        return polys_avx512(P, x, y, n);
    if (lanes == 8)
        return polys_avx2(P, x, y, n);
#endif
    (void)lanes;
    polys_sse2(P, x, y, n);
}

} // namespace polyp::detail
