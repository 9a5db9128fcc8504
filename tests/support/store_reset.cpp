// The store's resets, over its state (cell_store.h).
#include "store_reset.h"

#include "cell_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace polyp::store {

using detail::own_of;
using detail::shared;
using detail::ThreadStore;
using detail::update_fast_end;

namespace {

// A block as the store allocates it.
void release(Cellule *block, std::size_t cells) {
    if (cells * sizeof(Cellule) < detail::huge_page)
        delete[] block;
    else
        ::operator delete[](block, std::align_val_t{detail::huge_page});
}

// The calling thread's store, empty.
void forget_thread(detail::Local &local) {
    ThreadStore &own = own_of(local);
    local.cursor.free_cells = own.last_free = local.cursor.range_end = nullptr;
    local.cursor.free_count = 0;
    own.next_piece_words = 0;
#ifdef POLYP_STORE_SEAMS
    own.range_start = nullptr;
#endif
    local.cursor = {};
    local.last_given = nullptr;
    if (local.last_given_state == detail::last_given_full)
        local.last_given_state = detail::last_given_empty;
    detail::forget_hints(local);
    update_fast_end(local);
}

} // namespace

void release_all() {
    detail::Local &local = detail::local();
    std::lock_guard<std::mutex> hold(shared.lock);
    for (std::size_t b = 0; b < shared.block_count; ++b) {
        release(shared.blocks[b].first, shared.blocks[b].cells);
        std::free(shared.blocks[b].bits);
    }
    shared.block_count = 0; // the index itself is kept, for the next blocks
    shared.lowest = shared.pool_cells = shared.next_pass = 0;
    shared.cells_in_blocks = shared.blocks_in_all = shared.blocks_returned = 0;
    own_of(local).next_block_cells = 0;
    forget_thread(local);
#ifdef POLYP_STORE_SEAMS
    seams_hooks::reset_counts();
#endif
}

// Every cell but each block's first is free in the pool, lowest first; the next pass that may
// give pages back waits for the pool to double, as after any pass.
void reuse_all() {
    detail::Local &local = detail::local();
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.pool_cells = 0;
    for (std::size_t b = 0; b < shared.block_count; ++b) { // their pages come back as used
        detail::Block &block = shared.blocks[b];
        const std::size_t words = block.cells / 64;
        for (std::size_t w = 0; w < words; ++w)
            block.bits[w] = ~std::uint64_t{0};
        block.bits[0] = ~std::uint64_t{1};
        block.free = block.cells - 1;
        block.low_word = 0;
        block.returned = false;
        shared.pool_cells += block.free;
    }
    shared.lowest = 0;
    shared.next_pass = 2 * shared.pool_cells;
    shared.blocks_returned = 0;
    forget_thread(local);
#ifdef POLYP_STORE_SEAMS
    seams_hooks::reset_counts();
#endif
}

} // namespace polyp::store
