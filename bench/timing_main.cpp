// poly_timing: every case of the benchmark on the project's own loop, for the builds that have
// no Google Benchmark (the 32-bit Windows one). Each repetition runs the cases in a new random
// order; the report gives each case's median in Google Benchmark's JSON layout, which
// bench/ratios.py reads.
#include "cases.h"
#include "fresh_process.h"

#include <algorithm>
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
    double min_seconds = 0.05;
    std::string filter; // a regular expression; a leading '-' keeps the cases it does not match
    std::string out;    // the JSON report, if any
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
        else if (starts(argv[i], "--min-time=", &value))
            options.min_seconds = std::atof(value);
        else if (starts(argv[i], "--filter=", &value))
            options.filter = value;
        else if (starts(argv[i], "--out=", &value))
            options.out = value;
        else {
            std::fprintf(stderr,
                         "usage: %s [--repetitions=N] [--min-time=SECONDS] [--filter=[-]REGEX] "
                         "[--out=FILE.json]\n",
                         argv[0]);
            return 2;
        }
    }

    std::vector<const Case *> chosen;
    for (const Case &c : cases())
        if (selected(c.name, options.filter))
            chosen.push_back(&c);

    std::map<const Case *, std::vector<double>> times;
    std::map<const Case *, std::map<std::string, std::vector<double>>> counters;
    std::mt19937 random(20261222);
    for (int repetition = 0; repetition < options.repetitions; ++repetition) {
        std::shuffle(chosen.begin(), chosen.end(), random);
        for (const Case *c : chosen) {
            if (c->settings.one_repetition && repetition > 0)
                continue;
            Loop loop(options.min_seconds, c->settings.once);
            c->body(loop);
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
        std::printf("%-48s %12.4g %s\n", c->name.c_str(), time, unit_name(unit));
        if (out == nullptr)
            continue;
        std::fprintf(out,
                     "%s    {\"name\": \"%s_median\", \"run_name\": \"%s\", \"run_type\": "
                     "\"aggregate\", \"aggregate_name\": \"median\", \"repetitions\": %zu, "
                     "\"real_time\": %.9g, \"time_unit\": \"%s\"",
                     separator, c->name.c_str(), c->name.c_str(), times[c].size(), time,
                     unit_name(unit));
        for (const auto &counter : counters[c])
            std::fprintf(out, ", \"%s\": %.9g", counter.first.c_str(), median(counter.second));
        std::fprintf(out, "}");
        separator = ",\n";
    }
    if (out != nullptr) {
        std::fprintf(out, "\n  ]\n}\n");
        std::fclose(out);
    }
    return 0;
}
