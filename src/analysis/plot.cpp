/*
 * Builds gnuplot scripts for the success curve P(i) and the effort curve I(i), formatting every
 * number through plot_number, and hands the script to gnuplot through run_tool. effort_plot_script
 * puts the data in an inline data block and sets a log right axis only when some I(i) exists. When
 * there is an effort point, it marks it with a label, a dashed drop line and a dot.
 */
#include "analysis/plot.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <sstream>

namespace gep {
std::string plot_number(double value) {
    // Fixed notation spells out every digit, so extreme magnitudes take hundreds of characters; a
    // value that still does not fit is written as NaN.
    if (!std::isfinite(value)) return "NaN";
    std::array<char, 400> buffer;
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    if (error != std::errc()) return "NaN";
    return std::string(buffer.data(), end);
}

std::string effort_plot_script(std::span<const double> cumulative_success,
                               std::span<const std::optional<double>> effort_curve,
                               std::optional<EffortPoint> effort_point) {
    // A single present I(i) is enough to choose the log right axis over the fixed 0 to 1 one.
    bool has_effort = false;
    for (const auto& effort : effort_curve)
        has_effort = has_effort || effort.has_value();

    std::ostringstream script;
    // No "set output": the picture goes to standard output, which the caller directs to a file.
    script << "set terminal svg size 800,480 font \"sans,11\" background \"white\"\n"
              "set xrange [0:"
           << std::max<std::ptrdiff_t>(1, std::ssize(cumulative_success) - 1)
           << "]\n"
              "set yrange [0:1]\n"
              "set xlabel \"generation i\"\n"
              "set ylabel \"cumulative probability of success P(i)\"\n"
              "set y2label \"individuals to process I(i)\"\n"
              "set ytics nomirror\n"
              "set y2tics\n"
              "set format y2 \"%.0f\"\n"
              "set key below horizontal\n"
              "set grid xtics ytics\n";
    // gnuplot refuses to autoscale an axis that has no point at all.
    // I(i) falls by orders of magnitude before its minimum, which only a log axis shows.
    script << (has_effort ? "set logscale y2\nset format y2 \"%g\"\n" : "set y2range [0:1]\n");
    script << "$curves << EOD\n";
    // effort_curve is indexed alongside cumulative_success and must be at least as long; an empty
    // entry is written as NaN, which gnuplot leaves out of the curve.
    for (std::size_t i = 0; i < cumulative_success.size(); ++i) {
        script << i << ' ' << plot_number(cumulative_success[i]) << ' '
               << (effort_curve[i] ? plot_number(*effort_curve[i]) : "NaN") << '\n';
    }
    script << "EOD\n";
    if (effort_point) {
        const std::string generation = std::to_string(effort_point->first);
        const std::string effort = plot_number(effort_point->second);
        // The point gets its own data block so it can be drawn as a dot on the right axis; the
        // arrow drops from the bottom of the graph to it.
        script << "$effort << EOD\n"
               << generation << ' ' << effort
               << "\nEOD\n"
               // The curve rises on both sides of its minimum, so the label goes above it.
               << "set label 1 \"E = " << effort << " at i = " << generation << "\" at first "
               << generation << ", second " << effort << " center offset 0,1.5 front\n"
               << "set arrow 1 from first " << generation << ", graph 0 to first " << generation
               << ", second " << effort << " nohead dashtype 2 linecolor \"gray40\"\n";
    }
    script << "plot $curves using 1:2 axes x1y1 with lines linewidth 2 title \"P(i)\", "
              "$curves using 1:3 axes x1y2 with lines linewidth 2 title \"I(i)\"";
    if (effort_point)
        script << ", $effort using 1:2 axes x1y2 with points pointtype 7 pointsize 1.5 notitle";
    script << '\n';
    return script.str();
}

ToolResult render_effort_plot(std::span<const double> cumulative_success,
                              std::span<const std::optional<double>> effort_curve,
                              std::optional<EffortPoint> effort_point, const std::string& svg_path,
                              const ToolLimits& limits) {
    // The script goes to run_tool with this command and the SVG path; the outcome is whatever
    // run_tool reports.
    const std::array<std::string, 1> command{"gnuplot"};
    return run_tool(command, effort_plot_script(cumulative_success, effort_curve, effort_point),
                    svg_path, limits);
}

}  // namespace gep
