// Both demonstration programs run as processes, and what their reference outputs hold: each
// program's output is compared with its reference byte for byte once, and the reference is
// checked against what the reports must say.
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

const std::string separator(62, '_');

struct Program {
    const char *name;
    std::string path;
    std::string reference; // the expected standard output, byte for byte
};

std::ostream &operator<<(std::ostream &out, const Program &program) { return out << program.name; }

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The output cut after each separator line: one piece per report.
std::vector<std::string> reports_of(const std::string &text) {
    std::vector<std::string> reports;
    const std::string end = separator + "\n";
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size())
        reports.push_back(text.substr(from, at + end.size() - from));
    return reports;
}

class Demo : public testing::TestWithParam<Program> {};

TEST_P(Demo, PrintsTheReferenceOutputAndExitsZero) {
    const RunResult run = run_to_end(GetParam().path);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, GetParam().reference);
}

// The reference itself: thirteen reports of T0 to T12, each with its values at 1 and -1.
TEST_P(Demo, ReferenceReportsT0ToT12WithTheirValuesAtOneAndMinusOne) {
    const std::string &output = GetParam().reference;
    const std::vector<std::string> reports = reports_of(output);
    ASSERT_EQ(reports.size(), 13u);
    EXPECT_EQ(output.substr(output.size() - separator.size() - 1), separator + "\n");

    for (int n = 0; n <= 12; ++n) {
        SCOPED_TRACE("report of T" + std::to_string(n));
        const std::string &report = reports[static_cast<std::size_t>(n)];
        EXPECT_NE(report.find("tn(1) = 1.000000\n"), std::string::npos);
        const std::string at_minus_one =
            n % 2 == 0 ? "tn(-1) = 1.000000\n\n" : "tn(-1) = -1.000000\n\n";
        EXPECT_NE(report.find(at_minus_one), std::string::npos);
        for (const char *label : {"polynome\n", "polynome derive de", "addition\n",
                                  "soustraction\n", "multiplication\nPOLY 1=", "\n * \nPOLY 2="})
            EXPECT_NE(report.find(label), std::string::npos) << label;
        const bool copy_line = report.rfind("Copie de t0=", 0) == 0;
        EXPECT_EQ(copy_line, n >= 2);
        if (copy_line) {
            const std::string first_line = report.substr(0, report.find('\n'));
            const std::string suffix = "n=" + std::to_string(n);
            EXPECT_EQ(first_line.substr(first_line.size() - suffix.size()), suffix);
        }
    }
}

TEST_P(Demo, PausesAfterEachReportUntilOneCharacterArrives) {
    using std::chrono::milliseconds;
    const std::vector<std::string> expected = reports_of(GetParam().reference);
    ASSERT_EQ(expected.size(), 13u);

    Child child(GetParam().path);
    for (std::size_t sent = 0; sent < expected.size(); ++sent) {
        SCOPED_TRACE("after " + std::to_string(sent) + " characters");
        // The whole report, however slowly it comes, then nothing while no key is sent.
        ASSERT_EQ(child.read_until(separator + "\n", milliseconds(10000)), expected[sent]);
        EXPECT_EQ(child.read_until_quiet(milliseconds(150), milliseconds(150)), "");
        child.send(sent % 2 == 0 ? "\n" : "x");
    }
    // The thirteenth report is followed by one more wait: the output stays open and the
    // program does not exit until the fourteenth character.
    EXPECT_EQ(child.read_until_quiet(milliseconds(300), milliseconds(300)), "");
    EXPECT_FALSE(child.output_ended());
    EXPECT_TRUE(child.running());
    child.send("\n");
    EXPECT_EQ(child.read_all(milliseconds(10000)), "");
    EXPECT_EQ(child.wait_exit(milliseconds(10000)), 0);
}

// The message names the reason the system gave.
void expect_write_failure_message(const std::string &errors, int reason) {
    EXPECT_EQ(errors,
              std::string("ERREUR : ecriture impossible (") + std::strerror(reason) + ")\n");
}

