// Runs a program as a child process, with pipes on its standard input and output.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <chrono>
#include <cstdio>
#include <string>

class Child {
  public:
    // Standard error goes to a file of its own, read by errors().
    explicit Child(const std::string &path);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    void send(const std::string &text);
    void close_input();

    // Reads until the text read ends with `suffix`, the output ends, or `limit` passes.
    std::string read_until(const std::string &suffix, std::chrono::milliseconds limit);
    // Reads what arrives until `quiet` passes with nothing new, or `limit` in all.
    std::string read_until_quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
    // Reads to the end of the output and waits for the exit status (-1 if killed or timed out).
    std::string read_all(std::chrono::milliseconds limit);
    int wait_exit(std::chrono::milliseconds limit);
    // True when the child has not exited yet.
    bool running();
    std::string errors();

  private:
    bool read_some(std::string &text, int wait_ms);

    int pid = -1;
    int to_child = -1;
    int from_child = -1;
    int status = -1;
    bool reaped = false;
    std::FILE *error_file = nullptr;
};

struct RunResult {
    std::string output;
    std::string errors;
    int exit_status;
};

// Runs the program with its standard input at its end.
RunResult run_to_end(const std::string &path);

std::string read_file(const std::string &path);

#endif
