// Counts the bytes the program holds from operator new, and their peak.
#ifndef BENCH_ALLOCATION_COUNTER_H
#define BENCH_ALLOCATION_COUNTER_H

#include <cstddef>

namespace allocation_counter {

std::size_t peak();
// Starts a new peak from what is held now, and returns that.
std::size_t reset_peak();

} // namespace allocation_counter

#endif
