// Vectors of floats as GCC's vector extension gives them, the integers as wide for their masks,
// and the loads and stores both forms' product kernels use.
#ifndef POLY_SIMD_H
#define POLY_SIMD_H

#include <cstdint>
#include <cstring>

namespace polynomes::detail {

typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));
typedef std::int32_t Ints4 __attribute__((vector_size(16)));
typedef std::int32_t Ints8 __attribute__((vector_size(32)));

// The integers as wide as a vector of floats.
template <class Lanes> struct IntsOf;
template <> struct IntsOf<Lanes4> { typedef Ints4 type; };
template <> struct IntsOf<Lanes8> { typedef Ints8 type; };

// Through a reference: a 32-byte vector returned by value changes the ABI outside AVX code.
// One vector at a time, so that no copy becomes a library call or a rep movs, whose start-up
// costs more than a small product.
template <class V> __attribute__((always_inline)) inline void load(V &v, const void *from) {
    std::memcpy(&v, from, sizeof v);
}
template <class V> __attribute__((always_inline)) inline void store(void *to, const V &v) {
    std::memcpy(to, &v, sizeof v);
}

} // namespace polynomes::detail

#endif
