// The list form's poly skips a run of absent powers once its accumulator repeats, and steps it
// in the integers next to +-1: the same bits as the walk over every power (the definition), on
// points where the accumulator settles (zeros, ones, infinities, NaN, alternating signs) and
// where it drifts (next to +-1, either side of the cut-off).
#include "support/terms.h"

#include "polyp_poly_runs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const float points[] = {0.0f,
                        -0.0f,
                        1.0f,
                        -1.0f,
                        1.0f + 0x1p-23f,
                        1.0f - 0x1p-24f,
                        -1.0f - 0x1p-23f,
                        -1.0f + 0x1p-24f,
                        0x1p-149f,
                        -0x1p-149f,
                        1e-40f,
                        FLT_MIN,
                        2.0f,
                        -2.0f,
                        0.5f,
                        -0.5f,
                        1e-20f,
                        -3e5f,
                        INFINITY,
                        -INFINITY,
                        NAN,
                        -NAN,
                        0.9999f,
                        -0.9999f,
                        1.0f - 0x1p-23f,
                        1.0f - 3 * 0x1p-24f,
                        -1.0f - 5 * 0x1p-23f,
                        1.0f - 0x1p-14f, // the last point stepped in the integers, either side
                        1.0f - 0x1p-14f - 0x1p-24f,
                        -1.0f - 0x1p-14f,
                        1.0f + 0x1p-14f + 0x1p-23f};

