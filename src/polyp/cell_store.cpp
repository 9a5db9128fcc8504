// Cells come from blocks so that a term costs no allocation of its own. Each thread takes cells
// from a range of a block of its own and reuses the cells it gives back, without a lock. As in
// tcmalloc's thread caches, a thread keeps a bounded number of free cells and moves its surplus
// to a pool shared under one lock, from which a thread that runs out takes before it takes a new
// block: cells given back by a thread that did not take them (a product's caller, a consumer of
// lists) come back to the threads that take. The pool is a bitmap of free cells per block, as
// mimalloc's pages and tcmalloc's spans keep their free objects by place: a thread takes the free
// cells of lowest address, linked in increasing address, so that a list built from them lies in
// order in memory however often lists were interleaved and given back before (a pool of chains,
// handed out as they came back, shuffles a little more at each round, until every link of a new
// list is a cache miss). The lock is taken only for those moves, for a new block, and when a
// thread ends. No block is ever freed, so that every list stays readable from every thread and
// every static destructor to the very end of the process; but, as mimalloc's segments, the
// largest blocks are aligned to their size, and one whose bits are all set has its pages given
// back to the system (madvise), keeping its addresses for the next range taken.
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
// The static libraries' initial-exec variables sit in the static TLS block, from which glibc
// keeps 512 bytes (rtld.optional_static_tls) for the libraries a process loads late: a shared
// library of a program's own that links them, loaded by dlopen, fails past that
// (scripts/check-install.sh). A thread's store keeps anything larger elsewhere.
static_assert(sizeof(detail::Local) + sizeof(detail::ThreadStore) <= 512,
              "the thread's store outgrows the static TLS a late dlopen finds");
#endif

namespace {

#ifdef POLY_THREAD_SLOT
using detail::LocalStore;
#endif
using detail::Block;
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

// Puts a chain, from first to last, in front of a store's free cells.
void prepend(Cellule *first, Cellule *last, Cellule *&free_cells, Cellule *&last_free) {
    last->lien = free_cells;
    if (free_cells == nullptr)
        last_free = last;
    free_cells = first;
}

// ---- The index of blocks and the pool's bits, under the lock.

constexpr std::size_t word_cells = 64;

bool holds(const Block &block, const Cellule *cell) {
    return cell >= block.first && cell < block.first + block.cells;
}

// The block of `cell`, or null if no block holds it; `near` is the last one found, which the
// next cell of a chain is mostly in.
Block *block_of(const Cellule *cell, Block *near) {
    if (near != nullptr && holds(*near, cell))
        return near;
    Block *const end = shared.blocks + shared.block_count;
    Block *const after = std::upper_bound(
        shared.blocks, end, cell, [](const Cellule *a, const Block &b) { return a < b.first; });
    return after != shared.blocks && holds(after[-1], cell) ? after - 1 : nullptr;
}

std::size_t index_of(const Block *block) { return static_cast<std::size_t>(block - shared.blocks); }

// Sets the bits of `mask`, `cells` of them, in word `w` of `block`: cells now free in the pool.
// A bit already set (a cell given back twice, which the rules of polyp.h forbid) is counted once.
// The count comes with the mask, as the i686 and baseline x86-64 builds have no popcnt
// instruction.
void set_bits(Block &block, std::size_t w, std::uint64_t mask, std::size_t cells) {
    const std::uint64_t was = block.bits[w];
    block.bits[w] = was | mask;
    if ((was & mask) != 0)
        cells -= static_cast<std::size_t>(__builtin_popcountll(was & mask));
    block.free += cells;
    shared.pool_cells += cells;
    if (w < block.low_word)
        block.low_word = w;
}

// The cells from `from` to `end`, all in `block`, into the pool, a word of bits at a time.
void pool_cells(Block &block, Cellule *from, Cellule *end) {
    auto k = static_cast<std::size_t>(from - block.first);
    const auto stop = static_cast<std::size_t>(end - block.first);
    while (k < stop) {
        const std::size_t w = k / word_cells, in_word = std::min(stop, (w + 1) * word_cells) - k;
        const std::uint64_t ones =
            in_word == word_cells ? ~std::uint64_t{0} : (std::uint64_t{1} << in_word) - 1;
        set_bits(block, w, ones << (k % word_cells), in_word);
        k += in_word;
    }
    shared.lowest = std::min(shared.lowest, index_of(&block));
}

// The cells at consecutive addresses from `from` to `end` into the pool, block by block; `near`
// is the block found last. A cell in no block (a program's own) is kept out.
void pool_run(Cellule *from, Cellule *end, Block *&near) {
    while (from != end) {
        Block *const block = block_of(from, near);
        if (block == nullptr) {
            ++from;
            continue;
        }
        near = block;
        Cellule *const stop = std::min(end, block->first + block->cells);
        pool_cells(*block, from, stop);
        from = stop;
    }
}

// The unused end of a range into the pool.
void pool_range(Cellule *from, Cellule *end) {
    Block *near = nullptr;
    pool_run(from, end, near);
}

// A chain's cells gathered into runs of consecutive addresses without the lock, so that the
// pool takes them a word of bits at a time while it is held: what a thread gives back mostly
// came from ranges and pieces taken in increasing address, which a list holds in increasing or
// decreasing address as it was built, and a worker handing over the rest of a piece after each
// job then holds the lock for a few runs rather than for a walk of every cell. A shuffled chain
// makes runs of one cell, moved to the pool a batch at a time.
class Runs {
  public:
    // The cells of the chain from `first` to its null link, moved to the pool a batch at a time
    // while the runs fill up.
    void add_chain(Cellule *first) {
        for (Cellule *cell = first; cell != nullptr; cell = cell->lien) {
            if (count_ != 0) {
                Run &last = run_[count_ - 1];
                if (cell == last.end) {
                    ++last.end;
                    continue;
                }
                if (cell + 1 == last.first) {
                    last.first = cell;
                    continue;
                }
            }
            if (count_ == capacity)
                move_to_pool();
            run_[count_++] = Run{cell, cell + 1};
        }
    }
    // What is left, with the lock held.
    void pool_locked() {
        Block *near = nullptr;
        for (int r = 0; r < count_; ++r)
            pool_run(run_[r].first, run_[r].end, near);
        count_ = 0;
    }
    void move_to_pool();

