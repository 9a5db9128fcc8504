// The list store as long-running programs use it: memory that must come back across threads and
// to the system. Each pattern runs in a process of its own (the driver re-runs this program once
// a pattern), so that its peak resident size is its own, and prints one line: its time, the
// process's peak resident size (VmHWM) and its resident size (VmRSS) at the points that matter.
//
//   store_patterns            every pattern in turn, each in a child process
//   store_patterns a N        500 products of 300 x 300 sparse terms on N threads, each given back
//   store_patterns b N        a 10^4 x 10^4 sparse product over [0, 10^8) on N threads, 3 times,
//                             given back between runs
//   store_patterns c          one thread builds 2*10^6 lists of 16 terms, another gives them back
//   store_patterns d K        1000 threads, each giving back a list (K = list) or a product made
//                             there (K = product) in a thread_local destructor that runs after
//                             the store's own end of thread
//   store_patterns e          a list of 10^7 cells given back; a product failing for want of
//                             address space (RLIMIT_AS), given back by the failure
#include <polynomes/polyp.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using polyp::Polynome;
using Clock = std::chrono::steady_clock;

// VmHWM or VmRSS, in MB.
double status_mb(const char *field) {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    double kb = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kb = std::atof(line + length + 1);
    std::fclose(status);
    return kb / 1024.0;
}
double rss_mb() { return status_mb("VmRSS"); }
double peak_mb() { return status_mb("VmHWM"); }

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// n terms of distinct degrees drawn from [0, span), coefficients in 1..4, built in the list's
// order.
Polynome sparse(int n, int span, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> degree(0, span - 1);
    std::vector<int> degrees;
    while (static_cast<int>(degrees.size()) < n) {
        degrees.push_back(degree(random));
        if (static_cast<int>(degrees.size()) == n) {
            std::sort(degrees.begin(), degrees.end());
            degrees.erase(std::unique(degrees.begin(), degrees.end()), degrees.end());
        }
    }
    Polynome P;
    polyp::zero(&P);
    for (auto d = degrees.rbegin(); d != degrees.rend(); ++d)
        polyp::plus(&P, static_cast<float>(1 + *d % 4), *d);
    return P;
}

std::size_t cells_of(Polynome P) {
    std::size_t cells = 0;
    for (; P != nullptr; P = P->lien)
        ++cells;
    return cells;
}

void products_given_back(int threads) {
    polyp::taches(threads);
    Polynome A = sparse(300, 1 << 24, 1), B = sparse(300, 1 << 24, 2);
    const double before = rss_mb();
    std::size_t cells = 0;
    const auto start = Clock::now();
    for (int k = 0; k < 500; ++k) {
        Polynome C;
        polyp::mult(A, B, &C);
        if (k == 0)
            cells = cells_of(C);
        polyp::libere(&C);
    }
    std::printf("a threads=%d product_cells=%zu live_mb=%.1f time_ms=%.0f rss_before_mb=%.1f "
                "rss_after_mb=%.1f peak_mb=%.1f\n",
                threads, cells, static_cast<double>(cells * sizeof(polyp::Cellule)) / 1048576.0,
                ms_since(start), before, rss_mb(), peak_mb());
}

void large_products_given_back(int threads) {
    polyp::taches(threads);
    Polynome A = sparse(10000, 100000000, 3), B = sparse(10000, 100000000, 4);
    const double before = rss_mb();
    std::size_t cells = 0;
    std::string times;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        Polynome C;
        polyp::mult(A, B, &C);
        const double ms = ms_since(start);
        times += (run ? "," : "") + std::to_string(static_cast<long>(ms));
        if (run == 0)
            cells = cells_of(C);
        polyp::libere(&C);
    }
    std::printf("b threads=%d product_cells=%zu live_mb=%.0f times_ms=%s rss_before_mb=%.1f "
                "rss_after_mb=%.1f peak_mb=%.1f\n",
                threads, cells, static_cast<double>(cells * sizeof(polyp::Cellule)) / 1048576.0,
                times.c_str(), before, rss_mb(), peak_mb());
}

// Batches of handles from the builder to the thread that gives them back, at most a few in
// flight, so that what is live stays small and bounded.
void built_here_given_back_there() {
    constexpr int lists = 2000000, batch = 1000, in_flight = 4;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<Polynome>> batches;
    bool done = false;
    const double before = rss_mb();
    const auto start = Clock::now();
    std::thread giver([&] {
        for (;;) {
            std::vector<Polynome> handles;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return done || !batches.empty(); });
                if (batches.empty())
                    return;
                handles = std::move(batches.front());
                batches.pop_front();
            }
            changed.notify_all();
            for (Polynome &P : handles)
                polyp::libere(&P);
        }
    });
    double at_half = 0;
    for (int made = 0; made < lists; made += batch) {
        std::vector<Polynome> handles(batch);
        for (Polynome &P : handles) {
            polyp::zero(&P);
            for (int d = 15; d >= 0; --d)
                polyp::plus(&P, 1.0f, d);
        }
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return batches.size() < in_flight; });
        batches.push_back(std::move(handles));
        changed.notify_all();
        if (made == lists / 2)
            at_half = rss_mb();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    giver.join();
    const double live_mb = in_flight * batch * 16.0 * sizeof(polyp::Cellule) / 1048576.0;
    std::printf("c lists=%d live_at_most_mb=%.1f time_ms=%.0f rss_before_mb=%.1f "
                "rss_half_mb=%.1f rss_after_mb=%.1f peak_mb=%.1f\n",
                lists, live_mb, ms_since(start), before, at_half, rss_mb(), peak_mb());
}

