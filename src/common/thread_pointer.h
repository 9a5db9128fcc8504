// Per-thread state read on the hottest paths (taking a cell, plus's hint): a variable of the
// thread reached in a load or two from the thread pointer, however the library is built.
#ifndef POLY_THREAD_POINTER_H
#define POLY_THREAD_POINTER_H

// ELF: the initial-exec model reaches a thread's variable at a fixed offset from the thread
// pointer, where the default model would call __tls_get_addr on every access. In a shared
// library that offset is in the static TLS block, which the library then needs (its STATIC_TLS
// flag): a dlopen late in a process short of it fails. The shared library's objects are built
// with POLY_TLS_DESCRIPTORS, and take the default model: a call to __tls_get_addr, once an
// operation (the store is fetched once and passed down: plus of 10^6 terms in decreasing order,
// 5.0 ns a term with initial-exec, 8.5 ns so, in the shared library only); on x86 with glibc 2.40
// or later, -mtls-dialect=gnu2 makes it a TLS descriptor, whose call returns the offset at once
// while the variables sit in the static block (src/CMakeLists.txt says why not before 2.40).
#if defined(__ELF__) && defined(POLY_TLS_DESCRIPTORS)
#define POLY_THREAD_LOCAL __thread
#elif defined(__ELF__)
#define POLY_THREAD_LOCAL __thread __attribute__((tls_model("initial-exec")))
#else
#define POLY_THREAD_LOCAL thread_local
#endif

// MinGW's GCC emulates thread-local variables: every access calls __emutls_get_address, which
// goes through winpthreads' pthread_getspecific and its spin lock (15 ns an access under Wine,
// five times what taking a cell costs). There a thread's state is memory of its own whose
// address sits in a slot of the system's thread-local storage, read from the thread's
// environment block, which holds the first 64 slots at a fixed offset (TEB.TlsSlots, where
// TlsGetValue reads them): two loads. TlsGetValue itself, a call, made plus_construction of
// 10^5 terms in either order 1.17x to 1.21x as long under Wine, pinned (bench/README.md,
// "Inline assembly against plain C++").
#if defined(_WIN32) && defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define POLY_THREAD_SLOT 1

#include <atomic>

namespace polynomes::detail {

// One pointer a thread, null until the thread sets it. Constant-initialised: usable from any
// static constructor or destructor.
class ThreadSlot {
  public:
    constexpr ThreadSlot() = default;
    ThreadSlot(const ThreadSlot &) = delete;
    ThreadSlot &operator=(const ThreadSlot &) = delete;

    void *get() const {
        const unsigned long slot = in_block_.load(std::memory_order_relaxed);
        if (slot >= slots_in_block)
            return get_slowly();
        return read_in_block(slot);
    }
    // The same where the slot is in the thread's environment block, else null: no call either
    // way, for inline paths that leave the rest to one out of line.
    void *get_in_block() const {
        const unsigned long slot = in_block_.load(std::memory_order_relaxed);
        return slot < slots_in_block ? read_in_block(slot) : nullptr;
    }

    // Allocates the slot on the first call of any thread: false if the process has none left.
    bool ready();
    // Sets the calling thread's pointer, once ready().
    void set(void *value);

    static constexpr unsigned long slots_in_block = 64; // TLS_MINIMUM_AVAILABLE

  private:
    void *read_in_block(unsigned long slot) const {
        void *value;
        // Volatile, and reading in_block_ as the compiler sees it: set() writes the slot through
        // TlsSetValue, a call that may write in_block_, so the load is neither dropped, nor
        // merged with one before the call, nor moved across it.
#if defined(__i386__)
        asm volatile("movl %%fs:0xe10(,%1,4), %0" : "=r"(value) : "r"(slot), "m"(in_block_));
#else
        asm volatile("movq %%gs:0x1480(,%1,8), %0" : "=r"(value) : "r"(slot), "m"(in_block_));
#endif
        return value;
    }
    void *get_slowly() const; // TlsGetValue, for a slot past the block; null before set()
    unsigned long allocated() const;

    // The slot's index while it is below 64; 64 before it is allocated, or if the slots the
    // block holds were all taken (TlsGetValue then serves every access).
    std::atomic<unsigned long> in_block_{slots_in_block};
    // As TlsAlloc gave it (an index below 1088, or TLS_OUT_OF_INDEXES: ~0), `unallocated` before.
    static constexpr unsigned long unallocated = ~0ul - 1;
    std::atomic<unsigned long> index_{unallocated};
};

} // namespace polynomes::detail

#endif

#endif
