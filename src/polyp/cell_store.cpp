// Cells come from blocks so that a term costs no allocation of its own. Each thread takes cells
// from a range of a block of its own and reuses the cells it gives back, without a lock. As in
// tcmalloc's thread caches and transfer cache, a thread keeps a bounded number of free cells and
// moves its surplus, in chains of bounded length spliced in O(1), to a pool shared under one lock,
// from which a thread that runs out takes a whole chain before it takes a new block: cells given
// back by a thread that did not take them (a product's caller, a consumer of lists) come back to
// the threads that take. The lock is taken only for those moves, for a new block, and when a
// thread ends. No block is ever freed, so that every list stays readable from every thread and
// every static destructor to the very end of the process; but, as mimalloc's segments, blocks
// are aligned to their size, so that a pass over the pool can count each block's free cells by
// masking their addresses, and give the pages of a block whose cells are all free back to the
// system (madvise), keeping its addresses for the next range taken.
#include "cell_store.h"

#include "common/fork_guard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#ifdef POLY_THREAD_SLOT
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
using detail::Block;
using detail::Chain;
using detail::own_of;
using detail::shared;
using detail::ThreadStore;
using detail::update_fast_end;

constexpr std::size_t first_block_cells = 256;
constexpr std::size_t largest_block_cells = std::size_t{1} << 17;
// Only blocks of the largest size can go back to the system, and only where that size is a
// huge page (64-bit: 2^17 cells of 16 bytes); on i386 (12-byte cells) no block does.
constexpr bool blocks_return =
#if defined(__linux__)
    largest_block_cells * sizeof(Cellule) == detail::huge_page;
#else
    false; // MinGW: blocks come from operator new, and stay; Windows could MEM_RESET them
#endif

#ifdef POLY_THREAD_SLOT
// Where the process has no slot left, or no memory is left for a store, the emulated variable
// serves.
thread_local LocalStore emulated = {};
#endif

void start_range(detail::Local &local, Cellule *first, Cellule *end) {
#ifdef POLYP_STORE_SEAMS
    ThreadStore &own = own_of(local);
    seams_hooks::taken(static_cast<std::size_t>(local.cursor.next_unused - own.range_start));
    own.range_start = first;
#endif
    local.cursor.next_unused = first;
    local.cursor.range_end = end;
}

// Puts a chain, from first to last, in front of the free cells of a store or of a pool's chain.
void prepend(Cellule *first, Cellule *last, Cellule *&free_cells, Cellule *&last_free) {
    last->lien = free_cells;
    if (free_cells == nullptr)
        last_free = last;
    free_cells = first;
}

// ---- The blocks that go back to the system, under the lock.

// The block of `cell`, if it is one that may go back; `near` is the last one found, which the
// next cell of a chain is mostly in.
Block *block_of(const Cellule *cell, Block *near) {
    const auto base = reinterpret_cast<std::uintptr_t>(cell) & ~(detail::huge_page - 1);
    if (near != nullptr && reinterpret_cast<std::uintptr_t>(near->first) == base)
        return near;
    Block *const end = shared.blocks + shared.block_count;
    Block *const at =
        std::lower_bound(shared.blocks, end, base, [](const Block &b, std::uintptr_t a) {
            return reinterpret_cast<std::uintptr_t>(b.first) < a;
        });
    return at != end && reinterpret_cast<std::uintptr_t>(at->first) == base ? at : nullptr;
}

// Registers a block that may go back; throws std::bad_alloc, with nothing changed, if the index
// cannot grow.
void index_block(Cellule *block) {
    if (shared.block_count == shared.block_capacity) {
        const std::size_t capacity = shared.block_capacity == 0 ? 64 : 2 * shared.block_capacity;
        void *grown = std::realloc(shared.blocks, capacity * sizeof(Block));
        if (grown == nullptr)
            throw std::bad_alloc();
        shared.blocks = static_cast<Block *>(grown);
        shared.block_capacity = capacity;
    }
    Block *const end = shared.blocks + shared.block_count;
    Block *const at = std::lower_bound(
        shared.blocks, end, block, [](const Block &b, const Cellule *a) { return b.first < a; });
    std::memmove(at + 1, at, static_cast<std::size_t>(end - at) * sizeof(Block));
    *at = Block{block, 0, false};
    ++shared.block_count;
}

