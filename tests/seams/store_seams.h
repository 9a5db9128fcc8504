// What tests and the fuzzer need of the cell store and no program has: they link the test build
// of the list library, whose store reports to these seams. Each seam is about the
// calling thread's store, but for the counts and fail_after_in_any_thread.
#ifndef STORE_SEAMS_H
#define STORE_SEAMS_H

#include "support/store_reset.h"

#include <cstddef>

namespace polyp::store {

// Cells taken and not given back, by every thread; a thread still running counts the cells of
// its current range only once it leaves it (call this when no other thread takes cells).
std::size_t cells_in_use();

// The cells of the blocks the store holds, every block's but those whose pages went back to the
// system; and those blocks, counted. What the store holds, live or free: bounded where memory
// comes back.
std::size_t cells_held();
std::size_t blocks_held();
std::size_t blocks_allocated(); // every block the store took from the system, returned or not

// release_all and reuse_all (support/store_reset.h) also set these counts to 0.

// After `cells` more successful takes in the calling thread, the next one throws std::bad_alloc.
// A negative count lifts the limit.
void fail_after(long cells);

// After `cells` more successful takes counted over every thread, each later one in any thread
// throws std::bad_alloc, until a negative count lifts the limit. A thread already running takes
// the limit into account from its next cell on only if it is the caller.
void fail_after_in_any_thread(long cells);

} // namespace polyp::store

#endif
