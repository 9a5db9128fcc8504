// The worker threads, and the CPUs they may run on.
#include "thread_pool.h"

#include "fork_guard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace polynomes::detail {

int usable_cpus() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#elif defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return __builtin_popcountll(static_cast<unsigned long long>(process));
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// How long a thread that waits keeps looking before it sleeps: waking a sleeping thread takes
// as long as a small part (measured here, on a virtual machine: 4 to 12 us as a rule, up to
// 3.5 ms at times), and jobs often come one after another, with a little work between them.
// After a longer pause the processors have halted: notify_all then costs the caller 60 to
// 120 us and each worker starts 100 to 250 us after it, whoever wakes it (one wake a worker,
// passed from one to the next, was slower). Only looking through the pause would hide that,
// at up to a processor a worker for as long as it looks (bench/README.md, "After an idle
// pause").
constexpr std::chrono::microseconds spin_before_sleeping{1000};

// Looks until done() or for spin_before_sleeping, whichever comes first.
template <class Done> void spin_until(Done done) {
    const auto until = std::chrono::steady_clock::now() + spin_before_sleeping;
    for (int k = 1; !done(); ++k) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
        if (k % 64 == 0 && std::chrono::steady_clock::now() >= until)
            return;
    }
}

// What the threads of one job do: take the next part not yet taken, until none is
// left.
struct Job {
    const FunctionRef<void(int)> part;
    void (*const after_each)();
    const int parts;
    std::atomic<int> next{0};
    std::vector<std::exception_ptr> errors;
    std::mutex lock;
    std::condition_variable all_left;
    std::atomic<int> helping{0}; // workers in the job, changed under lock

    Job(int parts_, FunctionRef<void(int)> part_, void (*after_each_)())
        : part(part_), after_each(after_each_), parts(parts_),
          errors(static_cast<std::size_t>(parts_)) {}

    void take_parts() {
        for (int k = next.fetch_add(1); k < parts; k = next.fetch_add(1))
            try {
                part(k);
            } catch (...) {
                errors[static_cast<std::size_t>(k)] = std::current_exception();
            }
    }
};

