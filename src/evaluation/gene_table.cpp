#include "evaluation/gene_table.hpp"

#include <emmintrin.h>

#include <cstring>

namespace gep {

namespace {

// GENE_RESULTS (the failure first) and RESULT_OF_GENE, written by make_gene_table.
#include "gene_table_data.inc"

static_assert(RESULT_OF_GENE.size() == TABLE_GENE_COUNT);

// The index runs over table positions, which are the codes minus one.
static_assert([] {
    for (std::int32_t j = 0; j < SYMBOL_COUNT; ++j) {
        if (SYMBOL_TABLE.codes[j] != j + 1) return false;
    }
    return SYMBOL_TABLE.codes[SYMBOL_COUNT - 1] == TERMINAL_CODE;
}());
static_assert(HEAD_LENGTH == 7 && TAIL_LENGTH == 8 && SYMBOL_COUNT == 5);

constexpr std::int32_t OUTSIDE_TABLE = TABLE_GENE_COUNT;

// The gene's index: its head codes minus one as base-5 digits, the first the lowest. At least
// OUTSIDE_TABLE when the gene is not a head of codes 1 to 5 over a tail of terminals.
std::int32_t gene_index(const SymbolCode* gene) {
    const auto load = [gene](std::int32_t p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(gene + p));
    };
    const __m128i terminal = _mm_set1_epi32(TERMINAL_CODE);
    const __m128i tail =
        _mm_and_si128(_mm_cmpeq_epi32(load(7), terminal), _mm_cmpeq_epi32(load(11), terminal));
    // Codes 0 to 7 less one, narrowed with saturation, so that no wild code becomes a digit;
    // code 7 is the tail's first and has weight 0.
    const __m128i one = _mm_set1_epi32(1);
    const __m128i digits =
        _mm_packs_epi32(_mm_sub_epi32(load(0), one), _mm_sub_epi32(load(4), one));
    const __m128i wild = _mm_or_si128(_mm_cmpgt_epi16(digits, _mm_set1_epi16(SYMBOL_COUNT - 1)),
                                      _mm_cmplt_epi16(digits, _mm_setzero_si128()));
    if (_mm_movemask_epi8(tail) != 0xFFFF || _mm_movemask_epi8(wild) != 0) return OUTSIDE_TABLE;
    __m128i sums = _mm_madd_epi16(digits, _mm_setr_epi16(1, 5, 25, 125, 625, 3125, 15625, 0));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sums);
}

// Ten cases as five lanes of two doubles; lane additions are the IEEE additions of scalar code.
using Lane = double __attribute__((vector_size(16)));
constexpr std::int32_t LANE_COUNT = FITNESS_CASE_COUNT / 2;
static_assert(FITNESS_CASE_COUNT % 2 == 0);

}  // namespace

GeneResult look_up_gene(GeneSymbols gene) {
    std::array<SymbolCode, GENE_LENGTH> codes;
    for (std::int32_t p = 0; p < GENE_LENGTH; ++p)
        codes[p] = CODE_OF_SYMBOL[static_cast<unsigned char>(gene[p])];
    const std::int32_t index = gene_index(codes.data());
    if (index >= OUTSIDE_TABLE) return evaluate_gene_by_grid(gene);
    return GENE_RESULTS[RESULT_OF_GENE[static_cast<std::size_t>(index)]];
}

std::size_t distinct_gene_results() {
    return GENE_RESULTS.size();
}

void evaluate_population_by_table(const Population& population, StatusFlags& flags,
                                  ChromosomeOutputTable& outputs) {
    // Every gene's result first, then the linking: the two dependent table reads of one gene
    // overlap with those of the others instead of waiting on the additions.
    constexpr std::int32_t GENE_COUNT = POPULATION_SIZE * GENES_PER_CHROMOSOME;
    // Genes outside the table are marked by a null result and evaluated where they are linked.
    std::array<const GeneResult*, GENE_COUNT> results;
    for (std::int32_t k = 0; k < GENE_COUNT; ++k) {
        const std::int32_t index = gene_index(population.codes.data() + k * GENE_LENGTH);
        results[k] = index < OUTSIDE_TABLE
                         ? &GENE_RESULTS[RESULT_OF_GENE[static_cast<std::size_t>(index)]]
                         : nullptr;
    }
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c) {
        // Linked gene by gene from 0.0 in gene order, as the grid walk does. A failed result
        // is all zeros and its total is discarded, so every gene is added without a test.
        Lane total[LANE_COUNT] = {};
        bool failed = false;
        GeneResult outside;
        for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
            const GeneResult* result = results[c * GENES_PER_CHROMOSOME + g];
            if (result == nullptr) [[unlikely]] {
                outside = evaluate_gene_by_grid(
                    GeneSymbols(population.symbols.data() + image_position(c, g, 0), GENE_LENGTH));
                result = &outside;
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
