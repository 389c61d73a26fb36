/*
 * Tests two parts of a sweep's output. sweep_title must name the experiment file without the
 * working folder's absolute path, and sweep_plot_script must place each key in the top margin.
 * lines_starting picks a script's lines by their prefix. summary_of builds sweep rows that share
 * one set of counts, so only the keys and the values differ between the plots.
 */
#include "analysis/sweep_summary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace gep {
namespace {

// Matching lines are returned whole and in script order.
std::vector<std::string> lines_starting(const std::string& script, const std::string& start) {
    std::vector<std::string> found;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(start)) found.push_back(line);
    return found;
}

TEST(SweepTitle, NamesTheExperimentFileWithoutTheDrawingMachinesFolders) {
    // The working folder is used both to build absolute paths and to check that none of it reaches
    // a title.
    const std::filesystem::path here = std::filesystem::current_path();
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::string expected;
    } cases[] = {
        {"no file", std::nullopt,
         "sweep of head over the classic experiment --set runs=10, seeds 1..5"},
        {"relative, as given", "examples/sweeps/operators-off.toml",
         "sweep of head over examples/sweeps/operators-off.toml --set runs=10, seeds 1..5"},
        {"relative upwards, as given", "../base.toml",
         "sweep of head over ../base.toml --set runs=10, seeds 1..5"},
        {"absolute below the working folder", (here / "sweeps" / "base.toml").string(),
         "sweep of head over sweeps/base.toml --set runs=10, seeds 1..5"},
        {"absolute elsewhere", (here.parent_path() / "elsewhere" / "base.toml").string(),
         "sweep of head over base.toml --set runs=10, seeds 1..5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = sweep_title({"head"}, c.file, {"runs=10"}, "seeds 1..5");
        EXPECT_EQ(title, c.expected);
        // Whatever the case, the absolute working folder never appears in the title.
        EXPECT_EQ(title.find(here.string()), std::string::npos);
    }
}

// Seen from the root, every absolute path lies below the working folder.
TEST(SweepTitle, FromTheRootAnAbsolutePathIsNamedByItsFileName) {
    const std::filesystem::path here = std::filesystem::current_path();
    // From "/" every absolute path is below the working folder, yet the title is expected to give
    // only base.toml.
    std::filesystem::current_path("/");
    const std::string title =
        sweep_title({"head"}, (here / "base.toml").string(), {}, "seeds 1..5");
    // The working folder is restored before the expectation, so a failure does not move later
    // tests to the root.
    std::filesystem::current_path(here);
    // With no --set values, the title has no " --set" part before the seeds.
    EXPECT_EQ(title, "sweep of head over base.toml, seeds 1..5");
}

SweepSummary summary_of(const std::vector<std::string>& keys,
                        const std::vector<std::vector<std::string>>& values) {
    SweepSummary summary;
    summary.keys = keys;
    summary.title = "sweep of a test";
    StudyCounts counts;
    // 100 runs, each solved at generation 20.
    counts.add_seed(std::vector<std::int32_t>(100, 20));
    for (const auto& row : values)
        summary.rows.push_back(sweep_row(row, Experiment{}, counts, {{1, 1}}));
    return summary;
}

// The x label sits below each panel; a legend there too ran into it.
TEST(SweepPlotScript, PutsTheLegendAboveEachPanelAwayFromTheXLabel) {
    const struct {
        const char* name;
        SweepSummary summary;
    } cases[] = {
        {"one setting", summary_of({"head"}, {{"5"}, {"7"}})},
        {"a grid of two", summary_of({"head", "genes"}, {{"5", "1"}, {"5", "2"}, {"7", "1"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = sweep_plot_script(c.summary);
        // Even in the grid of two keys, the first key's x label is expected exactly once.
        EXPECT_EQ(lines_starting(script, "set xlabel \"head\"").size(), 1u) << script;
        const auto keys = lines_starting(script, "set key");
        ASSERT_FALSE(keys.empty()) << script;
        for (const std::string& key : keys) {
            // Each "set key" line must use tmargin and neither below nor bmargin.
            EXPECT_NE(key.find("tmargin"), std::string::npos) << key;
            EXPECT_EQ(key.find("below"), std::string::npos) << key;
            EXPECT_EQ(key.find("bmargin"), std::string::npos) << key;
        }
    }
}

}  // namespace
}  // namespace gep
