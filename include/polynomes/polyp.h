// Polynomials as singly linked lists of terms, in strictly decreasing order of degree.
#ifndef POLYNOMES_POLYP_H
#define POLYNOMES_POLYP_H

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

namespace polyp {

using polynomes::Bool;
using polynomes::False;
using polynomes::True;

struct Monome {
    float coeff;
    int degre;
};

struct Cellule {
    Monome element;
    Cellule *lien; // null in the last cell
};

// A handle on the first cell; the null pointer is the null polynomial. Every result is built
// from new cells and shares none with an operand. A cell stays valid until libere gives it back,
// or else to the very end of the process, static destructors included.
//
// Threads: different polynomials may be used concurrently from any number of threads; a
// polynomial that one thread changes (as an output, in place, or by libere) may not be used by
// another at the same time. A polynomial built in one thread may be read, changed or given back
// in another afterwards, given the usual happens-before (a join, a mutex, an atomic release and
// acquire). Each thread takes cells from a store of its own, without a lock.
typedef Cellule *Polynome;

// Construction. An output is never read first: it may be uninitialised or be an input.
// On an exhausted heap std::bad_alloc is thrown and the output or in-place operand is unchanged.
void zero(Polynome *P); // also forgets where plus left off in P (Cells edited by hand)
void plus(Polynome *P, float coeff, int deg); // deg < 0 writes "ERREUR" and changes nothing,
                                              // whatever coeff; else coeff == 0 adds nothing
                                              // and displays P
void copie(Polynome P1, Polynome *P2);

// Arithmetic. Cancellation keeps a cell of coefficient 0. A result degree outside 0..INT_MAX
// writes "ERREUR" and changes nothing.
void add(Polynome P1, Polynome P2, Polynome *P3);
void soust(Polynome P1, Polynome P2, Polynome *P3); // a term only in P2 becomes 0 - c
void mult(Polynome P1, Polynome P2, Polynome *P3);  // products summed on each degree in the
                                                    // order of P2's cells, then P1's
void multr(Polynome *P, float r);                   // in place; r == 0 makes P null
void multm(Polynome *P, float coeff, int deg);      // in place; coeff == 0 makes P null; a
                                                    // negative deg keeping degrees >= 0 is fine
void deriv(Polynome P1, Polynome *P2);              // a constant's derivative is null

// Queries. coef above the degree, below 0, or of the null polynomial writes "ERREUR" and
// returns -1.0; an absent power at or below the degree is 0.0.
Bool nul(Polynome P);
int degre(Polynome P); // -1 for the null polynomial
float coef(Polynome P, int i);
float poly(Polynome P, float x); // Horner over every power, rounded to float at every step

// Display in decreasing powers; ends no line, except for the null polynomial.
void affpol(Polynome P);

// Memory. Gives every cell of *P back for reuse and makes *P null. As with free, no other
// variable may still designate those cells: a handle copied by value (Q = P) shares them, and
// using it afterwards, as an operand, in place, or by libere again, uses cells that a later
// list may hold. The calling thread's store takes the cells, whichever thread took them; beyond
// 2^16 free cells a thread keeps, and from a thread_local destructor that runs after the
// thread's store ended, they go to a pool from which any thread that runs out takes them,
// lowest addresses first (so that lists built from them lie in order in memory), and the pages
// of blocks whose cells are all free go back to the system (64-bit Linux), their
// addresses still mapped (a stale handle into them reads zeros: a cell 0*X^0 that ends its
// list). Takes no cell, so it cannot fail.
void libere(Polynome *P);

// Threads. A product of at least 2^14 term products (2^22 on dense terms) may be shared among
// up to n threads, each summing ranges of its degrees in the order above, so that its cells and
// bits do not depend on n; a smaller one runs on the calling thread alone. Until taches is first
// called, the environment variable POLYNOMES_THREADS sets n (read once, by the first product
// large enough to ask; anything but an integer from 1 to 1024 is ignored with one line on
// standard error), else n is 1. n outside 1..1024 writes "ERREUR" and changes nothing. n is an
// upper bound: a product takes no more threads than the CPUs the process may run on (its
// affinity mask), and no more workers start than a product takes. The threads besides the
// caller are workers started by the first product that needs them and kept, waiting, for the
// next ones (also from other threads) until the process exits.
void taches(int n);

// Evaluation besides poly. polys gives poly's bits at every point (where a NaN point meets a
// NaN coefficient, a NaN: which of the two, the compiler's order of the operands decides),
// vectorised across points, and shares the points among threads as a product does (taches)
// from 2^23 steps, points times powers. polytermes and polyprecis compute in double and round
// to float once, so their bits are not poly's. polytermes sums c * x^d over the cells whose c
// is not 0, each power by squaring, so that its cost grows with the cells, not the degree:
// within half a float ulp plus about (cells + degree) * 2^-53 * sum |c x^d| of the exact
// value, where poly may be 2 * degree * 2^-24 * sum |c x^d| away. polyprecis is Horner in
// double from cell to cell, by x^gap across a gap (by squaring), at least as accurate as
// compensated Horner in float over every power (README), with a bound on its error kept
// alongside. The exact value is that of the coefficients at x as real numbers. None of them
// writes a message or takes a cell.
void polys(Polynome P, const float *x, float *y, int n); // y[k] = poly(P, x[k]) for k < n; y may
                                                         // be x; n <= 0 does nothing
float polytermes(Polynome P, float x);
float polyprecis(Polynome P, float x, float *borne); // *borne >= |value - exact|, the rounding
                                                     // included; +inf if value is not finite

// More arithmetic, built on mult and add. Refusals write "ERREUR" and change nothing; outputs
// may be operands, and on an exhausted heap std::bad_alloc leaves them unchanged.
//
// divise: P1 = Q·P2 + R, R below the degree of the divisor's leading cell, its first whose
// coefficient is not 0 (zero cells before it take no part; a null P2 or one of zero cells only
// refuses). Long division: from the remainder's highest cell down to that degree, each cell of
// the remainder (a copy of P1) is taken out and, unless it holds 0, gives the quotient cell
// q = coefficient / lead, and q times each later cell of P2, in P2's order, is subtracted from
// the remainder, as c - q·b from the cell of that degree, or from +0 in a new one. Cells that
// cancel below the leading degree are kept in R. Every product is therefore subtracted on its
// degree in decreasing degree of its quotient cell; sparse operands divide in time that grows with
// their terms, not their degrees. If Q and R are one variable, it gets R.
void divise(Polynome P1, Polynome P2, Polynome *Q, Polynome *R);
void primitive(Polynome P1, Polynome *P2); // c·X^k becomes (c / (float)(k + 1))·X^(k + 1), zero
                                           // cells too; refuses a degree of INT_MAX
void compose(Polynome P1, Polynome P2, Polynome *P3); // P1(P2): Horner over P1's cells, from
                                                      // the top, each gap of g degrees a mult by
                                                      // puissance(P2, g) then add of the cell;
                                                      // refuses a degree above INT_MAX
void puissance(Polynome P1, int n, Polynome *P2);     // P1^n, P1^0 = 1: from P1, for each bit of n
                                                      // below its highest, from the top, a square
                                                      // by mult, then a mult by P1 if the bit is
                                                      // 1; refuses n < 0 and a degree above INT_MAX
void multbas(Polynome P1, Polynome P2, int n, Polynome *P3); // mult's cells of degree below n,
                                                             // at the cost of the products kept;
                                                             // n <= 0 gives null; refuses as
                                                             // mult does

// Messages. Where the operations write their refusals ("ERREUR") and plus its display of a
// polynomial it leaves unchanged: standard output until the first call, then out, or nowhere
// for nullptr; affpol always writes to standard output. One setting for the whole process,
// every thread's messages included; out must stay open while it is chosen.
// polynomes::messages (<polynomes/polynomial.h>) sets both forms'.
void messages(std::FILE *out);

// Cells edited by hand. A program may change a list's cells itself as long as the list stays
// in strictly decreasing degree with degrees >= 0: change a coefficient; change degrees keeping
// the order; unlink a cell (link the cell before it, or the handle, to the one after it, and
// set its own lien to null) and give it back, keep it, or link it into another list; link in a cell
// taken out of another list. plus, which starts where the thread's last plus on the same handle
// left off, checks that the cell it touched last still follows the one before it, and gives the
// walk from the head's result after any of these. Cutting a list (a lien set to null, or linked
// past two or more cells) takes out cells no such check sees: before the next plus on the shortened
// list, give the cells cut off back with libere in the same thread (copie them first to keep
// their terms), or pass the handle through zero (Polynome kept = P; zero(&P); P = kept;),
// which forgets where plus left off in it. The same holds for a handle that receives a list
// after another thread gave back cells of the list it held.

} // namespace polyp

#pragma GCC visibility pop
#pragma pop_macro("False")
#pragma pop_macro("True")
#pragma pop_macro("Bool")

#endif
