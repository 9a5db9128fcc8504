// POLYNOMES_THREADS as a program meets it: read by the first product large enough to ask, a
// bad setting reported once on standard error and ignored, the cells the same whatever it says;
// the programs, whose products are all small, never read it.
#include "support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::chrono::seconds limit{60};

std::string ignored(const std::string &value) {
    return "polynomes: POLYNOMES_THREADS=\"" + value +
           "\" ignored: not an integer from 1 to 1024\n";
}

TEST(ThreadsSetting, ABadSettingIsReportedOnceAndTheCellsStayTheSame) {
    const RunResult alone = run_to_end(LARGE_PRODUCT);
    ASSERT_EQ(alone.exit_status, 0);
    ASSERT_EQ(alone.errors, "");
    ASSERT_NE(alone.output.find(" cells, hash "), std::string::npos);
    struct Case {
        std::string value, errors;
    };
    const Case cases[] = {{"3", ""},
                          {"1", ""},
                          {"abc", ignored("abc")},
                          {"0", ignored("0")},
                          {"-4", ignored("-4")},
                          {"", ignored("")},
                          {"2048", ignored("2048")}};
    for (const Case &c : cases) {
        Launch launch;
        launch.environment = {"POLYNOMES_THREADS=" + c.value};
        const RunResult run = run_to_end(LARGE_PRODUCT, launch);
        EXPECT_EQ(run.exit_status, 0) << c.value;
        EXPECT_EQ(run.errors, c.errors) << c.value;
        EXPECT_EQ(run.output, alone.output) << c.value;
    }
}

// Read once, by the first product that asks, and not at all once taches has set the number.
TEST(ThreadsSetting, ABadSettingIsReportedAtMostOnceAndNotAfterTaches) {
    struct Case {
        std::vector<std::string> environment;
        std::string errors;
    };
    const Case cases[] = {
        {{"POLYNOMES_THREADS=abc", "PRODUCTS=3"}, ignored("abc")},
        {{"POLYNOMES_THREADS=abc", "PRODUCTS=2", "TACHES=1"}, ""},
        {{"POLYNOMES_THREADS=0", "TACHES=4"}, ""},
    };
    for (const Case &c : cases) {
        Launch launch;
        launch.environment = c.environment;
        const RunResult run = run_to_end(LARGE_PRODUCT, launch);
        EXPECT_EQ(run.exit_status, 0) << c.environment[1];
        EXPECT_EQ(run.errors, c.errors) << c.environment[1];
    }
}

TEST(ThreadsSetting, TheProgramsNeverReadIt) {
    for (const char *program : {POLYT_DEMO, POLYP_DEMO}) {
        Launch launch;
        launch.environment = {"POLYNOMES_THREADS=abc"};
        const RunResult run = run_to_end(program, launch);
        EXPECT_EQ(run.exit_status, 0) << program;
        EXPECT_EQ(run.errors, "") << program;
        EXPECT_EQ(run.output, run_to_end(program).output) << program;
    }
}

} // namespace
