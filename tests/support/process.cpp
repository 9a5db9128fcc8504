/*
 * Starts a program with fork and exec, talks to it over two pipes and collects its exit status.
 * The timed reads all go through read_some, each bounded by a deadline on the steady clock. Two
 * flags hold the state: ended stops further reads of the output, and reaped stops a second wait on
 * a pid the system may have reused.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as no timeout at all: a deadline 5 ms past
// gives 0, not -5.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

Child::Child(const std::string &path, const Launch &launch) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    // With the signal ignored, writing to a child that has gone makes write fail, which send
    // reports, instead of killing the test.
    std::signal(SIGPIPE, SIG_IGN);
    // A file, unlike a pipe, never fills up and blocks a child whose errors nobody is reading yet.
    error_file = std::tmpfile();
    if (error_file == nullptr)
        throw std::runtime_error("tmpfile failed");
    // stdbuf preloads its library, which AddressSanitizer would otherwise refuse to follow.
    const char *const asan = std::getenv("ASAN_OPTIONS");
    // Settings already present are kept and joined with a colon: "a=1" gives
    // "ASAN_OPTIONS=a=1:verify_asan_link_order=0".
    std::string asan_options = std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                               (asan != nullptr && *asan != '\0' ? ":" : "") +
                               "verify_asan_link_order=0";
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(launch.output == Launch::to_pipe_with_errors ? out[1] : fileno(error_file),
             STDERR_FILENO);
        // These cases replace the pipe set on standard output just above. Once the child closes
        // out[1] below, no writer is left and the test's first read finds the end.
        if (launch.output == Launch::to_dev_full) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, STDOUT_FILENO);
            close(full);
        } else if (launch.output == Launch::closed) {
            close(STDOUT_FILENO);
        }
        for (const std::string &setting : launch.environment)
            putenv(const_cast<char *>(setting.c_str())); // the child's own copy of the strings
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        std::signal(SIGPIPE, SIG_DFL); // the test ignores it; an ignored signal survives exec
        if (launch.line_buffered) {
            putenv(asan_options.data());
            execlp("stdbuf", "stdbuf", "-oL", path.c_str(), static_cast<char *>(nullptr));
        } else {
            execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
        }
        // Reached only when exec failed. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    // The test must drop its copies of the child's ends: while it held out[1] open, reading
    // from_child would never find the end.
    close(in[0]);
    close(out[1]);
    to_child = in[1];
    from_child = out[0];
}

Child::~Child() {
    close_input();
    close_output();
    // A child still running is killed, then waited for so that no zombie stays behind.
    if (!reaped && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::fclose(error_file);
}

// The child shares this file's offset, so rewinding while it still writes can move where its next
// message lands; run_to_end calls this after the exit.
std::string Child::errors() {
    std::string text;
    std::rewind(error_file);
    for (int c; (c = std::fgetc(error_file)) != EOF;)
        text.push_back(static_cast<char>(c));
    return text;
}

void Child::send(const std::string &text) {
    // A short write counts as a failure too. A text larger than the pipe's free space blocks until
    // the child reads.
    if (write(to_child, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("write to child failed");
}

void Child::close_input() {
    if (to_child >= 0)
        close(to_child);
    to_child = -1;
}

void Child::close_output() {
    if (from_child >= 0)
        close(from_child);
    from_child = -1;
    ended = true;
}

// Appends what the child writes within `wait_ms`.
Child::Read Child::read_some(std::string &text, int wait_ms) {
    if (ended)
        return Read::end;
    pollfd ready{from_child, POLLIN, 0};
    // A timeout and a poll error both count as quiet. A closed pipe wakes poll as well, and the
    // read below then returns 0.
    if (poll(&ready, 1, wait_ms) <= 0)
        return Read::quiet;
    char buffer[4096];
    const ssize_t n = read(from_child, buffer, sizeof buffer);
    if (n <= 0) {
        ended = true;
        return Read::end;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    return Read::data;
}

// The suffix is tested only between reads, at the very end of the text: if "> " arrives in one
// chunk with more after it, the wait goes on.
std::string Child::read_until(const std::string &suffix, std::chrono::milliseconds limit) {
    std::string text;
    const auto deadline = Clock::now() + limit;
    const auto ends_with_suffix = [&] {
        return text.size() >= suffix.size() &&
               text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    while (!ends_with_suffix() && read_some(text, remaining_ms(deadline)) == Read::data) {
    }
    return text;
}

std::string Child::read_until_quiet(std::chrono::milliseconds quiet,
                                    std::chrono::milliseconds limit) {
    std::string text;
    const auto deadline = Clock::now() + limit;
    while (read_some(text, std::min(static_cast<int>(quiet.count()), remaining_ms(deadline))) ==
           Read::data) {
    }
    return text;
}

std::string Child::read_all(std::chrono::milliseconds limit) {
    std::string text;
    const auto deadline = Clock::now() + limit;
    // Unlike the two reads above, a quiet spell does not stop this one; only the end of output or
    // the deadline does.
    while (remaining_ms(deadline) > 0 && read_some(text, remaining_ms(deadline)) != Read::end) {
    }
    return text;
}

bool Child::running() {
    if (reaped)
        return false;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
        reaped = true;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return false;
    }
    return true;
}

int Child::wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (running()) {
        if (remaining_ms(deadline) == 0) {
            // After SIGKILL the blocking wait is short. status keeps its initial -1, so later
            // calls return -1 as well.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            reaped = true;
            return -1;
        }
        usleep(1000);
    }
    return status;
}

RunResult run_to_end(const std::string &path, const Launch &launch) {
    Child child(path, launch);
    child.close_input();
    RunResult result;
    // Output is drained before waiting for the exit, since a child blocked on a full pipe would
    // never get there.
    result.output = child.read_all(std::chrono::seconds(60));
    result.exit_status = child.wait_exit(std::chrono::seconds(60));
    result.errors = child.errors();
    return result;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
