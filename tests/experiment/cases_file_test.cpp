// Cases files: columns found by their names, and the file named as an input.
#include "experiment/cases_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "experiment/experiment_file.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// A header field is quoted short and printable, however long or binary the file; a byte-order
// mark before the header is skipped.
TEST(LoadExperiment, QuotesACasesFilesHeaderShortAndPrintable) {
    TempDir dir;
    const struct {
        const char* what;
        std::string header;
        std::string quoted;  // what the message quotes as the field
    } rows[] = {
        {"a megabyte of NULs", std::string(1 << 20, '\0'),
         // Appended, not added: g++ 12 warns wrongly about "'" + std::string(...).
         [] {
             std::string nuls(1, '\'');
             for (int i = 0; i < 40; ++i)
                 nuls += "\\x00";
             return nuls + "...'";
         }()},
        {"a tab and a line of text", "x\ty" + std::string(100, 'z'),
         "'x\\x09y" + std::string(37, 'z') + "...'"},
        {"half a UTF-8 character", "\xc3", "'\\xC3'"},
        {"a whole UTF-8 character", "\xc3\xa9", "'\xc3\xa9'"},
    };
    for (const auto& row : rows) {
        write_file(dir.file("c.csv"), row.header + ",target\n1,2\n");
        const LoadedExperiment loaded =
            load_experiment(std::nullopt, {{"cases_file=\"" + dir.file("c.csv") + "\""}});
        EXPECT_EQ(loaded.fault, ExperimentFault::BadData) << row.what;
        EXPECT_NE(loaded.error.find(row.quoted + " is none of them"), std::string::npos)
            << row.what << ": " << loaded.error.substr(0, 300);
        EXPECT_LT(loaded.error.size(), 400u) << row.what;
    }
    write_file(dir.file("bom.csv"),
               "\xef\xbb\xbf"
               "a,target\n1,2\n");
    const LoadedExperiment bom =
        load_experiment(std::nullopt, {{"cases_file=\"" + dir.file("bom.csv") + "\""}});
    ASSERT_EQ(bom.fault, ExperimentFault::None) << bom.error;
    EXPECT_EQ(bom.experiment.cases, (std::vector<ExperimentCase>{{1.0, 2.0}}));
}

// A cases file's columns are found by their names, in any order, whatever order the keys come in.
TEST(LoadExperiment, ReadsTheCasesFilesColumnsByName) {
    TempDir dir;
    write_file(dir.file("c.csv"), "z,target,x,y\n3,-1,1,2\n-0.5,5,2,1e3\n");
    write_file(dir.file("e.toml"),
               "cases_file = \"c.csv\"\nvariables = \"xyz\"\nconstants = [\"1=1\", \"k=-2.5\"]\n"
               "stop_when_solved = true\n");
    const LoadedExperiment loaded = load_experiment(dir.file("e.toml"), {});
    ASSERT_EQ(loaded.fault, ExperimentFault::None) << loaded.error;
    const Experiment& e = loaded.experiment;
    const std::vector<ExperimentCase> expected{{1.0, -1.0, {2.0, 3.0}}, {2.0, 5.0, {1000.0, -0.5}}};
    EXPECT_EQ(e.cases, expected);
    const std::vector<ExperimentConstant> constants{{'1', 1.0}, {'k', -2.5}};
    EXPECT_EQ(e.constants, constants);
    EXPECT_TRUE(e.stop_when_solved);
    EXPECT_EQ(e.symbols(), "*+-/xyz1k");
    EXPECT_EQ(e.terminal_count(), 5);
    // With one variable the classic header still reads, and so does its columns swapped.
    write_file(dir.file("swapped.csv"), "target,a\n15,1\n");
    const LoadedExperiment swapped =
        load_experiment(std::nullopt, {{"cases_file=\"" + dir.file("swapped.csv") + "\""}});
    ASSERT_EQ(swapped.fault, ExperimentFault::None) << swapped.error;
    EXPECT_EQ(swapped.experiment.cases, (std::vector<ExperimentCase>{{1.0, 15.0}}));
}

// The file the cases came from is known, so that no output may replace it: beside the
// experiment file for its own key, in the current folder for a --set.
TEST(LoadExperiment, NamesTheCasesFileItRead) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("e"));
    write_file(dir.file("e/c.csv"), "a,target\n1,2\n");
    write_file(dir.file("e/x.toml"), "cases_file = \"c.csv\"\n");
    write_file(dir.file("e/inline.toml"), "cases = [[1, 2]]\n");
    const LoadedExperiment own = load_experiment(dir.file("e/x.toml"), {});
    ASSERT_EQ(own.fault, ExperimentFault::None) << own.error;
    EXPECT_EQ(own.cases_file, dir.file("e/c.csv"));
    const std::string set = "cases_file=\"" + dir.file("e/c.csv") + "\"";
    const LoadedExperiment by_set =
        load_experiment(dir.file("e/inline.toml"), std::vector<std::string>{set});
    ASSERT_EQ(by_set.fault, ExperimentFault::None) << by_set.error;
    EXPECT_EQ(by_set.cases_file, dir.file("e/c.csv"));
    // Replaced by inline cases, the file is not read and not named.
    const LoadedExperiment replaced =
        load_experiment(dir.file("e/x.toml"), std::vector<std::string>{"cases=[[1, 2]]"});
    ASSERT_EQ(replaced.fault, ExperimentFault::None) << replaced.error;
    EXPECT_EQ(replaced.cases_file, std::nullopt);
    EXPECT_EQ(load_experiment(dir.file("e/inline.toml"), {}).cases_file, std::nullopt);
}

}  // namespace
}  // namespace gep
