/*
 * Reads a dynamics CSV of each run's best and average fitness per generation, and turns it into
 * the mean and quartiles over the runs that reached each generation. read_dynamics checks the
 * header and every row, and gathers values into one vector per generation. Only once the whole
 * stream is accepted does it build the summary through spread_of, which sorts each vector and
 * calls quantile on it. dynamics_plot_script then draws that summary as a gnuplot script.
 */
#include "analysis/dynamics.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "study/study.hpp"
#include "system/decimal.hpp"

namespace gep {

namespace {

// Sorts the caller's vector in place, since quantile needs sorted input; an empty vector yields
// runs 0 and zero figures. For {4, 1, 3, 2}: mean 2.5, quartiles 1.75 and 3.25.
GenerationSpread spread_of(std::vector<double>& values) {
    GenerationSpread spread;
    spread.runs = static_cast<std::int64_t>(values.size());
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    double sum = 0.0;
    for (const double value : values)
        sum += value;
    spread.mean = sum / static_cast<double>(values.size());
    spread.lower_quartile = quantile(values, 0.25);
    spread.upper_quartile = quantile(values, 0.75);
    return spread;
}

}  // namespace

// Position h = (n - 1) q between ranks, then linear interpolation between the ranks either side.
// For {1, 2, 3, 4} and q = 0.25, h = 0.75 gives 1 + 0.75 × (2 - 1) = 1.75; a single value, or q =
// 1, lands on the last rank and returns it.
double quantile(const std::vector<double>& sorted, double q) {
    const double h = static_cast<double>(sorted.size() - 1) * q;
    const auto below = static_cast<std::size_t>(std::floor(h));
    if (below + 1 >= sorted.size()) return sorted.back();
    return sorted[below] + (h - static_cast<double>(below)) * (sorted[below + 1] - sorted[below]);
}

bool read_dynamics(std::istream& in, const std::string& name, DynamicsSummary& summary,
                   std::ostream& err) {
    std::int64_t line_number = 0;
    // Each message carries the line number current at the call, so the counter is raised before a
    // line is checked.
    const auto fail = [&](const std::string& why) {
        err << "gep-study: " << name << " line " << line_number << ": " << why << "." << std::endl;
        return false;
    };
    std::string line;
    ++line_number;
    const std::string_view header = DYNAMICS_CSV_HEADER.substr(0, DYNAMICS_CSV_HEADER.size() - 1);
    // A file saved on Windows: one plain message rather than a header or a row it spoils.
    const auto windows = [&]() {
        return !line.empty() && line.back() == '\r'
                   ? fail("Windows line ends (CRLF); convert the file to newlines alone")
                   : true;
    };
    if (std::getline(in, line) && !windows()) return false;
    if (!in || line != header)
        return fail("not a dynamics file (its first line must be " + std::string(header) + ")");
    std::vector<std::vector<double>> best;
    std::vector<std::vector<double>> average;
    std::set<std::pair<std::uint32_t, std::uint32_t>> runs;
    std::pair<std::uint32_t, std::uint32_t> current{};
    std::int64_t next_generation = -1;
    while (std::getline(in, line)) {
        ++line_number;
        if (!windows()) return false;
        std::string_view fields[5];
        std::size_t count = 0;
        std::string_view rest = line;
        // Splits at commas into at most five views; a further field stays in rest, and a line with
        // fewer commas stops with count below 5.
        while (count < 5) {
            const auto comma = rest.find(',');
            fields[count++] = rest.substr(0, comma);
            if (comma == std::string_view::npos) {
                rest = {};
                break;
            }
            rest.remove_prefix(comma + 1);
        }
        if (count != 5 || !rest.empty()) return fail("not 5 fields");
        const auto seed = parse_decimal_u32(fields[0]);
        const auto run = parse_decimal_u32(fields[1]);
        const auto generation = parse_decimal_u32(fields[2]);
        const auto best_fitness = parse_finite_double(fields[3]);
        const auto average_fitness = parse_finite_double(fields[4]);
        if (!seed || !run || !generation || !best_fitness || !average_fitness)
            return fail("a field is not a number");
        const std::pair<std::uint32_t, std::uint32_t> key{*seed, *run};
        // A new (seed, run) pair starts a run, so each run's rows must be contiguous: meeting a
        // pair again after another is refused by the set. next_generation starts at -1 so the
        // first row always opens a run.
        if (key != current || next_generation < 0) {
            if (!runs.insert(key).second)
                return fail("run " + std::to_string(*run) + " of seed " + std::to_string(*seed) +
                            " appears a second time");
            current = key;
            next_generation = 0;
        }
        // Generations go 0, 1, 2, … within a run, so best[g] holds one value from each run that
        // reached g, and a shorter run adds to fewer generations.
        if (*generation != next_generation)
            return fail("generation " + std::to_string(*generation) + " where " +
                        std::to_string(next_generation) + " was due");
        ++next_generation;
        if (best.size() <= *generation) {
            best.resize(*generation + 1);
            average.resize(*generation + 1);
        }
        best[*generation].push_back(*best_fitness);
        average[*generation].push_back(*average_fitness);
    }
    // End of file ends the loop normally; only a read error is reported here.
    if (in.bad()) return fail("cannot be read");
    if (runs.empty()) return fail("no rows");
    // Reached only after every row passed, so a failed read leaves the caller's summary untouched.
    summary = DynamicsSummary{};
    summary.runs = static_cast<std::int64_t>(runs.size());
    for (std::size_t g = 0; g < best.size(); ++g) {
        summary.best.push_back(spread_of(best[g]));
        summary.average.push_back(spread_of(average[g]));
    }
    return true;
}

std::string dynamics_plot_script(const DynamicsSummary& summary, const std::string& title) {
    // Backslash-escapes quotes and backslashes so the title stays one gnuplot string; noenhanced
    // below keeps its other characters literal.
    std::string quoted_title = "\"";
    for (const char c : title) {
        if (c == '"' || c == '\\') quoted_title += '\\';
        quoted_title += c;
    }
    quoted_title += '"';
    std::ostringstream script;
    script << "set terminal svg size 800,480 font \"sans,11\" background \"white\"\n"
              "set title "
           << quoted_title
           << " noenhanced\n"
              "set xlabel \"generation\"\n"
              "set ylabel \"fitness\"\n"
              "set xrange [0:"
           << std::max<std::size_t>(1, summary.best.size() - 1)
           << "]\n"
              "set key below horizontal\n"
              "set grid\n"
              "set style fill transparent solid 0.25 noborder\n"
              "$generations << EOD\n";
    for (std::size_t g = 0; g < summary.best.size(); ++g) {
        const GenerationSpread& b = summary.best[g];
        const GenerationSpread& a = summary.average[g];
        // Columns: 1 generation, 2 to 4 best mean and quartiles, 5 to 7 average mean and
        // quartiles, 8 the runs that reached it.
        script << g << ' ' << plot_number(b.mean) << ' ' << plot_number(b.lower_quartile) << ' '
               << plot_number(b.upper_quartile) << ' ' << plot_number(a.mean) << ' '
               << plot_number(a.lower_quartile) << ' ' << plot_number(a.upper_quartile) << ' '
               << b.runs << '\n';
    }
    // Each band fills between its two quartile columns, and its mean line is drawn over it in the
    // same colour.
    script << "EOD\n"
              "plot $generations using 1:3:4 with filledcurves linecolor rgb \"#1f77b4\" "
              "title \"best, quartiles\", "
              "$generations using 1:2 with lines linewidth 2 linecolor rgb \"#1f77b4\" "
              "title \"mean best fitness\", "
              "$generations using 1:6:7 with filledcurves linecolor rgb \"#ff7f0e\" "
              "title \"average, quartiles\", "
              "$generations using 1:5 with lines linewidth 2 linecolor rgb \"#ff7f0e\" "
              "title \"mean average fitness\"\n";
    return script.str();
}

}  // namespace gep
