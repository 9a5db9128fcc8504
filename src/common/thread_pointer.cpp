// The system's thread-local storage behind ThreadSlot.
#include "thread_pointer.h"

#ifdef POLY_THREAD_SLOT
#include <cstddef>
#include <mutex>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winternl.h>

namespace polynomes::detail {

#if defined(__i386__)
static_assert(offsetof(TEB, TlsSlots) == 0xe10, "the offset ThreadSlot::get reads");
#else
static_assert(offsetof(TEB, TlsSlots) == 0x1480, "the offset ThreadSlot::get reads");
#endif
// get() and get_in_block() compare a slot with this bound before they index TlsSlots, so it has to
// match the array's length.
static_assert(ThreadSlot::slots_in_block == TLS_MINIMUM_AVAILABLE);
static_assert(sizeof(unsigned long) == sizeof(DWORD));

namespace {
std::mutex allocating; // constant-initialised under MinGW's winpthreads
} // namespace

unsigned long ThreadSlot::allocated() const { return index_.load(std::memory_order_acquire); }

void *ThreadSlot::get_slowly() const {
    const unsigned long slot = allocated();
    // Neither marker is an index TlsGetValue could look up.
    return slot == unallocated || slot == TLS_OUT_OF_INDEXES ? nullptr : TlsGetValue(slot);
}

bool ThreadSlot::ready() {
    unsigned long slot = allocated();
    if (slot == unallocated) {
        std::lock_guard<std::mutex> hold(allocating);
        // Another thread may have allocated while this one waited for the mutex, which also orders
        // this load, so relaxed is enough.
        slot = index_.load(std::memory_order_relaxed);
        if (slot == unallocated) {
            slot = TlsAlloc();
            // A failure is stored too: later calls return false without trying TlsAlloc again.
            index_.store(slot, std::memory_order_release);
            // For slot 70, in_block_ stays 64 and get() goes through get_slowly(), as does a
            // thread that has not yet seen this store.
            if (slot < slots_in_block)
                in_block_.store(slot, std::memory_order_relaxed);
        }
    }
    return slot != TLS_OUT_OF_INDEXES;
}

void ThreadSlot::set(void *value) { TlsSetValue(allocated(), value); }

} // namespace polynomes::detail

#endif
