// Starting this program again for one case, and reading back what it measured.
#include "fresh_process.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <process.h>
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace bench {

namespace {

// Names map to bodies in the parent and in the program it starts, since each registers its cases
// before looking one up. Registering a name again replaces its body.
std::map<std::string, FreshBody> &bodies() {
    static std::map<std::string, FreshBody> all;
    return all;
}

// Arrays, not pointers, so that sizeof minus one is the prefix length: 13 for --fresh-case=.
const char case_option[] = "--fresh-case=", out_option[] = "--fresh-out=";

std::string this_program() {
#ifdef _WIN32
    char path[MAX_PATH];
    // A path that doesn't fit returns MAX_PATH, so that value counts as failure too and gives an
    // empty string.
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
#else
    return "/proc/self/exe";
#endif
}

std::string result_file() {
    static std::atomic<int> made{0};
#ifdef _WIN32
    const long id = static_cast<long>(_getpid());
#else
    const long id = static_cast<long>(getpid());
#endif
    // The process id separates programs running at once, the counter the calls within one: process
    // 4242 makes poly_fresh_4242_0.txt, then poly_fresh_4242_1.txt.
    const std::string name =
        "poly_fresh_" + std::to_string(id) + "_" + std::to_string(made++) + ".txt";
    return (std::filesystem::temp_directory_path() / name).string();
}

// Runs the program with the arguments given and waits for it; true when it exited with 0.
bool run_program(const std::string &program, const std::vector<std::string> &arguments) {
#ifdef _WIN32
    // _spawnv joins the arguments with spaces: each is quoted (none holds a quote).
    std::vector<std::string> quoted{'"' + program + '"'};
    for (const std::string &a : arguments)
        quoted.push_back('"' + a + '"');
    // These pointers look into the strings of quoted, which must stay unchanged until the call
    // returns.
    std::vector<const char *> argv;
    for (const std::string &q : quoted)
        argv.push_back(q.c_str());
    argv.push_back(nullptr);
    return _spawnv(_P_WAIT, program.c_str(), argv.data()) == 0;
#else
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait and make it return -1, so it is tried again.
    while (waitpid(child, &status, 0) < 0)
        ;
    // A child killed by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

FreshRun run_elsewhere(const std::string &name) {
    const std::string out = result_file();
    if (!run_program(this_program(), {case_option + name, out_option + out})) {
        std::fprintf(stderr, "%s: its program of its own failed\n", name.c_str());
        std::exit(1);
    }
    FreshRun run;
    std::FILE *in = std::fopen(out.c_str(), "r");
    char key[128];
    double value;
    if (in == nullptr || std::fscanf(in, "%lf", &run.seconds) != 1) {
        std::fprintf(stderr, "%s: no result from its program of its own\n", name.c_str());
        std::exit(1);
    }
    // The width 127 leaves room for the terminating zero in key. A counter's name must hold no
    // space, or the pair would not read back.
    while (std::fscanf(in, "%127s %lf", key, &value) == 2)
        run.counters[key] = value;
    std::fclose(in);
    std::remove(out.c_str());
    return run;
}

} // namespace

// The body is only stored here: the registered case starts the child, which finds the body by name
// and runs it.
void add_fresh_case(const std::string &name, Settings settings, FreshBody body) {
    bodies()[name] = std::move(body);
    // The loop takes the seconds the child reports, so starting the process is not counted.
    settings.manual_time = true;
    add_case(name, settings, [name](Loop &loop) {
        // Outlives the calls, so the counters shown are those of the last one.
        FreshRun last;
        loop.each_timed([&] {
            last = run_elsewhere(name);
            return last.seconds;
        });
        for (const auto &[key, value] : last.counters)
            loop.counter(key.c_str(), value);
    });
}

// Without a case option it returns false and leaves *status unset.
bool run_fresh_case(int argc, char **argv, int *status) {
    const char *name = nullptr, *out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], case_option, sizeof case_option - 1) == 0)
            name = argv[i] + sizeof case_option - 1;
        else if (std::strncmp(argv[i], out_option, sizeof out_option - 1) == 0)
            out = argv[i] + sizeof out_option - 1;
    }
    if (name == nullptr)
        return false;
    *status = 1;
    const auto found = bodies().find(name);
    if (found == bodies().end() || out == nullptr) {
        std::fprintf(stderr, "no fresh case %s\n", name);
        return true;
    }
    const FreshRun run = found->second();
    std::FILE *file = std::fopen(out, "w");
    if (file == nullptr)
        return true;
    // Seconds come first, then one name and value a line, the order run_elsewhere reads.
    std::fprintf(file, "%.9g\n", run.seconds);
    for (const auto &[key, value] : run.counters)
        std::fprintf(file, "%s %.9g\n", key.c_str(), value);
    *status = std::fclose(file) == 0 ? 0 : 1;
    // True even after a failure, so that main exits with *status instead of running every case.
    return true;
}

} // namespace bench
