// Where plus puts a term: the walk from the head, which is the definition, and the same walk
// started where the thread's last plus left off, which makes building a list in either order
// of degrees cost O(1) a term.
#ifndef POLYP_PLUS_H
#define POLYP_PLUS_H

#include <polynomes/polyp.h>

namespace polyp::detail {

// The link from which a term of degree deg belongs: its cell has degree deg or less, or is null.
Cellule **link_for(Cellule **link, int deg);

// Adds coeff·X^deg at `link`, found by link_for: into the cell of that degree, or in a new one.
void add_term_at(Cellule **link, float coeff, int deg);

// plus's work once its arguments are accepted (deg >= 0, coeff != 0).
void plus_walk(Polynome *P, float coeff, int deg); // the definition
void plus_from_hint(Polynome *P, float coeff, int deg);

} // namespace polyp::detail

#endif