float bits_as_float(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

float every_step(float px, float x, std::int64_t steps) {
    for (std::int64_t k = 0; k < steps; ++k)
        px = (0.0f + px) * x;
    return px;
}

TEST(PolyByRuns, SameBitsAsEveryPower) {
    const Terms shapes[] = {
        {{1.0f, 17}, {1.0f, 0}},
        {{1.0f, 15}, {-1.0f, 0}}, // a run just below the cut-off
        {{1.0f, 1000}, {1.0f, 0}},
        {{-0.0f, 1000}, {0.0f, 0}},
        {{1.0f, 100000}, {-3.0f, 50000}, {2.0f, 20}, {0.5f, 3}},
        {{3e38f, 40}, {-1.0f, 1}},
        {{1.0f, 1000000}, {1.0f, 999999}, {-1.0f, 0}},
    };
    for (const Terms &terms : shapes) {
        const polyp::Polynome P = list_of(terms);
        for (float x : points) {
            const float want = polyp::detail::poly_walk(P, x), got = polyp::poly(P, x);
            EXPECT_TRUE(same_bits(got, want))
                << testing::PrintToString(terms) << " at " << std::hexfloat << x << ": " << got
                << " where every power gives " << want;
        }
    }
}

// Each run of absent powers: the repeat found at any point of it, the run's length of either
// parity after it.
TEST(PolyByRuns, AbsentPowers) {
    for (float x : points)
        for (float px : {0.0f, -0.0f, 1.0f, -3.0f, 1e30f, INFINITY, NAN})
            for (std::int64_t steps : {0, 1, 2, 3, 4, 5, 16, 17, 200, 201}) {
                const float want = every_step(px, x, steps);
                for (const float got : {polyp::detail::absent_powers(px, x, steps),
                                        polyp::detail::skip_absent_powers(px, x, steps)}) {
                    // Two NaNs meeting give either, as the compiler orders the operands.
                    const bool either_nan = std::isnan(px) && std::isnan(x) && std::isnan(got);
                    EXPECT_TRUE(either_nan || same_bits(got, want))
                        << std::hexfloat << px << " times " << x << ", " << steps
                        << " steps: " << got << ", not " << want;
                }
            }
}

// Runs stepped in the integers: x within 2048 floats of +-1 either side, px of every exponent
// (subnormals, the edges of a binade, next to the largest float), runs up to 10^8 steps,
// against every step.
TEST(PolyByRuns, AbsentPowersNearOne) {
    std::mt19937 random(29);
    const auto any = [&random](std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
    };
    const auto near_one = [&] {
        const std::uint32_t k = 1 + any(2048), one = 0x3f800000u;
        return bits_as_float((any(2) ? one + k : one - k) | any(2) << 31);
    };
    const auto start = [&] {
        const std::uint32_t exponent = any(255), sign = any(2) << 31;
        const std::uint32_t significands[] = {0, 1, 0x7fffffu, 0x7ffffeu, any(1u << 23)};
        return bits_as_float(sign | exponent << 23 | significands[any(5)]);
    };
    struct Runs {
        int points;
        std::int64_t longest;
    };
    for (const Runs runs : {Runs{1500, 100000}, Runs{12, 10000000}, Runs{1, 100000000}})
        for (int k = 0; k < runs.points; ++k) {
            const float x = near_one(), px = start();
            const std::int64_t steps = std::uniform_int_distribution<std::int64_t>(
                polyp::detail::poly_run_cutoff, runs.longest)(random);
            const float want = every_step(px, x, steps);
            for (const float got : {polyp::detail::absent_powers_near_one(px, x, steps),
                                    polyp::detail::skip_absent_powers(px, x, steps)})
                ASSERT_TRUE(same_bits(got, want)) << std::hexfloat << px << " times " << x << ", "
                                                  << steps << " steps: " << got << ", not " << want;
        }
}

// X^INT_MAX + 1 where the accumulator settles at once; the walk over every power would take
// seconds a point, so the values are the table's.
TEST(PolyByRuns, HugeGaps) {
    const polyp::Polynome P = list_of({{1.0f, INT_MAX}, {1.0f, 0}});
    struct Case {
        float x, value;
    };
    const Case cases[] = {{0.0f, 1.0f},           {-0.0f, 1.0f},     {1.0f, 2.0f},
                          {-1.0f, 0.0f},          {2.0f, INFINITY},  {-2.0f, -INFINITY},
                          {0.5f, 1.0f},           {-0.5f, 1.0f},     {INFINITY, INFINITY},
                          {-INFINITY, -INFINITY}, {0x1p-149f, 1.0f}, {-3e5f, -INFINITY}};
    for (const Case &c : cases)
        EXPECT_TRUE(same_bits(polyp::poly(P, c.x), c.value))
            << "at " << c.x << ": " << polyp::poly(P, c.x) << ", not " << c.value;
    EXPECT_TRUE(std::isnan(polyp::poly(P, NAN)));
}

// X^(2^28) and X^INT_MAX next to +-1, where the accumulator drifts through its binades for
// billions of steps: the values are those of the walk over every power, run once (seconds a
// point at INT_MAX).
TEST(PolyByRuns, HugeGapsNearOne) {
    const polyp::Polynome P28 = list_of({{1.0f, 1 << 28}}), P = list_of({{1.0f, INT_MAX}});
    struct Case {
        float x, at_2_28, at_int_max;
    };
    const Case cases[] = {
        {0x1.fffffep-1f, 0x1p-32f, 0x1p-126f},
        {0x1.000002p+0f, 0x1.8p+42f, INFINITY},
        {-0x1.fffffep-1f, 0x1p-32f, -0x1p-126f},
        {-0x1.000002p+0f, 0x1.8p+42f, -INFINITY},
        {0x1.fffffcp-1f, 0x1.3fffaap-43f, 0x1p-127f},
        {0x1.fffffap-1f, 0x1.ffffap-73f, 0x1.55555p-128f},
        {0x1.00000ap+0f, INFINITY, INFINITY},
        {-0x1.ffff66p-1f, 0x1.a98ep-133f, -0x1.a98ep-133f},
        {0x1.fff8p-1f, 0x1p-136f, 0x1p-136f},
        {0x1.0004p+0f, INFINITY, INFINITY},
        {-0x1.fff8p-1f, 0x1p-136f, -0x1p-136f},
        {0x1.fff7fep-1f, 0x1.ff8p-137f, 0x1.ff8p-137f},
        {0x1.fff2e4p-1f, 0x1.387p-137f, 0x1.387p-137f},
        {-0x1.fff2e4p-1f, 0x1.387p-137f, -0x1.387p-137f},
        {0x1.00068ep+0f, INFINITY, INFINITY},
        {0x1.000402p+0f, INFINITY, INFINITY},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(same_bits(polyp::poly(P28, c.x), c.at_2_28))
            << std::hexfloat << "X^(2^28) at " << c.x << ": " << polyp::poly(P28, c.x) << ", not "
            << c.at_2_28;
        EXPECT_TRUE(same_bits(polyp::poly(P, c.x), c.at_int_max))
            << std::hexfloat << "X^INT_MAX at " << c.x << ": " << polyp::poly(P, c.x) << ", not "
            << c.at_int_max;
    }
}

} // namespace
