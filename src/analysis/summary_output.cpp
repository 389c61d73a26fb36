#include "analysis/summary_output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/experiment_json.hpp"
#include "analysis/plot.hpp"
#include "system/exit_status.hpp"
#include "system/external_tool.hpp"
#include "system/output_file.hpp"

namespace gep {

namespace {

// A probability in the table: four decimals, "-" when there is none.
std::string figure(const std::optional<double>& value) {
    if (!value) return "-";
    std::ostringstream text;
    text << std::fixed << std::setprecision(4) << *value;
    return text.str();
}

// Up to this many generations the table lists every tenth one and the last, at most 50 rows,
// as it always has; a longer study gets the rows table_generations() chooses.
constexpr std::int32_t EVERY_TENTH_UP_TO = 500;
// More rises of P(i) than this are listed by coarser steps instead of by each rise.
constexpr std::size_t RISES_LISTED = 40;

// The generations a long study's table lists: m x 10^k - 1 for m = 1 to 9 (about a dozen rows a
// factor of ten), the generations where P(i) as printed rises (past each hundredth, twentieth or
// tenth when there are many), the effort's generation and the last.
std::vector<std::int32_t> table_generations(const StudySummary& s) {
    const auto generations = static_cast<std::int32_t>(s.cumulative_success.size());
    std::set<std::int32_t> chosen{generations - 1};
    for (std::int64_t power = 1; power <= generations; power *= 10) {
        for (std::int64_t m = 1; m <= 9 && m * power <= generations; ++m)
            chosen.insert(static_cast<std::int32_t>(m * power - 1));
    }
    const auto rises = [&s, generations](auto&& shown) {
        std::vector<std::int32_t> found;
        for (std::int32_t i = 1; i < generations; ++i) {
            if (shown(s.cumulative_success[i]) != shown(s.cumulative_success[i - 1]))
                found.push_back(i);
        }
        return found;
    };
    std::vector<std::int32_t> risen = rises([](double p) { return figure(p); });
    // Many rises: those past each hundredth, twentieth or tenth, the first that are few enough.
    for (const double parts : {100.0, 20.0, 10.0}) {
        if (risen.size() <= RISES_LISTED) break;
        risen =
            rises([parts](double p) { return static_cast<std::int64_t>(std::floor(p * parts)); });
    }
    if (!s.cumulative_success.empty() && s.cumulative_success[0] > 0) chosen.insert(0);
    chosen.insert(risen.begin(), risen.end());
    if (s.effort_generation) chosen.insert(*s.effort_generation);
    return {chosen.begin(), chosen.end()};
}

}  // namespace

void write_summary_table(const StudySummary& s, std::ostream& out) {
    const auto row = [&out](const char* label, const std::string& value) {
        out << std::left << std::setw(22) << label << std::right << value << '\n';
    };
    row("experiments", std::to_string(s.seed_count));
    // A gap between shards shows here: the seeds as stretches.
    if (!s.seeds.empty()) {
        std::string seeds;
        for (const auto& [first, last] : s.seeds) {
            if (!seeds.empty()) seeds += ", ";
            seeds += std::to_string(first);
            if (last != first) seeds += ".." + std::to_string(last);
        }
        row("seeds", seeds);
    }
    row("runs", std::to_string(s.runs));
    row("solved runs", std::to_string(s.solved_runs));
    if (s.recovered_runs) row("recovered runs", std::to_string(*s.recovered_runs));
    row("success rate", figure(s.success_rate));
    row("  sd over experiments", figure(s.success_rate_sd));
    row("  95% CI (Wilson)",
        s.ci95_low ? figure(s.ci95_low) + " .. " + figure(s.ci95_high) : std::string("-"));
    // One line, named apart from the success rate's, for readers that look for that one.
    if (s.recovered_runs && s.runs > 0) {
        const auto [low, high] = wilson_interval(*s.recovered_runs, s.runs);
        row("recovery rate",
            figure(static_cast<double>(*s.recovered_runs) / static_cast<double>(s.runs)) +
                " (Wilson interval " + figure(low) + " .. " + figure(high) + ")");
    }
    row("effort E", s.effort ? std::to_string(*s.effort) + " at generation " +
                                   std::to_string(*s.effort_generation)
                             : std::string("- (no run solved)"));
    // Without runs there is no P(i) to list.
    const auto generations = static_cast<std::int32_t>(s.cumulative_success.size());
    if (generations == 0) return;
    out << '\n'
        << std::setw(10) << "generation" << std::setw(10) << "P(i)" << std::setw(12) << "I(i)"
        << '\n';
    std::vector<std::int32_t> rows;
    if (generations <= EVERY_TENTH_UP_TO) {
        // Every tenth generation, and the last one.
        for (std::int32_t i = 9; i < generations + 9; i += 10)
            rows.push_back(std::min(i, generations - 1));
    } else {
        rows = table_generations(s);
    }
    for (const std::int32_t i : rows) {
        out << std::setw(10) << i << std::setw(10) << figure(s.cumulative_success[i])
            << std::setw(12)
            << (s.effort_curve[i] ? std::to_string(*s.effort_curve[i]) : std::string("-")) << '\n';
    }
    if (generations > EVERY_TENTH_UP_TO)
        out << "(log-spaced generations, each rise of P(i) and the last; --summary holds every "
               "one)\n";
}

int refuse_lost_table(int error, std::ostream& err) {
    err << "gep-study: cannot write standard output"
        << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << std::endl;
    return EXIT_OUTPUT_LOST;
}

std::string summary_json(const StudySummary& s, const Experiment& experiment) {
    const auto optional = [](const auto& value) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    nlohmann::json json;
    json["seeds"] = s.seeds;
    json["experiments"] = s.seed_count;
    json["runs"] = s.runs;
    json["solved_runs"] = s.solved_runs;
    json["success_rate"] = optional(s.success_rate);
    json["success_rate_sd"] = optional(s.success_rate_sd);
    json["ci95_low"] = optional(s.ci95_low);
    json["ci95_high"] = optional(s.ci95_high);
    // Only where recovery was judged, so that every other summary stays as it was.
    if (s.recovered_runs) {
        json["recovered_runs"] = *s.recovered_runs;
        std::optional<double> rate;
        std::optional<double> low;
        std::optional<double> high;
        if (s.runs > 0) {
            rate = static_cast<double>(*s.recovered_runs) / static_cast<double>(s.runs);
            std::tie(low, high) = wilson_interval(*s.recovered_runs, s.runs);
        }
        json["recovery_rate"] = optional(rate);
        json["recovery_ci95_low"] = optional(low);
        json["recovery_ci95_high"] = optional(high);
    }
    json["cumulative_success"] =
        s.runs > 0 ? nlohmann::json(s.cumulative_success) : nlohmann::json(nullptr);
    json["effort"] = optional(s.effort);
    json["effort_generation"] = optional(s.effort_generation);
    json["experiment"] = experiment_json(experiment);
    return json.dump(2) + "\n";
}

int report_summary(const StudySummary& summary, const Experiment& experiment,
                   const SummaryOutputs& outputs, std::ostream& out, std::ostream& err) {
    errno = 0;
    write_summary_table(summary, out);
    // Why the table was lost is read at once, before writing the JSON can change errno.
    const bool table_written = static_cast<bool>(out.flush());
    const int table_error = errno;
    int status = EXIT_COMPLETED;
    if (outputs.json_path) {
        const std::string error =
            write_output_file(*outputs.json_path, summary_json(summary, experiment));
        if (!error.empty()) {
            err << "gep-study: " << error << std::endl;
            status = EXIT_OUTPUT_LOST;
        }
    }
    if (!table_written) status = refuse_lost_table(table_error, err);
    if (outputs.plot_path) {
        std::vector<std::optional<double>> effort_curve(summary.effort_curve.size());
        for (std::size_t i = 0; i < effort_curve.size(); ++i) {
            if (summary.effort_curve[i])
                effort_curve[i] = static_cast<double>(*summary.effort_curve[i]);
        }
        std::optional<EffortPoint> effort_point;
        if (summary.effort)
            effort_point =
                EffortPoint{*summary.effort_generation, static_cast<double>(*summary.effort)};
        const ToolResult drawn =
            render_effort_plot(summary.cumulative_success, effort_curve, effort_point,
                               *outputs.plot_path, outputs.plot_limits);
        if (const int tool_status =
                report_tool_result(drawn, "gnuplot", "gnuplot-nox", *outputs.plot_path, err))
            status = tool_status;
    }
    return status;
}

}  // namespace gep
