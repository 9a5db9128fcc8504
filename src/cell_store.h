// The list form's cell store: hands out cells from blocks it owns and frees them all at exit.
#ifndef CELL_STORE_H
#define CELL_STORE_H

#include "polyp.h"

#include <cstddef>

namespace polyp::store {

namespace detail {
// Where the next cell comes from. Taking a cell is on the path of every term built, so its
// common case is inline.
struct Cursor {
    Cellule *next_unused; // in the newest block
    Cellule *block_end;
    Cellule *free_cells; // cells given back, linked through lien
    bool failure_planned;
};
extern Cursor cursor;
Cellule *take_cell_slowly();
} // namespace detail

// A cell whose fields are not set. Throws std::bad_alloc when no memory is left.
inline Cellule *take_cell() {
    detail::Cursor &c = detail::cursor;
    if (c.next_unused != c.block_end && c.free_cells == nullptr && !c.failure_planned)
        return c.next_unused++;
    return detail::take_cell_slowly();
}

// Takes back every cell of a chain no variable designates, for reuse by take_cell.
void give_back(Cellule *first);

// Cells taken and not given back.
std::size_t cells_in_use();

// For tests and fuzzing, which run far longer than a program does: frees every block. Every list
// built so far becomes invalid.
void release_all();

// For tests of an exhausted heap: after `cells` more successful take_cell calls, the next one
// throws std::bad_alloc. A negative count lifts the limit.
void fail_after(long cells);

} // namespace polyp::store

#endif