// The threads that help the callers, started when first needed and kept for the next jobs: a
// new thread costs tens of microseconds to start and join, and often starts on its parent's
// processor, while a worker waiting for work wakes where it last ran.
class Workers {
  public:
    // Runs the job on the calling thread and on up to `helpers` workers, and returns once every
    // worker that took part has left it.
    void share(Job &job, int helpers) {
        int to_start = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            try {
                if (!closed_)
                    offers_.insert(offers_.end(), static_cast<std::size_t>(helpers), &job);
            } catch (const std::bad_alloc &) {
                // No room to offer the job: the caller takes every part.
            }
            offered_ = static_cast<int>(offers_.size());
            to_start = std::max(0, offered_ - idle_ - starting_);
            starting_ += to_start;
        }
        for (int k = 0; k < to_start; ++k)
            start_worker();
        wake_.notify_all();
        job.take_parts();
        {
            std::lock_guard<std::mutex> hold(lock_);
            offers_.erase(std::remove(offers_.begin(), offers_.end(), &job), offers_.end());
            offered_ = static_cast<int>(offers_.size());
        }
        spin_until([&] { return job.helping == 0; });
        // Also once the count is 0: the last worker still holds the lock while it notifies.
        std::unique_lock<std::mutex> hold(job.lock);
        job.all_left.wait(hold, [&] { return job.helping == 0; });
    }

    // At the end of the process: the workers end, and jobs run on their callers alone.
    void close() {
        std::vector<std::thread> ended;
        {
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
            ended.swap(threads_);
        }
        wake_.notify_all();
        for (std::thread &thread : ended)
            thread.join();
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Job *>().swap(offers_);
    }

    // Around a fork, in the forking thread (fork_guard.h).
    void before_fork() { lock_.lock(); }
    void after_fork_in_parent() { lock_.unlock(); }
    // The workers and the jobs they were offered are the parent's threads': the child has none of
    // them, so it forgets them, joins none at exit, and runs its jobs on their callers. A thread
    // object still joinable ends the process when destroyed: each is ended by building an empty
    // one in its place, with no destructor run.
    void after_fork_in_child() {
        for (std::thread &thread : threads_)
            new (&thread) std::thread;
        threads_.clear();
        offers_.clear();
        idle_ = starting_ = 0;
        offered_ = 0;
        closed_ = true;
        new (&wake_) std::condition_variable; // its waiters were the parent's
        lock_.unlock();
    }

  private:
    // Under the lock, which the new worker waits for before it looks at the offers.
    void start_worker() {
        std::lock_guard<std::mutex> hold(lock_);
        try {
            threads_.reserve(threads_.size() + 1); // so that keeping the thread cannot fail
            threads_.emplace_back([this] { work(); });
        } catch (const std::exception &) {
            --starting_; // no thread to be had: the parts run on the threads there are
        }
    }

    void work() {
        std::unique_lock<std::mutex> hold(lock_);
        --starting_;
        for (;;) {
            ++idle_;
            hold.unlock();
            spin_until([&] { return closed_ || offered_ > 0; });
            hold.lock();
            wake_.wait(hold, [&] { return closed_ || !offers_.empty(); });
            --idle_;
            if (closed_)
                return;
            Job &job = *offers_.back();
            offers_.pop_back();
            offered_ = static_cast<int>(offers_.size());
            {
                std::lock_guard<std::mutex> in(job.lock);
                ++job.helping;
            }
            hold.unlock();
            job.take_parts();
            if (job.after_each != nullptr)
                job.after_each(); // done before the caller returns
            {
                std::lock_guard<std::mutex> in(job.lock);
                if (--job.helping == 0)
                    job.all_left.notify_all();
            }
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Job *> offers_; // a job once for each worker it may take
    std::vector<std::thread> threads_;
    int idle_ = 0, starting_ = 0;
    // Changed under the lock; read without it by the threads that look before they sleep.
    std::atomic<int> offered_{0}; // offers_.size()
    std::atomic<bool> closed_{false};
};

void register_fork_handlers();
std::atomic<Workers *> made_pool{nullptr}; // once workers() has made it

// Never destroyed, so usable from any static destructor; its workers end at the end of the
// process, before the static objects built earlier than it are destroyed.
Workers &workers() {
    alignas(Workers) static unsigned char storage[sizeof(Workers)];
    static Workers *const pool = [] {
        register_fork_handlers();
        Workers *made = new (storage) Workers;
        made_pool.store(made, std::memory_order_release);
        return made;
    }();
    struct CloseAtExit {
        ~CloseAtExit() { pool->close(); }
    };
    static CloseAtExit close_at_exit;
    return *pool;
}

// The pool's part around a fork: its lock, taken by the forking thread if the pool was made by
// then, and in the child the workers forgotten (fork_guard.h).
thread_local Workers *taken_for_fork = nullptr;
const ForkHooks pool_around_fork = {
    [] {
        taken_for_fork = made_pool.load(std::memory_order_acquire);
        if (taken_for_fork != nullptr)
            taken_for_fork->before_fork();
    },
    [] {
        if (taken_for_fork != nullptr)
            taken_for_fork->after_fork_in_parent();
    },
    [] {
        if (taken_for_fork != nullptr)
            taken_for_fork->after_fork_in_child();
    },
};

void register_fork_handlers() { on_fork(pool_around_fork); }

} // namespace

void run_parts(int parts, int threads, FunctionRef<void(int)> part, void (*after_each)()) {
    Job job(parts, part, after_each);
    const int helpers = std::min(threads, parts) - 1;
    if (helpers > 0 && !in_forked_child()) // a child has none of the parent's workers
        workers().share(job, helpers);
    else
        job.take_parts();
    for (const std::exception_ptr &error : job.errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace polynomes::detail
