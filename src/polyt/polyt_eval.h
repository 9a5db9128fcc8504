// The array form's evaluation on many points: the vector kernels at each width
// (polyt_polys_simd.cpp).
#ifndef POLYT_EVAL_H
#define POLYT_EVAL_H

#include <polynomes/polyt.h>

namespace polyt::detail {

// The widest vector the kernels use here: 16, 8 or 4 floats.
int polys_widest_lanes();

// polys on `lanes` floats a vector (4, 8 or 16, as polynomes::detail::polys_widest_lanes()
// allows), n >= 1 points, on the calling thread.
void polys_lanes(const Polynome &P, const float *x, float *y, int n, int lanes);

} // namespace polyt::detail

#endif
