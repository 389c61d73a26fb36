/*
 * Tests render_effort_plot through a real gnuplot: each SVG is parsed and the vertices of the P(i)
 * and I(i) paths are counted, the "E = ..." label is read, and the folder must hold only the plot.
 * A second test empties PATH so that gnuplot cannot be found, and expects Missing and no file.
 * Study holds the series that render_effort_plot takes, and study_solved_from fills one in with a
 * known minimum effort.
 */
#include "analysis/plot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// Vertices in the paths of the gnuplot plot titled `title`: its curve plus two for its key sample.
std::size_t curve_vertices(const SvgDocument& svg, const std::string& title) {
    // Each 'M' or 'L' command in a path's d attribute is one vertex. The count covers every path
    // under the gnuplot group whose title matches, key sample included.
    std::size_t vertices = 0;
    for (const std::string& d : svg.select(
             "//svg:g[starts-with(@id, 'gnuplot_plot_')][svg:title='" + title + "']//svg:path/@d"))
        vertices += static_cast<std::size_t>(std::count_if(
            d.begin(), d.end(), [](char command) { return command == 'M' || command == 'L'; }));
    return vertices;
}

struct Study {
    std::array<double, GENERATION_COUNT> success{};
    // No value where P(i) is 0, so the curve has gaps there; a Study{} has no effort at all.
    std::array<std::optional<double>, GENERATION_COUNT> effort{};
    std::optional<EffortPoint> effort_point;
};

// P(i) rising from generation `first_success` on, I(i) wherever P(i) > 0, its minimum marked.
Study study_solved_from(int first_success) {
    Study study;
    // With first_success 5, generation 5 has P = 0.01 and I = 60·6·ceil(120/1) = 43200, and
    // generation 6 has P = 0.02 and I = 60·7·60 = 25200.
    for (int i = first_success; i < GENERATION_COUNT; ++i) {
        study.success[i] = std::min(1.0, 0.01 * (i - first_success + 1));
        study.effort[i] = 60.0 * (i + 1) * std::ceil(120.0 / (i - first_success + 1));
        // The strict < keeps the earlier generation when two efforts tie.
        if (!study.effort_point || *study.effort[i] < study.effort_point->second)
            study.effort_point = EffortPoint{i, *study.effort[i]};
    }
    return study;
}

TEST(RenderEffortPlot, DrawsBothCurvesAndLabelsTheEffort) {
    // gnuplot must be on PATH, so the test is skipped rather than failed without it.
    if (!on_path("gnuplot"))
        GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
    const struct {
        const char* name;
        Study study;
        std::size_t min_success_vertices;
        std::size_t min_effort_vertices;
        // The never-solved case allows at most 2 effort vertices, which leaves room for the key
        // sample only and no curve.
        std::size_t max_effort_vertices;
    } cases[] = {
        {"solved from generation 5", study_solved_from(5), 100, 95, 200},
        {"never solved", Study{}, 100, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case makes the count of its entries below a check that nothing
        // besides plot.svg was left.
        const TempDir dir;
        const ToolResult result = render_effort_plot(c.study.success, c.study.effort,
                                                     c.study.effort_point, dir.file("plot.svg"));
        ASSERT_EQ(result.status, ToolStatus::Ok) << result.detail;

        const SvgDocument svg(read_file(dir.file("plot.svg")));
        ASSERT_TRUE(svg.well_formed());
        EXPECT_GE(curve_vertices(svg, "P(i)"), c.min_success_vertices);
        EXPECT_GE(curve_vertices(svg, "I(i)"), c.min_effort_vertices);
        EXPECT_LE(curve_vertices(svg, "I(i)"), c.max_effort_vertices);
        const auto labels = svg.select("//svg:text[starts-with(normalize-space(.), 'E = ')]");
        if (c.study.effort_point) {
            ASSERT_EQ(labels.size(), 1u);
            // The expected label rounds the effort to the nearest integer and gives the generation
            // of the minimum as it is.
            EXPECT_EQ(labels.front(),
                      "E = " + std::to_string(std::lround(c.study.effort_point->second)) +
                          " at i = " + std::to_string(c.study.effort_point->first));
        } else {
            EXPECT_TRUE(labels.empty());
        }
        // Exactly one entry: the plot itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(RenderEffortPlot, WithoutGnuplotReportsMissingAndWritesNothing) {
    // An unset PATH is saved as an empty string, so it comes back set but empty.
    const char* saved = std::getenv("PATH");
    const std::string path = saved ? saved : "";
    const TempDir dir;
    // PATH points only at the empty temporary folder, so no gnuplot can be found.
    setenv("PATH", dir.path().c_str(), 1);
    const Study study = study_solved_from(5);
    const ToolResult result =
        render_effort_plot(study.success, study.effort, study.effort_point, dir.file("plot.svg"));
    // PATH is restored before the expectations, so a failing one leaves it as it was for later
    // tests.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(result.status, ToolStatus::Missing) << result.detail;
    EXPECT_FALSE(std::filesystem::exists(dir.file("plot.svg")));
}

}  // namespace
}  // namespace gep