// A list of 2^15 cells, shared read-only by every thread as the source of their copies.
Polynome model;
Polynome factor_a, factor_b;
bool product_in_destructor = false;

// Made before the thread's first cell, so destroyed after the store's own end-of-thread handler.
struct GivesBackAtExit {
    Polynome kept = nullptr;
    GivesBackAtExit() = default;
    GivesBackAtExit(const GivesBackAtExit &) = delete;
    GivesBackAtExit &operator=(const GivesBackAtExit &) = delete;
    ~GivesBackAtExit() {
        if (product_in_destructor) {
            Polynome C;
            polyp::mult(factor_a, factor_b, &C);
            polyp::libere(&C);
        }
        polyp::libere(&kept);
    }
};
thread_local GivesBackAtExit at_exit;

void late_thread_local_give_backs(bool product) {
    product_in_destructor = product;
    Polynome P;
    polyp::zero(&P);
    for (int d = (1 << 15) - 1; d >= 0; --d)
        polyp::plus(&P, 1.0f, d);
    model = P;
    factor_a = sparse(100, 1 << 24, 5);
    factor_b = sparse(100, 1 << 24, 6);
    const double before = rss_mb();
    const auto start = Clock::now();
    for (int t = 0; t < 1000; ++t)
        std::thread([] {
            GivesBackAtExit &mine = at_exit; // constructed before any cell
            polyp::copie(model, &mine.kept);
        }).join();
    std::printf("d given_back=%s threads=1000 list_cells=%d time_ms=%.0f rss_before_mb=%.1f "
                "rss_after_mb=%.1f peak_mb=%.1f\n",
                product ? "list+product" : "list", 1 << 15, ms_since(start), before, rss_mb(),
                peak_mb());
}

void given_back_to_the_system() {
    const double before = rss_mb();
    Polynome P;
    polyp::zero(&P);
    for (int d = 10000000 - 1; d >= 0; --d)
        polyp::plus(&P, 1.0f, d);
    const double built = rss_mb();
    const auto start = Clock::now();
    polyp::libere(&P);
    const double libere_ms = ms_since(start);
    const double after = rss_mb();
    std::printf("e cells=10000000 rss_before_mb=%.1f rss_built_mb=%.1f rss_after_libere_mb=%.1f "
                "libere_ms=%.1f\n",
                before, built, after, libere_ms);

    // A product of about 10^8 cells, refused for want of address space part way.
    polyp::taches(1);
    Polynome A = sparse(10000, 100000000, 3), B = sparse(10000, 100000000, 4);
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
        pages = 0;
    if (statm != nullptr)
        std::fclose(statm);
    const double at_start = rss_mb();
    struct rlimit lowered = limit;
    lowered.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       (rlim_t{600} << 20);
    setrlimit(RLIMIT_AS, &lowered);
    const char *outcome = "made";
    double at_failure = 0;
    try {
        Polynome C;
        polyp::mult(A, B, &C);
        polyp::libere(&C);
    } catch (const std::bad_alloc &) {
        outcome = "refused";
        at_failure = peak_mb();
    }
    setrlimit(RLIMIT_AS, &limit);
    std::printf("e failed_product=%s rss_before_mb=%.1f peak_mb=%.1f rss_after_failure_mb=%.1f\n",
                outcome, at_start, at_failure, rss_mb());
}

int run_children(const char *self) {
    const std::vector<std::vector<std::string>> runs = {{"a", "1"},    {"a", "2"},       {"a", "4"},
                                                        {"b", "1"},    {"b", "8"},       {"c"},
                                                        {"d", "list"}, {"d", "product"}, {"e"}};
    int failures = 0;
    for (const auto &run : runs) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            std::vector<char *> argv = {const_cast<char *>(self)};
            for (const std::string &arg : run)
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv("/proc/self/exe", argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%s: failed (status %d)\n", run[0].c_str(), status);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return run_children(argv[0]);
    const std::string pattern = argv[1];
    const std::string arg = argc > 2 ? argv[2] : "";
    if (pattern == "a")
        products_given_back(std::atoi(arg.c_str()));
    else if (pattern == "b")
        large_products_given_back(std::atoi(arg.c_str()));
    else if (pattern == "c")
        built_here_given_back_there();
    else if (pattern == "d")
        late_thread_local_give_backs(arg == "product");
    else if (pattern == "e")
        given_back_to_the_system();
    else {
        std::fprintf(stderr, "unknown pattern %s\n", pattern.c_str());
        return 2;
    }
    return 0;
}
