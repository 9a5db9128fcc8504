// Cells come from blocks so that a term costs no allocation of its own. Each thread takes cells
// from a range of a block of its own and reuses the cells it gives back, without a lock; the
// lock is taken only to register a new block, and when a thread ends or finds its own cells used
// up, to leave or adopt what an ended thread had not used. No block is ever freed: every list
// stays valid for every thread and every static destructor, to the very end of the process.
#include "cell_store.h"

#include "common/fork_guard.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#ifdef POLY_THREAD_SLOT
#include <cstdlib>
#include <type_traits>
#endif

namespace polyp::store {

detail::Shared detail::shared;
#ifndef POLY_THREAD_SLOT
POLY_THREAD_LOCAL detail::ThreadStore detail::own_of_thread = {};
#endif

namespace {

#ifdef POLY_THREAD_SLOT
using detail::LocalStore;
#endif
using detail::own_of;
using detail::shared;
using detail::ThreadStore;
using detail::update_fast_end;

constexpr std::size_t first_block_cells = 256;
constexpr std::size_t largest_block_cells = std::size_t{1} << 17;

#ifdef POLY_THREAD_SLOT
// Where the process has no slot left, or no memory is left for a store, the emulated variable
// serves.
thread_local LocalStore emulated = {};
#endif

void start_range(detail::Local &local, Cellule *first, Cellule *end) {
    ThreadStore &own = own_of(local);
#ifdef POLYP_STORE_SEAMS
    seams_hooks::taken(static_cast<std::size_t>(local.cursor.next_unused - own.range_start));
    own.range_start = first;
#endif
    local.cursor.next_unused = first;
    own.range_end = end;
}

// Puts a chain, from first to last, in front of the free cells of a store or of the pool.
void prepend(Cellule *first, Cellule *last, Cellule *&free_cells, Cellule *&last_free) {
    last->lien = free_cells;
    if (free_cells == nullptr)
        last_free = last;
    free_cells = first;
}

// At the end of a thread, what its store still holds goes to the pool for the next thread that
// runs out. Cells it takes after this (from a later destructor of the thread) come from the pool
// and stay in their block; in the Windows build, whose store is then freed, a new store takes
// them and is handed over in turn.
void hand_over_leftovers(detail::Local &local) {
    ThreadStore &own = own_of(local);
    std::lock_guard<std::mutex> hold(shared.lock);
    if (own.free_cells != nullptr)
        prepend(own.free_cells, own.last_free, shared.free_cells, shared.last_free);
    if (local.cursor.next_unused != own.range_end) {
        Cellule *range = local.cursor.next_unused;
        range->element.degre = static_cast<int>(own.range_end - range);
        range->lien = shared.ranges;
        shared.ranges = range;
    }
    own.free_cells = own.last_free = nullptr;
    start_range(local, nullptr, nullptr);
    update_fast_end(local);
}

struct HandOverAtExit {
    HandOverAtExit() = default;
    HandOverAtExit(const HandOverAtExit &) = delete;
    HandOverAtExit &operator=(const HandOverAtExit &) = delete;
    ~HandOverAtExit();
};

Cellule *allocate(std::size_t cells) {
    const std::size_t bytes = cells * sizeof(Cellule);
    if (bytes < detail::huge_page)
        return new Cellule[cells];
    void *block = ::operator new[](bytes, std::align_val_t{detail::huge_page});
#if defined(__linux__)
    madvise(block, bytes, MADV_HUGEPAGE); // a hint: without it, or refused, pages of 4 KB
#endif
    return static_cast<Cellule *>(block);
}

// The only allocation of cells; tests/memcheck.supp names it as memory kept on purpose. The
// first block sets up the store: from then on, a child of fork finds the lock free.
Cellule *new_block(std::size_t cells) {
    static const bool kept_across_fork = (polynomes::detail::keep_across_fork(shared.lock), true);
    (void)kept_across_fork;
    Cellule *block = allocate(cells);
    std::lock_guard<std::mutex> hold(shared.lock);
    block->element.degre = static_cast<int>(cells); // read by the resets of tests and the benchmark
    block->lien = shared.newest_block;
    shared.newest_block = block;
    return block;
}

// Once the thread has cells of its own (from a block, the pool, or given back). The handler is
// an emulated thread-local variable under MinGW: registered out of line, once a thread, so that
// taking a cell never reaches for the emulation.
__attribute__((noinline, cold)) void register_hand_over_at_exit(ThreadStore &own) {
    static thread_local HandOverAtExit at_exit;
    (void)at_exit;
    own.hands_over_at_exit = true;
}
void hand_over_at_exit(ThreadStore &own) {
    if (!own.hands_over_at_exit)
        register_hand_over_at_exit(own);
}

#ifdef POLY_THREAD_SLOT
// Empties the slot: an access after this, from a later destructor of the thread, makes a new
// store, handed over in turn.
void free_local_store() {
    void *store = detail::local_slot.get();
    if (store == nullptr)
        return;
    detail::local_slot.set(nullptr);
    std::free(store);
}
#endif

HandOverAtExit::~HandOverAtExit() {
    hand_over_leftovers(detail::local());
#ifdef POLY_THREAD_SLOT
    free_local_store();
#endif
}

// Called once the thread's free cells and range are used up.
void refill(detail::Local &local) {
    ThreadStore &own = own_of(local);
    hand_over_at_exit(own);
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (shared.free_cells != nullptr) {
            // Cells other threads gave back, which this thread's hints may name.
            detail::forget_hints(local);
            own.free_cells = shared.free_cells;
            own.last_free = shared.last_free;
            shared.free_cells = shared.last_free = nullptr;
            return;
        }
        if (Cellule *range = shared.ranges) {
            shared.ranges = range->lien;
            start_range(local, range, range + range->element.degre);
            return;
        }
    }
    if (own.next_block_cells == 0)
        own.next_block_cells = first_block_cells;
    const std::size_t cells = own.next_block_cells;
    Cellule *block = new_block(cells); // on std::bad_alloc nothing has changed
    start_range(local, block + 1, block + cells);
    if (cells < largest_block_cells)
        own.next_block_cells = cells * 2;
}

Cellule *take(detail::Local &local) {
    ThreadStore &own = own_of(local);
#ifdef POLYP_STORE_SEAMS
    seams_hooks::before_slow_take();
#endif
    if (own.free_cells == nullptr && local.cursor.next_unused == own.range_end)
        refill(local);
    if (Cellule *cell = own.free_cells) {
        own.free_cells = cell->lien;
#ifdef POLYP_STORE_SEAMS
        seams_hooks::taken(1);
#endif
        return cell;
    }
    return local.cursor.next_unused++;
}

} // namespace

