// Cells come from blocks so that a term costs no allocation of its own. Cells of a list that
// an exception left unfinished are given back and reused; the blocks go back to the heap all
// at once, at exit.
#include "cell_store.h"

#include "store_seams.h"

#include <new>

namespace polyp::store {

detail::Cursor detail::cursor = {nullptr, nullptr};

namespace {

using detail::cursor;

constexpr std::size_t first_block_cells = 256;
constexpr std::size_t largest_block_cells = std::size_t{1} << 16;

// The blocks, newest first; the first cell of each only links it to the block before.
class Blocks {
  public:
    constexpr Blocks() = default;
    Blocks(const Blocks &) = delete;
    Blocks &operator=(const Blocks &) = delete;
    ~Blocks() { free_all(); }

    void add() {
        Cellule *block = new Cellule[next_size];
        if (newest != nullptr)
            cells_in_older_blocks += static_cast<std::size_t>(cursor.next_unused - (newest + 1));
        block->lien = newest;
        newest = block;
        cursor.next_unused = block + 1;
        block_end = block + next_size;
        if (next_size < largest_block_cells)
            next_size *= 2;
    }

    void free_all() {
        while (newest != nullptr) {
            Cellule *older = newest->lien;
            delete[] newest;
            newest = older;
        }
        next_size = first_block_cells;
        cells_in_older_blocks = reused = given_back = 0;
        free_cells = nullptr;
        cursor.next_unused = cursor.fast_end = block_end = nullptr;
    }

    std::size_t cells_in_use() const {
        const std::size_t in_newest =
            newest == nullptr ? 0 : static_cast<std::size_t>(cursor.next_unused - (newest + 1));
        return cells_in_older_blocks + in_newest + reused - given_back;
    }

    Cellule *block_end = nullptr;
    Cellule *free_cells = nullptr; // cells given back, linked through lien
    std::size_t reused = 0;        // cells taken from free_cells
    std::size_t given_back = 0;    // cells put on it

  private:
    Cellule *newest = nullptr;
    std::size_t next_size = first_block_cells;
    std::size_t cells_in_older_blocks = 0;
};

Blocks blocks;       // constant-initialised, so usable from any static constructor
long countdown = -1; // successful takes left before a planned failure; negative: none

// Lets take_cell's inline test pass only while it has nothing else to look at.
void update_fast_end() {
    const bool slow = blocks.free_cells != nullptr || countdown >= 0;
    cursor.fast_end = slow ? cursor.next_unused : blocks.block_end;
}

Cellule *take() {
    if (countdown >= 0) {
        if (countdown == 0)
            throw std::bad_alloc();
        --countdown;
    }
    if (Cellule *cell = blocks.free_cells) {
        blocks.free_cells = cell->lien;
        ++blocks.reused;
        return cell;
    }
    if (cursor.next_unused == blocks.block_end)
        blocks.add();
    return cursor.next_unused++;
}

} // namespace

Cellule *detail::take_cell_slowly() {
    Cellule *cell = take();
    update_fast_end();
    return cell;
}

void give_back(Cellule *first) {
    for (Cellule *next; first != nullptr; first = next) {
        next = first->lien;
        first->lien = blocks.free_cells;
        blocks.free_cells = first;
        ++blocks.given_back;
    }
    update_fast_end();
}

std::size_t cells_in_use() { return blocks.cells_in_use(); }
void release_all() { blocks.free_all(); }

void fail_after(long cells) {
    countdown = cells < 0 ? -1 : cells;
    update_fast_end();
}

} // namespace polyp::store
