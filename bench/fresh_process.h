// Cases timed on the memory a new program gets: each call runs in a program of its own, this
// one started again to run that case alone, since in a process that has run other cases the
// store hands out cells it took before (and only a test build could empty it).
#ifndef BENCH_FRESH_PROCESS_H
#define BENCH_FRESH_PROCESS_H

#include "cases.h"

#include <functional>
#include <map>
#include <string>

namespace bench {

// What one call in a program of its own measured: the timed part's seconds, and counters.
struct FreshRun {
    double seconds = 0;
    std::map<std::string, double> counters;
};
using FreshBody = std::function<FreshRun()>;

// Registers the case under its name; each call starts this program again with
// --fresh-case=NAME, which runs body() once, before anything else has taken memory.
void add_fresh_case(const std::string &name, Settings settings, FreshBody body);

// For main, once every case is registered: when the arguments ask for one fresh case, runs it,
// writes its result where they say and returns true, with the program's exit status.
bool run_fresh_case(int argc, char **argv, int *status);

} // namespace bench

#endif