  private:
    struct Run {
        Cellule *first, *end;
    };
    static constexpr int capacity = 256;
    Run run_[capacity];
    int count_ = 0;
};

// A plus hint whose list's first cell or remembered predecessor is free in the pool names a cell
// given back, perhaps by another thread: once the cell is taken again it could pass for the one
// the hint names, so the hint goes before the thread takes from the pool. A hint of the thread's
// own lists keeps its place, whoever gave back the cells the thread takes.
void forget_hints_in_pool(detail::Local &local) {
    for (detail::PlusHint &hint : local.hints.slot)
        for (const Cellule *named : {hint.head, hint.pred}) {
            if (named == nullptr)
                continue;
            const Block *const block = block_of(named, nullptr);
            if (block == nullptr)
                continue;
            const auto k = static_cast<std::size_t>(named - block->first);
            if ((block->bits[k / word_cells] >> (k % word_cells) & 1) != 0) {
                hint = {};
                break;
            }
        }
}

// The pool's cells of lowest address, as words of bits cleared in their blocks, to be linked
// once the lock is let go.
struct Piece {
    struct Word {
        Cellule *base; // the word's first cell
        std::uint64_t bits;
    };
    Word word[detail::piece_words];
    int words = 0;
    std::size_t cells = 0;
    // Or, where the lowest free cells fill whole words, those cells as one range, which needs
    // no link written: the common case once lists given back have left blocks all free.
    Cellule *run_first = nullptr, *run_end = nullptr;

