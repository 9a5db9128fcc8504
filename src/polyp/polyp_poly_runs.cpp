// poly with its runs of absent powers skipped once the accumulator repeats (polyp_poly_runs.h).
#include "polyp_poly_runs.h"

#include <cmath>
#include <cstring>

namespace polyp::detail {

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// a(0) = px, a(j + 1) = (0 + a(j)) * x. Where a(k + 1) is a(k), every later one is; where it is
// a(k - 1), they alternate, a(j) being a(k - 1) for j - (k - 1) even and a(k) otherwise.
float absent_powers(float px, float x, std::int64_t steps) {
    float before = px; // a(k - 1), meaningful from k = 1 on
    for (std::int64_t k = 0; k < steps; ++k) {
        const float next = (0.0f + px) * x;
        if (same_bits(next, px))
            return px;
        if (k >= 1 && same_bits(next, before))
            return (steps - (k - 1)) % 2 == 0 ? before : px;
        before = px;
        px = next;
    }
    return px;
}

float skip_absent_powers(float px, float x, std::int64_t steps) {
    if (steps < poly_run_cutoff) {
        for (std::int64_t j = 0; j < steps; ++j)
            px = (0.0f + px) * x;
        return px;
    }
    const float distance = std::fabs(std::fabs(x) - 1.0f); // exact, and NaN for NaN
    if (distance != 0.0f && distance <= poly_near_one)
        return absent_powers_near_one(px, x, steps);
    return absent_powers(px, x, steps);
}

// The steps of poly_walk, a cell's power at a time, and each run of absent powers between two
// cells (or below the last) at once.
float poly_by_runs(Polynome P, float x) {
    if (P == nullptr)
        return 0.0f;
    const Cellule *cell = P;
    float px = 0.0f;
    for (int k = P->element.degre; k >= 1;) {
        if (cell != nullptr && cell->element.degre == k) {
            px = (cell->element.coeff + px) * x;
            cell = cell->lien;
            --k;
            continue;
        }
        const int low = cell != nullptr ? cell->element.degre + 1 : 1; // the run is k .. low
        px = skip_absent_powers(px, x, k - low + 1);
        k = low - 1;
    }
    return (cell != nullptr && cell->element.degre == 0 ? cell->element.coeff : 0.0f) + px;
}

} // namespace polyp::detail
