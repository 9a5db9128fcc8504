// poly over a list with long runs of absent powers: each run's steps px = (0 + px) * x depend
// on px's bits alone, so once px repeats, with period one (0, an infinity, NaN, x = 1) or two
// (x = -1, signs of zeros or infinities that alternate), the rest of the run is known without
// being computed, with the same bits.
#ifndef POLYP_POLY_RUNS_H
#define POLYP_POLY_RUNS_H

#include <polynomes/polyp.h>

#include <cstdint>

namespace polyp::detail {

// A run of fewer absent powers is stepped through as it is: watching for a repeat costs more
// than it can save there.
constexpr int poly_run_cutoff = 16;

float poly_walk(Polynome P, float x); // the definition: every power, one step each

// px after `steps` steps of px = (0 + px) * x.
float absent_powers(float px, float x, std::int64_t steps);

float poly_by_runs(Polynome P, float x);

} // namespace polyp::detail

#endif
