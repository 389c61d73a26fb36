#include "evaluation/gene_table.hpp"

#include <emmintrin.h>

#include <cstring>

#include "evaluation/gene_keys.hpp"
#include "evaluation/linking.hpp"

namespace gep {

namespace {

// GENE_RESULTS (the failure first) and RESULT_OF_GENE, written by make_gene_table.
#include "gene_table_data.inc"

static_assert(RESULT_OF_GENE.size() == TABLE_GENE_COUNT);
static_assert(GENE_RESULTS[0].failed);

// The results' outputs alone, 80 bytes each: from a 16-byte boundary every one lies in two
// cache lines, where the 88 bytes of a GeneResult often take three. Failure is result number 0.
struct alignas(16) TableOutputs {
    CaseValues outputs;
};
constexpr std::array<TableOutputs, GENE_RESULTS.size()> GENE_OUTPUTS = [] {
    std::array<TableOutputs, GENE_RESULTS.size()> outputs{};
    for (std::size_t n = 0; n < GENE_RESULTS.size(); ++n) {
        if (n > 0 && GENE_RESULTS[n].failed) throw "only result number 0 is a failure";
        outputs[n].outputs = GENE_RESULTS[n].outputs;
    }
    return outputs;
}();

// The index runs over table positions, which are the codes minus one.
static_assert([] {
    for (std::int32_t j = 0; j < SYMBOL_COUNT; ++j) {
        if (SYMBOL_TABLE.codes[j] != j + 1) return false;
    }
    return SYMBOL_TABLE.codes[SYMBOL_COUNT - 1] == TERMINAL_CODE;
}());
static_assert(HEAD_LENGTH == 7 && TAIL_LENGTH == 8 && SYMBOL_COUNT == 5);

constexpr std::int32_t OUTSIDE_TABLE = FIXED_GENE_KEYS;
constexpr std::int32_t GENE_COUNT = POPULATION_SIZE * GENES_PER_CHROMOSOME;

// The gene's index, or at least OUTSIDE_TABLE.
std::int32_t gene_index(const SymbolCode* gene) {
    return fixed_gene_index(gene);
}

// The linking of the classic sizes, in each kernel's instructions.
static_assert(FITNESS_CASE_COUNT == 10);

template <typename OutputsOf, typename Failed>
void link_sse2(OutputsOf outputs_of, Failed failed_in, StatusFlags& flags,
               ChromosomeOutputTable& outputs) {
    link_chromosomes<GENES_PER_CHROMOSOME, FITNESS_CASE_COUNT>(
        0, 0, POPULATION_SIZE, outputs_of, failed_in, flags.data(), outputs[0].data());
}

template <typename OutputsOf, typename Failed>
__attribute__((target("avx2"))) void link_avx2(OutputsOf outputs_of, Failed failed_in,
                                               StatusFlags& flags, ChromosomeOutputTable& outputs) {
    link_chromosomes<GENES_PER_CHROMOSOME, FITNESS_CASE_COUNT>(
        0, 0, POPULATION_SIZE, outputs_of, failed_in, flags.data(), outputs[0].data());
}

}  // namespace

GeneResult look_up_gene(GeneSymbols gene) {
    std::array<SymbolCode, GENE_LENGTH + 1> codes{};  // and the byte gene_index reads after it
    for (std::int32_t p = 0; p < GENE_LENGTH; ++p)
        codes[p] = CODE_OF_SYMBOL[static_cast<unsigned char>(gene[p])];
    const std::int32_t index = gene_index(codes.data());
    if (index >= OUTSIDE_TABLE) return evaluate_gene_by_grid(gene);
    const std::size_t number = RESULT_OF_GENE[static_cast<std::size_t>(index)];
    return GeneResult{number == 0, GENE_OUTPUTS[number].outputs};
}

std::size_t distinct_gene_results() {
    return GENE_RESULTS.size();
}

namespace {

// For each of the 256 patterns of eight genes (bit i: gene i is unknown), the places of the
// unknown ones, first to last, and how many there are.
struct EightGenes {
    alignas(16) std::array<std::int16_t, 8> places;
    std::int32_t count;
};
constexpr std::array<EightGenes, 256> EIGHT_GENES = [] {
    std::array<EightGenes, 256> table{};
    for (std::int32_t pattern = 0; pattern < 256; ++pattern) {
        std::int32_t count = 0;
        for (std::int16_t i = 0; i < 8; ++i) {
            if ((pattern >> i & 1) != 0) table[pattern].places[count++] = i;
        }
        table[pattern].count = count;
    }
    return table;
}();

// The places of the genes not known from before (their entry is negative), first to last; the
// count. Eight genes at a time without a branch: one to a step was held by the chain from
// each step's count to the next one's store.
std::int32_t gather_unknown(const GeneKnowledge& known,
                            std::array<std::int16_t, GENE_COUNT + 8>& unknown) {
    static_assert(GENE_COUNT % 8 == 0);
    std::int32_t count = 0;
    for (std::int32_t k = 0; k < GENE_COUNT; k += 8) {
        const auto* entries = reinterpret_cast<const __m128i*>(known.data() + k);
        const __m128i signs =
            _mm_packs_epi32(_mm_loadu_si128(entries), _mm_loadu_si128(entries + 1));
        const auto pattern = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16(signs, _mm_setzero_si128())));
        const EightGenes& eight = EIGHT_GENES[pattern & 0xFF];
        const __m128i places =
            _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(eight.places.data())),
                          _mm_set1_epi16(static_cast<std::int16_t>(k)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(unknown.data() + count), places);
        count += eight.count;
    }
    return count;
}

