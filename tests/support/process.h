// Runs a program as a child process, with pipes on its standard input and output, and every
// signal at its default action.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Where the child's standard output goes, and what it finds in its environment.
struct Launch {
    enum Output {
        to_pipe,             // read by the test; standard error goes to a file, read by errors()
        to_pipe_with_errors, // standard error into the same pipe, as a terminal shows both
        to_dev_full,         // every write fails with "no space left"
        closed,              // no standard output at all
    };
    Output output = to_pipe;
    bool line_buffered = false; // standard output flushed at each line end, as on a terminal
    std::vector<std::string> environment; // NAME=value, added to the test's own
};

class Child {
  public:
    explicit Child(const std::string &path, const Launch &launch = {});
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    void send(const std::string &text);
    void close_input();
    // The test stops reading: the child's next write finds a pipe without a reader.
    void close_output();

    // Reads until the text read ends with `suffix`, the output ends, or `limit` passes.
    std::string read_until(const std::string &suffix, std::chrono::milliseconds limit);
    // Reads what arrives until `quiet` passes with nothing new, the output ends, or `limit`
    // passes in all.
    std::string read_until_quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
    // Reads to the end of the output.
    std::string read_all(std::chrono::milliseconds limit);
    // True once a read found the end of the child's output: it closed it, or exited.
    bool output_ended() const { return ended; }
    // The exit status, waiting up to `limit` (-1 if killed by a signal or timed out).
    int wait_exit(std::chrono::milliseconds limit);
    // True when the child has not exited yet.
    bool running();
    std::string errors();

  private:
    enum class Read { data, quiet, end };
    Read read_some(std::string &text, int wait_ms);

    int pid = -1;
    int to_child = -1;
    int from_child = -1;
    int status = -1;
    bool reaped = false;
    bool ended = false;
    std::FILE *error_file = nullptr;
};

struct RunResult {
    std::string output;
    std::string errors;
    int exit_status;
};

// Runs the program with its standard input at its end.
RunResult run_to_end(const std::string &path, const Launch &launch = {});

std::string read_file(const std::string &path);

#endif
