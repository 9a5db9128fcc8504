// Calls into the array form as a program's own code makes them, in files of their own so that
// they cannot be inlined and the copies of the records stay; built twice (bench/CMakeLists.txt).
#ifndef BENCH_RECORD_PASSING_FLOOR_H
#define BENCH_RECORD_PASSING_FLOOR_H

#include <polynomes/polyt.h>

namespace bench {

// With the flags a program gets by default.
namespace callers {
// Passes two records by value to a function that writes a third, as the array operations take
// theirs, and nothing else: what passing the records costs, both copies made here.
void pass_two_records(const polyt::Polynome &P1, const polyt::Polynome &P2, polyt::Polynome *P3);
// polyt::mult, its records copied here.
void mult(const polyt::Polynome &P1, const polyt::Polynome &P2, polyt::Polynome *P3);
} // namespace callers

// The same with the project's memcpy strategy, vector moves where GCC's generic tuning copies a
// 284-byte record with rep movsq: for comparison.
namespace callers_copy_strategy {
void pass_two_records(const polyt::Polynome &P1, const polyt::Polynome &P2, polyt::Polynome *P3);
void mult(const polyt::Polynome &P1, const polyt::Polynome &P2, polyt::Polynome *P3);
} // namespace callers_copy_strategy

} // namespace bench

#endif