// A block whose pages went back, taken whole by a thread that runs out: its addresses again.
Cellule *take_returned_block() {
    if (shared.blocks_returned == 0)
        return nullptr;
    for (std::size_t b = 0; b < shared.block_count; ++b)
        if (shared.blocks[b].returned) {
            shared.blocks[b].returned = false;
            --shared.blocks_returned;
            return shared.blocks[b].first;
        }
    return nullptr;
}

constexpr std::size_t being_returned = ~std::size_t{0};

// The pages of a block whose cells are all free go back to the system; its addresses stay mapped
// and read as zeros until written again. MADV_DONTNEED rather than MADV_FREE: the resident size
// falls at once, where MADV_FREE leaves the pages counted until the system is short of memory,
// and the next use of the block refaults zeroed pages either way. The whole block goes, so that
// its next use may fault in one huge page again rather than 511 small ones: what the store needs
// of the block, its address, is in the index, and no list of the store runs through it. The
// refaults are the price: a 10^4 x 10^4 sparse product given back between runs, on one thread,
// 2.6-2.9 s a run, as against 2.2-2.4 s when no block went back.
// A zeroed cell reads as 0*X^0 with a null lien: a walk through a stale handle stops there, and in
// a program that keeps the rules of polyp.h no hint of plus names one: a hint is used only while
// the list still starts at its first cell and its predecessor links to its cell, and a block
// with a cell in a list is never returned. A thread that takes a returned block forgets its
// hints all the same, as it does for cells others gave back: the block's cells were in lists.
void return_pages(Cellule *block) {
#if defined(__linux__)
    madvise(block, detail::huge_page, MADV_DONTNEED);
#else
    (void)block;
#endif
}

// Finds the blocks all of whose cells are free, in the pool's chains and ranges, takes their
// cells out of the chains and ranges, gives their pages back and marks them in the index, from
// which the next thread to run out takes one whole before a new block. Two walks
// over the pool's cells, run once the pool has doubled since the last pass: amortised, a few
// steps a cell given back.
void return_free_blocks() {
    for (std::size_t b = 0; b < shared.block_count; ++b)
        shared.blocks[b].free = 0;
    Block *near = nullptr;
    for (int c = 0; c < shared.chain_count; ++c)
        for (const Cellule *cell = shared.chains[c].first; cell != nullptr; cell = cell->lien)
            if ((near = block_of(cell, near)) != nullptr)
                ++near->free;
    for (const Cellule *range = shared.ranges; range != nullptr; range = range->lien)
        if ((near = block_of(range, near)) != nullptr)
            near->free += static_cast<std::size_t>(range->element.degre);
    std::size_t whole = 0;
    for (std::size_t b = 0; b < shared.block_count; ++b) {
        Block &block = shared.blocks[b];
        if (!block.returned && block.free == largest_block_cells - 1) {
            block.free = being_returned;
            ++whole;
        }
    }
    if (whole == 0)
        return;
    // Their cells out of the chains, each chain kept in its order; a chain left empty goes.
    std::size_t pool_cells = 0;
    int kept = 0;
    for (int c = 0; c < shared.chain_count; ++c) {
        Chain chain = shared.chains[c];
        Cellule *first = nullptr, **link = &first, *last = nullptr;
        std::size_t cells = 0;
        for (Cellule *cell = chain.first; cell != nullptr; cell = cell->lien) {
            near = block_of(cell, near);
            if (near != nullptr && near->free == being_returned)
                continue;
            *link = cell;
            link = &cell->lien;
            last = cell;
            ++cells;
        }
        *link = nullptr;
        if (cells != 0)
            shared.chains[kept++] = Chain{first, last, cells, chain.from};
        pool_cells += cells;
    }
    shared.chain_count = kept;
    shared.pool_cells = pool_cells;
    for (Cellule **link = &shared.ranges; *link != nullptr;) {
        near = block_of(*link, near);
        if (near != nullptr && near->free == being_returned)
            *link = (*link)->lien;
        else
            link = &(*link)->lien;
    }
    for (std::size_t b = 0; b < shared.block_count; ++b) {
        Block &block = shared.blocks[b];
        if (block.free != being_returned)
            continue;
        return_pages(block.first);
        block.returned = true;
        ++shared.blocks_returned;
    }
}

