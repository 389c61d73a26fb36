/*
 * Lists the distinct best chromosomes of a study's solved runs, most frequent first, each with its
 * formula and verdict, as text or JSON, and can draw each listed solution's tree into a folder.
 * collect_solutions drives the reading: count_solved_runs counts the solved rows file by file,
 * read_settings_of_rowless_file supplies the experiment when no file has rows, then
 * most_frequent_first orders the chromosomes and judge_solutions analyses each one. The SolvedRuns
 * record carries the first file's experiment and its parsed target through these steps.
 * list_solutions checks the trees folder before any analysis, writes and flushes the listing, and
 * only then draws, so a refused folder costs no work.
 */
#include "solutions/solutions.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "solutions/exact_limits.hpp"
#include "solutions/experiment_formula.hpp"
#include "solutions/expression_tree.hpp"
#include "study/study_csv.hpp"
#include "study/study_files.hpp"
#include "system/exit_status.hpp"
#include "system/input_file.hpp"

namespace gep {
namespace {

namespace fs = std::filesystem;

// Totals over runs, not over distinct solutions: a solution found by three runs adds three.
struct RunCounts {
    std::int64_t solved = 0;
    std::int64_t exact = 0;
    std::int64_t up_to_constants = 0;
    // Some solution was judged against the target with fitted constants (linear scaling).
    bool fitted = false;
};

// Each solution adds its runs to solved and, by its verdict, to exact or up_to_constants; e.g. an
// Exact solution of 3 runs and an Undecided one of 2 give solved 5, exact 3. fitted turns true
// once any solution has affine_in_target set, whether that value is true or false.
RunCounts count_runs(std::span<const FoundSolution> solutions) {
    RunCounts counts;
    for (const FoundSolution& solution : solutions) {
        counts.solved += solution.runs;
        if (solution.formula.verdict == Verdict::Exact) counts.exact += solution.runs;
        if (solution.formula.verdict == Verdict::ExactUpToConstants)
            counts.up_to_constants += solution.runs;
        counts.fitted = counts.fitted || solution.formula.affine_in_target.has_value();
    }
    return counts;
}

// No limit lists everything, and a limit above the count is capped: 10 solutions with a limit of 3
// list 3, with a limit of 50 list 10.
std::size_t listed_count(std::span<const FoundSolution> solutions,
                         std::optional<std::size_t> listed) {
    return std::min(solutions.size(), listed.value_or(solutions.size()));
}

// Whether the listing names where the solution first differs from the target.
bool shows_difference(const SolutionFormula& formula) {
    // An Exact verdict never shows a place of difference, even where one is recorded.
    return formula.verdict != Verdict::Exact &&
           (formula.differs_at.has_value() || formula.differs_at_point.has_value());
}

// Without a target formula nothing is exact; only such an experiment's verdicts say so.
bool has_target(std::span<const FoundSolution> solutions) {
    // One OnTheCases verdict marks the whole listing as targetless; an empty listing counts as
    // having a target.
    return std::none_of(solutions.begin(), solutions.end(), [](const FoundSolution& solution) {
        return solution.formula.verdict == Verdict::OnTheCases;
    });
}

// The most of a setting's value an error message repeats.
constexpr std::size_t QUOTED_LIMIT = 60;

// A setting as one line of an error message; a long value by its start and its length.
std::string setting_text(const std::string& key, const std::string& value) {
    std::string shown = value;
    // Only values over 80 bytes are cut, so one just over the 60-byte limit is shown whole rather
    // than shortened by a few bytes.
    if (value.size() > QUOTED_LIMIT + 20) {
        // end starts at byte 60 and steps back over UTF-8 continuation bytes (10xxxxxx), so the
        // cut falls just before a lead byte.
        std::size_t end = QUOTED_LIMIT;
        // Never inside a character of several bytes.
        while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0U) == 0x80U)
            --end;
        shown = value.substr(0, end);
    }
    std::string text = key + " = \"";
    // Newlines are written as \n so the message stays on one line.
    for (const char c : shown)
        text += c == '\n' ? std::string("\\n") : std::string(1, c);
    text += "\"";
    // The "..." goes just before the closing quote, then the full length, value.size() in bytes,
    // follows: target = "abc..." (100 characters).
    if (shown.size() < value.size())
        text.insert(text.size() - 1, "...")
            .append(" (" + std::to_string(value.size()) + " characters)");
    return text;
}

