// Writes the gene table's data as C++ (see gene_table.hpp): every gene a population can hold,
// evaluated by the same code the program uses on the spot, equal results shared.
//
//   make_gene_table OUTPUT
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "evaluation/gene_table.hpp"

namespace gep {
namespace {

constexpr std::int32_t power_of_symbol_count(std::int32_t exponent) {
    std::int32_t power = 1;
    for (std::int32_t k = 0; k < exponent; ++k)
        power *= SYMBOL_COUNT;
    return power;
}

// The index of the gene with the same tree: head positions past the tree's end read as the
// terminal. Never below `index`, since the terminal is the last symbol of the table.
std::int32_t expressed_index(std::int32_t index) {
    static_assert(SYMBOL_COUNT - 1 == FUNCTION_COUNT);  // the terminal's digit
    std::int32_t needed = 1;
    std::int32_t expressed = 0;
    std::int32_t rest = index;
    for (std::int32_t position = 0; position < HEAD_LENGTH; ++position, rest /= SYMBOL_COUNT) {
        const std::int32_t digit = position < needed ? rest % SYMBOL_COUNT : FUNCTION_COUNT;
        if (digit < FUNCTION_COUNT) needed += 2;
        expressed += digit * power_of_symbol_count(position);
    }
    return expressed;
}

// Bit for bit: 0.0 and -0.0 are different results.
bool same_result(const GeneResult& x, const GeneResult& y) {
    if (x.failed != y.failed) return false;
    for (std::size_t j = 0; j < x.outputs.size(); ++j) {
        if (std::bit_cast<std::uint64_t>(x.outputs[j]) !=
            std::bit_cast<std::uint64_t>(y.outputs[j]))
            return false;
    }
    return true;
}

// Equal results share one number: an open-addressed set over their bytes.
class DistinctResults {
  public:
    std::uint16_t number_of(const GeneResult& result) {
        std::uint64_t hash = result.failed ? 1 : 0;
        for (const double value : result.outputs)
            hash = (hash ^ std::bit_cast<std::uint64_t>(value)) * 0x9E3779B97F4A7C15ull;
        for (std::size_t slot = hash >> (64 - SLOT_BITS);; slot = (slot + 1) % slots_.size()) {
            if (slots_[slot] == EMPTY) {
                if (results_.size() == EMPTY) throw std::length_error("too many distinct results");
                slots_[slot] = static_cast<std::uint16_t>(results_.size());
                results_.push_back(result);
                return slots_[slot];
            }
            if (same_result(results_[slots_[slot]], result)) return slots_[slot];
        }
    }
    const std::vector<GeneResult>& results() const { return results_; }

  private:
    static constexpr std::uint32_t SLOT_BITS = 16;
    static constexpr std::uint16_t EMPTY = 0xFFFF;
    std::vector<std::uint16_t> slots_ =
        std::vector<std::uint16_t>(std::size_t{1} << SLOT_BITS, EMPTY);
    std::vector<GeneResult> results_;
};

// Hexadecimal floating point: the exact value, read back bit for bit.
void write_result(std::ostream& out, const GeneResult& result) {
    out << "    {" << (result.failed ? "true" : "false") << ", {";
    for (std::size_t j = 0; j < result.outputs.size(); ++j) {
        const double value = result.outputs[j];
        if (!std::isfinite(value)) throw std::domain_error("a result that is not finite");
        char text[64];
        std::snprintf(text, sizeof text, "%a", value);
        out << (j == 0 ? "" : ", ") << text;
    }
    out << "}},\n";
}

void write_table(std::ostream& out) {
    DistinctResults distinct;
    distinct.number_of(GeneResult{true, {}});
    std::vector<std::uint16_t> result_of_gene(TABLE_GENE_COUNT);
    // From the last index down, so that the gene with a gene's tree is always done before it.
    for (std::int32_t index = TABLE_GENE_COUNT - 1; index >= 0; --index) {
        const std::int32_t expressed = expressed_index(index);
        if (expressed != index) {
            result_of_gene[static_cast<std::size_t>(index)] =
                result_of_gene[static_cast<std::size_t>(expressed)];
            continue;
        }
        const auto gene = table_gene(index);
        result_of_gene[static_cast<std::size_t>(index)] =
            distinct.number_of(evaluate_gene_by_grid(gene));
    }

    out << "// Written by make_gene_table when the program is built.\n";
    out << "constexpr std::array<GeneResult, " << distinct.results().size()
        << "> GENE_RESULTS = {{\n";
    for (const GeneResult& result : distinct.results())
        write_result(out, result);
    out << "}};\n\nconstexpr std::array<std::uint16_t, " << TABLE_GENE_COUNT
        << "> RESULT_OF_GENE = {{\n";
    for (std::size_t index = 0; index < result_of_gene.size(); ++index)
        out << (index % 16 == 0 ? "    " : " ") << result_of_gene[index]
            << (index % 16 == 15 ? ",\n" : ",");
    out << "\n}};\n";
}

}  // namespace
}  // namespace gep

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_gene_table OUTPUT\n";
        return 64;
    }
    try {
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        gep::write_table(out);
        out.close();
        if (!out) {
            std::cerr << "make_gene_table: cannot write " << argv[1] << "\n";
            return 2;
        }
    } catch (const std::exception& error) {
        std::cerr << "make_gene_table: " << error.what() << "\n";
        return 65;
    }
    return 0;
}
