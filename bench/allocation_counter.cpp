// Replaces the global operator new and delete of the benchmark program, so that the list
// product's peak memory (the store's blocks, the heap's cursors, the dense windows) is measured
// rather than estimated.
#include "allocation_counter.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::size_t usable_size(void *block) {
#ifdef _WIN32
    return _msize(block);
#else
    return malloc_usable_size(block);
#endif
}

std::size_t held = 0;
std::size_t highest = 0;
} // namespace

namespace allocation_counter {
std::size_t peak() { return highest; }
std::size_t reset_peak() { return highest = held; }
} // namespace allocation_counter

void *operator new(std::size_t size) {
    void *block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    held += usable_size(block);
    if (held > highest)
        highest = held;
    return block;
}

void *operator new[](std::size_t size) { return operator new(size); }

void operator delete(void *block) noexcept {
    if (block != nullptr)
        held -= usable_size(block);
    std::free(block);
}

void operator delete[](void *block) noexcept { operator delete(block); }
void operator delete(void *block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void *block, std::size_t) noexcept { operator delete(block); }

// Over-aligned blocks (the cell store's largest, aligned for huge pages). On Windows, where the
// store asks for none, the library's own operators serve.
#ifndef _WIN32
void *operator new(std::size_t size, std::align_val_t alignment) {
    void *block = nullptr;
    if (posix_memalign(&block, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    held += usable_size(block);
    if (held > highest)
        highest = held;
    return block;
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void operator delete(void *block, std::align_val_t) noexcept { operator delete(block); }
void operator delete[](void *block, std::align_val_t) noexcept { operator delete(block); }
void operator delete(void *block, std::size_t, std::align_val_t) noexcept {
    operator delete(block);
}
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept {
    operator delete(block);
}
#endif