// The experiment's target read, or why it is none, as the end of a line naming the file.
std::optional<std::string> read_target(const Experiment& settings,
                                       std::optional<GiNaC::ex>& target) {
    // No refusal here, and `target` is left as it was.
    if (settings == CLASSIC_EXPERIMENT || !settings.target) return std::nullopt;
    try {
        // Only std::invalid_argument from parse_target is turned into a refusal; other exceptions
        // pass to the caller.
        target = parse_target(*settings.target, settings.variables);
    } catch (const std::invalid_argument& error) {
        const std::string reason = error.what();
        std::string variables;
        for (const char letter : settings.variables)
            variables += (variables.empty() ? "" : ", ") + std::string(1, letter);
        // Only the reason's first line is kept; with variables x and y the text reads: sets target
        // = "...", which is no formula in x, y: reason.
        return "sets " + setting_text("target", *settings.target) + ", which is no formula in " +
               variables + ": " + reason.substr(0, reason.find('\n'));
    }
    return std::nullopt;
}

// The classic experiment's chromosomes keep their own check; another's tails hold only terminals.
bool has_function_in_tail(const Experiment& experiment, const std::string& chromosome) {
    // Position p lies at offset p % gene_length within its gene; offsets from head up are the
    // tail. The terminals are the symbols after the functions, so with head 3 and gene length 7,
    // offsets 3 to 6 of every gene must be terminals.
    const auto gene_length = static_cast<std::size_t>(experiment.gene_length());
    const auto head = static_cast<std::size_t>(experiment.head);
    const std::string terminals = experiment.symbols().substr(experiment.functions.size());
    for (std::size_t p = 0; p < chromosome.size(); ++p) {
        if (p % gene_length >= head && terminals.find(chromosome[p]) == std::string::npos)
            return true;
    }
    return false;
}

// The solved runs' best chromosomes, counted, and the experiment they solved.
struct SolvedRuns {
    // By the chromosome's symbols; their order is the listing's order among equal counts.
    std::map<std::string, std::int64_t> runs_by_chromosome;
    // The first file's experiment; stays empty when no file was read with rows.
    std::optional<Experiment> settings;
    // Set only when that experiment names a target that parses.
    std::optional<GiNaC::ex> target;
};

// The callback returns an empty string once a file's rows are counted, and a message where the
// target is no formula or a solved chromosome has a function in a tail.
bool count_solved_runs(std::span<const std::string> paths, SolvedRuns& solved, std::ostream& err) {
    return for_each_seed_runs(
        paths, err, [&](const SeedRuns& rows, const Experiment& settings, const std::string&) {
            // Every file holds the first one's experiment; its target is read once.
            if (!solved.settings) {
                solved.settings = settings;
                // The target is read only with the first file's experiment, so a bad target is
                // refused once.
                if (auto refused = read_target(settings, solved.target)) return std::move(*refused);
            }
            if (settings != CLASSIC_EXPERIMENT) {
                // Unsolved rows are skipped; the whole chromosome string is the key.
                for (const StudyRow& row : rows.runs) {
                    if (!row.solved_at) continue;
                    if (has_function_in_tail(settings, row.best_chromosome))
                        return "line " + std::to_string(rows.line + row.run) +
                               ": a function stands in a gene's tail";
                    ++solved.runs_by_chromosome[row.best_chromosome];
                }
                return std::string();
            }
            // The classic check reads the chromosome as a fixed-size array of CHROMOSOME_LENGTH
            // symbols, so the row's chromosome must hold at least that many.
            for (const StudyRow& row : rows.runs) {
                if (!row.solved_at) continue;
                ChromosomeSymbols chromosome{};
                std::copy_n(row.best_chromosome.begin(), CHROMOSOME_LENGTH, chromosome.begin());
                if (!is_well_formed_chromosome(chromosome))
                    return "line " + std::to_string(rows.line + row.run) +
                           ": a function stands in a gene's tail";
                // The key is cut to CHROMOSOME_LENGTH, so rows that differ only past it count as
                // one chromosome.
                ++solved.runs_by_chromosome[row.best_chromosome.substr(0, CHROMOSOME_LENGTH)];
            }
            return std::string();
        });
}

