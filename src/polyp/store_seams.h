// What tests, the fuzzer and the benchmark need of the cell store and no program uses.
#ifndef STORE_SEAMS_H
#define STORE_SEAMS_H

#include <cstddef>

namespace polyp::store {

// Cells taken and not given back.
std::size_t cells_in_use();

// Frees every block, for runs far longer than a program's. Every list built so far becomes
// invalid.
void release_all();

// After `cells` more successful takes, the next one throws std::bad_alloc. A negative count
// lifts the limit.
void fail_after(long cells);

} // namespace polyp::store

#endif
