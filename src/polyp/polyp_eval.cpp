// The list form's evaluation besides poly: on many points, by terms, and with a bound.
#include <polynomes/polyp.h>

#include "common/horner_lanes.h"
#include "common/running_bound.h"
#include "common/thread_pool.h"
#include "polyp_eval.h"
#include "polyp_mult.h"

#include <algorithm>

namespace polyp {

namespace detail {

int polys_threads_for(int top, int n, int most) {
    const std::int64_t steps = (std::int64_t{top} + 1) * n;
    return static_cast<int>(std::clamp<std::int64_t>(steps / polys_thread_steps, 1, most));
}

// Ranges of as many points, whole blocks of the widest kernel's but the last, so that no range
// but the last pads a block; the points' values do not depend on where the ranges fall.
void polys_shared(Polynome P, const float *x, float *y, int n, int lanes, int threads) {
    if (threads <= 1) {
        polys_lanes(P, x, y, n, lanes);
        return;
    }
    const int block = 8 * lanes;
    const int blocks = (n + block - 1) / block;
    const int parts = std::min(threads, blocks);
    polynomes::detail::run_parts(parts, parts, [&](int k) {
        const int from = static_cast<int>(std::int64_t{blocks} * k / parts) * block;
        const int to =
            std::min(n, static_cast<int>(std::int64_t{blocks} * (k + 1) / parts) * block);
        polys_lanes(P, x + from, y + from, to - from, lanes);
    });
}

} // namespace detail

// Each point is its own Horner's scheme, in the vector kernels' lanes: the bits are poly's.
void polys(Polynome P, const float *x, float *y, int n) {
    if (n <= 0)
        return;
    if (P == nullptr) {
        std::fill_n(y, n, 0.0f);
        return;
    }
    const int most = std::min(detail::product_threads(), polynomes::detail::usable_cpus());
    const int threads = detail::polys_threads_for(P->element.degre, n, most);
    detail::polys_shared(P, x, y, n, polynomes::detail::polys_widest_lanes(), threads);
}

float polytermes(Polynome P, float x) {
    double sum = -0.0; // keeps the sign of a lone term's zero
    for (const Cellule *cell = P; cell != nullptr; cell = cell->lien)
        if (cell->element.coeff != 0.0f)
            sum += static_cast<double>(cell->element.coeff) *
                   polynomes::detail::power(static_cast<double>(x), cell->element.degre);
    return static_cast<float>(sum);
}

namespace {

// p * x^gap + c, through the bound; out of the loop, whose registers it would take.
__attribute__((noinline)) polynomes::detail::Running across_gap(double value, double mu, double x,
                                                                int gap, double c) {
    namespace d = polynomes::detail;
    return d::running(d::plus(d::times(d::bounded({value, mu}), d::power_bounded(x, gap)), c));
}

} // namespace

// Horner from cell to cell: by x where the degrees follow one another, by x^gap, its power by
// squaring, across a gap, and by x^d after the last cell, of degree d. The bound goes as a
// running sum through the steps by x and as a bound through a gap's product.
float polyprecis(Polynome P, float x, float *borne) {
    namespace d = polynomes::detail;
    if (P == nullptr) {
        *borne = 0.0f;
        return 0.0f;
    }
    const double xd = static_cast<double>(x), abs_x_slack = d::magnitude(xd) * d::slack;
    double value = static_cast<double>(P->element.coeff),
           mu = d::magnitude(value) / 2; // kept in registers
    int deg = P->element.degre;
    for (const Cellule *cell = P->lien; cell != nullptr; cell = cell->lien) {
        const int gap = deg - cell->element.degre;
        const double c = static_cast<double>(cell->element.coeff);
        if (__builtin_expect(gap == 1, 1)) {
            const double s = value * xd + c;
            mu = abs_x_slack * mu + (d::magnitude(s) + d::running_tiny);
            value = s;
        } else {
            const d::Running across = across_gap(value, mu, xd, gap, c);
            value = across.value;
            mu = across.mu;
        }
        deg = cell->element.degre;
    }
    if (deg == 0)
        return d::rounded(d::bounded({value, mu}), borne);
    return d::rounded(d::times(d::bounded({value, mu}), d::power_bounded(xd, deg)), borne);
}

} // namespace polyp
