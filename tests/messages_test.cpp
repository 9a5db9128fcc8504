// Where the forms' operations write their messages: standard output by default, a file the
// program chooses, or nowhere; one setting for every thread; affpol always on standard output.
#include "support/capture.h"
#include "support/terms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// A file of the test's own in the temporary folder, read back whole.
class ScratchFile {
  public:
    // The random number in the name keeps two runs at the same time apart. Mode w+b starts from an
    // empty file, lets text() read back what was written, and leaves line ends untranslated.
    ScratchFile()
        : path((std::filesystem::temp_directory_path() /
                ("polynomes-messages." + std::to_string(std::random_device{}()) + ".txt"))
                   .string()),
          file(std::fopen(path.c_str(), "w+b")) {
        // When the constructor throws, the destructor does not run, so fclose is never handed this
        // null stream.
        if (file == nullptr)
            throw std::runtime_error("cannot open " + path);
    }
    ~ScratchFile() {
        // Closed before it is removed, as some systems refuse to remove an open file.
        std::fclose(file);
        std::remove(path.c_str());
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    std::FILE *get() const { return file; }
    // Flushes, then reads from the start to the end of the file. The stream is left at its end, so
    // later writes add to the text and a second call returns the whole again.
    std::string text() const {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        // An int, so that EOF stays distinct from a byte of value 255.
        for (int c; (c = std::fgetc(file)) != EOF;)
            text.push_back(static_cast<char>(c));
        return text;
    }

  private:
    // Declared before file because members are initialised in this order and fopen needs the
    // finished path.
    std::string path;
    std::FILE *file;
};

// Every message each form writes on its own, and the text it writes.
struct Message {
    const char *what;
    void (*run)();
    const char *text;
};
// EachFormHasItsOwnSetting takes entries 0 and 3 by index, as one message of the array form and
// one of the list form, so those two must keep their places when entries are added.
const Message form_messages[] = {
    {"array plus past X^69",
     [] {
         polyt::Polynome P = array_of({{1, 0}});
         polyt::plus(&P, 1, 70);
     },
     "ERREUR TROP ELEMENT"},
    {"array product past X^69",
     [] {
         polyt::Polynome P = array_of({{1, 40}});
         polyt::mult(P, P, &P);
     },
     "ERREUR TROP ELEMENT"},
    {"array coef above the degree",
     [] {
         polyt::coef(array_of({{1, 2}}), 3);
     },
     "erreur :\n"},
    {"list plus below X^0",
     [] {
         polyp::Polynome P = nullptr;
         polyp::plus(&P, 1, -1);
     },
     "ERREUR"},
    {"list plus of a zero coefficient",
     [] {
         // The expected text is the polynomial itself in affpol's layout, yet it follows the
         // messages setting, which affpol's own output does not.
         polyp::Polynome P = list_of({{3, 2}, {-1, 0}});
         polyp::plus(&P, 0, 1);
         polyp::libere(&P);
     },
     " POLYP>     3*X^2+POLYP>    -1"},
    {"list coef of the null polynomial", [] { polyp::coef(nullptr, 0); }, "ERREUR"},
    {"list taches(0)", [] { polyp::taches(0); }, "ERREUR"},
    {"array division by the null polynomial",
     [] {
         polyt::Polynome Q, R;
         polyt::divise(array_of({{1, 2}}), array_of({}), &Q, &R);
     },
     "ERREUR TROP ELEMENT"},
    {"list power below 0",
     [] {
         polyp::Polynome P;
         polyp::puissance(list_of({{1, 1}}), -1, &P);
     },
     "ERREUR"},
};

class Messages : public testing::Test {
  protected:
    // The settings outlive a test, so both go back to standard output here. Otherwise a later test
    // could find its messages silenced, or sent to a ScratchFile that is already closed.
    void TearDown() override {
        polyt::messages(stdout);
        polyp::messages(stdout);
    }
};

TEST_F(Messages, GoToStandardOutputByDefault) {
    for (const Message &message : form_messages) {
        SCOPED_TRACE(message.what);
        EXPECT_EQ(captured_stdout(message.run), message.text);
    }
}

TEST_F(Messages, GoToTheChosenFileOrNowhere) {
    for (const Message &message : form_messages) {
        SCOPED_TRACE(message.what);
        // A new file for each entry, so that its text is that one message alone.
        ScratchFile sink;
        polyt::messages(sink.get());
        polyp::messages(sink.get());
        EXPECT_EQ(captured_stdout(message.run), "");
        EXPECT_EQ(sink.text(), message.text);

        // The second run must leave the file's text as it was. Silencing both forms also takes the
        // setting off sink before the end of the round closes it.
        polyt::messages(nullptr);
        polyp::messages(nullptr);
        EXPECT_EQ(captured_stdout(message.run), "");
        EXPECT_EQ(sink.text(), message.text);
    }
}

// Each form has a setting of its own.
TEST_F(Messages, EachFormHasItsOwnSetting) {
    polyt::messages(nullptr);
    EXPECT_EQ(captured_stdout(form_messages[0].run), "");
    EXPECT_EQ(captured_stdout(form_messages[3].run), "ERREUR");
    polyt::messages(stdout);
    polyp::messages(nullptr);
    EXPECT_EQ(captured_stdout(form_messages[0].run), "ERREUR TROP ELEMENT");
    EXPECT_EQ(captured_stdout(form_messages[3].run), "");
}

TEST_F(Messages, AffpolAlwaysWritesToStandardOutput) {
    polyt::messages(nullptr);
    polyp::messages(nullptr);
    const polyp::Polynome list = list_of({{2, 1}});
    EXPECT_EQ(captured_stdout([] { polyt::affpol(array_of({{2, 1}})); }), "+     2*X^1 ");
    EXPECT_EQ(captured_stdout([&] { polyp::affpol(list); }), " POLYP>     2*X^1");
    EXPECT_EQ(captured_stdout([] { polyp::affpol(nullptr); }), "POLYP>POLYNOME NUL\n");
}

// One setting per process: what one thread chooses holds in every other, before and after.
TEST_F(Messages, OneSettingForEveryThread) {
    ScratchFile sink;
    polyp::messages(sink.get());
    // join() waits for the thread's write to finish before the file is read.
    std::thread([] { polyp::taches(0); }).join();
    EXPECT_EQ(sink.text(), "ERREUR");

    std::thread([] { polyp::messages(nullptr); }).join();
    EXPECT_EQ(captured_stdout([] { polyp::taches(0); }), "");
    EXPECT_EQ(sink.text(), "ERREUR");
}

} // namespace
