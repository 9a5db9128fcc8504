// Arithmetic in double with a guaranteed bound on its error, for both forms' polyprecis: a
// value and a bound on its distance to the exact result of the same operations on exact
// operands. With u = 2^-53, a rounded product or sum z is within u|z| of the exact one, and a
// product within a further 2^-1075 when it falls below the normal range (a sum is then exact).
// The bounds are computed in double too, rounded to nearest: each is multiplied by
// slack = 1 + 2^-50, which outweighs the at most seven roundings of its own computation
// ((1 - u)^7 (1 + 8u) > 1), and raised by tiny = 2^-1060, which outweighs its underflows and
// the product's. Needs arithmetic that rounds each operation to double (SSE2, not x87).
#ifndef POLY_RUNNING_BOUND_H
#define POLY_RUNNING_BOUND_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "the bounds assume that every operation rounds to its own type (SSE2 arithmetic)"
#endif

namespace polynomes::detail {

constexpr double unit = 0x1p-53;
constexpr double slack = 1 + 0x1p-50;
constexpr double unit_slack = unit * slack; // exact
constexpr double tiny = 0x1p-1060;

// |v| up to the sign of a zero, in vector registers: std::fabs goes through the x87 stack and
// memory in the i686 build.
inline double magnitude(double v) { return std::max(v, -v); }

// |value - exact| <= error.
struct Bounded {
    double value, error;
};

inline Bounded times(Bounded a, Bounded b) {
    const double z = a.value * b.value;
    return {z, (magnitude(a.value) * b.error + magnitude(b.value) * a.error + a.error * b.error +
                unit * magnitude(z)) *
                       slack +
                   tiny};
}

inline Bounded plus(Bounded a, double c) { // c exact
    const double s = a.value + c;
    return {s, (a.error + unit * magnitude(s)) * slack};
}

// One step of Horner's scheme by an exact x: p * x + c, its bound on one multiply and one add
// from the last (abs_x_slack = |x| * slack, rounded), as p's own chain of operations.
inline Bounded horner_step(Bounded p, double x, double abs_x_slack, double c) {
    const double t = p.value * x, s = t + c;
    return {s, abs_x_slack * p.error + ((magnitude(t) + magnitude(s)) * unit_slack + tiny)};
}

// x^d, d >= 1, by squaring, and its bound.
inline Bounded power_bounded(double x, int d) {
    Bounded base{x, 0.0}, result{1.0, 0.0};
    bool first = true; // 1 * base is exact
    for (;;) {
        if (d & 1) {
            result = first ? base : times(result, base);
            first = false;
        }
        d >>= 1;
        if (d == 0)
            return result;
        base = times(base, base);
    }
}

// x^d, d >= 0, by squaring, without a bound.
inline double power(double x, int d) {
    double result = 1.0;
    for (;;) {
        if (d & 1)
            result *= x;
        d >>= 1;
        if (d == 0)
            return result;
        x *= x;
    }
}

// The value rounded to float, and in *borne a float bound on its distance to the exact one,
// the rounding included: the distance between the two roundings is exact (Sterbenz), and the
// sum is rounded upward. A value that is not finite, or a bound past float's range, gives
// +inf.
inline float rounded(Bounded p, float *borne) {
    const float v = static_cast<float>(p.value);
    const double total = (p.error + magnitude(static_cast<double>(v) - p.value)) * slack;
    float b = static_cast<float>(total);
    if (static_cast<double>(b) < total) { // b finite and >= 0: the next float up, in its bits
        std::uint32_t bits;
        std::memcpy(&bits, &b, sizeof b);
        ++bits;
        std::memcpy(&b, &bits, sizeof b);
    }
    *borne = std::isfinite(v) && b <= FLT_MAX ? b : INFINITY;
    return v;
}

} // namespace polynomes::detail

#endif
