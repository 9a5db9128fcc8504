// The widest vector of floats the product kernels of both forms use here, chosen once at run
// time: 8 where the processor has AVX2, else 4 (SSE2, which every x86-64 and every build here
// has). Fused multiply-adds stay off with AVX2: the target does not enable them, and
// -ffp-contract=off forbids contracting anyway.
#ifndef POLY_VECTOR_WIDTH_H
#define POLY_VECTOR_WIDTH_H

namespace polynomes::detail {

inline int widest_float_lanes() {
#if defined(__x86_64__) || defined(__i386__)
    static const int lanes = __builtin_cpu_supports("avx2") ? 8 : 4;
    return lanes;
#else
    return 4;
#endif
}

} // namespace polynomes::detail

#endif