// Files without rows still name their experiment, and a target that is no formula is refused
// there too.
bool read_settings_of_rowless_file(std::span<const std::string> paths, SolvedRuns& solved,
                                   std::ostream& err) {
    // Only the first file is looked at. A path that cannot be opened or read, or a file that does
    // have rows, gives true without settings, leaving the classic default.
    InputFile first;
    if (paths.empty() || !first.open(paths[0])) return true;
    StudyCsvReader reader(first.stream(), false);
    SeedRuns rows;
    if (reader.next(rows) || !reader.error().empty()) return true;
    // With no rows read and no error, the reader has still parsed the file's experiment.
    solved.settings = reader.experiment();
    if (const auto refused = read_target(*solved.settings, solved.target)) {
        err << "gep-study: " << paths[0] << " " << *refused << "." << std::endl;
        return false;
    }
    return true;
}

// The map yields chromosomes in string order; the stable sort by runs, descending, keeps that
// order among ties: {"ab": 2, "aa": 2, "b": 5} becomes b, aa, ab.
std::vector<FoundSolution> most_frequent_first(const SolvedRuns& solved) {
    std::vector<FoundSolution> solutions;
    // The classic experiment's chromosomes are judged by its own analysis, which reads them as
    // fixed-size rows.
    const bool classic = solved.settings && *solved.settings == CLASSIC_EXPERIMENT;
    for (const auto& [chromosome, runs] : solved.runs_by_chromosome) {
        FoundSolution& solution = solutions.emplace_back();
        solution.symbols = chromosome;
        solution.classic = classic;
        solution.runs = runs;
    }
    std::stable_sort(
        solutions.begin(), solutions.end(),
        [](const FoundSolution& a, const FoundSolution& b) { return a.runs > b.runs; });
    return solutions;
}

// Each solution's formula and verdict; false when stopped.
bool judge_solutions(std::vector<FoundSolution>& solutions, const Experiment& settings,
                     const std::optional<GiNaC::ex>& target, const std::atomic<bool>* stop) {
    // The stop flag is checked before each solution, so a false result leaves later solutions
    // unjudged.
    for (FoundSolution& solution : solutions) {
        if (stop != nullptr && stop->load()) return false;
        if (solution.classic) {
            solution.formula = analyse_solution(solution.classic_row());
            continue;
        }
        // Fit quality is measured only when held-out cases exist, once on the training cases and
        // once on the test cases.
        if (!settings.test_cases.empty()) {
            solution.held_out_judged = true;
            solution.training = fit_quality(settings, solution.symbols, settings.cases);
            solution.held_out = fit_quality(settings, solution.symbols, settings.test_cases);
        }
        try {
            // analyse_solution throws ExactWorkStopped when the stop flag is raised during its
            // exact work.
            solution.formula = analyse_solution(settings, solution.symbols, target, stop);
        } catch (const ExactWorkStopped&) {
            return false;
        } catch (const std::runtime_error& error) {
            // Numbers beyond what CLN holds: the solution is still listed, with the reason.
            solution.formula.infix = expressed_infix(settings, solution.symbols);
            solution.formula.simplified = std::string("not simplified: ") + error.what();
            // Without a target the verdict stays OnTheCases, so has_target still finds the listing
            // targetless.
            solution.formula.verdict = target ? Verdict::Undecided : Verdict::OnTheCases;
        }
    }
    return true;
}

// An exit status paired with the one-line message to print.
struct Refusal {
    int status = EXIT_COMPLETED;
    std::string line;
};

// Why `dir` cannot take the drawings; nothing when it is new, empty or holds only drawings of
// this program's (marked as such), which are removed when `remove_drawings`. A drawing that is a
// link is not ours to remove.
std::optional<Refusal> check_trees_folder(const std::string& dir, bool remove_drawings) {
    // An empty folder name is a usage error, never looked up.
    if (dir.empty()) return Refusal{EXIT_USAGE, "--trees needs a folder name"};
    std::error_code error;
    const fs::file_status status = fs::status(dir, error);
    // A missing folder is accepted before the error is read, so a path that does not exist is
    // never reported as unreadable.
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (error) return Refusal{EXIT_OUTPUT_LOST, "cannot read " + dir + ": " + error.message()};
    if (!fs::is_directory(status))
        return Refusal{EXIT_USAGE, "--trees " + dir + " is not a folder"};
    std::vector<fs::path> drawings;
    // The iterator reports through `error`; the loop stops at the first error, which is checked
    // once the loop ends.
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code kind_error;
        // is_regular_file follows links, so a link to a drawing is caught only by the separate
        // is_symlink test.
        if (!is_tree_file_name(name) || !entry->is_regular_file(kind_error) ||
            entry->is_symlink(kind_error)) {
            std::string line = "--trees " + dir;
            line += " holds " + name;
            line += ", which is no earlier drawing; name a new or empty folder";
            return Refusal{EXIT_USAGE, line};
        }
        // A picture of the user's under the same name is not ours to replace.
        if (!is_marked_drawing(entry->path().string())) {
            std::string line = "--trees " + dir;
            line += " holds " + name;
            line += ", which this program did not draw; name a new or empty folder";
            return Refusal{EXIT_USAGE, line};
        }
        // Nothing is removed until every entry passes, so a folder refused partway keeps all its
        // files.
        drawings.push_back(entry->path());
    }
    if (error) return Refusal{EXIT_OUTPUT_LOST, "cannot read " + dir + ": " + error.message()};
    for (const fs::path& drawing : drawings) {
        // remove returning false with no error means the file was already gone, which is let pass.
        if (remove_drawings && !fs::remove(drawing, error) && error)
            return Refusal{EXIT_OUTPUT_LOST,
                           "cannot remove " + drawing.string() + ": " + error.message()};
    }
    return std::nullopt;
}

