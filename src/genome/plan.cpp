/*
 * Turns a checked experiment into the engine plan. Chain names become breeding steps, characters
 * become codes by their place in the symbol string, and sizes_form picks Compiled, Fixed or
 * RunTime by how much of the experiment matches the classic one. The constructor copies every
 * count and length once, then lays out arities, targets and terminal values in the order the
 * evaluator reads them.
 */
#include "genome/plan.hpp"

#include <algorithm>

namespace gep {

std::vector<BreedingStep> breeding_steps(const std::vector<std::string>& chain) {
    std::vector<BreedingStep> steps;
    for (const std::string& name : chain) {
        // A step's value is its index in DEFAULT_CHAIN, so the enum's order must follow that list.
        // A name that is not found adds no step, and a repeated name adds its step again.
        const auto at = std::find(DEFAULT_CHAIN.begin(), DEFAULT_CHAIN.end(), name);
        if (at != DEFAULT_CHAIN.end())
            steps.push_back(static_cast<BreedingStep>(at - DEFAULT_CHAIN.begin()));
    }
    return steps;
}

std::vector<SymbolCode> symbol_codes(const Experiment& experiment, std::string_view chromosome) {
    const std::string table = experiment.symbols();
    std::vector<SymbolCode> codes;
    codes.reserve(chromosome.size());
    // The code is the symbol's first position plus one: with symbols "*+-/a", 'a' at index 4 gives
    // code 5.
    for (const char symbol : chromosome)
        codes.push_back(static_cast<SymbolCode>(table.find(symbol) + 1));  // npos + 1 is 0
    return codes;
}

namespace {

bool has_fixed_sizes(const Experiment& e) {
    const Experiment& c = CLASSIC_EXPERIMENT;
    // Compares everything the fixed sizes hold as constants. Symbols, cases, scoring, runs and
    // generations are not compared, so they may differ.
    return e.population == c.population && e.genes == c.genes && e.head == c.head &&
           e.gene_length() == c.gene_length() && e.function_count() == c.function_count() &&
           e.terminal_count() == c.terminal_count() && e.ris_count == c.ris_count &&
           e.is_count == c.is_count && e.gene_transposition_count == c.gene_transposition_count &&
           e.mutation_points == c.mutation_points && e.one_point_pairs == c.one_point_pairs &&
           e.gene_recombination_pairs == c.gene_recombination_pairs &&
           e.two_point_pairs == c.two_point_pairs && e.inversion_count == c.inversion_count &&
           e.ris_lengths == c.ris_lengths && e.is_lengths == c.is_lengths && e.chain == c.chain &&
           e.tournament_size == c.tournament_size;
}

}  // namespace

SizesForm sizes_form(const Experiment& experiment) {
    // Only the run-time parts scale outputs before their fitness.
    if (experiment.linear_scaling) return SizesForm::RunTime;
    // This test comes after the scaling test, so the classic experiment with linear scaling still
    // runs as RunTime. Whole equality is tried before the narrower size test.
    if (experiment == CLASSIC_EXPERIMENT) return SizesForm::Compiled;
    return has_fixed_sizes(experiment) ? SizesForm::Fixed : SizesForm::RunTime;
}

// image_length multiplies in 64 bits. fixed_sizes reads form, which is declared before it, so form
// is already set when fixed_sizes is initialized.
EnginePlan::EnginePlan(const Experiment& experiment)
    : runs(experiment.runs),
      generations(experiment.generations),
      stop_when_solved(experiment.stop_when_solved),
      restart_after(experiment.restart_after),
      restart_keeps_best(experiment.restart_keeps_best),
      population(experiment.population),
      genes(experiment.genes),
      head(experiment.head),
      gene_length(experiment.gene_length()),
      length(experiment.chromosome_length()),
      image_length(std::int64_t{experiment.population} * experiment.chromosome_length()),
      functions(experiment.function_count()),
      variables(experiment.variable_count()),
      terminals(experiment.terminal_count()),
      symbols(experiment.symbols()),
      ris_count(experiment.ris_count),
      is_count(experiment.is_count),
      mutation_points(experiment.mutation_points),
      inversion_count(experiment.inversion_count),
      gene_transposition_count(experiment.gene_transposition_count),
      one_point_pairs(experiment.one_point_pairs),
      two_point_pairs(experiment.two_point_pairs),
      gene_recombination_pairs(experiment.gene_recombination_pairs),
      ris_lengths(experiment.ris_lengths),
      is_lengths(experiment.is_lengths),
      largest_is_length(experiment.largest_is_length()),
      chain(breeding_steps(experiment.chain)),
      tournament_size(experiment.tournament_size),
      cases(experiment.case_count()),
      scoring{static_cast<double>(experiment.selection_range), experiment.precision,
              experiment.relative_error()},
      max_fitness(experiment.max_fitness()),
      linear_scaling(experiment.linear_scaling),
      form(sizes_form(experiment)),
      fixed_sizes(form != SizesForm::RunTime),
      experiment_(experiment) {
    // Code k maps to symbols[k - 1]. Entry 0 and every byte past the last code stay 0, which means
    // no symbol.
    for (std::size_t code = 1; code <= symbols.size(); ++code)
        symbol_of_code[code] = symbols[code - 1];
    // One entry per code plus code 0. Only codes 1 to F are set, so every terminal keeps arity 0.
    arity.assign(static_cast<std::size_t>(symbol_count()) + 1, 0);
    for (std::int32_t code = 1; code <= functions; ++code)
        arity[static_cast<std::size_t>(code)] = library_arity(symbols[code - 1]);
    for (const ExperimentCase& c : experiment.cases)
        targets.push_back(c.target);
    // A case of a checked experiment holds every variable's value; one made for creation or
    // breeding alone may not, and reads 0 where it has none.
    for (std::size_t v = 0; v < static_cast<std::size_t>(variables); ++v) {
        // Variable-major layout: variable v's value in case i lands at v × cases + i. With 3
        // cases, variable 1 fills entries 3 to 5.
        for (const ExperimentCase& c : experiment.cases)
            terminal_values.push_back(v < c.value_count() ? c.value(v) : 0.0);
    }
    // Each constant is repeated once per case, so it follows the variables in the same layout.
    // With 2 variables and 3 cases, the first constant fills entries 6 to 8.
    for (const ExperimentConstant& c : experiment.constants)
        terminal_values.insert(terminal_values.end(), experiment.cases.size(), c.value);
}

}  // namespace gep
