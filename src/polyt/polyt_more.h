// The array division's two ways of forming the same quotient and remainder, and the cut-off that
// chooses one. The long division in polyt_more.cpp is the definition (polyt.h states its order);
// the vector path gives its bits.
#ifndef POLYT_MORE_H
#define POLYT_MORE_H

#include <polynomes/polyt.h>

namespace polyt::detail {

enum class DivisionPath { definition, vectors };
constexpr DivisionPath division_paths[] = {DivisionPath::definition, DivisionPath::vectors};
constexpr const char *division_path_name(DivisionPath path) {
    return path == DivisionPath::definition ? "definition" : "vectors";
}

// From a divisor whose leading term has at least this many slots below it, a step's products go
// a vector at a time; below, a step has less than one vector of them.
constexpr int division_vectors_min_degree = 4;

constexpr DivisionPath choose_division_path(int divisor_degree) {
    return divisor_degree >= division_vectors_min_degree ? DivisionPath::vectors
                                                         : DivisionPath::definition;
}

// Both divide P1 by P2, whose leading term is slot d2 (not 0.0; the slots above it are ignored),
// into Q and R as divise states, and write nothing else.
void divise_definition(const Polynome &P1, const Polynome &P2, int d2, Polynome *Q, Polynome *R);
// A vector of 8 floats where the processor has AVX2 (widest_float_lanes), else 4; the same bits.
void divise_vectors(const Polynome &P1, const Polynome &P2, int d2, Polynome *Q, Polynome *R,
                    int lanes);
int divide_widest_lanes();

inline void divise_by(DivisionPath path, const Polynome &P1, const Polynome &P2, int d2,
                      Polynome *Q, Polynome *R) {
    switch (path) {
    case DivisionPath::definition:
        divise_definition(P1, P2, d2, Q, R);
        return;
    case DivisionPath::vectors:
        divise_vectors(P1, P2, d2, Q, R, divide_widest_lanes());
        return;
    }
}

} // namespace polyt::detail

#endif