// "drawing trees: 12/20", redrawn at most five times a second and at the last one.
class DrawingProgress {
  public:
    // With nothing to draw no progress line is shown at all.
    DrawingProgress(bool enabled, std::size_t total, std::ostream& err)
        : enabled_(enabled && total > 0), total_(total), err_(err) {}
    // Ends the line that \r kept rewriting.
    ~DrawingProgress() {
        if (enabled_) err_ << "\n" << std::flush;
    }
    DrawingProgress(const DrawingProgress&) = delete;
    DrawingProgress& operator=(const DrawingProgress&) = delete;

    void update(std::size_t done) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        // The final count (done equal to total) is always shown; shown_ starts at the clock's
        // epoch, so the first update is shown too.
        if (done < total_ && now - shown_ < std::chrono::milliseconds(200)) return;
        shown_ = now;
        err_ << "\rdrawing trees: " << done << "/" << total_ << std::flush;
    }

  private:
    bool enabled_;
    std::size_t total_;
    std::ostream& err_;
    std::chrono::steady_clock::time_point shown_{};
};

int draw_trees(std::span<const FoundSolution> listed, const Experiment& experiment,
               const SolutionsRequest& request, std::ostream& err) {
    const std::string& dir = *request.trees_dir;
    std::error_code error;
    // An existing folder gives no error here; its contents are judged next.
    fs::create_directories(dir, error);
    if (error) {
        err << "gep-study: cannot create " << dir << ": " << error.message() << std::endl;
        return EXIT_OUTPUT_LOST;
    }
    // Drawings beyond this listing's count would pass for its own.
    if (const auto refusal = check_trees_folder(dir, true)) {
        err << "gep-study: " << refusal->line << std::endl;
        return refusal->status;
    }
    DrawingProgress progress(request.progress, listed.size(), err);
    for (std::size_t n = 0; n < listed.size(); ++n) {
        // Files are numbered from 1: solution-1.svg, solution-2.svg.
        const std::string path = (fs::path(dir) / tree_file_name(n + 1)).string();
        const FoundSolution& solution = listed[n];
        const ToolResult drawn =
            solution.classic
                ? render_expression_tree(solution.classic_row(), path, request.tree_limits)
                : render_expression_tree(experiment, solution.symbols, path, request.tree_limits);
        if (drawn.status != ToolStatus::Ok) {
            // The progress line shows the drawings finished before the failing one; the tool's
            // failure decides the exit status.
            progress.update(n);
            return report_tool_result(drawn, "dot", "graphviz", path, err);
        }
        progress.update(n + 1);
    }
    return EXIT_COMPLETED;
}

}  // namespace

bool collect_solutions(std::span<const std::string> paths, std::vector<FoundSolution>& solutions,
                       std::ostream& err, const std::atomic<bool>* stop, Experiment* experiment) {
    SolvedRuns solved;
    // A refused file or target ends the collection before any judging.
    if (!count_solved_runs(paths, solved, err)) return false;
    // The rowless file is read only when no file gave settings through its rows.
    if (!solved.settings && !read_settings_of_rowless_file(paths, solved, err)) return false;
    // Without any settings the classic experiment is assumed.
    const Experiment settings = solved.settings.value_or(CLASSIC_EXPERIMENT);
    if (solved.target) {
        // Only a warning: the verdicts are still made against the target as written.
        if (const auto miss = target_misses_cases(settings, *solved.target))
            err << "gep-study: warning: " << paths[0] << " sets a target that misses its " << *miss
                << "; the verdicts compare with the target as written." << std::endl;
    }
    if (experiment != nullptr) *experiment = settings;
    solutions = most_frequent_first(solved);
    // false here means the stop flag was raised during judging.
    return judge_solutions(solutions, settings, solved.target, stop);
}