// ---- The pool, under the lock.

void push_chain(const Chain &chain) {
    if (shared.chain_count < detail::pool_chains) {
        shared.chains[shared.chain_count++] = chain;
    } else { // full: joins the newest chain, whose cells are then of mixed origin
        Chain &joined = shared.chains[shared.chain_count - 1];
        prepend(chain.first, chain.last, joined.first, joined.last);
        joined.cells += chain.cells;
        joined.from = nullptr;
    }
    shared.pool_cells += chain.cells;
    if (blocks_return &&
        shared.pool_cells >= std::max(shared.next_pass, detail::return_threshold)) {
        return_free_blocks();
        shared.next_pass = 2 * shared.pool_cells;
    }
}

void push_chains(const Chain *chains, int count) {
    std::lock_guard<std::mutex> hold(shared.lock);
    for (int k = 0; k < count; ++k)
        push_chain(chains[k]);
}

Chain pop_chain() {
    const Chain chain = shared.chains[--shared.chain_count];
    shared.pool_cells -= chain.cells;
    if (2 * shared.pool_cells < shared.next_pass)
        shared.next_pass = 2 * shared.pool_cells;
    return chain;
}

// The thread's own free cells, all of them, to the pool.
__attribute__((noinline, cold)) void move_free_cells_to_pool(detail::Local &local) {
    ThreadStore &own = own_of(local);
    const Chain chain{local.cursor.free_cells, own.last_free, local.cursor.free_count, &own};
    push_chains(&chain, 1);
    local.cursor.free_cells = own.last_free = nullptr;
    local.cursor.free_count = 0;
}

// At the end of a thread, or after each job of a product's worker, what its store still holds
// goes to the pool for the next thread that runs out.
void hand_over_leftovers(detail::Local &local) {
    ThreadStore &own = own_of(local);
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (local.cursor.free_cells != nullptr)
            push_chain(
                Chain{local.cursor.free_cells, own.last_free, local.cursor.free_count, &own});
        if (local.cursor.next_unused != local.cursor.range_end) {
            Cellule *range = local.cursor.next_unused;
            range->element.degre = static_cast<int>(local.cursor.range_end - range);
            range->lien = shared.ranges;
            shared.ranges = range;
        }
    }
    local.cursor.free_cells = own.last_free = nullptr;
    local.cursor.free_count = 0;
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

void release(Cellule *block, std::size_t cells) {
    if (cells * sizeof(Cellule) < detail::huge_page)
        delete[] block;
    else
        ::operator delete[](block, std::align_val_t{detail::huge_page});
}

