// Cells come from blocks so that a term costs no allocation of its own; nothing is freed
// before exit, when the blocks go back to the heap all at once.
#include "cell_store.h"

#include <new>

namespace polyp::store {

namespace {

constexpr std::size_t first_block_cells = 256;
constexpr std::size_t largest_block_cells = std::size_t{1} << 16;

class Store {
  public:
    constexpr Store() = default;
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    ~Store() { release_all(); }

    void release_all() {
        while (newest_block != nullptr) {
            Cellule *older = newest_block->lien;
            delete[] newest_block;
            newest_block = older;
        }
        next_unused = block_end = free_cells = nullptr;
        block_cells = first_block_cells;
        in_use = 0;
    }

    Cellule *take() {
        if (failure_countdown >= 0) {
            if (failure_countdown == 0)
                throw std::bad_alloc();
            --failure_countdown;
        }
        Cellule *cell;
        if (free_cells != nullptr) {
            cell = free_cells;
            free_cells = cell->lien;
        } else {
            if (next_unused == block_end)
                add_block();
            cell = next_unused++;
        }
        ++in_use;
        return cell;
    }

    void give_back(Cellule *first) {
        while (first != nullptr) {
            Cellule *next = first->lien;
            first->lien = free_cells;
            free_cells = first;
            --in_use;
            first = next;
        }
    }

    std::size_t cells_in_use() const { return in_use; }
    void fail_after(long cells) { failure_countdown = cells; }

  private:
    // The first cell of a block only links it to the block before.
    void add_block() {
        Cellule *block = new Cellule[block_cells];
        block->lien = newest_block;
        newest_block = block;
        next_unused = block + 1;
        block_end = block + block_cells;
        if (block_cells < largest_block_cells)
            block_cells *= 2;
    }

    Cellule *newest_block = nullptr;
    Cellule *next_unused = nullptr;
    Cellule *block_end = nullptr;
    Cellule *free_cells = nullptr;
    std::size_t block_cells = first_block_cells;
    std::size_t in_use = 0;
    long failure_countdown = -1;
};

Store cells; // constant-initialised, so usable from any static constructor

} // namespace

Cellule *take_cell() { return cells.take(); }
void give_back(Cellule *first) { cells.give_back(first); }
void release_all() { cells.release_all(); }
std::size_t cells_in_use() { return cells.cells_in_use(); }
void fail_after(long count) { cells.fail_after(count); }

} // namespace polyp::store
