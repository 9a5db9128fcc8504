// The scratch memory of a list product: its copies of the terms, its windows of sums, its
// cursors and their tree. It comes from a buffer on the stack as far as it goes, then from
// blocks the thread keeps from one product to the next.
#ifndef POLYP_SCRATCH_H
#define POLYP_SCRATCH_H

#include <cstddef>
#include <memory_resource>

namespace polyp::detail {

// The calling thread's kept blocks, or the heap itself where none are kept. A block freed back
// to the heap would hand its pages back to the system (glibc trims its heap), and the next
// product would fault each of them in again, which costs as much as the products of a part on
// one of eight threads (measured on 10000 x 10000 dense terms: copying the terms took 140 us on
// fresh pages, against 1 ms for the whole product).
std::pmr::memory_resource *kept_blocks();

// A small product needs no allocation, which under Windows (msvcrt's malloc, about 100 ns a
// block under Wine) cost as much as the arithmetic of 34 x 34 terms.
constexpr std::size_t scratch_on_stack = 4096;
struct Scratch {
    alignas(std::max_align_t) unsigned char buffer[scratch_on_stack];
    std::pmr::monotonic_buffer_resource memory{buffer, sizeof buffer, kept_blocks()};
};

} // namespace polyp::detail

#endif
