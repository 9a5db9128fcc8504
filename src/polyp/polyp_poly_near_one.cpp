// A run of absent powers at |x| next to 1 (polyp_poly_runs.h), many steps of px = (0 + px) * x
// at once in the integers of px's significand, with the bits of one step at a time.
//
// Why it gives the same bits. For px finite and not 0, 0 + px is px, and (0 + px) * x is
// px * x rounded to nearest, ties to even: its sign is the signs' product and its magnitude
// rne(|px| * |x|), so the magnitudes walk alone and the sign flips at each step when x < 0.
// Write |px| = m * 2^e with m < 2^24 an integer (e = -149 below 2^-125, where every value is a
// multiple of 2^-149; otherwise 2^23 <= m) and |x| = X / 2^s (X an integer, s = 24 below 1, 23
// above). Wherever the exact product m * |x| lies in [2^23, 2^24) (or anywhere under 2^24 when
// e = -149), the floats about it are the integers times 2^e, so the step is m -> m + inc(m),
// inc(m) = rne(m * X / 2^s) - m, computed exactly in 64 bits (m * X < 2^48).
//
// inc is monotone, with steps of at most 1. From m to m + 1 the exact product grows by |x|,
// and two reals a < b round to integers whose difference lies in (b - a - 1, b - a + 1); since
// rounding is monotone, rne((m + 1)|x|) - rne(m|x|) is 0 or 1 below 1 (|x| in (1/2, 1)), 1 or 2
// above (|x| in (1, 2)). So inc(m + 1) - inc(m) is -1 or 0 below 1 and 0 or 1 above: the m that
// share one value of inc form an interval, and as m moves by inc (down below 1, up above) it
// meets that interval's end. Inside it, m goes by the same inc at every step: n steps take m
// to m + n * inc exactly. The interval's end is found by a guess from the real threshold
// (inc changes where m * |1 - |x|| crosses an odd multiple of 1/2) and corrected by evaluating
// inc itself, so the guess bears on speed alone. A step whose product would leave the grid
// (crossing into another binade) is taken in float as it is written.
//
// Why only near 1: there inc stays the same for about 2^(2s) / (k^2 * |inc|) steps, k = |X - 2^s|,
// hundreds or millions; further away the intervals shrink to a step or two and the walk with
// its watch for a repeat is faster (the cut-off in polyp_poly_runs.h).
#include "polyp_poly_runs.h"

#include <cstring>

namespace polyp::detail {

namespace {

std::uint32_t bits_of(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float float_of(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// |x| = X / 2^s.
struct Scale {
    std::uint64_t X;
    int s;
};

// rne(m * X / 2^s) - m.
std::int64_t increment(std::uint64_t m, Scale x) {
    const std::uint64_t p = m * x.X, half = std::uint64_t{1} << (x.s - 1);
    std::uint64_t q = p >> x.s;
    const std::uint64_t r = p & ((std::uint64_t{1} << x.s) - 1);
    q += (r > half) | ((r == half) & (q & 1));
    return static_cast<std::int64_t>(q) - static_cast<std::int64_t>(m);
}

// The least m with increment(m) <= inc, where inc < 0 and |x| < 1 (increment falls as m grows).
std::uint64_t first_at_most(std::int64_t inc, Scale x) {
    const std::uint64_t D = static_cast<std::uint64_t>(-inc), k = (std::uint64_t{1} << x.s) - x.X;
    std::uint64_t c = ((2 * D - 1) << (x.s - 1)) / k; // where m * k = (D - 1/2) * 2^s
    while (increment(c, x) > inc)
        ++c;
    while (c > 0 && increment(c - 1, x) <= inc)
        --c;
    return c;
}

// The greatest m with increment(m) <= inc, where inc > 0 and |x| > 1 (increment grows with m).
std::uint64_t last_at_most(std::int64_t inc, Scale x) {
    const std::uint64_t D = static_cast<std::uint64_t>(inc), k = x.X - (std::uint64_t{1} << x.s);
    std::uint64_t c = ((2 * D + 1) << (x.s - 1)) / k; // where m * k = (D + 1/2) * 2^s
    while (increment(c, x) > inc)
        --c;
    while (increment(c + 1, x) <= inc)
        ++c;
    return c;
}

} // namespace

float absent_powers_near_one(float px, float x, std::int64_t steps) {
    const std::uint32_t x_bits = bits_of(x) & 0x7fffffffu, x_sign = bits_of(x) >> 31;
    const Scale scale{(x_bits & 0x7fffffu) | 0x800000u, 150 - static_cast<int>(x_bits >> 23)};
    const bool below_one = scale.s == 24;
    // Below 1, the least m of a binade whose product stays in it: m * X >= 2^(23 + s).
    const std::uint64_t least_in_binade =
        ((std::uint64_t{1} << (23 + scale.s)) + scale.X - 1) / scale.X;
    const auto flips = [x_sign](std::int64_t n) {
        return (x_sign & static_cast<std::uint32_t>(n & 1)) << 31;
    };
    while (steps > 0) {
        const std::uint32_t b = bits_of(px), sign = b & 0x80000000u, a = b & 0x7fffffffu;
        if (a == 0 || a >= 0x7f800000u)
            return absent_powers(px, x, steps); // 0, an infinity or NaN repeats at once
        // |px|'s bits are base + m: m the significand, base the exponent's part but its lead bit.
        const std::uint32_t E = a >> 23;
        const std::uint64_t m = E != 0 ? (a & 0x7fffffu) | 0x800000u : a;
        const std::uint32_t base = E != 0 ? (E - 1) << 23 : 0;
        const bool finest = E <= 1; // multiples of 2^-149 all the way down
        const std::int64_t inc = increment(m, scale);
        std::int64_t n = 0; // the steps taken in the integers from here
        if (below_one) {
            const std::uint64_t lo = finest ? 0 : least_in_binade;
            if (m >= lo) {
                if (inc == 0) // |px| * |x| rounds to |px|: only its sign changes from here on
                    return float_of(a | (sign ^ flips(steps)));
                const std::uint64_t first = first_at_most(inc, scale);
                const std::uint64_t end = first > lo ? first : lo;
                if (m >= end)
                    n = static_cast<std::int64_t>((m - end) / static_cast<std::uint64_t>(-inc)) + 1;
            }
        } else {
            if (inc == 0)
                return float_of(a | (sign ^ flips(steps)));
            const std::uint64_t last = last_at_most(inc, scale);
            const std::uint64_t top =
                (std::uint64_t{1} << 24) - 1 - static_cast<std::uint64_t>(inc);
            const std::uint64_t end = last < top ? last : top;
            if (m <= end)
                n = static_cast<std::int64_t>((end - m) / static_cast<std::uint64_t>(inc)) + 1;
        }
        if (n < 2) { // at the binade's edge, or where inc is about to change
            px = (0.0f + px) * x;
            --steps;
            continue;
        }
        if (n > steps)
            n = steps;
        const std::uint64_t after = m + static_cast<std::uint64_t>(n * inc);
        px = float_of((base + static_cast<std::uint32_t>(after)) | (sign ^ flips(n)));
        steps -= n;
    }
    return px;
}

} // namespace polyp::detail
