// The list form's poly skips a run of absent powers once its accumulator repeats: the same bits
// as the walk over every power (the definition), on points where the accumulator settles
// (zeros, ones, infinities, NaN, alternating signs) and where it does not.
#include "support/terms.h"

#include "polyp_poly_runs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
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
                        -0.9999f};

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
                float want = px;
                for (std::int64_t k = 0; k < steps; ++k)
                    want = (0.0f + want) * x;
                const float got = polyp::detail::absent_powers(px, x, steps);
                // Two NaNs meeting give either, as the compiler orders the operands.
                const bool either_nan = std::isnan(px) && std::isnan(x) && std::isnan(got);
                EXPECT_TRUE(either_nan || same_bits(got, want))
                    << std::hexfloat << px << " times " << x << ", " << steps << " steps: " << got
                    << ", not " << want;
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

} // namespace
