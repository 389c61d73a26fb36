// Decoding, evaluation and drawing of arbitrary gene bytes: functions in the tail, unknown
// characters, anything. Built with libFuzzer and the address and undefined-behaviour checks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/solution_report.hpp"
#include "genome/decoding.hpp"
#include "genome/evaluation.hpp"
#include "genome/fast_evaluation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gep;
    std::array<char, CHROMOSOME_LENGTH> symbols;
    symbols.fill('a');
    for (std::size_t i = 0; i < size && i < symbols.size(); ++i)
        symbols[i] = static_cast<char>(data[i]);

    ChromosomeGrids grids;
    for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
        const std::span<const char, GENE_LENGTH> gene(symbols.data() + g * GENE_LENGTH,
                                                      GENE_LENGTH);
        decode_gene(gene, grids[g]);
        for (const double a : FITNESS_CASES.inputs) {
            ValueGrid values{};
            load_terminals(grids[g], values, a);
            if (!evaluate_gene(grids[g], values)) break;
        }
        // The code path takes any codes too, though a population only ever holds 1 to 5.
        std::array<SymbolCode, GENE_LENGTH> codes;
        for (std::int32_t k = 0; k < GENE_LENGTH; ++k)
            codes[k] = static_cast<std::int8_t>(gene[k]) % 7;
        (void)gene_key(codes);
        (void)evaluate_gene_codes(codes);
    }
    (void)draw_expression_tree(grids);
    return 0;
}
