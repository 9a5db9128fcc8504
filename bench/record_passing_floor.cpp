// The array form's callers (record_passing_floor.h), built with whatever flags this file is
// compiled with: the strategy's copy defines BENCH_CALLERS as callers_copy_strategy.
#include "record_passing_floor.h"

#ifndef BENCH_CALLERS
#define BENCH_CALLERS callers
#endif

namespace bench::BENCH_CALLERS {

namespace {
// noipa: so that the records stay passed by value, never turned into references.
__attribute__((noipa)) void take_two_records(polyt::Polynome P1, polyt::Polynome P2,
                                             polyt::Polynome *P3) {
    *P3 = P1;
    P3->degre = P2.degre;
}
} // namespace

void pass_two_records(const polyt::Polynome &P1, const polyt::Polynome &P2, polyt::Polynome *P3) {
    take_two_records(P1, P2, P3);
}

void mult(const polyt::Polynome &P1, const polyt::Polynome &P2, polyt::Polynome *P3) {
    polyt::mult(P1, P2, P3);
}

} // namespace bench::BENCH_CALLERS
