// Threads for the list product: the setting, the split of a product's degrees into parts, and
// the workers that take the parts besides the caller, each into cells of its own thread's store;
// the caller links the parts' lists in order once every part has ended.
#include "polyp_threads.h"

#include "cell_store.h"
#include "polyp_mult.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace polyp::detail {

namespace {

std::atomic<int> chosen_threads{0}; // set by taches; 0 until then

int threads_from_environment() {
    static const int threads = [] {
        const char *text = std::getenv("POLYNOMES_THREADS");
        if (text == nullptr)
            return 1;
        const int n = parse_threads(text);
        if (n == 0) {
            std::fprintf(stderr,
                         "polynomes: POLYNOMES_THREADS=\"%s\" ignored: not an integer from 1 to "
                         "%d\n",
                         text, most_threads);
            return 1;
        }
        return n;
    }();
    return threads;
}

} // namespace

int parse_threads(const char *text) {
    if (text == nullptr || *text == '\0')
        return 0;
    long n = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        n = n * 10 + (*c - '0');
        if (n > most_threads)
            return 0;
    }
    return static_cast<int>(n);
}

int product_threads() {
    const int n = chosen_threads.load(std::memory_order_relaxed);
    return n > 0 ? n : threads_from_environment();
}

void set_product_threads(int n) { chosen_threads.store(n, std::memory_order_relaxed); }

int threads_for(Path path, const ProductShape &shape) {
    if (walks(path))
        return 1;
    const std::int64_t products = shape.n1 * shape.n2;
    const std::int64_t cut_off =
        path == Path::dense ? threaded_min_dense_products : threaded_min_heap_products;
    if (products < cut_off)
        return 1;
    return static_cast<int>(std::min<std::int64_t>(product_threads(), products / (cut_off / 2)));
}

void mult_by(Path path, Polynome P1, Polynome P2, const ProductShape &shape, int threads,
             NewList &product) {
    if (threads <= 1 || walks(path)) {
        mult_by(path, P1, P2, shape, product);
        return;
    }
    const int parts =
        threads * (path == Path::dense ? dense_parts_per_thread : heap_parts_per_thread);
    mult_shared(path, P1, P2, shape, parts, threads, product);
}

void mult_shared(Path path, Polynome P1, Polynome P2, const ProductShape &shape,
                 const PartBounds &bounds, int threads, NewList &product) {
    if (path == Path::dense)
        mult_dense_shared(P1, P2, shape, bounds, threads, product);
    else
        mult_heap_shared(P1, P2, shape, bounds, threads, product);
}

