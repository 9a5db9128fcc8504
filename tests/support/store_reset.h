// Starting the cell store afresh between runs, for tests and the benchmark: no program does.
// Built beside the store's own code, which it changes in nothing, so that the benchmark can time
// the library the programs run.
#ifndef TESTS_SUPPORT_STORE_RESET_H
#define TESTS_SUPPORT_STORE_RESET_H

namespace polyp::store {

// Frees every block, and empties the shared pool and the calling thread's store, for runs far
// longer than a program's. Every list built so far becomes invalid; no thread but the caller may
// have taken a cell and still run.
void release_all();
// As release_all, but the blocks are kept and hand out their cells again from the first: memory
// already touched, where a new block may come on pages the system has yet to map.
void reuse_all();

} // namespace polyp::store

#endif
