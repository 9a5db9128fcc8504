// The list form's cell store: hands out cells from blocks it owns and frees them all at exit.
#ifndef CELL_STORE_H
#define CELL_STORE_H

#include "polyp.h"

#include <cstddef>

namespace polyp::store {

// A cell whose fields are not set. Throws std::bad_alloc when no memory is left.
Cellule *take_cell();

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
