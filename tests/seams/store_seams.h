// What tests, the fuzzer and the benchmark need of the cell store and no program has: they link
// the test build of the list library, whose store reports to these seams. Each seam is about the
// calling thread's store.
#ifndef STORE_SEAMS_H
#define STORE_SEAMS_H

#include <cstddef>

namespace polyp::store {

// Cells the calling thread took and did not give back (cells it gave back for other threads
// count against it).
std::size_t cells_in_use();

// Frees every block, and empties the shared pool and the calling thread's store, for runs far
// longer than a program's. Every list built so far becomes invalid; no thread but the caller may
// have taken a cell and still run.
void release_all();

// After `cells` more successful takes in the calling thread, the next one throws std::bad_alloc.
// A negative count lifts the limit.
void fail_after(long cells);

} // namespace polyp::store

#endif
