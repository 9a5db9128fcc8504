// What must hold across fork: no lock held by a thread the child does not have, and no worker
// the child believes it has. Registered once, on a first call; where there is no fork
// (Windows), nothing.
#ifndef POLY_FORK_GUARD_H
#define POLY_FORK_GUARD_H

#include <mutex>

namespace polynomes::detail {

// Before a fork the forking thread takes `lock` (one lock of the caller's, the list form's
// store), so that no other thread holds it as the process is copied; the parent then releases
// it, and the child finds it free.
void keep_across_fork(std::mutex &lock);

// The worker pool's own part, run around the lock above: `before` first, `parent` and `child`
// last. One set, the pool's.
struct ForkHooks {
    void (*before)();
    void (*parent)();
    void (*child)();
};
void on_fork(const ForkHooks &hooks);

// True in a child of a fork made once either call above had registered the handlers: the
// parent's other threads are not there.
bool in_forked_child();

} // namespace polynomes::detail

#endif
