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
bool in_child = false;
} // namespace

// LeakSanitizer's question at exit: in a child, what the parent's other threads held (their
// stacks and thread variables are not the child's) would count as lost.
extern "C" int __lsan_is_turned_off() { return in_child; }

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

// How a child ends: in its exit status, or by its timeout (hung), or otherwise.
enum Outcome { right, wrong_large, wrong_small, has_workers, hung, other, outcomes };
const char *const outcome_names[outcomes] = {
    "right", "a wrong large product", "a wrong small product", "workers of its own",
    "hung",  "ended otherwise"};

// What a child does: both products, checked, under a timeout that ends a child that hangs.
[[noreturn]] void child(Polynome sparse, Polynome small, const Terms &sparse_square,
                        const Terms &small_square) {
    in_child = true;
    alarm(5);
    const int threads = threads_of_process(); // the caller's, and a sanitizer's of its own
    Outcome outcome = right;
    if (product_terms(sparse, sparse) != sparse_square)
        outcome = wrong_large;
    else if (product_terms(small, small) != small_square)
        outcome = wrong_small;
    else if (threads_of_process() != threads)
        outcome = has_workers;
    std::exit(outcome); // at exit, the pool ends with no worker to join
}

// The lists the children multiply, and their products made before any fork.
struct Lists {
    Polynome sparse = list_of(sparse_terms()), small = list_of(small_terms);
    Terms sparse_square = product_terms(sparse, sparse);
    Terms small_square = product_terms(small, small);
};

Outcome fork_child(const Lists &lists) {
    const pid_t pid = fork();
    if (pid < 0)
        return other;
    if (pid == 0)
        child(lists.sparse, lists.small, lists.sparse_square, lists.small_square);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return other;
    if (WIFEXITED(status) && WEXITSTATUS(status) < hung)
        return static_cast<Outcome>(WEXITSTATUS(status));
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? hung : other;
}

// Forked before any product made the workers (the first test of its process, as CTest runs
// them): the child's threaded-size product makes none either.
TEST(Fork, AChildForkedBeforeTheWorkersWereMadeMakesNone) {
    polyp::taches(1);
    const Lists lists;
    polyp::taches(4);
    EXPECT_STREQ(outcome_names[fork_child(lists)], outcome_names[right]);
    polyp::taches(1);
}

TEST(Fork, AChildMultipliesOnItsThreadWhateverTheParentsThreadsWereDoing) {
    polyp::taches(4);
    const Lists lists;
    std::atomic<bool> stop{false};
    std::vector<std::thread> multiplying;
    for (int k = 0; k < 3; ++k)
        multiplying.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                Polynome R;
                polyp::mult(lists.sparse, lists.sparse, &R);
                polyp::libere(&R);
                polyp::mult(lists.small, lists.small, &R);
                polyp::libere(&R);
            }
        });

    // A child that hangs costs its timeout: after a few, the rest would only say it again.
    constexpr int forks = slow_forks ? 20 : 300, enough_wrong = 5;
    int ended[outcomes] = {};
    for (int children = 0; children < forks && children - ended[right] < enough_wrong; ++children)
        ++ended[fork_child(lists)];
    stop = true;
    for (std::thread &thread : multiplying)
        thread.join();
    polyp::taches(1);
    EXPECT_EQ(ended[right], forks);
    for (int outcome = wrong_large; outcome < outcomes; ++outcome)
        EXPECT_EQ(ended[outcome], 0) << outcome_names[outcome];
}

} // namespace
