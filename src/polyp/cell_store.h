// The list form's cell store: hands out cells from blocks it owns and frees them all at exit.
#ifndef CELL_STORE_H
#define CELL_STORE_H

#include <polynomes/polyp.h>

namespace polyp::store {

namespace detail {
// Where the next cell comes from. Taking a cell is on the path of every term built, so its
// common case is inline and tests one pointer: fast_end equals next_unused whenever the slow
// path has something to do (cells given back to reuse, a failure planned by a test).
struct Cursor {
    Cellule *next_unused; // in the newest block
    Cellule *fast_end;
};
extern Cursor cursor;
Cellule *take_cell_slowly();
} // namespace detail

// A cell whose fields are not set. Throws std::bad_alloc when no memory is left.
inline Cellule *take_cell() {
    detail::Cursor &c = detail::cursor;
    if (c.next_unused != c.fast_end)
        return c.next_unused++;
    return detail::take_cell_slowly();
}

// Takes back every cell of a chain no variable designates, for reuse by take_cell.
void give_back(Cellule *first);

} // namespace polyp::store

#endif
