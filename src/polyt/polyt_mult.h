// The array product's two ways of forming the same record, and the cut-off between them.
#ifndef POLYT_MULT_H
#define POLYT_MULT_H

#include "common/vector_width.h"
#include <polynomes/polyt.h>

namespace polyt::detail {

enum class Path { definition, blocked };
constexpr Path paths[] = {Path::definition, Path::blocked};
constexpr const char *path_name(Path path) {
    return path == Path::definition ? "definition" : "blocked";
}

// What the dispatch knows of two non-null operands: their slots up to the degree.
struct ProductShape {
    int n1, n2;
};

constexpr ProductShape shape_of(const Polynome &P1, const Polynome &P2) {
    return {P1.degre + 1, P2.degre + 1};
}

// From this many slot products on, the blocked kernel beats the plain loop despite building
// its windows of P2 first (measured, loop against AVX2 kernel: 3x3 17 against 18 ns, 4x4 23
// against 19 ns).
constexpr int blocked_min_products = 16;

// Symmetric, as the definition's cost is; the blocked kernel's is not (it goes by rows of P1 and
// vectors of P2), which the benchmark's array_paths cases measure both ways round.
constexpr Path choose_path(const ProductShape &shape) {
    return shape.n1 * shape.n2 < blocked_min_products ? Path::definition : Path::blocked;
}

// Both take non-null operands whose degrees add up to at most 69 and a P3 that is neither of
// them, write every slot of P3 and give the same bits: every product P1.coeff[i] * P2.coeff[j] of
// two terms (i in 0..d1, j in 0..d2, neither slot 0.0) added into a slot that starts at +0.0, in
// increasing i.
void mult_definition(const Polynome &P1, const Polynome &P2, Polynome *P3);
// mult_blocked takes 4 lanes (SSE2) or 8 (AVX2); 16, AVX-512's width, runs the AVX2 kernel.
void mult_blocked(const Polynome &P1, const Polynome &P2, Polynome *P3, int lanes);

// The low product, multbas's: of two non-null operands, n >= 1 and min(d1 + d2, n - 1) at most
// 69, the degrees themselves adding up to any sum. Both form only the products below n and write
// every slot of P3, a P3 that is neither operand: the definition's bits below n (each sum from
// +0.0, in increasing i, the terms alone), 0.0 from n up, and a degree of min(d1 + d2, n - 1).
void mult_low_definition(const Polynome &P1, const Polynome &P2, int n, Polynome *P3);
// The blocked kernel, only the vectors of slots below n formed, at mult_blocked's lanes.
void mult_blocked_low(const Polynome &P1, const Polynome &P2, int n, Polynome *P3, int lanes);

// The product of two non-null operands by the path given; mult takes choose_path's.
inline void mult_by(Path path, const Polynome &P1, const Polynome &P2, Polynome *P3) {
    switch (path) {
    case Path::definition:
        mult_definition(P1, P2, P3);
        return;
    case Path::blocked:
        mult_blocked(P1, P2, P3, polynomes::detail::widest_float_lanes());
        return;
    }
}

} // namespace polyt::detail

#endif
