// The widest vector of floats the product kernels of both forms use here, chosen once at run
// time: 16 where the processor has AVX-512F (64-bit builds only: i386 has 8 vector registers,
// too few for the kernels' blocks of sums), 8 where it has AVX2, else 4 (SSE2, which every
// x86-64 and every build here has). Fused multiply-adds stay off at every width: neither
// target enables them, and -ffp-contract=off forbids contracting anyway.
#ifndef POLY_VECTOR_WIDTH_H
#define POLY_VECTOR_WIDTH_H

#include <vector>

namespace polynomes::detail {

inline int widest_float_lanes() {
#if defined(__x86_64__)
    static const int lanes = __builtin_cpu_supports("avx512f") ? 16
                             : __builtin_cpu_supports("avx2")  ? 8
                                                               : 4;
    return lanes;
#elif defined(__i386__)
    static const int lanes = __builtin_cpu_supports("avx2") ? 8 : 4;
    return lanes;
#else
    return 4;
#endif
}

// Every width this processor runs, narrowest first, for tests and benchmarks that try each.
inline std::vector<int> float_lane_widths() {
    std::vector<int> widths;
    for (int lanes : {4, 8, 16})
        if (lanes <= widest_float_lanes())
            widths.push_back(lanes);
    return widths;
}

} // namespace polynomes::detail

#endif
