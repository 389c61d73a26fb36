#include "genome/gene_table.hpp"

#include <cstring>

namespace gep {

namespace {

// GENE_RESULTS (the failure first) and RESULT_OF_GENE, written by make_gene_table.
#include "gene_table_data.inc"

static_assert(RESULT_OF_GENE.size() == TABLE_GENE_COUNT);

constexpr std::int32_t power_of_symbol_count(std::int32_t exponent) {
    std::int32_t power = 1;
    for (std::int32_t k = 0; k < exponent; ++k)
        power *= SYMBOL_COUNT;
    return power;
}

static_assert(TABLE_GENE_COUNT == power_of_symbol_count(HEAD_LENGTH));

// A head byte's share of the gene's index: its symbol's table position times 5^position. Any
// other byte adds more than every valid head together, so the sum says whether it is in the table.
constexpr std::int32_t OUTSIDE_TABLE = TABLE_GENE_COUNT;
using HeadWeights = std::array<std::array<std::int32_t, 256>, HEAD_LENGTH>;
constexpr HeadWeights HEAD_WEIGHTS = [] {
    HeadWeights weights{};
    for (std::int32_t position = 0; position < HEAD_LENGTH; ++position) {
        auto& row = weights[static_cast<std::size_t>(position)];
        row.fill(OUTSIDE_TABLE);
        for (std::int32_t j = 0; j < SYMBOL_COUNT; ++j) {
            row[static_cast<unsigned char>(SYMBOL_TABLE.characters[j])] =
                j * power_of_symbol_count(position);
        }
    }
    return weights;
}();

std::uint64_t load_word(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

constexpr std::uint64_t TERMINAL_TAIL = 0x6161616161616161ull;  // eight 'a'
static_assert(TAIL_LENGTH == 8 && SYMBOL_TABLE.characters[SYMBOL_COUNT - 1] == 'a');

// The gene's index, or at least OUTSIDE_TABLE when it is not a head of symbols over a tail of
// terminals.
std::int32_t gene_index(const char* gene) {
    if (load_word(gene + HEAD_LENGTH) != TERMINAL_TAIL) return OUTSIDE_TABLE;
    const std::uint64_t head = load_word(gene);
    std::int32_t index = 0;
    for (std::int32_t position = 0; position < HEAD_LENGTH; ++position)
        index += HEAD_WEIGHTS[static_cast<std::size_t>(position)][(head >> (8 * position)) & 0xFF];
    return index;
}

// Ten cases as five lanes of two doubles; lane additions are the IEEE additions of scalar code.
using Lane = double __attribute__((vector_size(16)));
constexpr std::int32_t LANE_COUNT = FITNESS_CASE_COUNT / 2;
static_assert(FITNESS_CASE_COUNT % 2 == 0);

}  // namespace

GeneResult look_up_gene(GeneSymbols gene) {
    const std::int32_t index = gene_index(gene.data());
    if (index >= OUTSIDE_TABLE) return evaluate_gene_symbols(gene);
    return GENE_RESULTS[RESULT_OF_GENE[static_cast<std::size_t>(index)]];
}

std::size_t distinct_gene_results() {
    return GENE_RESULTS.size();
}

void evaluate_population_by_table(const SymbolImage& symbols, StatusFlags& flags,
                                  ChromosomeOutputTable& outputs) {
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c) {
        // Linked gene by gene from 0.0 in gene order, as the grid walk does. A failed result
        // is all zeros and its total is discarded, so every gene is added without a test.
        Lane total[LANE_COUNT] = {};
        bool failed = false;
        for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
            const char* const gene = symbols.data() + image_position(c, g, 0);
            const std::int32_t index = gene_index(gene);
            GeneResult outside;
            const GeneResult* result = &outside;
            if (index < OUTSIDE_TABLE) [[likely]] {
                result = &GENE_RESULTS[RESULT_OF_GENE[static_cast<std::size_t>(index)]];
            } else {
                outside = evaluate_gene_symbols(GeneSymbols(gene, GENE_LENGTH));
            }
            failed |= result->failed;
            for (std::int32_t k = 0; k < LANE_COUNT; ++k) {
                Lane outputs_of_gene;
                std::memcpy(&outputs_of_gene, &result->outputs[2 * k], sizeof outputs_of_gene);
                total[k] += outputs_of_gene;
            }
        }
        flags[c] = failed ? STATUS_FAILED : STATUS_VALID;
        if (failed) std::memset(total, 0, sizeof total);
        std::memcpy(outputs[c].data(), total, sizeof total);
    }
}

}  // namespace gep