std::vector<std::int64_t> split_degrees(const int *degrees1, std::size_t n1, const int *degrees2,
                                        std::size_t n2, int parts) {
    const int top1 = std::max(degrees1[0], degrees1[n1 - 1]);
    const int top2 = std::max(degrees2[0], degrees2[n2 - 1]);
    const int lowest1 = std::min(degrees1[0], degrees1[n1 - 1]);
    const int lowest2 = std::min(degrees2[0], degrees2[n2 - 1]);
    const std::int64_t top = std::int64_t{top1} + top2;
    const std::int64_t lowest = std::int64_t{lowest1} + lowest2;
    std::vector<std::int64_t> bounds(static_cast<std::size_t>(parts) + 1, lowest);
    bounds[0] = top + 1;
    if (parts == 1)
        return bounds;

    // Each operand's degrees counted in buckets of `width`, from its top down; the products of
    // buckets u and v lie between (u + v) * width and (u + v + 2) * width - 2 below the top. The
    // counts of products are doubles, which round past 2^53 but balance the parts as well, and
    // let the convolution run on vectors.
    constexpr std::size_t buckets = 256;
    const std::int64_t span1 = std::int64_t{top1} - lowest1 + 1;
    const std::int64_t span2 = std::int64_t{top2} - lowest2 + 1;
    const std::int64_t width = (std::max(span1, span2) + buckets - 1) / buckets;
    // The degrees are monotone: walked from the top, their buckets only grow, and no division
    // is needed (one a term cost as much as the rest of the split).
    const auto histogram = [width](const int *degrees, std::size_t n, int top_degree) {
        std::vector<double> count(buckets, 0.0);
        const bool decreasing = degrees[0] >= degrees[n - 1];
        std::size_t bucket = 0;
        std::int64_t bucket_end = width; // below the top, past the bucket's last degree
        for (std::size_t k = 0; k < n; ++k) {
            const std::int64_t below_top =
                std::int64_t{top_degree} - degrees[decreasing ? k : n - 1 - k];
            while (below_top >= bucket_end) {
                ++bucket;
                bucket_end += width;
            }
            count[bucket] += 1;
        }
        return count;
    };
    const std::vector<double> h1 = histogram(degrees1, n1, top1);
    const std::vector<double> h2 = histogram(degrees2, n2, top2);
    std::vector<double> by_sum(2 * buckets, 0.0);
    for (std::size_t u = 0; u < buckets; ++u)
        if (h1[u] != 0)
            for (std::size_t v = 0; v < buckets; ++v)
                by_sum[u + v] += h1[u] * h2[v];

    const double total = static_cast<double>(n1) * static_cast<double>(n2);
    double below = 0; // products of the bucket sums passed
    std::size_t s = 0;
    for (int k = 1; k < parts; ++k) {
        const double wanted = total * k / parts;
        while (s < by_sum.size() && below + by_sum[s] <= wanted)
            below += by_sum[s++];
        // Part k starts halfway through bucket sum s, where its products are the densest.
        const std::int64_t offset = static_cast<std::int64_t>(s + 1) * width;
        bounds[static_cast<std::size_t>(k)] =
            std::clamp(top + 1 - offset, lowest, bounds[static_cast<std::size_t>(k) - 1]);
    }
    return bounds;
}

namespace {

// How long a thread that waits keeps looking before it sleeps: waking a sleeping thread takes
// as long as a small part (measured here, on a virtual machine: 4 to 12 us as a rule, up to
// 3.5 ms at times), and products often come one after another, with a little work between them.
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

// What the threads of one shared product do: take the next part not yet taken, until none is
// left.
struct Job {
    const std::function<void(int)> &part;
    const int parts;
    std::atomic<int> next{0};
    std::vector<std::exception_ptr> errors;
    std::mutex lock;
    std::condition_variable all_left;
    std::atomic<int> helping{0}; // workers in the job, changed under lock

    Job(int parts_, const std::function<void(int)> &part_)
        : part(part_), parts(parts_), errors(static_cast<std::size_t>(parts_)) {}

    void take_parts() {
        for (int k = next.fetch_add(1); k < parts; k = next.fetch_add(1))
            try {
                part(k);
            } catch (...) {
                errors[static_cast<std::size_t>(k)] = std::current_exception();
            }
    }
};

// The threads that help the callers of shared products, started when first needed and kept for
// the next products: a new thread costs tens of microseconds to start and join, and often starts
// on its parent's processor, while a worker waiting for work wakes where it last ran. Each
// worker takes cells from its own store, and hands what it still holds to the pool once its
// parts are done.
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

    // At the end of the process: the workers end, and products run on their callers alone.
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
            store::hand_over(); // the caller may count the cells in use as soon as it returns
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

// Never destroyed, so usable from any static destructor; its workers end at the end of the
// process, before the static objects built earlier than it are destroyed.
Workers &workers() {
    alignas(Workers) static unsigned char storage[sizeof(Workers)];
    static Workers *const pool = new (storage) Workers;
    struct CloseAtExit {
        ~CloseAtExit() { pool->close(); }
    };
    static CloseAtExit close_at_exit;
    return *pool;
}

} // namespace

void run_parts(int parts, int threads, const std::function<void(int)> &part) {
    Job job(parts, part);
    const int helpers = std::min(threads, parts) - 1;
    if (helpers > 0)
        workers().share(job, helpers);
    else
        job.take_parts();
    for (const std::exception_ptr &error : job.errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace polyp::detail
