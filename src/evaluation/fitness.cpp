/*
 * Scores chromosome outputs into integer fitness and population statistics for three callers: the
 * classic fixed tables, a plan's run-time layout, and any experiment's chromosomes read back. Each
 * entry point only chooses the sizes, how row(c) finds a chromosome's outputs, the targets and the
 * scoring rule, and then runs the header's templates. compute_fitness always runs first, because
 * compute_population_statistics reads the fitness it leaves, including the zeros written for
 * failed chromosomes.
 */
#include "evaluation/fitness.hpp"

namespace gep {

namespace {

// Any count of chromosomes, as sizes for the fitness.
struct Count {
    std::int32_t n;
    // Serves as the templates' Sizes argument, which only needs population().
    std::int32_t population() const { return n; }
};

}  // namespace

std::int32_t chromosome_fitness(const CaseValues& outputs) {
    std::int32_t total = 0;
    for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
        const double error = case_error(FITNESS_CASES.targets[j], outputs[j], CLASSIC_SCORING);
        // The total is truncated toward zero after each case, not once at the end: with a range of
        // 100 and errors 0.5 and 0.5, the total goes to 99.5, truncated to 99, then to 198.5,
        // truncated to 198, where a single truncation of the sum would give 199.
        total = static_cast<std::int32_t>(total + (SELECTION_RANGE - error));
    }
    return total;
}

void compute_fitness(const StatusFlags& flags, const ChromosomeOutputTable& outputs,
                     FitnessTable& fitness, PopulationStatistics& statistics, Kernels kernels) {
    compute_fitness(
        FixedSizes{}, FITNESS_CASE_COUNT, [&outputs](std::int32_t c) { return outputs[c].data(); },
        [](std::int32_t j) { return FITNESS_CASES.targets[j]; }, CLASSIC_SCORING, flags.data(),
        fitness.data(), statistics, kernels);
}

void compute_population_statistics(const FitnessTable& fitness, RelativeFitnessTable& relative,
                                   PopulationStatistics& statistics) {
    compute_population_statistics(FixedSizes{}, fitness.data(), relative.data(), statistics);
}

void compute_fitness(const EnginePlan& plan, const RunTimeSizes& sizes, std::span<const char> flags,
                     std::span<const double> outputs, std::span<std::int32_t> fitness,
                     std::span<double> relative, PopulationStatistics& statistics,
                     Kernels kernels) {
    const std::int32_t cases = plan.cases;
    const double* const targets = plan.targets.data();
    const double* const rows = outputs.data();
    // Only a plan with the fixed sizes and the fixed count of cases takes the constant path; any
    // other plan uses the run-time sizes, with rows `cases` doubles apart.
    if (plan.fixed_sizes && cases == FITNESS_CASE_COUNT) {
        // The fixed sizes' counts as constants.
        constexpr FixedSizes FIXED;
        compute_fitness(
            FIXED, FITNESS_CASE_COUNT,
            [rows](std::int32_t c) { return rows + std::int64_t{c} * FITNESS_CASE_COUNT; },
            [targets](std::int32_t j) { return targets[j]; }, plan.scoring, flags.data(),
            fitness.data(), statistics, kernels);
        compute_population_statistics(FIXED, fitness.data(), relative.data(), statistics);
        return;
    }
    // Row c starts c * cases doubles in, and the product is taken in 64 bits.
    compute_fitness(
        sizes, cases, [rows, cases](std::int32_t c) { return rows + std::int64_t{c} * cases; },
        [targets](std::int32_t j) { return targets[j]; }, plan.scoring, flags.data(),
        fitness.data(), statistics, kernels);
    compute_population_statistics(sizes, fitness.data(), relative.data(), statistics);
}

void compute_experiment_fitness(const Experiment& experiment, std::span<const char> flags,
                                std::span<const double> outputs, std::span<std::int32_t> fitness,
                                std::span<double> relative, PopulationStatistics& statistics) {
    // The population is the number of flags, so `outputs` must hold that many rows of the
    // experiment's case count.
    const Count count{static_cast<std::int32_t>(flags.size())};
    const std::int32_t cases = experiment.case_count();
    const double* const rows = outputs.data();
    // The rule comes from the experiment itself rather than the classic constants.
    const ScoringRule rule{static_cast<double>(experiment.selection_range), experiment.precision,
                           experiment.relative_error()};
    compute_fitness(
        count, cases, [rows, cases](std::int32_t c) { return rows + std::int64_t{c} * cases; },
        [&experiment](std::int32_t j) { return experiment.cases[j].target; }, rule, flags.data(),
        fitness.data(), statistics, chosen_kernels());
    compute_population_statistics(count, fitness.data(), relative.data(), statistics);
}

}  // namespace gep
