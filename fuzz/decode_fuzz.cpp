// Decoding, evaluation and drawing of arbitrary gene bytes: functions in the tail, unknown
// characters, anything. Built with libFuzzer and the address and undefined-behaviour checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "console/solution_report.hpp"
#include "evaluation/decoding.hpp"
#include "evaluation/evaluation.hpp"
#include "evaluation/gene_table.hpp"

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
        // The table must give the grid walk's answer for every gene, bit for bit.
        const GeneResult walked = evaluate_gene_by_grid(gene);
        const GeneResult looked_up = look_up_gene(gene);
        if (looked_up.failed != walked.failed ||
            std::memcmp(looked_up.outputs.data(), walked.outputs.data(), sizeof walked.outputs) !=
                0) {
            std::abort();
        }
    }
    (void)draw_expression_tree(grids);
    return 0;
}
