// poly_bench: every case on Google Benchmark's loop, with FLINT's products beside the list's.
// Started again with --fresh-case=NAME, it runs that one case alone (fresh_process.h).
#include "cases.h"
#include "fresh_process.h"

#include <benchmark/benchmark.h>

namespace bench {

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
    if (settings.manual_time)
        registered->UseManualTime();
}

} // namespace bench

int main(int argc, char **argv) {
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
