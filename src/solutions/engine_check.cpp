#include "solutions/engine_check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "evaluation/evaluation.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/linear_scaling.hpp"
#include "solutions/experiment_formula.hpp"
#include "solutions/point_values.hpp"

namespace gep {
namespace exact_formula {

// The first case the chromosome does not score in full, evaluated and scored by the engine's own
// functions; none when it scores them all. The running total falls short of 100 per case for
// good once it does, so the first short prefix is found by halving.
std::optional<CaseMiss> first_missed_case(const Experiment& experiment,
                                          std::string_view chromosome) {
    // Scaled outputs come from the fit on every case, so the prefixes score those.
    std::optional<std::vector<double>> scaled;
    if (experiment.linear_scaling) {
        scaled = engine_outputs(experiment, chromosome);
        if (!scaled) {
            // The first case the chromosome fails at, or the first where its fit fails.
            Experiment unscaled = experiment;
            unscaled.linear_scaling = false;
            const std::optional<CaseMiss> miss = first_missed_case(unscaled, chromosome);
            return miss && !miss->value ? *miss : CaseMiss{0, std::nullopt};
        }
    }
    struct Scored {
        bool full = false;
        bool failed = false;
        double last = 0.0;
    };
    const auto score_first = [&](std::size_t count) {
        Experiment prefix = experiment;
        prefix.cases.resize(count);
        prefix.linear_scaling = false;
        std::optional<std::vector<double>> evaluated =
            scaled ? std::vector<double>(scaled->begin(),
                                         scaled->begin() + static_cast<std::ptrdiff_t>(count))
                   : unscaled_outputs(prefix, chromosome);
        // A failed chromosome's outputs are zeros, as the engine leaves them.
        std::array<char, 1> flag{evaluated ? STATUS_VALID : STATUS_FAILED};
        std::vector<double> outputs = evaluated ? *evaluated : std::vector<double>(count);
        std::array<std::int32_t, 1> fitness{};
        std::array<double, 1> relative{};
        PopulationStatistics statistics;
        compute_experiment_fitness(prefix, flag, outputs, fitness, relative, statistics);
        return Scored{fitness[0] == prefix.max_fitness(), flag[0] == STATUS_FAILED, outputs.back()};
    };
    if (score_first(experiment.cases.size()).full) return std::nullopt;
    std::size_t low = 1;
    std::size_t high = experiment.cases.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (score_first(middle).full)
            low = middle + 1;
        else
            high = middle;
    }
    const Scored short_one = score_first(low);
    CaseMiss miss{low - 1, std::nullopt};
    if (!short_one.failed) miss.value = short_one.last;
    return miss;
}

}  // namespace exact_formula

using namespace exact_formula;

std::optional<std::string> engine_disagreement(const Experiment& experiment,
                                               std::string_view chromosome, const ex& formula) {
    const std::vector<GeneTree> trees = experiment_trees(experiment, chromosome);
    const std::optional<std::vector<double>> engine = engine_outputs(experiment, chromosome);
    if (!engine) return "the engine fails at a case";
    for (std::size_t k = 0; k < experiment.cases.size(); ++k) {
        const ExperimentCase& c = experiment.cases[k];
        const Point point = case_point(experiment, c);
        const TerminalValues terminals = terminal_values(experiment, c);
        const double truth = (*engine)[k];
        double largest = std::fabs(truth);
        for (const GeneTree& tree : trees) {
            if (const std::optional<Checked> gene = gene_value(tree, 0, terminals))
                largest = std::max(largest, gene->largest);
        }
        const std::optional<Checked> mine = formula_value(formula, point);
        if (mine) {
            const double scale = std::max({1.0, largest, mine->largest});
            if (std::fabs(mine->value - truth) <= 1e-9 * scale) continue;
        }
        return (mine ? shortest_text(mine->value) : std::string("undefined")) + " at " +
               point.text() + " where the engine gives " + shortest_text(truth);
    }
    return std::nullopt;
}

std::optional<std::string> target_misses_cases(const Experiment& experiment, const ex& target) {
    const std::size_t count = experiment.cases.size();
    for (std::size_t k = 0; k < count; ++k) {
        const ExperimentCase& c = experiment.cases[k];
        const Point point = case_point(experiment, c);
        const std::optional<Checked> value = value_at(target, point);
        if (value && std::fabs(value->value - c.target) <=
                         1e-9 * std::max({1.0, value->largest, std::fabs(c.target)}))
            continue;
        // By number too: several cases may share an a.
        return "case " + std::to_string(k + 1) + " of " + std::to_string(count) + ", " +
               point.text() + ": the target " +
               (value ? "gives " + shortest_text(value->value)
                      : std::string("is undefined there")) +
               " and the case says " + shortest_text(c.target);
    }
    return std::nullopt;
}

}  // namespace gep
