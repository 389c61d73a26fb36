/*
 * Turns a set of study groups, one per sweep point, into a SweepSummary and renders it in four
 * forms. summarize_groups finds the settings in which the groups' experiments differ and builds
 * one row per group through sweep_row. It then sorts the rows by those settings' values and
 * derives the title and seeds caption from the finished rows. The table, JSON, CSV and plot
 * writers read only that summary and rely on each row's values lining up with keys. report_sweep
 * writes the table, then the requested JSON and CSV files, then pipes the plot script to gnuplot,
 * folding every failure into one exit status.
 */
#include "analysis/sweep_summary.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/experiment_json.hpp"
#include "analysis/summary_output.hpp"
#include "experiment/settings.hpp"
#include "system/decimal.hpp"
#include "system/exit_status.hpp"
#include "system/external_tool.hpp"
#include "system/output_file.hpp"

namespace gep {

namespace {

// Shortest text that reads back as the same double.
std::string shortest(double value) {
    // to_chars with no format or precision writes the shortest text that reads back exactly, so
    // 0.1 comes out as "0.1"; 32 characters hold the longest such form of a double.
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

// Empty figures print as "-" so no table cell is blank; otherwise a fixed count of decimals, so
// 0.5 with 4 decimals gives "0.5000".
std::string fixed(const std::optional<double>& value, int decimals) {
    if (!value) return "-";
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << *value;
    return text.str();
}

std::string seeds_text(const SeedIntervals& seeds) {
    std::string text;
    // Each interval is inclusive: (1, 20) prints "1..20" and (5, 5) just "5"; intervals are joined
    // by ", " in stored order, and no interval at all gives "none".
    for (const auto& [first, last] : seeds) {
        if (!text.empty()) text += ", ";
        text += std::to_string(first);
        if (last != first) text += ".." + std::to_string(last);
    }
    return text.empty() ? "none" : text;
}

// Values that are numbers order as numbers, and before any text.
bool value_less(const std::string& a, const std::string& b) {
    const auto x = parse_finite_double(a);
    const auto y = parse_finite_double(b);
    if (x && y) return *x < *y;
    // Here exactly one side is a number, and the number sorts first: "10" comes before "abc". With
    // both numbers "2" comes before "10", unlike plain string order.
    if (x || y) return x.has_value();
    return a < b;
}

std::string csv_field(const std::string& text) {
    // Only fields holding a comma, a double quote or a newline are wrapped in quotes, and each
    // inner quote is doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A double-quoted gnuplot string.
std::string gnuplot_string(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Quotes and backslashes get a backslash so the string ends where intended; a newline
        // would end the gnuplot command, so it becomes a space.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c == '\n' ? ' ' : c;
    }
    return quoted + "\"";
}

// Plots get committed and sent on: a folder of the machine that drew one means nothing there.
std::string shown_file_name(const std::string& given) {
    const std::filesystem::path path(given);
    // Relative names are shown exactly as given.
    if (!path.is_absolute()) return given;
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    // From the root, every path lies below: that would show the whole path again.
    if (!error && here != here.root_path()) {
        // lexically_normal drops "." and ".." steps first, so /srv/runs/./a.toml seen from
        // /srv/runs gives "a.toml". A path outside the working folder starts with "..", and the
        // folder itself gives an empty result; both fall back to the bare file name, as does a
        // failed current_path.
        const std::filesystem::path below = path.lexically_normal().lexically_relative(here);
        if (!below.empty() && *below.begin() != "..") return below.string();
    }
    return path.filename().string();
}

}  // namespace

SweepRow sweep_row(std::vector<std::string> values, const Experiment& experiment,
                   const StudyCounts& counts, SeedIntervals seeds) {
    // Only the counts and the population feed summarize_counts; the seeds are stored in the
    // summary afterwards.
    SweepRow row{std::move(values), experiment, summarize_counts(counts, experiment.population),
                 std::nullopt};
    row.summary.seeds = std::move(seeds);
    std::int64_t solved = 0;
    double generations = 0.0;
    // solved_at[i] is read as the runs first solved at generation i, so each generation is
    // weighted by its count: {0, 2, 1} gives 3 solved runs and (1·2 + 2·1) / 3 ≈ 1.33.
    for (std::size_t i = 0; i < counts.solved_at.size(); ++i) {
        solved += counts.solved_at[i];
        generations += static_cast<double>(i) * static_cast<double>(counts.solved_at[i]);
    }
    // With no solved run the mean stays empty rather than dividing by zero.
    if (solved > 0) row.mean_solved_generation = generations / static_cast<double>(solved);
    return row;
}

SweepSummary summarize_groups(std::span<const StudyGroup> groups) {
    SweepSummary summary;
    for (const StudyGroup& group : groups) {
        // Each group is compared with the first, so a setting is varied when any group differs
        // from the first group there; the find keeps each key once.
        for (const std::string& key : differences(groups.front().experiment, group.experiment)) {
            if (std::find(summary.keys.begin(), summary.keys.end(), key) == summary.keys.end())
                summary.keys.push_back(key);
        }
    }
    // In the order experiment files list the settings.
    const auto place = [](const std::string& key) {
        // A key's rank is the index of its entry in experiment_settings(), taken by pointer
        // difference.
        return find_setting(key) - experiment_settings().data();
    };
    std::sort(summary.keys.begin(), summary.keys.end(),
              [&place](const auto& a, const auto& b) { return place(a) < place(b); });
    for (const StudyGroup& group : groups) {
        std::vector<std::string> values;
        for (const std::string& key : summary.keys)
            values.push_back(setting_text(group.experiment, key));
        // Values are collected in key order, so values[k] pairs with keys[k] in every writer
        // below.
        summary.rows.push_back(sweep_row(values, group.experiment, group.counts, group.seeds));
    }
    // Rows are compared value by value with value_less, first setting first; stable_sort keeps
    // rows that are equal on every value in group order.
    std::stable_sort(
        summary.rows.begin(), summary.rows.end(), [](const SweepRow& a, const SweepRow& b) {
            return std::lexicographical_compare(a.values.begin(), a.values.end(), b.values.begin(),
                                                b.values.end(), value_less);
        });
    // The title is built after the rows because seeds_caption reads them. With no varied setting
    // it reads "sweep of one experiment, …", otherwise the keys are joined by " and ".
    summary.title = "sweep of " + (summary.keys.empty() ? std::string("one experiment") : "");
    for (std::size_t k = 0; k < summary.keys.size(); ++k)
        summary.title += (k > 0 ? " and " : "") + summary.keys[k];
    summary.title += ", " + seeds_caption(summary);
    return summary;
}

std::string sweep_title(const std::vector<std::string>& keys,
                        const std::optional<std::string>& experiment_file,
                        const std::vector<std::string>& settings, const std::string& seeds) {
    std::string title = "sweep of ";
    for (std::size_t k = 0; k < keys.size(); ++k)
        title += (k > 0 ? " and " : "") + keys[k];
    // An absolute experiment path is shortened by shown_file_name; without a file the base is the
    // classic experiment, and each --set setting follows in order.
    title += " over " + (experiment_file ? shown_file_name(*experiment_file)
                                         : std::string("the classic experiment"));
    for (const std::string& setting : settings)
        title += " --set " + setting;
    return title + ", " + seeds;
}

std::string seeds_caption(const SweepSummary& summary) {
    for (const SweepRow& row : summary.rows) {
        // Any row whose seed intervals differ from the first row's gives "seeds differ by point";
        // an empty summary gives "no seeds".
        if (row.summary.seeds != summary.rows.front().summary.seeds) return "seeds differ by point";
    }
    return summary.rows.empty() ? "no seeds"
                                : "seeds " + seeds_text(summary.rows.front().summary.seeds);
}

void write_sweep_table(const SweepSummary& summary, std::ostream& out) {
    std::vector<std::size_t> widths;
    for (std::size_t k = 0; k < summary.keys.size(); ++k) {
        // Each setting column is as wide as its longest entry, header included, plus two spaces of
        // gap; row.values[k] needs every row to hold one value per key.
        std::size_t width = summary.keys[k].size();
        for (const SweepRow& row : summary.rows)
            width = std::max(width, row.values[k].size());
        widths.push_back(width + 2);
    }
    const auto line = [&](const std::vector<std::string>& settings,
                          const std::array<std::string, 8>& figures) {
        for (std::size_t k = 0; k < settings.size(); ++k)
            out << std::left << std::setw(static_cast<int>(widths[k])) << settings[k];
        out << std::right;
        // Figure columns have fixed right-aligned widths, one per header below, in the same order.
        constexpr std::array<int, 8> WIDTH{11, 8, 8, 9, 18, 11, 6, 8};
        for (std::size_t f = 0; f < figures.size(); ++f)
            out << std::setw(WIDTH[f]) << figures[f];
        out << '\n';
    };
    line(summary.keys, {"experiments", "runs", "solved", "success", "95% CI (Wilson)", "effort E",
                        "at i", "mean i"});
    for (const SweepRow& row : summary.rows) {
        const StudySummary& s = row.summary;
        // The interval cell is built only when ci95_low exists, e.g. "0.4123 .. 0.6011"; effort
        // and its generation are integers and print whole.
        line(row.values, {std::to_string(s.seed_count), std::to_string(s.runs),
                          std::to_string(s.solved_runs), fixed(s.success_rate, 4),
                          s.ci95_low ? fixed(s.ci95_low, 4) + " .. " + fixed(s.ci95_high, 4) : "-",
                          s.effort ? std::to_string(*s.effort) : "-",
                          s.effort_generation ? std::to_string(*s.effort_generation) : "-",
                          fixed(row.mean_solved_generation, 2)});
    }
    // The seeds are named once, under the table, rather than in a column.
    out << "(" << seeds_caption(summary) << ")\n";
}

std::string sweep_json(const SweepSummary& summary) {
    const auto optional = [](const auto& value) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    nlohmann::json json;
    json["varied"] = summary.keys;
    nlohmann::json points = nlohmann::json::array();
    for (const SweepRow& row : summary.rows) {
        const StudySummary& s = row.summary;
        // Every varied setting has a value, a later one's default included.
        const nlohmann::json every_setting = experiment_json(row.experiment, LaterSettings::Always);
        nlohmann::json settings = nlohmann::json::object();
        for (const std::string& key : summary.keys)
            settings[key] = every_setting.at(std::string(written_key(key)));
        // The point's whole experiment is written again with experiment_json's default choice,
        // beside the varied subset.
        const nlohmann::json experiment = experiment_json(row.experiment);
        points.push_back({{"settings", settings},
                          {"seeds", s.seeds},
                          {"experiments", s.seed_count},
                          {"runs", s.runs},
                          {"solved_runs", s.solved_runs},
                          {"success_rate", optional(s.success_rate)},
                          {"ci95_low", optional(s.ci95_low)},
                          {"ci95_high", optional(s.ci95_high)},
                          {"effort", optional(s.effort)},
                          {"effort_generation", optional(s.effort_generation)},
                          {"mean_solved_generation", optional(row.mean_solved_generation)},
                          {"experiment", experiment}});
    }
    json["points"] = points;
    // Indented by 2, with a final newline so the file ends in a complete line.
    return json.dump(2) + "\n";
}

std::string sweep_csv(const SweepSummary& summary) {
    // This order must match the figures appended to each row below, or columns would shift under
    // their headers.
    static constexpr std::array<std::string_view, 9> FIGURES{
        "experiments", "runs",   "solved_runs",       "success_rate",          "ci95_low",
        "ci95_high",   "effort", "effort_generation", "mean_solved_generation"};
    std::string text;
    // A setting named as a figure (runs) would make two columns of one name, and a reader would
    // get either; the setting's gets the suffix, the figures keep the names every file has.
    for (const std::string& key : summary.keys)
        text +=
            key +
            (std::find(FIGURES.begin(), FIGURES.end(), key) != FIGURES.end() ? "_setting" : "") +
            ",";
    // The last header ends the line instead of taking a comma.
    for (std::size_t f = 0; f < FIGURES.size(); ++f)
        text += std::string(FIGURES[f]) + (f + 1 < FIGURES.size() ? "," : "\n");
    const auto number = [](const std::optional<double>& value) {
        // A missing figure leaves an empty field between its commas.
        return value ? shortest(*value) : std::string();
    };
    for (const SweepRow& row : summary.rows) {
        const StudySummary& s = row.summary;
        for (const std::string& value : row.values)
            text += csv_field(value) + ",";
        text += std::to_string(s.seed_count) + "," + std::to_string(s.runs) + "," +
                std::to_string(s.solved_runs) + "," + number(s.success_rate) + "," +
                number(s.ci95_low) + "," + number(s.ci95_high) + "," +
                (s.effort ? std::to_string(*s.effort) : "") + "," +
                (s.effort_generation ? std::to_string(*s.effort_generation) : "") + "," +
                number(row.mean_solved_generation) + "\n";
    }
    return text;
}

std::string sweep_plot_script(const SweepSummary& summary) {
    // With no varied setting the axis is called "point" and every row is labelled "all", so all
    // rows share x = 0.
    const std::string x_key = summary.keys.empty() ? "point" : summary.keys[0];
    // The x of each row: its first value where every first value is a number, else its place
    // among the distinct first values, labelled.
    bool numeric = !summary.keys.empty();
    std::vector<std::string> labels;
    for (const SweepRow& row : summary.rows) {
        const std::string label = row.values.empty() ? "all" : row.values[0];
        // One non-number first value makes the axis categorical. For "0.1" and "0.3" x is 0.1 and
        // 0.3; for "uniform" and "roulette" x is 0 and 1 in the order met, written later as tic
        // labels.
        numeric = numeric && parse_finite_double(label).has_value();
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    }
    const auto x_of = [&](const SweepRow& row) {
        const std::string label = row.values.empty() ? "all" : row.values[0];
        if (numeric) return *parse_finite_double(label);
        return static_cast<double>(std::find(labels.begin(), labels.end(), label) - labels.begin());
    };
    // One curve per value of the second setting, in the order met.
    std::vector<std::string> curves;
    for (const SweepRow& row : summary.rows) {
        // Rows without a second setting all fall into a single curve keyed by the empty string.
        const std::string curve = row.values.size() > 1 ? row.values[1] : "";
        if (std::find(curves.begin(), curves.end(), curve) == curves.end()) curves.push_back(curve);
    }
    double low = 0.0;
    double high = 0.0;
    bool any_effort = false;
    // The first row seeds low and high, so the span covers exactly the rows' x values.
    for (std::size_t r = 0; r < summary.rows.size(); ++r) {
        const double x = x_of(summary.rows[r]);
        low = r == 0 ? x : std::min(low, x);
        high = r == 0 ? x : std::max(high, x);
        any_effort = any_effort || summary.rows[r].summary.effort.has_value();
    }
    // Five percent of padding on each side keeps end points off the frame, e.g. x from 0.1 to 0.5
    // gives pad 0.02 and range 0.08 to 0.52. A single x gets ±0.5 so the range is not empty.
    const double pad = high > low ? (high - low) * 0.05 : 0.5;

    std::ostringstream script;
    script << "set terminal svg size 800,760 font \"sans,11\" background \"white\"\n"
              // Settings are named with underscores: every text is marked noenhanced, which
              // keeps the curves' titles in the SVG too (a noenhanced terminal drops them).
              "set xtics noenhanced\n"
           << "set multiplot layout 2,1 title " << gnuplot_string(summary.title) << " noenhanced\n"
           << "set xrange [" << plot_number(low - pad) << ":" << plot_number(high + pad) << "]\n"
           << "set xlabel " << gnuplot_string(x_key) << " noenhanced\n"
           << "set grid\n"
              // Above each panel: below it, the legend ran into the x label.
              "set key tmargin center horizontal\n";
    if (!numeric) {
        script << "set xtics (";
        for (std::size_t i = 0; i < labels.size(); ++i)
            script << (i > 0 ? ", " : "") << gnuplot_string(labels[i]) << " " << i;
        script << ")\n";
    }
    for (std::size_t c = 0; c < curves.size(); ++c) {
        // Each curve's points go into a named inline data block that both panels read. The columns
        // are x, success rate, interval low, interval high and effort, with NaN where a figure is
        // empty.
        script << "$curve" << c << " << EOD\n";
        for (const SweepRow& row : summary.rows) {
            // Rows are matched to the curve by the same second-value rule that built the curve
            // list.
            if ((row.values.size() > 1 ? row.values[1] : "") != curves[c]) continue;
            const StudySummary& s = row.summary;
            script << plot_number(x_of(row)) << ' ' << plot_number(s.success_rate.value_or(NAN))
                   << ' ' << plot_number(s.ci95_low.value_or(NAN)) << ' '
                   << plot_number(s.ci95_high.value_or(NAN)) << ' '
                   << (s.effort ? plot_number(static_cast<double>(*s.effort)) : "NaN") << '\n';
        }
        script << "EOD\n";
    }
    const auto title_of = [&](std::size_t c) {
        // With a second setting each curve is titled by its value, e.g. "mutation_rate = 0.05";
        // otherwise the single curve names what it shows.
        return summary.keys.size() > 1 ? gnuplot_string(summary.keys[1] + " = " + curves[c])
                                       : std::string("\"success rate, 95% Wilson interval\"");
    };
    script << "set ylabel \"success rate\"\nset yrange [0:1]\nplot ";
    for (std::size_t c = 0; c < curves.size(); ++c) {
        // yerrorlines with 1:2:3:4 takes x, y, y low and y high, drawing the Wilson band as error
        // bars on the rate.
        script << (c > 0 ? ", " : "") << "$curve" << c
               << " using 1:2:3:4 with yerrorlines linewidth 2 pointtype 7 noenhanced title "
               << title_of(c);
    }
    script << "\nset ylabel \"effort E (individuals)\"\n";
    // The upper panel's [0:1] range is replaced by autoscale on a log scale. With no effort
    // anywhere, the panel plots the constant 2, which is above its 0 to 1 range, so only the label
    // shows.
    if (any_effort) {
        script << "set logscale y\nset autoscale y\nset format y \"%g\"\nplot ";
        for (std::size_t c = 0; c < curves.size(); ++c) {
            script << (c > 0 ? ", " : "") << "$curve" << c
                   << " using 1:5 with linespoints linewidth 2 pointtype 7 noenhanced title "
                   << (summary.keys.size() > 1 ? gnuplot_string(summary.keys[1] + " = " + curves[c])
                                               : std::string("\"effort E\""));
        }
        script << "\n";
    } else {
        // Nothing to draw on a log scale: an empty panel that says why.
        script << "set yrange [0:1]\nset label 1 \"no run was solved at any point\" at graph "
                  "0.5, graph 0.5 center\nplot 2 notitle\n";
    }
    // Ends the two-panel layout so the SVG is complete.
    script << "unset multiplot\n";
    return script.str();
}

int report_sweep(const SweepSummary& summary, const SweepOutputs& outputs, std::ostream& out,
                 std::ostream& err) {
    // errno is cleared so the value read just after the flush comes from the table's write, not
    // from an earlier call.
    errno = 0;
    write_sweep_table(summary, out);
    // The table's failure is only noted here and reported after the files, so a lost standard
    // output still leaves the JSON and CSV written.
    const bool table_written = static_cast<bool>(out.flush());
    const int table_error = errno;
    int status = EXIT_COMPLETED;
    // A failed file gets one line on err and sets EXIT_OUTPUT_LOST; the other file is still
    // attempted.
    const auto write = [&](const std::optional<std::string>& path, const std::string& content) {
        if (!path) return;
        const std::string error = write_output_file(*path, content);
        if (error.empty()) return;
        err << "gep-study: " << error << std::endl;
        status = EXIT_OUTPUT_LOST;
    };
    write(outputs.json_path, sweep_json(summary));
    write(outputs.csv_path, sweep_csv(summary));
    // Later failures override earlier ones: a lost table's status replaces a lost file's, and a
    // nonzero gnuplot status replaces both.
    if (!table_written) status = refuse_lost_table(table_error, err);
    if (outputs.plot_path) {
        const std::array<std::string, 1> command{"gnuplot"};
        const ToolResult drawn =
            run_tool(command, sweep_plot_script(summary), *outputs.plot_path, outputs.plot_limits);
        // A zero from report_tool_result leaves the status as it was.
        if (const int tool_status =
                report_tool_result(drawn, "gnuplot", "gnuplot-nox", *outputs.plot_path, err))
            status = tool_status;
    }
    return status;
}

}  // namespace gep
