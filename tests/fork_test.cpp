// A child made by fork while other threads multiply on the workers: it finds the store and the
// pool free, has no worker, and multiplies on its calling thread, however the fork fell.
#include "support/terms.h"
#include <polynomes/polyp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using polyp::Polynome;

// 256 x 256 sparse terms: the heap path, on as many threads as taches allows.
Terms sparse_terms() {
    Terms terms;
    for (int k = 255; k >= 0; --k)
        terms.push_back({static_cast<float>(k % 7 + 1), 1000 * k});
    return terms;
}
const Terms small_terms = {{2, 3}, {-1, 1}, {5, 0}};

// Under ThreadSanitizer a fork stops every thread and copies its shadow memory: a second each.
#if defined(__SANITIZE_THREAD__)
constexpr bool slow_forks = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool slow_forks = true;
#else
constexpr bool slow_forks = false;
#endif
#else
constexpr bool slow_forks = false;
#endif

Terms product_terms(Polynome A, Polynome B) {
    Polynome R;
    polyp::mult(A, B, &R);
    Terms terms = terms_of(R);
    polyp::libere(&R);
    return terms;
}

int threads_of_process() {
    int threads = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks))
            threads += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return threads;
}

// How a child ends, in its exit status.
enum Outcome { right, wrong_large, wrong_small, has_workers, outcomes };
const char *const outcome_names[outcomes] = {"right", "a wrong large product",
                                             "a wrong small product", "workers of its own"};

// What a child does: both products, checked, under a timeout that ends a child that hangs.
[[noreturn]] void child(Polynome sparse, Polynome small, const Terms &sparse_square,
                        const Terms &small_square) {
    alarm(5);
    Outcome outcome = right;
    if (product_terms(sparse, sparse) != sparse_square)
        outcome = wrong_large;
    else if (product_terms(small, small) != small_square)
        outcome = wrong_small;
    else if (threads_of_process() != 1)
        outcome = has_workers;
    std::exit(outcome); // at exit, the pool ends with no worker to join
}

TEST(Fork, AChildMultipliesOnItsThreadWhateverTheParentsThreadsWereDoing) {
    polyp::taches(4);
    const Polynome sparse = list_of(sparse_terms()), small = list_of(small_terms);
    const Terms sparse_square = product_terms(sparse, sparse);
    const Terms small_square = product_terms(small, small);

    std::atomic<bool> stop{false};
    std::vector<std::thread> multiplying;
    for (int k = 0; k < 3; ++k)
        multiplying.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                Polynome R;
                polyp::mult(sparse, sparse, &R);
                polyp::libere(&R);
                polyp::mult(small, small, &R);
                polyp::libere(&R);
            }
        });

    // A child that hangs costs its timeout: after a few, the rest would only say it again.
    constexpr int forks = slow_forks ? 20 : 300, enough_wrong = 5;
    int children = 0, hung = 0, other = 0, ended[outcomes] = {};
    for (; children < forks && children - ended[right] < enough_wrong; ++children) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            child(sparse, small, sparse_square, small_square);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) < outcomes)
            ++ended[WEXITSTATUS(status)];
        else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            ++hung;
        else
            ++other;
    }
    stop = true;
    for (std::thread &thread : multiplying)
        thread.join();
    polyp::taches(1);
    EXPECT_EQ(ended[right], forks) << hung << " hung, " << other << " ended otherwise";
    for (int outcome = wrong_large; outcome < outcomes; ++outcome)
        EXPECT_EQ(ended[outcome], 0) << outcome_names[outcome];
}

} // namespace
