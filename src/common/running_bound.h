// Arithmetic in double with a guaranteed bound on its error, for both forms' polyprecis: a
// value and a bound on its distance to the exact result of the same operations on exact
// operands (README.md, "Evaluation"). With u = 2^-53, a rounded product or sum z is within
// u|z| of the exact one, and a product within a further 2^-1075 when it falls below the normal
// range (a sum is then exact). The bounds are computed in double too, rounded to nearest: each
// is multiplied by slack = 1 + 2^-50, which outweighs the at most seven roundings of its own
// computation ((1 - u)^7 (1 + 8u) > 1), and raised by tiny = 2^-1060, which outweighs its
// underflows and the product's. Needs arithmetic that rounds each operation to double (SSE2,
// not x87).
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
constexpr double tiny = 0x1p-1060;

// |v|: std::fabs is one and with a mask on x86-64, but goes through the x87 stack and memory
// in the i686 build, where max(v, -v) stays in vector registers (the sign of a zero aside).
inline double magnitude(double v) {
#if defined(__x86_64__)
    return std::fabs(v);
#else
    return std::max(v, -v);
#endif
}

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

// Horner's steps by an exact x carry, in place of the bound, a running sum mu, as Higham's
// running error bound for Horner's scheme does, so that the bound costs one multiply and one
// add a step. With U = u(1 + u), a step s' = fl(fl(s x) + c) from s within e of its exact
// value is within |x| e + U(|x||s| + |s'|) + 2^-1074 of its own; so e <= V(2 mu - |s|) holds
// from mu = |s| / 2 at e = 0 on, with mu' = |x| mu + |s'| + 2^-1000 and V = u(1 + 2^-49),
// mu's own roundings included: computed with |x| * slack, mu' loses at most (1 - u)^2 of each
// term, which V's and slack's margins outweigh, and 2^-1000 its underflows.
struct Running {
    double value, mu;
};

constexpr double running_unit = unit * (1 + 0x1p-49); // V, exact
constexpr double running_tiny = 0x1p-1000;

inline Running horner_step(Running r, double x, double abs_x_slack, double c) {
    const double s = r.value * x + c;
    return {s, abs_x_slack * r.mu + (magnitude(s) + running_tiny)};
}

// V(2 mu - |s|), rounded upward by slack (2 mu >= |s| throughout, so the difference loses at
// most a factor 1 - u).
inline Bounded bounded(Running r) {
    return {r.value, (2 * r.mu - magnitude(r.value)) * running_unit * slack};
}

// The least mu for which V(2 mu - |s|) >= e, (e / V + |s|) / 2, from above (2^53 >= 1 / V).
inline Running running(Bounded b) {
    return {b.value, (b.error * 0x1p53 + magnitude(b.value)) * (slack / 2)};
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
