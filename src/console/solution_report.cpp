/*
 * Draws a perfect chromosome as a text tree, level by level, and writes it into the report before
 * asking whether to go on. Each gene's levels come either from gene_levels over its symbols or
 * from a decoded grid. join_gene_trees combines them under '+' roots. report_solution writes the
 * drawing line by line and then reads one answer from the console. Under linear scaling,
 * scaling_line adds the fitted intercept and slope.
 */
#include "console/solution_report.hpp"

#include <algorithm>
#include <charconv>
#include <istream>
#include <optional>
#include <ostream>

#include "evaluation/decoding.hpp"
#include "evaluation/linear_scaling.hpp"

namespace gep {

namespace {

// (a + b): a new root over the two trees, their lines side by side one level down.
std::vector<std::string> join(const std::vector<std::string>& a,
                              const std::vector<std::string>& b) {
    // The result has one more line than the taller tree, and the shorter tree adds nothing to the
    // lines past its end. For example, a = ["*","ab"] and b = ["c"] give ["+","*c","ab"].
    std::vector<std::string> lines(std::max(a.size(), b.size()) + 1);
    lines.front().push_back('+');
    for (std::size_t r = 1; r < lines.size(); ++r) {
        if (r - 1 < a.size()) lines[r] += a[r - 1];
        if (r - 1 < b.size()) lines[r] += b[r - 1];
    }
    return lines;
}

}  // namespace

std::vector<std::string> join_gene_trees(const std::vector<std::vector<std::string>>& genes) {
    // at(0) throws std::out_of_range on an empty list. A single gene is returned unchanged.
    std::vector<std::string> tree = genes.at(0);
    if (genes.size() == 2 || genes.size() == 3) tree = join(genes[0], genes[1]);
    if (genes.size() == 3) tree = join(tree, genes[2]);
    // With five genes this gives (G0+G1)+(G2+G3), and the loop then adds G4 under a new root.
    if (genes.size() >= 4) tree = join(join(genes[0], genes[1]), join(genes[2], genes[3]));
    for (std::size_t k = 4; k < genes.size(); ++k)
        tree = join(tree, genes[k]);
    return tree;
}

std::vector<std::string> draw_expression_tree(const Experiment& experiment,
                                              std::span<const char> chromosome) {
    const auto gene_length = static_cast<std::size_t>(experiment.gene_length());
    std::vector<std::vector<std::string>> genes;
    genes.reserve(static_cast<std::size_t>(experiment.genes));
    for (std::int32_t g = 0; g < experiment.genes; ++g)
        genes.push_back(gene_levels(experiment, chromosome.subspan(g * gene_length, gene_length)));
    return join_gene_trees(genes);
}

std::vector<std::string> draw_expression_tree(const ChromosomeGrids& grids) {
    std::vector<std::vector<std::string>> genes;
    genes.reserve(grids.size());
    for (const LevelGrid& grid : grids) {
        std::vector<std::string> levels;
        // Every gene yields GRID_LEVELS lines, whatever its depth.
        for (std::int32_t level = 0; level < GRID_LEVELS; ++level) {
            const auto symbols = grid_level(grid, level);
            levels.emplace_back(symbols.begin(), symbols.end());
        }
        genes.push_back(std::move(levels));
    }
    return join_gene_trees(genes);
}

std::string scaling_line(const Experiment& experiment, std::string_view chromosome) {
    const std::optional<LinearFit> fit = chromosome_fit(experiment, chromosome);
    // A perfect chromosome has a fit; this is for one handed from elsewhere.
    if (!fit) return "Scaled: no fit";
    const auto text = [](double value) {
        char digits[64];
        // std::to_chars with no format writes the shortest text that reads back the same double.
        // The 64 characters leave room for any double.
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return std::string(digits, end);
    };
    return "Scaled: A + B * tree, A = " + text(fit->intercept) + ", B = " + text(fit->slope);
}

bool report_solution(const std::vector<std::string>& drawing, std::int32_t max_fitness,
                     ReportFile& report, std::istream& in, std::ostream& out) {
    std::ostream& file = report.stream();
    // Two blank lines separate the block from what the runs wrote before it.
    report.end_line();
    report.end_line();
    file << "Your solution with maximum fitness " << max_fitness << ":";
    report.end_line();
    report.end_line();
    file << "Expression Tree: ";
    report.end_line();
    for (const std::string& line : drawing) {
        file << line;
        report.end_line();
    }
    report.end_line();
    report.end_line();

    out << "A solution has been found!" << std::endl;
    out << "Do you want to continue to see the success rate?" << std::endl;
    out << "Y or N? - " << std::flush;
    // The >> operator skips whitespace and reads a single character. So "no" gives 'n' and ends
    // the experiment, while "yes" or "x" lets it go on.
    char answer = 0;
    // End of input gives no answer; the experiment goes on, as after any answer but n.
    if (!(in >> answer)) return true;
    return answer != 'n' && answer != 'N';
}

}  // namespace gep