// With `known`, genes unchanged since they were looked up keep their result, and the others'
// results are noted there.
void evaluate_by_table(const Population& population, GeneKnowledge* known, StatusFlags& flags,
                       ChromosomeOutputTable& outputs, Kernels kernels) {
    // Every gene's result first, then the linking: the two dependent table reads of one gene
    // overlap with those of the others instead of waiting on the additions. Genes outside the
    // table (never made by creation or breeding) are evaluated here, from the symbol image.
    static_assert(GENE_COUNT == POPULATION_GENE_COUNT);
    GeneKnowledge fresh;
    if (known == nullptr) {
        fresh = NOTHING_KNOWN;
        known = &fresh;
    }
    std::array<std::int16_t, GENE_COUNT + 8> unknown;  // eight places are stored at a time
    const std::int32_t count = gather_unknown(*known, unknown);
    std::array<GeneResult, GENE_COUNT> outside;  // only entries of such genes are written
    bool any_outside = false;
    for (std::int32_t u = 0; u < count; ++u) {
        const std::int32_t k = unknown[u];
        const std::int32_t index = gene_index(population.codes.data() + k * GENE_LENGTH);
        if (index < OUTSIDE_TABLE) [[likely]] {
            (*known)[k] = RESULT_OF_GENE[static_cast<std::size_t>(index)];
        } else {
            outside[k] = evaluate_gene_by_grid(
                GeneSymbols(population.symbols.data() + k * GENE_LENGTH, GENE_LENGTH));
            any_outside = true;
        }
    }
    const GeneKnowledge& numbers = *known;
    const auto in_table = [&numbers](std::int32_t k) {
        return GENE_OUTPUTS[static_cast<std::size_t>(numbers[k])].outputs.data();
    };
    // Result number 0 is the failure: four numbers and two compared with it at once.
    static_assert(GENES_PER_CHROMOSOME == 6);
    const auto any_failed = [&numbers](std::int32_t c) {
        const std::int32_t* const first = numbers.data() + c * GENES_PER_CHROMOSOME;
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
        const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + 4));
        const __m128i zero = _mm_setzero_si128();
        const __m128i failures = _mm_or_si128(_mm_cmpeq_epi32(four, zero),
                                              _mm_unpacklo_epi64(_mm_cmpeq_epi32(two, zero), zero));
        return _mm_movemask_epi8(failures) != 0;
    };
    // Genes outside the table are not noted in `known`; their results are in `outside`.
    const auto either = [&numbers, &outside](std::int32_t k) -> const double* {
        const std::int32_t number = numbers[k];
        if (number < 0) return outside[k].outputs.data();
        return GENE_OUTPUTS[static_cast<std::size_t>(number)].outputs.data();
    };
    const auto any_failed_either = [&numbers, &outside](std::int32_t c) {
        bool failed = false;
        for (std::int32_t k = c * GENES_PER_CHROMOSOME; k < (c + 1) * GENES_PER_CHROMOSOME; ++k)
            failed |= numbers[k] < 0 ? outside[k].failed : numbers[k] == 0;
        return failed;
    };
    if (kernels == Kernels::Avx2) {
        if (any_outside) {
            link_avx2(either, any_failed_either, flags, outputs);
        } else {
            link_avx2(in_table, any_failed, flags, outputs);
        }
    } else {
        if (any_outside) {
            link_sse2(either, any_failed_either, flags, outputs);
        } else {
            link_sse2(in_table, any_failed, flags, outputs);
        }
    }
}

}  // namespace

void evaluate_population_by_table(const Population& population, StatusFlags& flags,
                                  ChromosomeOutputTable& outputs, Kernels kernels) {
    evaluate_by_table(population, nullptr, flags, outputs, kernels);
}

void evaluate_population_by_table(const Population& population, GeneKnowledge& known,
                                  StatusFlags& flags, ChromosomeOutputTable& outputs,
                                  Kernels kernels) {
    evaluate_by_table(population, &known, flags, outputs, kernels);
}

}  // namespace gep