    // Links the cells in increasing address; the last one's link is null.
    Cellule *link(Cellule **last) const {
        Cellule *first = nullptr, **at = &first, *cell = nullptr;
        for (int k = 0; k < words; ++k)
            for (std::uint64_t bits = word[k].bits; bits != 0; bits &= bits - 1) {
                cell = word[k].base + __builtin_ctzll(bits);
                *at = cell;
                at = &cell->lien;
            }
        *at = nullptr;
        *last = cell;
        return first;
    }
};

// A range of free cells taken whole: at most this many words, as many cells as the threads keep
// on their own.
constexpr std::size_t run_words = detail::kept_free_cells / word_cells;

// Clears up to `words` words of bits, lowest first, into `piece`; if `runs` and the lowest word
// is all free, the words all free from it instead, as a range.
void take_piece(Piece &piece, int words, bool runs) {
    for (std::size_t b = shared.lowest; b < shared.block_count && piece.words < words; ++b) {
        Block &block = shared.blocks[b];
        if (block.free == 0) {
            if (b == shared.lowest)
                ++shared.lowest;
            continue;
        }
        std::size_t w = block.low_word;
        for (const std::size_t end = block.cells / word_cells; w < end && block.free != 0; ++w) {
            const std::uint64_t bits = block.bits[w];
            if (bits == 0)
                continue;
            if (piece.words == words)
                break;
            if (runs && piece.words == 0 && bits == ~std::uint64_t{0}) {
                const std::size_t from = w;
                for (; w < end && w - from < run_words && block.bits[w] == bits; ++w)
                    block.bits[w] = 0;
                const std::size_t cells = (w - from) * word_cells;
                block.free -= cells;
                piece.cells = cells;
                piece.run_first = block.first + from * word_cells;
                piece.run_end = block.first + w * word_cells;
                break;
            }
            block.bits[w] = 0;
            const auto cells = static_cast<std::size_t>(__builtin_popcountll(bits));
            block.free -= cells;
            piece.cells += cells;
            piece.word[piece.words++] = Piece::Word{block.first + w * word_cells, bits};
        }
        block.low_word = w;
        if (piece.run_first != nullptr)
            break;
    }
    shared.pool_cells -= piece.cells;
    if (2 * shared.pool_cells < shared.next_pass)
        shared.next_pass = 2 * shared.pool_cells;
}

// ---- The blocks that go back to the system, under the lock.

// Only blocks of the largest size can go back to the system, and only where that size is a
// huge page.
bool may_return(const Block &block) { return blocks_return && block.cells == largest_block_cells; }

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

// The pages of a block whose cells are all free go back to the system; its addresses stay mapped
// and read as zeros until written again. MADV_DONTNEED rather than MADV_FREE: the resident size
// falls at once, where MADV_FREE leaves the pages counted until the system is short of memory,
// and the next use of the block refaults zeroed pages either way. The whole block goes, so that
// its next use may fault in one huge page again rather than 511 small ones: what the store needs
// of the block, its address and its bits, is in the index. The refaults are the price: a
// 10^4 x 10^4 sparse product given back between runs, on one thread, 2.6-2.9 s a run, as against
// 2.2-2.4 s when no block went back.
// A zeroed cell reads as 0*X^0 with a null lien: a walk through a stale handle stops there, and in
// a program that keeps the rules of polyp.h no hint of plus names one: a hint is used only while
// the list still starts at its first cell and its predecessor links to its cell, and a block
// with a cell in a list is never returned. A thread that takes a returned block forgets its
// hints all the same: the block's cells were in lists, and its bits no longer say which.
void return_pages(Cellule *block) {
#if defined(__linux__)
    madvise(block, detail::huge_page, MADV_DONTNEED);
#else
    (void)block;
#endif
}

// The blocks all of whose cells are free in the pool, from their counts: their bits cleared,
// their pages given back, and marked in the index, from which the next thread to run out takes
// one whole before a new block. Run once the pool has doubled since the last pass.
void return_free_blocks() {
    for (std::size_t b = 0; b < shared.block_count; ++b) {
        Block &block = shared.blocks[b];
        if (block.returned || !may_return(block) || block.free != block.cells - 1)
            continue;
        std::memset(block.bits, 0, block.cells / 8);
        shared.pool_cells -= block.free;
        block.free = 0;
        block.low_word = block.cells / word_cells;
        return_pages(block.first);
        block.returned = true;
        ++shared.blocks_returned;
    }
}

// After cells went into the pool.
void after_pooling() {
    if (blocks_return &&
        shared.pool_cells >= std::max(shared.next_pass, detail::return_threshold)) {
        return_free_blocks();
        shared.next_pass = 2 * shared.pool_cells;
    }
}

void Runs::move_to_pool() {
    std::lock_guard<std::mutex> hold(shared.lock);
    pool_locked();
    after_pooling();
}

void push_chain(Cellule *first) {
    Runs runs;
    runs.add_chain(first);
    runs.move_to_pool();
}

// The thread's own free cells, all of them, to the pool.
__attribute__((noinline, cold)) void move_free_cells_to_pool(detail::Local &local) {
    ThreadStore &own = own_of(local);
    push_chain(local.cursor.free_cells);
    local.cursor.free_cells = own.last_free = nullptr;
    local.cursor.free_count = 0;
}

// At the end of a thread, or after each job of a product's worker, what its store still holds
// goes to the pool for the next thread that runs out.
void hand_over_leftovers(detail::Local &local) {
    ThreadStore &own = own_of(local);
    if (local.last_given_state == detail::last_given_full) {
        prepend(local.last_given, local.last_given, local.cursor.free_cells, own.last_free);
        local.last_given_state = detail::last_given_empty;
    }
    {
        Runs runs;
        runs.add_chain(local.cursor.free_cells);
        std::lock_guard<std::mutex> hold(shared.lock);
        runs.pool_locked();
        if (local.cursor.next_unused != nullptr)
            pool_range(local.cursor.next_unused, local.cursor.range_end);
        after_pooling();
    }
    local.cursor.free_cells = own.last_free = nullptr;
    local.cursor.free_count = 0;
    own.next_piece_words = 0;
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
// first block sets up the store: from then on, a child of fork finds the lock free. The block's
// bits and its place in the index are made before anything changes, so that on std::bad_alloc
// the store is as it was.
Cellule *new_block(std::size_t cells) {
    static const bool kept_across_fork = (polynomes::detail::keep_across_fork(shared.lock), true);
    (void)kept_across_fork;
    Cellule *block = allocate(cells);
    auto *bits =
        static_cast<std::uint64_t *>(std::calloc(cells / word_cells, sizeof(std::uint64_t)));
    if (bits == nullptr) {
        release(block, cells);
        throw std::bad_alloc();
    }
    std::lock_guard<std::mutex> hold(shared.lock);
    block->element.degre = static_cast<int>(cells); // read by the resets of tests and the benchmark
    block->lien = nullptr;
    if (shared.block_count == shared.block_capacity) {
        const std::size_t capacity = shared.block_capacity == 0 ? 64 : 2 * shared.block_capacity;
        void *grown = std::realloc(shared.blocks, capacity * sizeof(Block));
        if (grown == nullptr) {
            std::free(bits);
            release(block, cells);
            throw std::bad_alloc();
        }
        shared.blocks = static_cast<Block *>(grown);
        shared.block_capacity = capacity;
    }
    Block *const end = shared.blocks + shared.block_count;
    Block *const at = std::lower_bound(
        shared.blocks, end, block, [](const Block &b, const Cellule *a) { return b.first < a; });
    std::memmove(at + 1, at, static_cast<std::size_t>(end - at) * sizeof(Block));
    *at = Block{block, bits, cells, 0, cells / word_cells, false};
    ++shared.block_count;
    if (index_of(at) < shared.lowest)
        ++shared.lowest; // the blocks above moved up one place
    shared.cells_in_blocks += cells;
    ++shared.blocks_in_all;
    return block;
}

// Once the thread has cells of its own (from a block, the pool, or given back). The handler is
// an emulated thread-local variable under MinGW: registered out of line, once a thread, so that
// taking a cell never reaches for the emulation.
// A cell given back alone may then wait in last_given, which the hand-over empties.
__attribute__((noinline, cold)) void register_hand_over_at_exit(detail::Local &local) {
    static thread_local HandOverAtExit at_exit;
    (void)at_exit;
    ThreadStore &own = own_of(local);
    own.hands_over_at_exit = true;
    if (!own.ended && local.last_given_state == detail::last_given_closed)
        local.last_given_state = detail::last_given_empty;
}
void hand_over_at_exit(detail::Local &local) {
    if (!own_of(local).hands_over_at_exit)
        register_hand_over_at_exit(local);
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
    local.last_given_state = detail::last_given_closed;
#ifdef POLY_THREAD_SLOT
    free_local_store();
#endif
}

// Called once the thread's free cells and range are used up.
void refill(detail::Local &local) {
    ThreadStore &own = own_of(local);
    hand_over_at_exit(local);
    Piece piece;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (shared.pool_cells != 0) {
            forget_hints_in_pool(local);
            const int words = std::max(own.next_piece_words, detail::first_piece_words);
            take_piece(piece, words, true);
            own.next_piece_words = std::min(2 * words, detail::piece_words);
        } else if (Cellule *block = take_returned_block()) {
            // Its cells were in lists, perhaps of this thread's hints, given back by others.
            detail::forget_hints(local);
            start_range(local, block + 1, block + largest_block_cells);
            return;
        }
    }
    if (piece.run_first != nullptr) {
        start_range(local, piece.run_first, piece.run_end);
        return;
    }
    if (piece.cells != 0) {
        local.cursor.free_cells = piece.link(&own.last_free);
        local.cursor.free_count = piece.cells;
        return;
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
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (shared.pool_cells == 0) {
            if (Cellule *block = take_returned_block()) {
                detail::forget_hints(local); // as refill does
                pool_range(block + 1, block + largest_block_cells);
            }
        }
        if (shared.pool_cells != 0) {
            forget_hints_in_pool(local);
            Piece piece;
            take_piece(piece, 1, false);
            const Piece::Word word = piece.word[0];
            const int first = __builtin_ctzll(word.bits);
            const std::uint64_t rest = word.bits & (word.bits - 1);
            if (rest != 0) { // back where they were
                Block *const block = block_of(word.base, nullptr);
                set_bits(*block, static_cast<std::size_t>(word.base - block->first) / word_cells,
                         rest, static_cast<std::size_t>(__builtin_popcountll(rest)));
                shared.lowest = std::min(shared.lowest, index_of(block));
            }
            return word.base + first;
        }
    }
    const std::size_t cells = first_block_cells;
    Cellule *block = new_block(cells);
    std::lock_guard<std::mutex> hold(shared.lock);
    pool_range(block + 2, block + cells);
    return block + 1;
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
    if (local.last_given_state == detail::last_given_full) {
        local.last_given_state = detail::last_given_empty;
        Cellule *const cell = local.last_given;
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
    hand_over_at_exit(store->local); // which frees it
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
    bool pooled = false;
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
            push_chain(piece); // while its cells are in cache
            pooled = true;
            all += cells;
            piece = next;
            cells = 0;
        }
        last = next;
    }
    all += cells;
    if (pooled || own.ended) {
        push_chain(piece);
    } else {
        prepend(piece, last, local.cursor.free_cells, own.last_free);
        local.cursor.free_count += cells;
        hand_over_at_exit(local); // a thread may give back what others took, and take nothing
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

// A cell given back alone while last_given is full, onto the free cells: out of line, so that
// give_back's path for one cell saves no register.
__attribute__((noinline)) void onto_free_cells(detail::Local &local, Cellule *cell) {
    prepend(cell, cell, local.cursor.free_cells, own_of(local).last_free);
    if (++local.cursor.free_count > detail::kept_free_cells)
        move_free_cells_to_pool(local);
    update_fast_end(local);
}

} // namespace

void give_back(Cellule *first) {
    if (first == nullptr)
        return;
    detail::Local &local = detail::local();
    // A chain; or before the thread's first give_back registers its hand-over at exit, or after it.
    if (first->lien != nullptr || local.last_given_state == detail::last_given_closed)
        return give_back_chain(local, first);
    // A cell alone, a temporary's: compared with the hints directly, and never a piece.
    for (detail::PlusHint &hint : local.hints.slot)
        if (first == hint.pred || first == hint.head)
            hint = {};
    first->element.degre = detail::given_back_degree;
#ifdef POLYP_STORE_SEAMS
    seams_hooks::given_back(1);
#endif
    if (local.last_given_state == detail::last_given_empty)
        detail::fill_last_given(local, first);
    else
        onto_free_cells(local, first);
}

#ifdef POLYP_STORE_SEAMS
std::size_t seams_hooks::taken_from_current_range() {
    detail::Local &local = detail::local();
    return static_cast<std::size_t>(local.cursor.next_unused - own_of(local).range_start);
}

void seams_hooks::refresh_fast_end() { update_fast_end(detail::local()); }
#endif

} // namespace polyp::store
