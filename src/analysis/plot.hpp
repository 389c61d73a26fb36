// The success curve P(i) and the effort curve I(i) of a study, drawn by gnuplot.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "genome/genome.hpp"
#include "system/external_tool.hpp"

namespace gep {

// Shortest decimal that reads back as the same double, never in exponent form, and the same
// in every locale (gnuplot reads data with a decimal point unless told otherwise); NaN, which
// gnuplot skips, for a value that is not finite.
std::string plot_number(double value);

// Generation i* and the effort E = I(i*) of a study, for its marker on the plot.
using EffortPoint = std::pair<int, double>;

// A gnuplot script that writes an SVG of P(i) (left axis, 0 to 1) and I(i) (right axis) over
// generations 0..99 to standard output, with the effort point marked and labelled
// "E = <effort> at i = <generation>". Generations without I(i) are left out of its curve; with no
// effort point at all the right axis runs 0 to 1 and carries no curve.
std::string effort_plot_script(std::span<const double> cumulative_success,
                               std::span<const std::optional<double>> effort_curve,
                               std::optional<EffortPoint> effort_point);

// How long gnuplot may take over one plot unless the user says otherwise.
inline constexpr std::chrono::seconds PLOT_TIME_LIMIT{60};

// Renders effort_plot_script() with gnuplot into `svg_path`; see run_tool() for the outcomes.
ToolResult render_effort_plot(std::span<const double> cumulative_success,
                              std::span<const std::optional<double>> effort_curve,
                              std::optional<EffortPoint> effort_point, const std::string& svg_path,
                              const ToolLimits& limits = {});

}  // namespace gep
