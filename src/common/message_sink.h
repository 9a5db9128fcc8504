// Where a form's operations write the messages they write on their own: standard output until
// the program says otherwise, another file, or nowhere. Each form holds one sink of its own, so
// that neither library depends on the other.
//
// One setting per process, read at each message: a program chooses once, and its threads and
// the products' workers follow. Standard output is no constant, so the default is a mark that
// stands for it; the sink is then constant-initialised, and a message written during the
// static initialisation of another file already finds it.
#ifndef POLYNOMES_COMMON_MESSAGE_SINK_H
#define POLYNOMES_COMMON_MESSAGE_SINK_H

#include <atomic>
#include <cstdio>

namespace polynomes::detail {

class MessageSink {
  public:
    constexpr MessageSink() = default;
    MessageSink(const MessageSink &) = delete;
    MessageSink &operator=(const MessageSink &) = delete;

    // Release and acquire: a file opened by the thread that chooses it is seen whole by the
    // thread that writes to it.
    void choose(std::FILE *out) { chosen.store(out, std::memory_order_release); }

    // The file to write to, or null for nowhere.
    std::FILE *file() const {
        void *const out = chosen.load(std::memory_order_acquire);
        return out == &standard_output ? stdout : static_cast<std::FILE *>(out);
    }

    void write(const char *text) const {
        if (std::FILE *const out = file())
            std::fputs(text, out);
    }

  private:
    static inline char standard_output; // its address marks the default
    std::atomic<void *> chosen{&standard_output};
};

} // namespace polynomes::detail

#endif