bool count_recovered_runs(std::span<const std::string> paths,
                          std::optional<std::int64_t>& recovered, std::ostream& err,
                          const std::atomic<bool>* stop) {
    // Cleared first, so a failure or a targetless experiment leaves no count.
    recovered.reset();
    std::vector<FoundSolution> solutions;
    Experiment experiment;
    if (!collect_solutions(paths, solutions, err, stop, &experiment)) return false;
    if (experiment == CLASSIC_EXPERIMENT || !experiment.target) return true;
    // With fitted constants, the target's formula is found when its constants are.
    const RunCounts counts = count_runs(solutions);
    // e.g. 3 exact runs and 2 exact up to constants give 5 recovered runs.
    recovered = counts.exact + counts.up_to_constants;
    return true;
}

namespace {

std::string quality_text(const std::optional<FitQuality>& quality) {
    // A fit that fails on a set of cases is named as such rather than given numbers.
    if (!quality) return "fails there";
    return "R^2 " + shortest_text(quality->r2) + " and RMSE " + shortest_text(quality->rmse);
}

std::string fit_text(const FoundSolution& solution) {
    return quality_text(solution.training) + " on the cases; " + quality_text(solution.held_out) +
           " on the held-out cases";
}

nlohmann::ordered_json quality_json(const std::optional<FitQuality>& quality) {
    // A failed fit becomes JSON null.
    if (!quality) return nullptr;
    // -inf (a fit beside targets that are all one value) has no JSON number.
    return {{"r2", std::isfinite(quality->r2) ? nlohmann::ordered_json(quality->r2)
                                              : nlohmann::ordered_json(shortest_text(quality->r2))},
            {"rmse", quality->rmse}};
}

}  // namespace

void write_solutions(std::span<const FoundSolution> solutions, std::ostream& out,
                     std::optional<std::size_t> listed) {
    const std::size_t shown = listed_count(solutions, listed);
    for (std::size_t n = 0; n < shown; ++n) {
        const FoundSolution& solution = solutions[n];
        const SolutionFormula& formula = solution.formula;
        // "run" for exactly one, "runs" otherwise.
        out << "solution " << n + 1 << ", found by " << solution.runs
            << (solution.runs == 1 ? " run" : " runs") << "\n  chromosome  " << solution.symbols
            << "\n  expression  " << formula.infix << "\n  simplified  " << formula.simplified
            << "\n  verdict     " << verdict_text(formula.verdict);
        if (shows_difference(formula)) {
            out << " (first differs at " << difference_place_text(formula) << ": "
                << formula.solution_value << " where the target is " << formula.target_value << ")";
        }
        // Present only when the solution was judged by a fit; its value says whether the target is
        // A + B times the expression.
        if (formula.affine_in_target) {
            out << "\n  srbench     "
                << (*formula.affine_in_target
                        ? "symbolic: the target is A + B (expression) for some A and B"
                        : "not symbolic: the target is no A + B (expression)");
        }
        if (solution.held_out_judged) out << "\n  fit         " << fit_text(solution);
        out << "\n\n";
    }
    // The footer appears only when the limit hid some solutions.
    if (shown < solutions.size()) {
        out << shown << " of " << solutions.size()
            << " distinct solutions listed, the most frequent (--top sets how many)\n";
    }
    const RunCounts counts = count_runs(solutions);
    if (has_target(solutions))
        out << "exact solutions: " << counts.exact << " of " << counts.solved << " solved runs\n";
    else
        out << "solved runs: " << counts.solved
            << " (the experiment names no target formula, so none is called exact)\n";
    // Shown only when some solution was judged with fitted constants.
    if (counts.fitted) {
        out << "exact up to constants: " << counts.up_to_constants << " of " << counts.solved
            << " solved runs\n";
    }
}

