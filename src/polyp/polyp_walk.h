// Walking a list without waiting on each link. A list built in one go lies in consecutive cells
// of a block, so the next cell is guessed to be the one after in memory: the walk goes on at once
// and the link, still read, only confirms the guess. Waiting for each link costs a load's latency
// a cell (2.5 ns here, a quarter of a dense product's fixed costs at 3000 terms).
#ifndef POLYP_WALK_H
#define POLYP_WALK_H

#include <polynomes/polyp.h>

namespace polyp::detail {

inline const Cellule *next_cell(const Cellule *cell) {
    const Cellule *const next = cell->lien;
#if defined(__x86_64__)
    const Cellule *const guess = cell + 1; // one past a block at most, and then never read
    // Compared and branched on where the compiler cannot see it: knowing the two equal, it would
    // go on from the loaded link, and wait for it; given a flag, GCC makes the choice a
    // conditional move, which waits for the link too (in loops that walk two lists: the shape's
    // walk of a division of 100 terms by 100 took 13% of it so). Without the comparison, pinned,
    // six runs alternately: dense 1000 x 1000 terms 1.15x the time, mult 69 x 69 1.23x, copie 69
    // 1.11x (bench/README.md, "Inline assembly against plain C++"). i386 goes without: the i686
    // build gained nothing by it under Wine (0.92x to 1.01x).
    asm goto("cmp %0, %1\n\tjne %l[elsewhere]" : : "r"(next), "r"(guess) : "cc" : elsewhere);
    return guess;
elsewhere:
#endif
    return next;
}

} // namespace polyp::detail

#endif
