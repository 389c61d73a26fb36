// The experiment as both programs load it: the status and the one line of a refusal, the inputs
// named as messages name them, and the warnings.
#include "experiment/program_experiment.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "system/exit_status.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

TEST(ProgramExperiment, ARefusalIsOneLineWithItsStatus) {
    TempDir dir;
    write_file(dir.file("bad.toml"), "runs = \"3\"\n");
    const struct {
        const char* what;
        std::optional<std::string> file;
        std::vector<std::string> sets;
        int status;
        std::string line;  // on standard error
    } rows[] = {
        {"a fine experiment", std::nullopt, {"runs=3"}, EXIT_COMPLETED, ""},
        {"an unknown key",
         std::nullopt,
         {"frob=1"},
         EXIT_USAGE,
         "prog: --set frob=1: unknown setting frob\n"},
        {"a refused value",
         std::nullopt,
         {"runs=0"},
         EXIT_BAD_DATA,
         "prog: runs: must be at least 1\n"},
        {"a wrong type in a file",
         dir.file("bad.toml"),
         {},
         EXIT_BAD_DATA,
         "prog: " + dir.file("bad.toml") + " line 1: runs must be a whole number\n"},
    };
    for (const auto& row : rows) {
        std::ostringstream err;
        const ProgramExperiment program = load_program_experiment("prog", row.file, row.sets, err);
        EXPECT_EQ(program.status, row.status) << row.what;
        EXPECT_EQ(program.status, fault_status(program.loaded.fault)) << row.what;
        EXPECT_EQ(err.str(), row.line) << row.what;
    }
}

// What the experiment read is named, so that no output may replace it: the file, then the cases
// file it named; a --set of inline cases reads no file.
TEST(ProgramExperiment, NamesTheFilesItRead) {
    TempDir dir;
    write_file(dir.file("c.csv"), "a,target\n1,2\n");
    write_file(dir.file("e.toml"), "cases_file = \"c.csv\"\n");
    std::ostringstream err;
    const ProgramExperiment read = load_program_experiment("prog", dir.file("e.toml"), {}, err);
    ASSERT_EQ(read.status, EXIT_COMPLETED) << err.str();
    ASSERT_EQ(read.inputs.size(), 2u);
    EXPECT_EQ(read.inputs[0].option, "--experiment");
    EXPECT_EQ(read.inputs[0].path, dir.file("e.toml"));
    EXPECT_EQ(read.inputs[1].option, "the cases_file");
    EXPECT_EQ(read.inputs[1].path, dir.file("c.csv"));
    const std::vector<std::string> inline_cases{"cases=[[1, 2]]"};
    const ProgramExperiment set =
        load_program_experiment("prog", dir.file("e.toml"), inline_cases, err);
    ASSERT_EQ(set.inputs.size(), 1u);
    EXPECT_EQ(set.inputs[0].option, "--experiment");
    EXPECT_TRUE(load_program_experiment("prog", std::nullopt, {}, err).inputs.empty());
}

TEST(ProgramExperiment, WarningsAreNamedByTheProgram) {
    Experiment at_zero;
    at_zero.cases = {{0.0, 1.0}, {1.0, 2.0}};
    std::ostringstream err;
    print_warnings("prog", at_zero, err);
    EXPECT_EQ(err.str().rfind("prog: warning: a case at a = 0 with / or %", 0), 0u) << err.str();
    std::ostringstream none;
    print_warnings("prog", CLASSIC_EXPERIMENT, none);
    EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace gep
