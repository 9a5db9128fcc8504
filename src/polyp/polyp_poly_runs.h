// poly over a list with long runs of absent powers: each run's steps px = (0 + px) * x depend
// on px's bits alone, so once px repeats, with period one (0, an infinity, NaN, x = 1) or two
// (x = -1, signs of zeros or infinities that alternate), the rest of the run is known without
// being computed, with the same bits. Next to +-1, where px drifts for millions of steps
// without repeating, the run goes many steps at a time in the integers of px's significand
// (polyp_poly_near_one.cpp), again with the same bits.
#ifndef POLYP_POLY_RUNS_H
#define POLYP_POLY_RUNS_H

#include <polynomes/polyp.h>

#include <cstdint>

namespace polyp::detail {

// A run of fewer absent powers is stepped through as it is: watching for a repeat costs more
// than it can save there.
constexpr int poly_run_cutoff = 16;

// Runs at |x| within this of 1, but not 1, go by absent_powers_near_one: there px's significand
// moves by the same amount for long stretches. The walk's cost falls as |x| moves away from 1
// and the integers' grows; they cross a little beyond 2^-14 (1024 float steps below 1, 512
// above): X^INT_MAX + 1 takes 1.1-1.3 ms just inside, 2.9-3.5 ms just outside
// (bench/README.md, "poly next to +-1").
constexpr float poly_near_one = 0x1p-14f;

float poly_walk(Polynome P, float x); // the definition: every power, one step each

// px after `steps` steps of px = (0 + px) * x.
float absent_powers(float px, float x, std::int64_t steps);

// The same, stepping px's significand by stretches where each step adds the same integer; for
// |x| in (1/2, 1) or (1, 2), and fastest near 1.
float absent_powers_near_one(float px, float x, std::int64_t steps);

// The run's steps by whichever of the above fits x and the run's length.
float skip_absent_powers(float px, float x, std::int64_t steps);

float poly_by_runs(Polynome P, float x);

} // namespace polyp::detail

#endif
