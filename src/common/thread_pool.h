// Threads that help a caller through a job cut into parts: started when first needed, kept for
// the next jobs, shared by callers at once. They know nothing of what the parts compute.
#ifndef POLY_THREAD_POOL_H
#define POLY_THREAD_POOL_H

#include "function_ref.h"

namespace polynomes::detail {

// Runs part(k) for every k in 0..parts-1 on the calling thread and on up to threads - 1 workers,
// each thread taking the next part not yet taken, and waits for all of them. A worker calls
// after_each(), if given, each time it leaves the job (a worker may take more than one of the
// job's offers), and before the caller returns. If any part threw, the first exception in order of
// k is thrown again once every part has ended.
// In a child of fork every job runs on its calling thread: the workers are the parent's threads,
// which the child does not have (fork_guard.h).
void run_parts(int parts, int threads, FunctionRef<void(int)> part, void (*after_each)() = nullptr);

// The CPUs the process may run on (its affinity mask), at least 1.
int usable_cpus();

} // namespace polynomes::detail

#endif