// Output that cannot be written is a failure: the run stops at the first wait that finds it
// lost, says so on standard error and exits with status 1. Line by line, as on a terminal,
// every line's write fails before the wait, whose flush then has nothing left to write.
TEST_P(Demo, LostOutputEndsTheRunWithStatusOne) {
    struct Case {
        const char *what;
        Launch::Output output;
        bool line_buffered;
        int reason;
    };
    const Case cases[] = {
        {"full", Launch::to_dev_full, false, ENOSPC},
        {"closed", Launch::closed, false, EBADF},
        {"full, line by line", Launch::to_dev_full, true, ENOSPC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Launch launch;
        launch.output = c.output;
        launch.line_buffered = c.line_buffered;
        Child child(GetParam().path, launch);
        // Standard input stays open: a program that went on would wait for a key.
        EXPECT_EQ(child.wait_exit(std::chrono::milliseconds(10000)), 1);
        expect_write_failure_message(child.errors(), c.reason);
    }
}

// With SIGPIPE at its default action, as a shell leaves it.
TEST_P(Demo, APipeWhoseReaderLeftEndsTheRunWithStatusOne) {
    Child child(GetParam().path);
    ASSERT_EQ(child.read_until(separator + "\n", std::chrono::milliseconds(10000)),
              reports_of(GetParam().reference).front());
    child.close_output();
    child.send(std::string(14, '\n'));
    EXPECT_EQ(child.wait_exit(std::chrono::milliseconds(10000)), 1);
    expect_write_failure_message(child.errors(), EPIPE);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Demo,
    testing::Values(Program{"polyt_demo", POLYT_DEMO, read_file(GOLDEN_DIR "/polyt_demo.txt")},
                    Program{"polyp_demo", POLYP_DEMO, read_file(GOLDEN_DIR "/polyp_demo.txt")}),
    [](const testing::TestParamInfo<Program> &program) { return std::string(program.param.name); });

// The report of T2 with the line the loop writes before it, one item per line.
TEST(ArrayReference, ReportOfT2) {
    const std::vector<std::string> expected = {
        "Copie de t0=     1*X^0 n=2",
        "polynome",
        "    -1*X^0 ++     2*X^2 ",
        "",
        "tn(1) = 1.000000",
        "tn(-1) = 1.000000",
        "",
        "polynome derive de    -1*X^0 ++     2*X^2  = +     4*X^1 ",
        "",
        "addition",
        "    -1*X^0 ++     2*X^2  et +     4*X^1  =     -1*X^0 +     4*X^1 +     2*X^2 ",
        "",
        "soustraction",
        "    -1*X^0 ++     2*X^2  et +     4*X^1  =     -1*X^0 +    -4*X^1 +     2*X^2 ",
        "",
        "multiplication",
        "POLY 1=    -1*X^0 ++     2*X^2 ",
        " * ",
        "POLY 2=+     4*X^1 ",
        "+    -4*X^1 ++     8*X^3 ",
        "",
        separator,
    };
    const std::vector<std::string> reports = reports_of(read_file(GOLDEN_DIR "/polyt_demo.txt"));
    ASSERT_EQ(reports.size(), 13u);
    EXPECT_EQ(lines_of(reports[2]), expected);
}

TEST(ArrayReference, ProductOfT4AndTheDegreeOfT12) {
    const std::vector<std::string> reports = reports_of(read_file(GOLDEN_DIR "/polyt_demo.txt"));
    ASSERT_EQ(reports.size(), 13u);
    EXPECT_NE(reports[4].find("\n+   -16*X^1 ++   160*X^3 ++  -384*X^5 ++   256*X^7 \n\n"),
              std::string::npos);
    EXPECT_NE(reports[12].find("polynome\n     1*X^0 ++   -72*X^2 ++   840*X^4 ++ -3584*X^6 ++  "
                               "6912*X^8 ++ -6144*X^10 ++  2048*X^12 \n\n"),
              std::string::npos);
}

// In the list form the null polynomial's display ends its line.
TEST(ListReference, ReportOfT0) {
    const std::vector<std::string> expected = {
        "polynome",
        "POLYP>     1",
        "",
        "tn(1) = 1.000000",
        "tn(-1) = 1.000000",
        "",
        "polynome derive dePOLYP>     1 = POLYP>POLYNOME NUL",
        "",
        "",
        "addition",
        "POLYP>     1 et POLYP>POLYNOME NUL",
        " = POLYP>     1",
        "",
        "soustraction",
        "POLYP>     1 et POLYP>POLYNOME NUL",
        " = POLYP>     1",
        "",
        "multiplication",
        "POLY 1=POLYP>     1",
        " * ",
        "POLY 2=POLYP>POLYNOME NUL",
        "",
        "POLYP>POLYNOME NUL",
        "",
        "",
        separator,
    };
    const std::vector<std::string> reports = reports_of(read_file(GOLDEN_DIR "/polyp_demo.txt"));
    ASSERT_EQ(reports.size(), 13u);
    EXPECT_EQ(lines_of(reports[0]), expected);
}

TEST(ListReference, ProductOfT4AndTheDegreeOfT12) {
    const std::vector<std::string> reports = reports_of(read_file(GOLDEN_DIR "/polyp_demo.txt"));
    ASSERT_EQ(reports.size(), 13u);
    EXPECT_NE(reports[4].find("\n POLYP>   256*X^7+ POLYP>  -384*X^5+ POLYP>   160*X^3+ POLYP>   "
                              "-16*X^1\n\n"),
              std::string::npos);
    EXPECT_NE(reports[12].find("polynome\n POLYP>  2048*X^12+ POLYP> -6144*X^10+"),
              std::string::npos);
}

// When no cell can be had, wherever that happens in the run, the program says so on standard
// error and stops with status 1; what it printed before is the start of the normal output, and
// it was flushed before the message.
TEST(ListDemo, ExhaustedHeapAtEveryCellEndsTheRunWithAMessage) {
    const std::string reference = read_file(GOLDEN_DIR "/polyp_demo.txt");
    const std::string message = "ERREUR : memoire epuisee\n";
    long cells = 0;
    for (;; ++cells) {
        SCOPED_TRACE("failing cell " + std::to_string(cells));
        Launch launch;
        launch.environment = {"POLY_FAIL_AFTER_CELLS=" + std::to_string(cells)};
        const RunResult run = run_to_end(POLYP_DEMO_FAILING, launch);
        if (run.exit_status == 0) {
            EXPECT_EQ(run.output, reference); // every cell the run needs was had
            break;
        }
        ASSERT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.errors, message);
        ASSERT_LE(run.output.size(), reference.size()); // the last cell comes after the output
        EXPECT_EQ(reference.compare(0, run.output.size(), run.output), 0);

        launch.output = Launch::to_pipe_with_errors;
        const std::string both = run_to_end(POLYP_DEMO_FAILING, launch).output;
        EXPECT_EQ(both, run.output + message);
    }
    EXPECT_GT(cells, 500); // the whole run was swept
}

} // namespace
