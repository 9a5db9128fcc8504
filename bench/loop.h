// What a benchmark case needs of the loop that times it, in two implementations chosen when the
// cases are compiled: Google Benchmark's, for the full run beside FLINT (poly_bench), and the
// project's own (poly_timing), which builds wherever the library does, 32-bit Windows included.
#ifndef BENCH_LOOP_H
#define BENCH_LOOP_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#if POLY_GOOGLE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace bench {

// Keeps a value, or every store before it, from being optimised away, as Google Benchmark's
// DoNotOptimize and ClobberMemory do, in both programs alike.
template <class T> inline void keep(const T &value) {
    asm volatile("" : : "r,m"(value) : "memory");
}
inline void clobber() { asm volatile("" : : : "memory"); }

#if POLY_GOOGLE_BENCHMARK

class Loop {
  public:
    explicit Loop(benchmark::State &timed) : state(timed) {}

    // Times f() over as many calls as the loop decides.
    template <class F> void each(F f) {
        for (auto _ : state)
            f();
    }
    // Times as many calls as the loop decides, each taking the seconds f() returns: for cases
    // whose timed part runs elsewhere (fresh_process.h). Registered with manual time.
    template <class F> void each_timed(F f) {
        for (auto _ : state)
            state.SetIterationTime(f());
    }
    // Between the two, inside f, the clock stops.
    void pause() { state.PauseTiming(); }
    void resume() { state.ResumeTiming(); }

    // After each: what one call did, reported as a rate or as a value.
    void items_per_call(double items) {
        state.SetItemsProcessed(static_cast<std::int64_t>(items) * state.iterations());
    }
    void per_item(const char *name, double items) { // as an inverted rate: seconds an item
        state.counters[name] =
            benchmark::Counter(items * static_cast<double>(state.iterations()),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    void counter(const char *name, double value) { state.counters[name] = value; }

  private:
    benchmark::State &state;
};

#else

class Loop {
  public:
    using Clock = std::chrono::steady_clock;

    // At least min_seconds of calls, or exactly one call when `once`.
    Loop(double at_least, bool one_call) : min_seconds(at_least), once(one_call) {}

    template <class F> void each(F f) {
        for (std::int64_t n = 1;;) {
            paused = Clock::duration::zero();
            const Clock::time_point start = Clock::now();
            for (std::int64_t k = 0; k < n; ++k)
                f();
            const double took =
                std::chrono::duration<double>(Clock::now() - start - paused).count();
            if (once || took >= min_seconds || n >= (std::int64_t{1} << 40)) {
                calls = n;
                seconds = took;
                return;
            }
            // As Google Benchmark does: aim 40% past the minimum, at most ten times more calls.
            const double wanted = took <= 0 ? 10.0 * n : 1.4 * min_seconds / took * n;
            n = std::max(n + 1, std::min(10 * n, static_cast<std::int64_t>(wanted)));
        }
    }
    template <class F> void each_timed(F f) {
        for (std::int64_t n = 1;;) {
            double took = 0;
            for (std::int64_t k = 0; k < n; ++k)
                took += f();
            if (once || took >= min_seconds || n >= (std::int64_t{1} << 40)) {
                calls = n;
                seconds = took;
                return;
            }
            const double wanted = took <= 0 ? 10.0 * n : 1.4 * min_seconds / took * n;
            n = std::max(n + 1, std::min(10 * n, static_cast<std::int64_t>(wanted)));
        }
    }
    void pause() { paused_at = Clock::now(); }
    void resume() { paused += Clock::now() - paused_at; }

    void items_per_call(double items) {
        counters["items_per_second"] = items * static_cast<double>(calls) / seconds;
    }
    void per_item(const char *name, double items) { // as Google Benchmark's inverted rate
        counters[name] = seconds / (items * static_cast<double>(calls));
    }
    void counter(const char *name, double value) { counters[name] = value; }

    std::int64_t calls = 0;
    double seconds = 0; // the calls' time, pauses left out
    std::map<std::string, double> counters;

  private:
    double min_seconds;
    bool once;
    Clock::time_point paused_at;
    Clock::duration paused{};
};

#endif

} // namespace bench

#endif