void detail::update_fast_end(Local &local) {
    const ThreadStore &own = own_of(local);
    bool slow = own.free_cells != nullptr;
#ifdef POLYP_STORE_SEAMS
    slow = slow || seams_hooks::slow_path_wanted();
#endif
    local.cursor.fast_end = slow ? local.cursor.next_unused : own.range_end;
}

#ifdef POLY_THREAD_SLOT
polynomes::detail::ThreadSlot detail::local_slot;

// Once a thread, or on every access where the process had no slot left.
__attribute__((noinline, cold)) detail::Local &detail::local_slowly() {
    if (!local_slot.ready())
        return emulated.local;
    void *memory = std::malloc(sizeof(LocalStore));
    if (memory == nullptr)
        return emulated.local; // a store that is never handed over, rather than none
    LocalStore *store = new (memory) LocalStore{};
    local_slot.set(&store->local);
    hand_over_at_exit(store->own); // which frees it
    return store->local;
}
#else
POLY_THREAD_LOCAL detail::Local detail::local_of_thread = {};
#endif

void hand_over() { hand_over_leftovers(detail::local()); }

Cellule *detail::take_cell_slowly(Local &local) {
    Cellule *cell = take(local);
    update_fast_end(local);
    return cell;
}

// The plus hints of this thread whose list's first cell, or whose cell before the one plus
// touched, is given back are forgotten here, so that such a cell, once taken again, cannot pass
// for the one a hint names (polyp_plus.cpp: with those two in place, the cell plus touched is in
// the list). The cells are first tested against the span of the named addresses, which the
// cells of a product given back, taken after its operands', mostly fall outside.
void give_back(Cellule *first) {
    if (first == nullptr)
        return;
    detail::Local &local = detail::local();
    detail::PlusHint *const hints = local.hints.slot;
    std::uintptr_t lowest = UINTPTR_MAX, highest = 0;
    for (int h = 0; h < detail::plus_hints; ++h)
        for (const Cellule *named : {hints[h].head, hints[h].pred})
            if (named != nullptr) {
                const auto at = reinterpret_cast<std::uintptr_t>(named);
                lowest = at < lowest ? at : lowest;
                highest = at > highest ? at : highest;
            }
    std::size_t cells = 1;
    Cellule *last = first;
    for (;; last = last->lien) {
        const auto at = reinterpret_cast<std::uintptr_t>(last);
        if (at >= lowest && at <= highest)
            for (int h = 0; h < detail::plus_hints; ++h)
                if (last == hints[h].pred || last == hints[h].head)
                    hints[h] = {};
        last->element.degre = detail::given_back_degree;
        if (last->lien == nullptr)
            break;
        ++cells;
    }
    ThreadStore &own = own_of(local);
    prepend(first, last, own.free_cells, own.last_free);
    hand_over_at_exit(own); // a thread may give back what others took, and take nothing
#ifdef POLYP_STORE_SEAMS
    seams_hooks::given_back(cells);
#else
    (void)cells;
#endif
    update_fast_end(local);
}

#ifdef POLYP_STORE_SEAMS
std::size_t seams_hooks::taken_from_current_range() {
    detail::Local &local = detail::local();
    return static_cast<std::size_t>(local.cursor.next_unused - own_of(local).range_start);
}

void seams_hooks::refresh_fast_end() { update_fast_end(detail::local()); }
#endif

} // namespace polyp::store
