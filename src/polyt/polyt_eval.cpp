// The array form's evaluation besides poly: on many points, by terms, and with a bound.
#include <polynomes/polyt.h>

#include "common/horner_lanes.h"
#include "common/running_bound.h"
#include "polyt_eval.h"

namespace polyt {

// Each point is its own Horner's scheme, in the vector kernels' lanes: the bits are poly's.
void polys(Polynome P, const float *x, float *y, int n) {
    if (n <= 0)
        return;
    detail::polys_lanes(P, x, y, n, polynomes::detail::polys_widest_lanes());
}

float polytermes(Polynome P, float x) {
    double sum = -0.0; // keeps the sign of a lone term's zero
    for (int k = 0; k <= P.degre; ++k)
        if (P.coeff[k] != 0.0f)
            sum += static_cast<double>(P.coeff[k]) *
                   polynomes::detail::power(static_cast<double>(x), k);
    return static_cast<float>(sum);
}

float polyprecis(Polynome P, float x, float *borne) {
    using polynomes::detail::Running;
    const double xd = static_cast<double>(x),
                 abs_x_slack = polynomes::detail::magnitude(xd) * polynomes::detail::slack;
    const double top = static_cast<double>(P.coeff[P.degre]);
    Running p{top, polynomes::detail::magnitude(top) / 2};
    for (int k = P.degre - 1; k >= 0; --k)
        p = polynomes::detail::horner_step(p, xd, abs_x_slack, static_cast<double>(P.coeff[k]));
    return polynomes::detail::rounded(polynomes::detail::bounded(p), borne);
}

} // namespace polyt
