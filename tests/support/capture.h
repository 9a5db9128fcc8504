// Captures what a call writes to standard output.
#ifndef TESTS_SUPPORT_CAPTURE_H
#define TESTS_SUPPORT_CAPTURE_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

// One scratch file per process, in the temporary folder: the C library's tmpfile() creates its
// files in the root of the drive on Windows, where parallel tests collide.
inline const std::string &capture_path() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("polynomes-capture." + std::to_string(std::random_device{}()) + ".txt"))
            .string();
    // Registered once path is built, so that it runs before path is destroyed.
    static const int removed_at_exit = std::atexit([] { std::remove(path.c_str()); });
    (void)removed_at_exit;
    return path;
}

template <class Call> std::string captured_stdout(Call &&call) {
    std::fflush(stdout);
    std::FILE *sink = std::fopen(capture_path().c_str(), "w+b");
    if (sink == nullptr)
        throw std::runtime_error("cannot open " + capture_path());
    const int saved = dup(fileno(stdout));
    dup2(fileno(sink), fileno(stdout));
    call();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);

    std::string text;
    std::rewind(sink);
    for (int c; (c = std::fgetc(sink)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(sink);
    return text;
}

#endif
