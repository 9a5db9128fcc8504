#ifndef BENCH_RECORD_PASSING_FLOOR_H
#define BENCH_RECORD_PASSING_FLOOR_H

#include <polynomes/polyt.h>

// Takes two records by value and writes a third, as the array operations do, and nothing else.
void pass_two_records(polyt::Polynome P1, polyt::Polynome P2, polyt::Polynome *P3);

#endif
