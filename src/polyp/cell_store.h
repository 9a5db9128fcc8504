// The list form's cell store: one per thread, handing out cells from blocks that live until the
// process ends, so that a list stays readable from any thread and from any static destructor.
#ifndef CELL_STORE_H
#define CELL_STORE_H

#include "common/thread_pointer.h"
#include <polynomes/polyp.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#ifdef POLY_THREAD_SLOT
#include <type_traits>
#endif

namespace polyp::store {

namespace detail {
// Where the thread's next cell comes from. Its common case is inline and tests one pointer:
// fast_end equals next_unused whenever something comes before the range (cells given back to
// reuse, which the inline path pops too, a range used up, a failure planned by a test build).
struct Cursor {
    Cellule *next_unused; // in the thread's current range of a block
    Cellule *fast_end;
    Cellule *free_cells;    // given back in this thread, linked through lien
    Cellule *range_end;     // of the range next_unused is in
    std::size_t free_count; // the cells of free_cells
};

// Where the thread's last plus on one list left off (polyp_plus.cpp), kept with the cursor so
// that plus reaches both through one thread pointer. A hint is empty when handle is null.
struct PlusHint {
    Polynome *handle;    // the list's handle, by which plus finds the hint
    const Cellule *head; // the list's first cell after that plus
    const Cellule *pred; // the cell whose lien held cell then, or null where cell was the head
    Cellule *cell;       // the cell that plus put or changed
    unsigned used;       // PlusHints::clock at its last use; 0 when empty
};

// A few lists built in turn each keep their own hint; a new list takes an empty one's place, or
// that of the one used longest ago (a temporary given back, whose hint libere forgot, leaves
// the lists being built theirs).
constexpr int plus_hints = 4;
struct PlusHints {
    PlusHint slot[plus_hints];
    unsigned clock; // counts the uses of hints
};

// The slot last_given, for a cell given back alone: closed until the thread has registered its
// hand-over at exit (which empties the slot) and again once that has run, so that the inline
// path of give_back asks one question of the thread's store.
enum LastGiven : unsigned char { last_given_closed, last_given_empty, last_given_full };

// What the inline paths read of the thread's store. A cell given back alone, a temporary's, waits
// in last_given for the next list's first cell (plus on an empty list), so that a temporary of one
// term made and given back again and again passes one cell through one slot: no link of the cell
// read back, no count changed, and nothing in take_cell's inline path, which lists' runs of cells
// take, nor in fast_end's rule. Taking the cell changes only the state; giving the same cell back
// leaves the pointer as it is. It is not one of the cursor's free cells; the thread's store holds
// it as it holds them.
struct Local {
    Cursor cursor;
    PlusHints hints;
    Cellule *last_given; // a cell given back alone, while last_given_state is last_given_full
    LastGiven last_given_state;
};
Cellule *take_cell_slowly(Local &local);

#ifdef POLY_THREAD_SLOT
extern polynomes::detail::ThreadSlot local_slot;
Local &local_slowly(); // the thread's first access, or no slot left
inline Local &local() {
    if (void *local = local_slot.get())
        return *static_cast<Local *>(local);
    return local_slowly();
}
// The thread's store where it is reached without a call into the store, else null: for inline
// paths that leave the rest to a call out of line, so that they keep no frame and save no
// register (i386).
inline Local *local_without_call() { return static_cast<Local *>(local_slot.get_in_block()); }
#else
extern POLY_THREAD_LOCAL Local local_of_thread;
inline Local &local() { return local_of_thread; }
inline Local *local_without_call() { return &local_of_thread; } // a TLS access, as local()
#endif

// What give_back writes into the degree of every cell it takes back: below every degree a list
// holds, so that plus never takes a cell given back (until it is taken again) for one ahead of
// a new term.
constexpr int given_back_degree = -1;

// Forgets every hint of the calling thread's plus: where the thread takes the cells of a block
// whose pages went back, and in the store's resets.
inline void forget_hints(Local &local) { local.hints = {}; }
// Puts a cell given back alone into an empty last_given; where the cell is the one there before,
// only the state is written.
inline void fill_last_given(Local &local, Cellule *cell) {
    local.last_given_state = last_given_full;
    if (__builtin_expect(local.last_given != cell, 0))
        local.last_given = cell;
}
// Whether a hint names `cell` as its list's first cell or as its remembered predecessor.
inline bool named_by_hints(const Local &local, const Cellule *cell) {
    for (const PlusHint &hint : local.hints.slot)
        if (cell == hint.pred || cell == hint.head)
            return true;
    return false;
}
} // namespace detail

// The calling thread's store, fetched once by code that takes many cells in a row in one thread
// and passed down.
using Thread = detail::Local;
inline Thread &this_thread() { return detail::local(); }

// A cell whose fields are not set, from the calling thread's store. Throws std::bad_alloc when
// no memory is left.
#ifdef POLYP_STORE_SEAMS
namespace seams_hooks {
bool taking_back_inline(); // false when a test planned a failure; else counts the cell taken
bool slow_path_wanted();
} // namespace seams_hooks
#endif

namespace detail {
// The cell given back last, as from a stack; the range is next once there is none.
inline Cellule *pop_free_cell(Cursor &c) {
    Cellule *const cell = c.free_cells;
    Cellule *const next = cell->lien;
    c.free_cells = next;
    --c.free_count;
    if (next == nullptr)
        c.fast_end = c.range_end;
    return cell;
}
inline bool taking_back_inline() {
#ifdef POLYP_STORE_SEAMS
    return seams_hooks::taking_back_inline();
#else
    return true;
#endif
}
} // namespace detail

// The cell take_cell gives comes from its inline paths, with no call: from the range or from
// the free cells (in the test build, no failure is planned either).
inline bool takes_inline(const Thread &thread) {
    const detail::Cursor &c = thread.cursor;
#ifdef POLYP_STORE_SEAMS
    if (seams_hooks::slow_path_wanted())
        return false;
#endif
    return c.next_unused != c.fast_end || c.free_cells != nullptr;
}

// The cell a give_back of one cell left in last_given, or null: for a list's first cell, before
// take_cell.
inline Cellule *take_last_given(Thread &thread) {
    if (thread.last_given_state != detail::last_given_full || !detail::taking_back_inline())
        return nullptr;
    thread.last_given_state = detail::last_given_empty;
    return thread.last_given;
}

inline Cellule *take_cell(Thread &thread) {
    detail::Cursor &c = thread.cursor;
    if (c.next_unused != c.fast_end)
        return c.next_unused++;
    if (c.free_cells != nullptr && detail::taking_back_inline())
        return detail::pop_free_cell(c);
    return detail::take_cell_slowly(thread);
}
inline Cellule *take_cell() { return take_cell(this_thread()); }

// Takes back every cell of a chain no variable designates, whichever thread took them, onto the
// calling thread's free cells (a cell alone into last_given, if empty); beyond kept_free_cells, or
// from a thread whose store has ended, they go on to the pool, where any thread that runs out takes
// them. Writes given_back_degree into each, and forgets the calling thread's plus hints whose
// list's first cell or remembered predecessor is one of them.
void give_back(Cellule *first);

// Gives what the calling thread's store still holds (the cells given back to it, the rest of its
// range) to the pool for other threads. For a thread about to end: its own exit handler would do
// the same, but under MinGW it runs once the thread's store is gone.
void hand_over();

#ifdef POLYP_STORE_SEAMS
// Only in the test build of the library: what the store tells its seams (tests/seams/) and what
// they may ask of it, all about the calling thread's store.
namespace seams_hooks {
void before_slow_take();       // throws std::bad_alloc when a test planned a failure
void taken(std::size_t cells); // from a range now left, or from the free cells
void given_back(std::size_t cells);
std::size_t taken_from_current_range();
void refresh_fast_end();
void reset_counts(); // when the store starts afresh (tests/support/store_reset.cpp)
} // namespace seams_hooks
#endif

// give_back, with its commonest path inline: libere's, so that a temporary given back takes no
// call. A cell alone, named by no hint, goes to an empty last_given; the rest goes to give_back.
inline void give_back_inline(Cellule *first) {
    if (__builtin_expect(first != nullptr && first->lien == nullptr, 1)) { // laid out first
        detail::Local *const local = detail::local_without_call();
        if (local != nullptr && local->last_given_state == detail::last_given_empty &&
            !detail::named_by_hints(*local, first)) {
            first->element.degre = detail::given_back_degree;
#ifdef POLYP_STORE_SEAMS
            seams_hooks::given_back(1);
#endif
            detail::fill_last_given(*local, first);
            return;
        }
    }
    give_back(first);
}

// ---- The store's own state, besides what the inline paths read: for cell_store.cpp, and for
// what starts the store afresh between the runs of tests and of the benchmark
// (tests/support/store_reset.cpp), which changes none of its code.

namespace detail {

// The calling thread's store, besides what the inline paths read.
struct ThreadStore {
    Cellule *last_free;           // the last cell of cursor.free_cells
    std::size_t next_block_cells; // 0 until the first block
    bool hands_over_at_exit;
    // Its end-of-thread hand-over has run: what a later destructor of the thread gives back goes
    // straight to the pool, and each cell it takes comes from there (ELF builds; under MinGW the
    // store is freed then, and a later access makes a new one).
    bool ended;
    // The words of bits the next piece from the pool takes at most: from first_piece_words
    // after each hand-over, doubled at each piece up to piece_words (0: first_piece_words).
    int next_piece_words;
#ifdef POLYP_STORE_SEAMS
    Cellule *range_start;
#endif
};

// The free cells a thread keeps for itself, besides last_given: beyond them, its chain of free
// cells moves to the pool in one splice. 1 MB of cells on 64-bit, so that a thread that only gives
// back (a consumer of lists, a caller whose workers took the cells) holds no more than that.
constexpr std::size_t kept_free_cells = std::size_t{1} << 16;
// A long chain given back is cut into pieces of this many cells as it is walked, each moved to
// the pool while its cells are still in cache.
constexpr std::size_t piece_cells = std::size_t{1} << 16;
// A thread that runs out takes the pool's free cells of lowest address, from at most this many
// words of its blocks' bitmaps (16384 cells where they are all free): few enough that their copy
// fits on the stack, so that the chain is linked once the lock is let go. As tcmalloc's thread
// caches start their batches small, a thread takes first_piece_words first after each hand-over
// (a product's worker after each job), twice as many at each piece after, so that a worker whose
// part needs a few thousand cells links, and hands back unused, a few thousand at most rather
// than 16384, while a long run of takes soon takes the largest pieces.
constexpr int piece_words = 256;
constexpr int first_piece_words = 16;

// A block of cells, in the index of every block. The pool is the set of bits: bit k of `bits` is
// set while cell k is free in the pool. `low_word` is no higher than the block's lowest word with
// a bit set. `returned` marks a block whose pages went back to the system, its bits all clear,
// taken whole by the next thread that runs out.
struct Block {
    Cellule *first; // which holds the block's size in degre, and is never handed out
    std::uint64_t *bits;
    std::size_t cells;
    std::size_t free; // bits set
    std::size_t low_word;
    bool returned;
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
    // Every block in increasing address (grown with realloc, never freed, and so keeping every
    // block reachable for leak checkers), with the bitmaps that make the pool: what threads move
    // out (their surplus, what they held at their end, what they gave back after it) is bits
    // set, and a thread that runs out takes the lowest ones, so that the cells it takes next lie
    // in increasing address however the lists given back were interleaved.
    Block *blocks = nullptr;
    std::size_t block_count = 0, block_capacity = 0;
    std::size_t lowest = 0;     // no block below this one in the index has a bit set
    std::size_t pool_cells = 0; // bits set in every block
    std::size_t next_pass = 0;  // the pool's size at which the next pass looks for whole free
                                // blocks; 0: return_threshold
    // For the seams and the README's figures: every block's cells, and the blocks given back.
    std::size_t cells_in_blocks = 0, blocks_in_all = 0, blocks_returned = 0;
};
extern Shared shared;

// Lets take_cell's inline test pass only while it has nothing else to look at.
void update_fast_end(Local &local);

// Blocks of this size and more are aligned to it and, on Linux, marked for transparent huge
// pages: a block's first touch then maps one page of 2 MB rather than 512 of 4 KB. Each block's
// first cell holds its size in degre.
constexpr std::size_t huge_page = std::size_t{1} << 21;

// Once the pool holds this many cells (16 MB on 64-bit), and again each time it has doubled
// since, a pass finds the blocks all of whose cells are free and gives their pages back.
constexpr std::size_t return_threshold = std::size_t{1} << 20;

} // namespace detail

} // namespace polyp::store

#endif
