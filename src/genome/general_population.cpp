#include "genome/general_population.hpp"

#include <string>

namespace gep {

void create_general_population(const Experiment& experiment, RandomSource& random,
                               GeneralPopulation& population) {
    const std::int32_t n = experiment.population;
    const std::int32_t head = experiment.head;
    const std::int32_t gene_length = experiment.gene_length();
    const std::int32_t functions = experiment.function_count();
    population.codes.assign(static_cast<std::size_t>(experiment.image_length()), 0);
    population.symbols.assign(population.codes.size(), '\0');
    population.known.assign(
        static_cast<std::size_t>(n) * static_cast<std::size_t>(experiment.genes), -1);
    for (std::int32_t block = 0; block < experiment.genes; ++block) {
        std::int32_t* const genes = population.codes.data() + std::int64_t{block} * n * gene_length;
        for (std::int32_t i = 0; i < n; ++i)
            genes[i * gene_length] = random.random_in_range(1, functions);
        for (std::int32_t i = 0; i < n; ++i) {
            for (std::int32_t k = 1; k < head; ++k)
                genes[i * gene_length + k] = random.random_in_range(1, functions + 1);
        }
        for (std::int32_t i = 0; i < n; ++i) {
            for (std::int32_t k = head; k < gene_length; ++k)
                genes[i * gene_length + k] = functions + 1;
        }
    }
    translate_general_codes(experiment, population.codes, population.symbols);
}

void translate_general_codes(const Experiment& experiment, std::span<const std::int32_t> codes,
                             std::span<char> symbols) {
    const std::string table = experiment.symbols();
    const auto count = static_cast<std::int32_t>(table.size());
    for (std::size_t p = 0; p < codes.size(); ++p) {
        if (codes[p] >= 1 && codes[p] <= count) symbols[p] = table[codes[p] - 1];
    }
}

}  // namespace gep
