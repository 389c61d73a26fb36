#include "solutions/solutions.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include "solutions/expression_tree.hpp"
#include "solutions/tree_svg.hpp"
#include "study/study_files.hpp"
#include "system/exit_status.hpp"

namespace gep {

bool collect_solutions(std::span<const std::string> paths, std::vector<FoundSolution>& solutions,
                       std::ostream& err) {
    std::map<ChromosomeSymbols, std::int64_t> found;
    const bool read = for_each_study_experiment(
        paths, err,
        [&found](const ExperimentRows& experiment, const Experiment& settings, const std::string&) {
            // Formulas and trees are built for the classic symbols and cases so far.
            if (settings != CLASSIC_EXPERIMENT)
                return std::string(
                    "holds an experiment other than the classic one; solutions "
                    "lists the classic experiment's only");
            for (const StudyRow& row : experiment.runs) {
                if (!row.solved_at) continue;
                ChromosomeSymbols chromosome{};
                std::copy_n(row.best_chromosome.begin(), CHROMOSOME_LENGTH, chromosome.begin());
                if (!is_well_formed_chromosome(chromosome))
                    return "line " + std::to_string(experiment.line + row.run) +
                           ": a function stands in a gene's tail";
                ++found[chromosome];
            }
            return std::string();
        });
    if (!read) return false;
    solutions.clear();
    for (const auto& [chromosome, runs] : found)
        solutions.push_back({chromosome, runs, {}});
    std::stable_sort(
        solutions.begin(), solutions.end(),
        [](const FoundSolution& a, const FoundSolution& b) { return a.runs > b.runs; });
    for (FoundSolution& solution : solutions)
        solution.formula = analyse_solution(solution.chromosome);
    return true;
}

void write_solutions(std::span<const FoundSolution> solutions, std::ostream& out) {
    std::int64_t solved = 0;
    std::int64_t exact = 0;
    std::size_t number = 0;
    for (const FoundSolution& solution : solutions) {
        const SolutionFormula& formula = solution.formula;
        solved += solution.runs;
        if (formula.verdict == Verdict::Exact) exact += solution.runs;
        out << "solution " << ++number << ", found by " << solution.runs
            << (solution.runs == 1 ? " run" : " runs") << "\n  chromosome  ";
        out.write(solution.chromosome.data(), CHROMOSOME_LENGTH);
        out << "\n  expression  " << formula.infix << "\n  simplified  " << formula.simplified
            << "\n  verdict     " << verdict_text(formula.verdict);
        if (formula.verdict != Verdict::Exact && formula.differs_at) {
            out << " (first differs at a = " << *formula.differs_at << ": "
                << formula.solution_value << " where the target is " << formula.target_value << ")";
        }
        out << "\n\n";
    }
    out << "exact solutions: " << exact << " of " << solved << " solved runs\n";
}

int list_solutions(std::span<const std::string> paths, const std::optional<std::string>& trees_dir,
                   std::ostream& out, std::ostream& err) {
    std::vector<FoundSolution> solutions;
    if (!collect_solutions(paths, solutions, err)) return EXIT_BAD_DATA;
    write_solutions(solutions, out);
    int status = EXIT_COMPLETED;
    if (!out.flush()) {
        err << "Unable to write to standard output." << std::endl;
        status = EXIT_OUTPUT_LOST;
    }
    if (!trees_dir) return status;
    std::error_code error;
    std::filesystem::create_directories(*trees_dir, error);
    for (std::size_t n = 0; n < solutions.size(); ++n) {
        const std::string path =
            (std::filesystem::path(*trees_dir) / ("solution-" + std::to_string(n + 1) + ".svg"))
                .string();
        const ToolResult drawn = render_expression_tree(solutions[n].chromosome, path);
        if (const int tool_status = report_tool_result(drawn, "dot", "graphviz", path, err))
            return tool_status;
    }
    return status;
}

}  // namespace gep
