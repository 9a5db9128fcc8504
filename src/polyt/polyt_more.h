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

// The vector path sets up padded copies of both operands and pays a vector of slots a step
// however few the divisor has; the long division wins on short divisors and on few steps
// (measured, ns, P1 of degree 69 by a divisor of degree d2 with every slot held, the definition
// against the vectors: d2 = 1 231 against 473, 2 539 against 564, 3 538 against 494, 8 490
// against 411, 16 609 against 362; P1 of degree 10: d2 = 4 53 against 71, 8 32 against 38).
constexpr int division_vectors_min_degree = 3;
constexpr int division_vectors_min_products = 128; // steps times the divisor's lower slots

constexpr DivisionPath choose_division_path(int dividend_degree, int divisor_degree) {
    const int steps = dividend_degree - divisor_degree + 1;
    return divisor_degree >= division_vectors_min_degree &&
                   steps * divisor_degree >= division_vectors_min_products
               ? DivisionPath::vectors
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
