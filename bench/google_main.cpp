// poly_bench: every case on Google Benchmark's loop, with FLINT's products beside the list's.
// Started again with --fresh-case=NAME, it runs that one case alone (fresh_process.h).
#include "cases.h"
#include "fresh_process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

namespace {

// Beside the median: the fastest repetition, which noise can only make slower (bench/ratios.py
// checks it for the cases whose work is the same on every call).
double fastest(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// --once-repetitions=N: at most N repetitions of the cases that take seconds (bench/run.sh
// --targets); 0 leaves them to --benchmark_repetitions.
int once_repetitions = 0;

} // namespace

void add_case(const std::string &name, const Settings &settings, Body body) {
    auto *registered = benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State &state) {
        Loop loop(state);
        body(loop);
    });
    registered->Unit(settings.unit == Unit::ns   ? benchmark::kNanosecond
                     : settings.unit == Unit::us ? benchmark::kMicrosecond
                                                 : benchmark::kMillisecond);
    if (settings.once)
        registered->Iterations(1);
    if (settings.one_repetition)
        registered->Repetitions(1);
    else if (settings.once && once_repetitions > 0)
        registered->Repetitions(once_repetitions);
    if (settings.manual_time)
        registered->UseManualTime();
    registered->ComputeStatistics("min", fastest);
}

} // namespace bench

int main(int argc, char **argv) {
    // Read before the cases are registered, which takes it; Google Benchmark never sees it.
    const char once_option[] = "--once-repetitions=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], once_option, sizeof once_option - 1) == 0)
            bench::once_repetitions = std::max(1, std::atoi(argv[i] + sizeof once_option - 1));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    bench::register_small_operands();
    bench::register_list_product_scaling();
    bench::register_list_construction();
    bench::register_evaluation();
    bench::register_more_arithmetic();
    if (int status; bench::run_fresh_case(argc, argv, &status))
        return status;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
