// A user's shared library that carries the static polynomes libraries inside it.
#ifndef OWN_LIBRARY_H
#define OWN_LIBRARY_H

// T5(x) = 16x^5 - 20x^3 + 5x, evaluated in both forms; NaN if the forms disagree.
extern "C" float own_t5(float x);

#endif
