// The list form's evaluation on many points: the vector kernels at each width
// (polyp_polys_simd.cpp) and the sharing among threads.
#ifndef POLYP_EVAL_H
#define POLYP_EVAL_H

#include <polynomes/polyp.h>

#include <cstdint>

namespace polyp::detail {

// Below this many steps (points times powers, the degree + 1) polys runs on the calling thread
// alone, and each thread it shares with takes at least as many: about 125 us of AVX-512 work,
// which is where 4 threads first paid here (35 powers at 10^6 points, 245 us against 526 us on
// one; at 3 * 10^5 points, 89 us against 154 us on 4, and no gain on 2: bench/README.md).
constexpr std::int64_t polys_thread_steps = std::int64_t{1} << 23;

// The threads polys uses for n points of a polynomial of degree `top`, with up to `most`.
int polys_threads_for(int top, int n, int most);

// The widest vector the kernels use here: 16, 8 or 4 floats.
int polys_widest_lanes();

// polys on `lanes` floats a vector (4, 8 or 16, as polynomes::detail::polys_widest_lanes()
// allows), n >= 1 points of a non-null P, on the calling thread.
void polys_lanes(Polynome P, const float *x, float *y, int n, int lanes);

// polys on up to `threads` threads, each taking a range of the points.
void polys_shared(Polynome P, const float *x, float *y, int n, int lanes, int threads);

} // namespace polyp::detail

#endif
