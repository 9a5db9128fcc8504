// The store's resets, over its state (cell_store.h).
#include "store_reset.h"

#include "cell_store.h"

#include <cstddef>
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

// The pool's chains and ranges, under the lock.
void forget_pool() {
    shared.chain_count = 0;
    shared.pool_cells = 0;
    shared.next_pass = 0;
    shared.ranges = nullptr;
}

} // namespace

void release_all() {
    detail::Local &local = detail::local();
    ThreadStore &own = own_of(local);
    std::lock_guard<std::mutex> hold(shared.lock);
    while (Cellule *block = shared.newest_block) {
        shared.newest_block = block->lien;
        release(block, static_cast<std::size_t>(block->element.degre));
    }
    for (std::size_t b = 0; b < shared.block_count; ++b)
        release(shared.blocks[b].first, detail::huge_page / sizeof(Cellule));
    forget_pool();
    shared.block_count = 0; // the index itself is kept, for the next blocks
    shared.cells_in_blocks = shared.blocks_in_all = shared.blocks_returned = 0;
    local.cursor.free_cells = own.last_free = local.cursor.range_end = nullptr;
    local.cursor.free_count = 0;
#ifdef POLYP_STORE_SEAMS
    own.range_start = nullptr;
#endif
    own.next_block_cells = 0;
    local.cursor = {};
    detail::forget_hints(local);
    update_fast_end(local);
#ifdef POLYP_STORE_SEAMS
    seams_hooks::reset_counts();
#endif
}

void reuse_all() {
    detail::Local &local = detail::local();
    ThreadStore &own = own_of(local);
    std::lock_guard<std::mutex> hold(shared.lock);
    forget_pool();
    for (std::size_t b = 0; b < shared.block_count; ++b) { // their pages come back as used
        shared.blocks[b].returned = false;
        Cellule *range = shared.blocks[b].first + 1;
        range->element.degre = static_cast<int>(detail::huge_page / sizeof(Cellule) - 1);
        range->lien = shared.ranges;
        shared.ranges = range;
    }
    shared.blocks_returned = 0;
    for (Cellule *block = shared.newest_block; block != nullptr; block = block->lien) {
        Cellule *range = block + 1;
        range->element.degre = block->element.degre - 1;
        range->lien = shared.ranges;
        shared.ranges = range;
    }
    local.cursor.free_cells = own.last_free = local.cursor.range_end = nullptr;
    local.cursor.free_count = 0;
#ifdef POLYP_STORE_SEAMS
    own.range_start = nullptr;
#endif
    local.cursor = {};
    detail::forget_hints(local);
    update_fast_end(local);
#ifdef POLYP_STORE_SEAMS
    seams_hooks::reset_counts();
#endif
}

} // namespace polyp::store