// The only allocation of cells; tests/memcheck.supp names it as memory kept on purpose. The
// first block sets up the store: from then on, a child of fork finds the lock free.
Cellule *new_block(std::size_t cells) {
    static const bool kept_across_fork = (polynomes::detail::keep_across_fork(shared.lock), true);
    (void)kept_across_fork;
    Cellule *block = allocate(cells);
    std::lock_guard<std::mutex> hold(shared.lock);
    block->element.degre = static_cast<int>(cells); // read by the resets of tests and the benchmark
    if (blocks_return && cells == largest_block_cells) {
        try {
            index_block(block); // which keeps it reachable
        } catch (const std::bad_alloc &) {
            release(block, cells);
            throw;
        }
        block->lien = nullptr;
    } else {
        block->lien = shared.newest_block;
        shared.newest_block = block;
    }
    shared.cells_in_blocks += cells;
    ++shared.blocks_in_all;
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
    detail::Local &local = detail::local();
    hand_over_leftovers(local);
    own_of(local).ended = true;
#ifdef POLY_THREAD_SLOT
    free_local_store();
#endif
}

// A pool's chain for this thread: one it gave itself needs no hint forgotten.
void adopt(detail::Local &local, const Chain &chain) {
    ThreadStore &own = own_of(local);
    if (chain.from != &own)
        detail::forget_hints(local); // cells other threads gave back, which the hints may name
    local.cursor.free_cells = chain.first;
    own.last_free = chain.last;
    local.cursor.free_count = chain.cells;
}

// Called once the thread's free cells and range are used up.
void refill(detail::Local &local) {
    ThreadStore &own = own_of(local);
    hand_over_at_exit(own);
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (shared.chain_count != 0) {
            adopt(local, pop_chain());
            return;
        }
        if (Cellule *range = shared.ranges) {
            shared.ranges = range->lien;
            start_range(local, range, range + range->element.degre);
            return;
        }
        if (Cellule *block = take_returned_block()) {
            // Its cells were in lists, perhaps of this thread's hints, given back by others.
            detail::forget_hints(local);
            start_range(local, block + 1, block + largest_block_cells);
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

// One cell for a thread whose store has ended, straight from the pool, which keeps the rest:
// the thread holds nothing that its end would lose.
Cellule *take_once_ended(detail::Local &local) {
    ThreadStore &own = own_of(local);
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (shared.chain_count != 0) {
            Chain &chain = shared.chains[shared.chain_count - 1];
            if (chain.from != &own)
                detail::forget_hints(local);
            Cellule *cell = chain.first;
            chain.first = cell->lien;
            --chain.cells;
            if (chain.first == nullptr)
                --shared.chain_count;
            --shared.pool_cells;
            return cell;
        }
        Cellule *range = shared.ranges;
        if (range == nullptr) { // a block given back, its cells but the last one range
            if (Cellule *block = take_returned_block()) {
                detail::forget_hints(local); // as refill does
                range = block + 1;
                range->element.degre = static_cast<int>(largest_block_cells - 1);
                range->lien = nullptr;
                shared.ranges = range;
            }
        }
        if (range != nullptr) { // its last cell
            const int length = range->element.degre;
            if (length == 1)
                shared.ranges = range->lien;
            else
                range->element.degre = length - 1;
            return range + (length - 1);
        }
    }
    const std::size_t cells = first_block_cells;
    Cellule *block = new_block(cells);
    std::lock_guard<std::mutex> hold(shared.lock);
    Cellule *range = block + 1;
    range->element.degre = static_cast<int>(cells - 2);
    range->lien = shared.ranges;
    shared.ranges = range;
    return block + (cells - 1);
}

Cellule *take(detail::Local &local) {
    ThreadStore &own = own_of(local);
#ifdef POLYP_STORE_SEAMS
    seams_hooks::before_slow_take();
#endif
    if (own.ended) {
        Cellule *cell = take_once_ended(local);
#ifdef POLYP_STORE_SEAMS
        seams_hooks::taken(1);
#endif
        return cell;
    }
    if (local.cursor.free_cells == nullptr && local.cursor.next_unused == local.cursor.range_end)
        refill(local);
    if (Cellule *cell = local.cursor.free_cells) {
        local.cursor.free_cells = cell->lien;
        --local.cursor.free_count;
#ifdef POLYP_STORE_SEAMS
        seams_hooks::taken(1);
#endif
        return cell;
    }
    return local.cursor.next_unused++;
}

// Pieces of a long chain given back, moved to the pool a batch at a time.
struct Pieces {
    static constexpr int batch = 16;
    Chain chain[batch];
    int count = 0;
    bool any = false;
    void add(const Chain &piece) {
        chain[count++] = piece;
        any = true;
        if (count == batch) {
            push_chains(chain, count);
            count = 0;
        }
    }
};

} // namespace

