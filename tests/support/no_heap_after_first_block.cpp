// Linked into a test build of the list program: the second array allocation of the run (the
// cell store's second block) finds the heap exhausted.
#include <cstdlib>
#include <new>

namespace {
int array_allocations = 0;
}

void *operator new[](std::size_t size) {
    if (++array_allocations == 2)
        throw std::bad_alloc();
    if (void *block = std::malloc(size))
        return block;
    throw std::bad_alloc();
}

void operator delete[](void *block) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
