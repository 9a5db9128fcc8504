// The cell store's own state, shared by the store and by what starts it afresh between the runs
// of tests and of the benchmark (tests/support/store_reset.cpp), which changes none of its code.
#ifndef CELL_STORE_STATE_H
#define CELL_STORE_STATE_H

#include "cell_store.h"

#include <cstddef>
#include <mutex>
#ifdef POLY_THREAD_SLOT
#include <type_traits>
#endif

namespace polyp::store::detail {

// The calling thread's store, besides what the inline paths read.
struct ThreadStore {
    Cellule *range_end;           // of the range cursor.next_unused is in
    Cellule *free_cells;          // given back in this thread, linked through lien
    Cellule *last_free;           // the last cell of that chain
    std::size_t next_block_cells; // 0 until the first block
    bool hands_over_at_exit;
#ifdef POLYP_STORE_SEAMS
    Cellule *range_start;
#endif
};

#ifdef POLY_THREAD_SLOT
// The thread's store in memory of its own, what the inline paths read first: the slot's address
// of it is the store's. It outlives the emulated thread-local variables, which are gone when a
// thread's exit handlers run, so that the store is handed over at exit there too; the handler
// then frees it and empties the slot.
struct LocalStore {
    Local local;
    ThreadStore own;
};
static_assert(std::is_standard_layout_v<LocalStore> && offsetof(LocalStore, local) == 0);

inline ThreadStore &own_of(Local &local) { return reinterpret_cast<LocalStore &>(local).own; }
#else
extern POLY_THREAD_LOCAL ThreadStore own_of_thread;
inline ThreadStore &own_of(Local &) { return own_of_thread; }
#endif

// What all threads share, under its lock. Constant-initialised and never destroyed, so usable
// from any static constructor or destructor.
struct Shared {
    std::mutex lock;
    // Every block, newest first, linked through its first cell: kept reachable to the end, so
    // that leak checkers count the blocks as kept rather than lost.
    Cellule *newest_block = nullptr;
    // What ended threads left: their free cells in one chain, and the unused ends of their
    // blocks, each range's first cell holding its length in degre and linking to the next range.
    Cellule *free_cells = nullptr;
    Cellule *last_free = nullptr;
    Cellule *ranges = nullptr;
};
extern Shared shared;

// Lets take_cell's inline test pass only while it has nothing else to look at.
void update_fast_end(Local &local);

// Blocks of this size and more are aligned to it and, on Linux, marked for transparent huge
// pages: a block's first touch then maps one page of 2 MB rather than 512 of 4 KB. Each block's
// first cell holds its size in degre.
constexpr std::size_t huge_page = std::size_t{1} << 21;

} // namespace polyp::store::detail

#endif