void detail::update_fast_end(Local &local) {
    bool slow = local.cursor.free_cells != nullptr;
#ifdef POLYP_STORE_SEAMS
    slow = slow || seams_hooks::slow_path_wanted();
#endif
    local.cursor.fast_end = slow ? local.cursor.next_unused : local.cursor.range_end;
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
// cells of a product given back, taken after its operands', mostly fall outside. A chain longer
// than piece_cells is cut as it is walked, and its pieces go to the pool.
namespace {

// give_back of a chain of two cells or more, or from a thread whose store has ended.
__attribute__((noinline)) void give_back_chain(detail::Local &local, Cellule *first) {
    detail::PlusHint *const hints = local.hints.slot;
    ThreadStore &own = own_of(local);
    std::uintptr_t lowest = UINTPTR_MAX, highest = 0;
    for (int h = 0; h < detail::plus_hints; ++h)
        for (const Cellule *named : {hints[h].head, hints[h].pred})
            if (named != nullptr) {
                const auto at = reinterpret_cast<std::uintptr_t>(named);
                lowest = at < lowest ? at : lowest;
                highest = at > highest ? at : highest;
            }
    Pieces pieces;
    std::size_t all = 0, cells = 0;
    Cellule *piece = first, *last = first;
    for (;;) {
        const auto at = reinterpret_cast<std::uintptr_t>(last);
        if (at >= lowest && at <= highest)
            for (int h = 0; h < detail::plus_hints; ++h)
                if (last == hints[h].pred || last == hints[h].head)
                    hints[h] = {};
        last->element.degre = detail::given_back_degree;
        ++cells;
        Cellule *const next = last->lien;
        if (next == nullptr)
            break;
        if (cells == detail::piece_cells) {
            last->lien = nullptr;
            pieces.add(Chain{piece, last, cells, &own});
            all += cells;
            piece = next;
            cells = 0;
        }
        last = next;
    }
    all += cells;
    if (pieces.any || own.ended) {
        pieces.add(Chain{piece, last, cells, &own});
        if (pieces.count != 0)
            push_chains(pieces.chain, pieces.count);
    } else {
        prepend(piece, last, local.cursor.free_cells, own.last_free);
        local.cursor.free_count += cells;
        hand_over_at_exit(own); // a thread may give back what others took, and take nothing
        if (local.cursor.free_count > detail::kept_free_cells)
            move_free_cells_to_pool(local);
    }
#ifdef POLYP_STORE_SEAMS
    seams_hooks::given_back(all);
#else
    (void)all;
#endif
    update_fast_end(local);
}

} // namespace

void give_back(Cellule *first) {
    if (first == nullptr)
        return;
    detail::Local &local = detail::local();
    ThreadStore &own = own_of(local);
    if (first->lien != nullptr || own.ended)
        return give_back_chain(local, first);
    // One cell, a temporary's: compared with the hints directly, and never a piece.
    detail::PlusHint *const hints = local.hints.slot;
    for (int h = 0; h < detail::plus_hints; ++h)
        if (first == hints[h].pred || first == hints[h].head)
            hints[h] = {};
    first->element.degre = detail::given_back_degree;
    detail::Cursor &c = local.cursor;
    prepend(first, first, c.free_cells, own.last_free);
    hand_over_at_exit(own);
    if (++c.free_count > detail::kept_free_cells)
        move_free_cells_to_pool(local);
#ifdef POLYP_STORE_SEAMS
    seams_hooks::given_back(1);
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
