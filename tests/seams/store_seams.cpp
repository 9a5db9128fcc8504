// The seams of the test build's cell store: counts and planned failures, per thread.
#include "store_seams.h"

#include "cell_store.h"

#include <atomic>
#include <mutex>
#include <new>

namespace polyp::store {

namespace {

thread_local long countdown = -1; // successful takes left before a planned failure; negative: none
std::atomic<long> countdown_in_any_thread{-1}; // the same, counted over every thread's takes
// Over every thread: a thread's range counts once the thread leaves it, at the latest at its end.
std::atomic<std::size_t> taken{0}; // from ranges left behind and from free cells
std::atomic<std::size_t> given_back{0};

} // namespace

void seams_hooks::before_slow_take() {
    if (countdown >= 0) {
        if (countdown == 0)
            throw std::bad_alloc();
        --countdown;
    }
    for (long left = countdown_in_any_thread.load(); left >= 0;) {
        if (left == 0)
            throw std::bad_alloc();
        if (countdown_in_any_thread.compare_exchange_weak(left, left - 1))
            break;
    }
}

bool seams_hooks::taking_back_inline() {
    if (slow_path_wanted())
        return false;
    store::taken += 1;
    return true;
}

bool seams_hooks::slow_path_wanted() { return countdown >= 0 || countdown_in_any_thread >= 0; }
void seams_hooks::taken(std::size_t cells) { store::taken += cells; }
void seams_hooks::given_back(std::size_t cells) { store::given_back += cells; }

std::size_t cells_in_use() { return taken + seams_hooks::taken_from_current_range() - given_back; }

// Returned blocks are all of the largest size, 2^17 cells.
std::size_t cells_held() {
    std::lock_guard<std::mutex> hold(detail::shared.lock);
    return detail::shared.cells_in_blocks - (std::size_t{1} << 17) * detail::shared.blocks_returned;
}

std::size_t blocks_held() {
    std::lock_guard<std::mutex> hold(detail::shared.lock);
    return detail::shared.blocks_in_all - detail::shared.blocks_returned;
}

std::size_t blocks_allocated() {
    std::lock_guard<std::mutex> hold(detail::shared.lock);
    return detail::shared.blocks_in_all;
}

void seams_hooks::reset_counts() { store::taken = store::given_back = 0; }

void fail_after(long cells) {
    countdown = cells < 0 ? -1 : cells;
    seams_hooks::refresh_fast_end();
}

void fail_after_in_any_thread(long cells) {
    countdown_in_any_thread = cells < 0 ? -1 : cells;
    seams_hooks::refresh_fast_end();
}

} // namespace polyp::store