std::string solutions_json(std::span<const FoundSolution> solutions,
                           std::optional<std::size_t> listed) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    const std::size_t shown = listed_count(solutions, listed);
    for (std::size_t n = 0; n < shown; ++n) {
        const FoundSolution& solution = solutions[n];
        const SolutionFormula& formula = solution.formula;
        const bool differs = shows_difference(formula);
        nlohmann::ordered_json differs_at;
        // The place is taken from the variables' values if any, else differs_at, else
        // differs_at_point; it is written only when the difference is shown.
        if (!formula.differs_at_variables.empty()) {
            // The point by its variables, in their order.
            differs_at = nlohmann::ordered_json::object();
            for (const auto& [letter, value] : formula.differs_at_variables)
                differs_at[std::string(1, letter)] = value;
        } else if (formula.differs_at)
            differs_at = *formula.differs_at;
        else if (differs)
            differs_at = *formula.differs_at_point;
        // Values stay strings: exact rationals outgrow every number type a reader has.
        entries.push_back(
            {{"number", n + 1},
             {"chromosome", solution.symbols},
             {"runs", solution.runs},
             {"expression", formula.infix},
             {"simplified", formula.simplified},
             {"verdict", verdict_text(formula.verdict)},
             {"differs_at", differs ? differs_at : nlohmann::ordered_json()},
             {"values", differs ? nlohmann::ordered_json{{"solution", formula.solution_value},
                                                         {"target", formula.target_value}}
                                : nlohmann::ordered_json()}});
        // These keys are added only when present, so readers must allow for their absence.
        if (formula.affine_in_target)
            entries.back()["srbench_symbolic"] = *formula.affine_in_target;
        if (solution.held_out_judged) {
            entries.back()["training"] = quality_json(solution.training);
            entries.back()["held_out"] = quality_json(solution.held_out);
        }
    }
    const RunCounts counts = count_runs(solutions);
    nlohmann::ordered_json json{
        {"solutions", entries},
        {"distinct_solutions", solutions.size()},
        {"solved_runs", counts.solved},
        {"exact_solutions",
         has_target(solutions) ? nlohmann::ordered_json(counts.exact) : nlohmann::ordered_json()}};
    if (counts.fitted) json["exact_up_to_constants"] = counts.up_to_constants;
    // Indented by two spaces, ending in a newline.
    return json.dump(2) + "\n";
}

std::string tree_file_name(std::size_t number) {
    return "solution-" + std::to_string(number) + ".svg";
}

bool is_tree_file_name(std::string_view name) {
    const std::string_view prefix = "solution-";
    const std::string_view suffix = ".svg";
    // "solution-12.svg" is accepted; "solution-012.svg", "solution-0.svg" and "solution-.svg" are
    // not.
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    // As tree_file_name() writes numbers: from 1, without leading zeros.
    return !name.empty() && name.front() != '0' &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int list_solutions(std::span<const std::string> paths, const SolutionsRequest& request,
                   std::ostream& out, std::ostream& err) {
    // Refused before the work: a folder of other files must not wait for a long analysis.
    if (request.trees_dir) {
        // false only checks; nothing is removed before the listing is written.
        if (const auto refusal = check_trees_folder(*request.trees_dir, false)) {
            err << "gep-study: " << refusal->line << std::endl;
            return refusal->status;
        }
    }
    const std::atomic<bool>* stop = request.tree_limits.stop;
    std::vector<FoundSolution> solutions;
    Experiment experiment;
    if (!collect_solutions(paths, solutions, err, stop, &experiment)) {
        // A failure without a raised stop flag is bad data; with the flag raised, an interruption.
        if (stop == nullptr || !stop->load()) return EXIT_BAD_DATA;
        err << "gep-study: interrupted; nothing was listed." << std::endl;
        return EXIT_INTERRUPTED;
    }
    // With --trees and no --top, DEFAULT_TOP_WITH_TREES caps the listing; otherwise all are
    // listed.
    const std::size_t listed = std::min(
        solutions.size(),
        request.top.value_or(request.trees_dir ? DEFAULT_TOP_WITH_TREES : solutions.size()));
    // Cleared so that errno after a failed flush comes from this writing, and 0 means no reason is
    // known.
    errno = 0;
    if (request.json)
        out << solutions_json(solutions, listed);
    else
        write_solutions(solutions, out, listed);
    int status = EXIT_COMPLETED;
    if (!out.flush()) {
        const int error = errno;
        err << "gep-study: cannot write standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << std::endl;
        status = EXIT_OUTPUT_LOST;
    }
    if (!request.trees_dir) return status;
    // Trees are drawn for the listed solutions even after a failed write; a drawing failure's
    // status takes the place of the write's.
    const int drawn = draw_trees(std::span(solutions).first(listed), experiment, request, err);
    return drawn != EXIT_COMPLETED ? drawn : status;
}

// The parsed target is thrown away; only the refusal message matters.
std::optional<std::string> target_refusal(const Experiment& experiment) {
    std::optional<GiNaC::ex> target;
    return read_target(experiment, target);
}

}  // namespace gep
