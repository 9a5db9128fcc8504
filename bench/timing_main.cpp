// poly_timing: every case of the benchmark on the project's own loop, for the builds that have
// no Google Benchmark (the 32-bit Windows one). Each repetition runs the cases in a new random
// order; the report gives each case's median and fastest repetition in Google Benchmark's JSON
// layout, which bench/ratios.py reads.
#include "cases.h"
#include "fresh_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace {

struct Case {
    std::string name;
    Settings settings;
    Body body;
};

std::vector<Case> &cases() {
    static std::vector<Case> all;
    return all;
}

struct Options {
    int repetitions = 5;
    int once_repetitions = 0; // at most this many for the cases that take seconds, if given
    double min_seconds = 0.05;
    std::string filter; // a regular expression; a leading '-' keeps the cases it does not match
    std::string out;    // the JSON report, if any
    bool list = false;  // print the chosen cases' names and time nothing
};

bool starts(const char *argument, const char *prefix, const char **value) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(argument, prefix, n) != 0)
        return false;
    *value = argument + n;
    return true;
}

bool selected(const std::string &name, const std::string &filter) {
    if (filter.empty())
        return true;
    const bool negated = filter[0] == '-';
    return std::regex_search(name, std::regex(negated ? filter.substr(1) : filter)) != negated;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const char *unit_name(Unit unit) {
    return unit == Unit::ns ? "ns" : unit == Unit::us ? "us" : "ms";
}
double per_second(Unit unit) { return unit == Unit::ns ? 1e9 : unit == Unit::us ? 1e6 : 1e3; }

const char *target() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__i386__)
    return "i686";
#else
    return "other";
#endif
}

} // namespace

void add_case(const std::string &name, const Settings &settings, Body body) {
    cases().push_back({name, settings, std::move(body)});
}

} // namespace bench

int main(int argc, char **argv) {
    using namespace bench;
    register_small_operands();
    register_list_product_scaling();
    register_list_construction();
    register_evaluation();
    register_more_arithmetic();
    if (int status; run_fresh_case(argc, argv, &status))
        return status;

    Options options;
    for (int i = 1; i < argc; ++i) {
        const char *value;
        if (starts(argv[i], "--repetitions=", &value))
            options.repetitions = std::max(1, std::atoi(value));
        else if (starts(argv[i], "--once-repetitions=", &value))
            options.once_repetitions = std::max(1, std::atoi(value));
        else if (starts(argv[i], "--min-time=", &value))
            options.min_seconds = std::atof(value);
        else if (starts(argv[i], "--filter=", &value))
            options.filter = value;
        else if (starts(argv[i], "--out=", &value))
            options.out = value;
        else if (std::strcmp(argv[i], "--list") == 0)
            options.list = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--repetitions=N] [--once-repetitions=N] [--min-time=SECONDS] "
                         "[--filter=[-]REGEX] "
                         "[--out=FILE.json] [--list]\n",
                         argv[0]);
            return 2;
        }
    }

    std::vector<const Case *> chosen;
    for (const Case &c : cases())
        if (selected(c.name, options.filter))
            chosen.push_back(&c);
    if (options.list) {
        for (const Case *c : chosen)
            std::printf("%s\n", c->name.c_str());
        return 0;
    }

    std::map<const Case *, std::vector<double>> times;
    std::map<const Case *, std::map<std::string, std::vector<double>>> counters;
    // What each case cost the run, set-up and checks included: where a run's time goes.
    std::map<const Case *, double> spent;
    std::mt19937 random(20261222);
    for (int repetition = 0; repetition < options.repetitions; ++repetition) {
        std::shuffle(chosen.begin(), chosen.end(), random);
        for (const Case *c : chosen) {
            if (c->settings.one_repetition && repetition > 0)
                continue;
            if (c->settings.once && options.once_repetitions > 0 &&
                repetition >= options.once_repetitions)
                continue;
            Loop loop(options.min_seconds, c->settings.once);
            const auto start = std::chrono::steady_clock::now();
            c->body(loop);
            spent[c] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            times[c].push_back(loop.seconds / static_cast<double>(loop.calls));
            for (const auto &counter : loop.counters)
                counters[c][counter.first].push_back(counter.second);
        }
    }

    std::FILE *out = options.out.empty() ? nullptr : std::fopen(options.out.c_str(), "w");
    if (!options.out.empty() && out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", options.out.c_str());
        return 1;
    }
    if (out != nullptr)
        std::fprintf(
            out,
            "{\n  \"context\": {\"num_cpus\": %u, \"target\": \"%s\", \"repetitions\": %d, "
            "\"min_time\": %g},\n  \"benchmarks\": [",
            std::thread::hardware_concurrency(), target(), options.repetitions,
            options.min_seconds);
    std::sort(chosen.begin(), chosen.end(),
              [](const Case *a, const Case *b) { return a->name < b->name; });
    const char *separator = "\n";
    for (const Case *c : chosen) {
        const Unit unit = c->settings.unit;
        const double time = median(times[c]) * per_second(unit);
        // Noise on this machine only adds time: the fastest repetition is the steadier figure
        // for a case whose work does not change between calls.
        const double fastest =
            *std::min_element(times[c].begin(), times[c].end()) * per_second(unit);
        std::printf("%-48s %12.4g %s %12.4g %s\n", c->name.c_str(), time, unit_name(unit), fastest,
                    unit_name(unit));
        if (out == nullptr)
            continue;
        // The counters go with the median only: a minimum of rates would be the slowest
        // repetition's.
        const struct {
            const char *name;
            double time;
            bool counters;
        } statistics[] = {{"median", time, true}, {"min", fastest, false}};
        for (const auto &statistic : statistics) {
            std::fprintf(out,
                         "%s    {\"name\": \"%s_%s\", \"run_name\": \"%s\", \"run_type\": "
                         "\"aggregate\", \"aggregate_name\": \"%s\", \"repetitions\": %zu, "
                         "\"real_time\": %.9g, \"time_unit\": \"%s\"",
                         separator, c->name.c_str(), statistic.name, c->name.c_str(),
                         statistic.name, times[c].size(), statistic.time, unit_name(unit));
            if (statistic.counters) {
                std::fprintf(out, ", \"run_seconds\": %.4g", spent[c]);
                for (const auto &counter : counters[c])
                    std::fprintf(out, ", \"%s\": %.9g", counter.first.c_str(),
                                 median(counter.second));
            }
            std::fprintf(out, "}");
            separator = ",\n";
        }
    }
    if (out != nullptr) {
        std::fprintf(out, "\n  ]\n}\n");
        std::fclose(out);
    }
    return 0;
}
