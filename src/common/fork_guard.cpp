// The handlers that keep locks and workers sound across fork.
#include "fork_guard.h"

#include <atomic>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace polynomes::detail {

namespace {

std::atomic<std::mutex *> kept_lock{nullptr};
std::atomic<const ForkHooks *> pool_hooks{nullptr};
std::atomic<bool> forked_child{false};

#if !defined(_WIN32)

// What the forking thread took before the fork, released after it: a lock or hooks given during
// the fork are left alone. No code holds the pool's lock and the kept one at once.
struct TakenForFork {
    const ForkHooks *hooks;
    std::mutex *lock;
};
thread_local TakenForFork taken_for_fork = {nullptr, nullptr};

void before_fork() {
    const TakenForFork taken = {pool_hooks.load(std::memory_order_acquire),
                                kept_lock.load(std::memory_order_acquire)};
    if (taken.hooks != nullptr)
        taken.hooks->before();
    if (taken.lock != nullptr)
        taken.lock->lock();
    taken_for_fork = taken;
}

void after_fork_in_parent() {
    const TakenForFork taken = taken_for_fork;
    if (taken.lock != nullptr)
        taken.lock->unlock();
    if (taken.hooks != nullptr)
        taken.hooks->parent();
}

void after_fork_in_child() {
    forked_child.store(true, std::memory_order_relaxed);
    const TakenForFork taken = taken_for_fork;
    if (taken.lock != nullptr)
        taken.lock->unlock(); // held by this thread, whose copy the child runs on
    if (taken.hooks != nullptr)
        taken.hooks->child();
}

// Once a process (and in its children, which inherit the handlers). Should the system have no
// room to register them, a fork is as unsafe as without them.
void register_fork_handlers() {
    static const int registered =
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    (void)registered;
}
#else
void register_fork_handlers() {} // no fork
#endif

} // namespace

void keep_across_fork(std::mutex &lock) {
    kept_lock.store(&lock, std::memory_order_release);
    register_fork_handlers();
}

bool in_forked_child() { return forked_child.load(std::memory_order_relaxed); }

void on_fork(const ForkHooks &hooks) {
    pool_hooks.store(&hooks, std::memory_order_release);
    register_fork_handlers();
}

} // namespace polynomes::detail
