// The list form's cell store: one per thread, handing out cells from blocks that live until the
// process ends, so that a list stays readable from any thread and from any static destructor.
#ifndef CELL_STORE_H
#define CELL_STORE_H

#include <polynomes/polyp.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// Taking a cell reads the thread's cursor on the path of every term built. The initial-exec
// model reaches it at a fixed offset from the thread pointer, also in a shared library, where
// the default model would call __tls_get_addr on every take.
#if defined(__ELF__)
#define POLYP_STORE_THREAD __thread __attribute__((tls_model("initial-exec")))
#else
#define POLYP_STORE_THREAD thread_local
#endif

// MinGW's GCC emulates thread-local variables: every access calls __emutls_get_address, which
// goes through winpthreads' pthread_getspecific and its spin lock (15 ns an access under Wine,
// five times what taking a cell costs). There the thread's store is memory of its own whose
// address sits in a slot of the system's thread-local storage, read from the thread's
// environment block, which holds the first 64 slots at a fixed offset (TEB.TlsSlots, where
// TlsGetValue reads them): two loads.
#if defined(_WIN32) && defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define POLYP_STORE_SLOT 1
#endif

namespace polyp::store {

namespace detail {
// Where the thread's next cell comes from. Its common case is inline and tests one pointer:
// fast_end equals next_unused whenever the slow path has something to do (cells given back to
// reuse, a range used up, a failure planned by a test build).
struct Cursor {
    Cellule *next_unused; // in the thread's current range of a block
    Cellule *fast_end;
};
Cellule *take_cell_slowly();

#ifdef POLYP_STORE_SLOT
// The slot's index, below 64 once allocated; 64 before that, or if the slots the block holds
// are all taken (the slow way then serves every access).
constexpr unsigned long slots_in_block = 64;
extern std::atomic<unsigned long> cursor_slot;
Cursor &thread_cursor_slowly(); // the thread's first access, or no slot in the block

inline Cursor &thread_cursor() {
    const unsigned long slot = detail::cursor_slot.load(std::memory_order_relaxed);
    if (slot < slots_in_block) {
        void *cursor;
#if defined(__i386__)
        asm("movl %%fs:0xe10(,%1,4), %0" : "=r"(cursor) : "r"(slot));
#else
        asm("movq %%gs:0x1480(,%1,8), %0" : "=r"(cursor) : "r"(slot));
#endif
        if (cursor != nullptr)
            return *static_cast<Cursor *>(cursor);
    }
    return thread_cursor_slowly();
}
#else
extern POLYP_STORE_THREAD Cursor cursor;
inline Cursor &thread_cursor() { return cursor; }
#endif

extern std::atomic<std::uint64_t> give_backs;
} // namespace detail

// A cell whose fields are not set, from the calling thread's store. Throws std::bad_alloc when
// no memory is left.
inline Cellule *take_cell(detail::Cursor &c) {
    if (c.next_unused != c.fast_end)
        return c.next_unused++;
    return detail::take_cell_slowly();
}
inline Cellule *take_cell() { return take_cell(detail::thread_cursor()); }

// The calling thread's cursor, for code that takes many cells in a row in one thread.
inline detail::Cursor &thread_cursor() { return detail::thread_cursor(); }

// Takes back every cell of a chain no variable designates, onto the calling thread's free list,
// whichever thread took them; only this thread reuses them.
void give_back(Cellule *first);

// Gives what the calling thread's store still holds (the cells given back to it, the rest of its
// range) to the pool for other threads. For a thread about to end: its own exit handler would do
// the same, but under MinGW it runs once the thread's store is gone.
void hand_over();

// Changes whenever any thread gives a cell back (read relaxed: a list handed over by another
// thread comes with the happens-before that shows its give-backs). Until it changes, no cell
// has left a list for reuse.
inline std::uint64_t give_back_count() {
    return detail::give_backs.load(std::memory_order_relaxed);
}

#ifdef POLYP_STORE_SEAMS
// Only in the test build of the library: what the store tells its seams (tests/seams/) and what
// they may ask of it, all about the calling thread's store.
namespace seams_hooks {
void before_slow_take(); // throws std::bad_alloc when a test planned a failure
bool slow_path_wanted();
void taken(std::size_t cells); // from a range now left, or from the free cells
void given_back(std::size_t cells);
std::size_t taken_from_current_range();
void refresh_fast_end();
void free_every_block();  // of every thread: no other thread may hold a store
void reuse_every_block(); // the same, but every block kept and handed out again
} // namespace seams_hooks
#endif

} // namespace polyp::store

#endif
