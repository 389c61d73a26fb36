#include "genome/population.hpp"

#include "random/stream_source.hpp"

namespace gep {

void create_population(RandomSource& random, Population& population) {
    // A block is POPULATION_SIZE consecutive genes, and a chromosome is exactly six genes, so
    // gene i of block b starts at image position b * BLOCK_LENGTH + i * GENE_LENGTH.
    constexpr std::int32_t BLOCK_LENGTH = POPULATION_SIZE * GENE_LENGTH;
    population.known = NOTHING_KNOWN;
    for (std::int32_t block = 0; block < GENES_PER_CHROMOSOME; ++block) {
        SymbolCode* const genes = population.codes.data() + block * BLOCK_LENGTH;
        {
            DrawsInRange roots(random, 1, FUNCTION_COUNT);
            for (std::int32_t i = 0; i < POPULATION_SIZE; ++i)
                genes[i * GENE_LENGTH] = roots.next();
        }
        DrawsInRange symbols(random, 1, SYMBOL_COUNT);
        for (std::int32_t i = 0; i < POPULATION_SIZE; ++i) {
            for (std::int32_t k = 1; k < HEAD_LENGTH; ++k)
                genes[i * GENE_LENGTH + k] = symbols.next();
        }
        // With a single terminal the tail needs no draw.
        static_assert(TERMINAL_COUNT == 1);
        for (std::int32_t i = 0; i < POPULATION_SIZE; ++i) {
            for (std::int32_t k = HEAD_LENGTH; k < GENE_LENGTH; ++k) {
                genes[i * GENE_LENGTH + k] = TERMINAL_CODE;
            }
        }
    }
    translate_codes(population.codes, population.symbols);
}

}  // namespace gep
