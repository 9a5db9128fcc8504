// Polynomials as plain records: 70 float coefficients and a degree. Records are values: different
// records may be used concurrently from any number of threads.
#ifndef POLYNOMES_POLYT_H
#define POLYNOMES_POLYT_H

#include <polynomes/booleens.h>

#include <cstdio>

#pragma push_macro("Bool")
#pragma push_macro("True")
#pragma push_macro("False")
#undef Bool
#undef True
#undef False
// Everything declared here is the library's interface, exported from the shared library, whose
// other symbols stay hidden.
#pragma GCC visibility push(default)

namespace polyt {

using polynomes::Bool;
using polynomes::False;
using polynomes::True;

constexpr int capacite = 70; // slots for X^0 .. X^69

// coeff[i] is the coefficient of X^i; every slot above degre holds 0.0.
// The null polynomial is degre 0 with coeff[0] == 0.0.
struct Polynome {
    float coeff[capacite];
    int degre;
};

// Construction. An output is never read first: it may be uninitialised or be an input.
// A refused operation writes "ERREUR TROP ELEMENT" and changes nothing.
void zero(Polynome *P);
void plus(Polynome *P, float coeff, int deg); // refuses deg outside 0..69, whatever coeff; a
                                              // zero coeff still raises the degree
void copie(Polynome P1, Polynome *P2);

// Arithmetic. Cancellation never lowers a degree. Slot k of a sum or a difference is
// P1[k] + P2[k] or P1[k] - P2[k]; a slot of a product adds its terms' products, from +0.0, in
// increasing powers of P1. A slot of 0.0 holds no term: mult, multr and multm multiply terms
// only, so an infinite or NaN factor leaves the empty slots empty.
void add(Polynome P1, Polynome P2, Polynome *P3);
void soust(Polynome P1, Polynome P2, Polynome *P3); // any two valid records
void mult(Polynome P1, Polynome P2, Polynome *P3);  // null if an operand is null; refuses a
                                                    // product degree above 69
void multr(Polynome *P, float r);                   // r == 0 makes P null
void multm(Polynome *P, float coeff, int deg);      // coeff == 0 makes P null; otherwise refuses a
                                                    // negative deg or a degree above 69; a null
                                                    // P gains degree deg
void deriv(Polynome P1, Polynome *P2);              // a constant's derivative is null

// Queries. coef outside 0..degre writes "erreur :" and a line end and returns -1.0; an absent
// power at or below the degree is 0.0.
Bool nul(Polynome P);
int degre(Polynome P); // 0 for the null polynomial
float coef(Polynome P, int i);
float poly(Polynome P, float x); // Horner, rounded to float at every step

// Display in increasing powers, a '+' after every index but the last; ends no line.
void affpol(Polynome P);

// Memory. Makes *P null; a record holds no memory of its own, so there is nothing else to do.
// Kept beside the list form's, whose libere gives cells back.
void libere(Polynome *P);

// Evaluation besides poly. polys gives poly's bits at every point (where a NaN point meets a
// NaN coefficient, a NaN: which of the two, the compiler's order of the operands decides),
// vectorised across points. polytermes and polyprecis compute in double and round to float
// once, so their bits are not poly's. polytermes sums c * x^k over the slots other than 0.0,
// each power by squaring: within half a float ulp plus about (terms + degree) * 2^-53 *
// sum |c x^k| of the exact value, where poly may be 2 * degree * 2^-24 * sum |c x^k| away.
// polyprecis is Horner in double over every slot, at least as accurate as compensated Horner
// in float (README), with a bound on its error kept alongside. The exact value is that of the
// coefficients at x as real numbers.
void polys(Polynome P, const float *x, float *y, int n); // y[k] = poly(P, x[k]) for k < n; y may
                                                         // be x; n <= 0 does nothing
float polytermes(Polynome P, float x);
float polyprecis(Polynome P, float x, float *borne); // *borne >= |value - exact|, the rounding
                                                     // included; +inf if value is not finite

// More arithmetic, built on mult and add. Refusals write "ERREUR TROP ELEMENT" and change
// nothing; outputs may be operands.
// divise: P1 = Q·P2 + R. The divisor's leading term is its highest slot that is not 0.0 (slots
// of 0.0 above it are ignored); a P2 with none refuses. From slot P1.degre down to that
// term's degree d, a slot of the remainder (a copy of P1) that is not 0.0 gives the quotient
// slot q = slot / lead, is emptied, and has q·P2's other terms subtracted below it, each rounded
// as a - q·b. Q has degree P1.degre - d and R degree d - 1 (0 if d is 0), zero slots kept; if
// P1.degre < d, Q is null and R is P1. If Q and R are one variable, it gets R.
void divise(Polynome P1, Polynome P2, Polynome *Q, Polynome *R);
void primitive(Polynome P1, Polynome *P2); // slot k becomes slot k + 1 divided by (float)(k + 1),
                                           // constant 0; refuses degree 69, but for null
void compose(Polynome P1, Polynome P2, Polynome *P3); // P1(P2): Horner over P1's terms, from
                                                      // the top, each gap of g degrees a mult by
                                                      // puissance(P2, g) then add of the term;
                                                      // refuses a degree above 69
void puissance(Polynome P1, int n, Polynome *P2);     // P1^n, P1^0 = 1: from P1, for each bit of n
                                                      // below its highest, from the top, a square
                                                      // by mult, then a mult by P1 if the bit is
                                                      // 1; refuses n < 0 and a degree above 69
void multbas(Polynome P1, Polynome P2, int n, Polynome *P3); // mult's slots below degree n, of
                                                             // degree min(d1 + d2, n - 1); n <= 0
                                                             // gives null; refuses a degree
                                                             // above 69

// Messages. Where the operations write their refusals: standard output until the first call,
// then out, or nowhere for nullptr; affpol always writes to standard output. One setting for
// the whole process, every thread's messages included; out must stay open while it is chosen.
// polynomes::messages (<polynomes/polynomial.h>) sets both forms'.
void messages(std::FILE *out);

} // namespace polyt

#pragma GCC visibility pop
#pragma pop_macro("False")
#pragma pop_macro("True")
#pragma pop_macro("Bool")

#endif
