// The genes' random constants: per gene a domain of indexes (as long as the tail) into the gene's
// own array of constants, their creation, and the values the terminal `?` takes in a gene.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "genome/genome.hpp"
#include "random/random_source.hpp"

namespace gep {

// How many constants a gene holds, how long its domain is and the range they are drawn in.
struct ConstantShape {
    std::int32_t population = 0;  // N
    std::int32_t genes = 0;       // K
    std::int32_t domain = 0;      // the tail's length t
    std::int32_t constants = 0;   // Nc, 1 to 256: an index is one byte
    double low = 0.0;
    double high = 0.0;
};

// A population's domains (N x K x t indexes) and constants (N x K x Nc), chromosome-major and
// gene by gene, so that a gene's own part is one stretch of each and moves with the gene.
struct GeneConstants {
    ConstantShape shape;
    std::vector<std::uint8_t> domains;
    std::vector<double> values;

    explicit GeneConstants(const ConstantShape& of)
        : shape(of),
          domains(static_cast<std::size_t>(of.population) * static_cast<std::size_t>(of.genes) *
                  static_cast<std::size_t>(of.domain)),
          values(static_cast<std::size_t>(of.population) * static_cast<std::size_t>(of.genes) *
                 static_cast<std::size_t>(of.constants)) {}

    std::span<std::uint8_t> domain(std::int32_t c, std::int32_t g) {
        return std::span(domains).subspan(gene_index(c, g) * static_cast<std::size_t>(shape.domain),
                                          static_cast<std::size_t>(shape.domain));
    }
    std::span<double> constants(std::int32_t c, std::int32_t g) {
        return std::span(values).subspan(
            gene_index(c, g) * static_cast<std::size_t>(shape.constants),
            static_cast<std::size_t>(shape.constants));
    }

  private:
    std::size_t gene_index(std::int32_t c, std::int32_t g) const {
        return static_cast<std::size_t>(c) * static_cast<std::size_t>(shape.genes) +
               static_cast<std::size_t>(g);
    }
};

// The terminal whose value comes from its gene's constants.
inline constexpr char CONSTANT_TERMINAL = '?';

// The largest draw of one value; two of them make a number of 30 bits.
inline constexpr std::int32_t CONSTANT_DRAW_HIGH = 32767;
inline constexpr double CONSTANT_DRAW_SPAN = 1073741823.0;  // 2^30 - 1

// A constant in low..high: u then v, each drawn in 0..32767, n = u * 32768 + v, and
// low + (high - low) * (n / (2^30 - 1)), each operation rounded in double in that order; a
// result above high (by rounding) is high.
template <DrawSource Source>
double draw_constant(Source& random, double low, double high) {
    const std::int32_t u = random.random_in_range(0, CONSTANT_DRAW_HIGH);
    const std::int32_t v = random.random_in_range(0, CONSTANT_DRAW_HIGH);
    const double n = static_cast<double>(std::int64_t{u} * 32768 + v);
    const double width = high - low;
    const double fraction = n / CONSTANT_DRAW_SPAN;
    const double product = width * fraction;
    const double x = low + product;
    return x > high ? high : x;
}

// An index into a gene's constants; with one constant every index is 0 without a draw.
template <DrawSource Source>
std::uint8_t draw_index(Source& random, std::int32_t constants) {
    if (constants == 1) return 0;
    return static_cast<std::uint8_t>(random.random_in_range(0, constants - 1));
}

// After the codes are created: chromosome by chromosome, gene by gene, the gene's domain
// entries in order, each in 0..Nc-1 (none drawn with one constant), then its Nc constants in
// order, each as draw_constant draws it.
template <DrawSource Source>
void create_constants(Source& random, GeneConstants& constants) {
    const ConstantShape& s = constants.shape;
    for (std::int32_t c = 0; c < s.population; ++c) {
        for (std::int32_t g = 0; g < s.genes; ++g) {
            for (std::uint8_t& index : constants.domain(c, g))
                index = draw_index(random, s.constants);
            for (double& value : constants.constants(c, g))
                value = draw_constant(random, s.low, s.high);
        }
    }
}

// How a gene's domain and constants travel with it: as if the domain stood right after the
// gene's tail. A recombination that exchanges the codes at positions low..high-1 (high the
// row's length for one-point) exchanges the domains and constants of genes low / GL up to, not
// including, high / GL (GL the gene's length): those whose domain the exchanged part holds.
struct GeneSpan {
    std::int32_t first = 0;
    std::int32_t end = 0;
    bool operator==(const GeneSpan&) const = default;
};
constexpr GeneSpan exchanged_genes(std::int32_t low, std::int32_t high, std::int32_t gene_length) {
    return {low / gene_length, high / gene_length};
}

// Chromosome `from` of `source` into chromosome `to` of `target`, every gene's part (selection).
void copy_gene_constants(const GeneConstants& source, std::int32_t from, GeneConstants& target,
                         std::int32_t to);

// Genes genes.first..genes.end-1 of chromosomes a and b exchange their parts (recombination).
void swap_gene_constants(GeneConstants& constants, std::int32_t a, std::int32_t b, GeneSpan genes);

// Gene t's part to the front of chromosome c, genes 0..t-1 one place on (gene transposition).
void move_gene_constants_to_front(GeneConstants& constants, std::int32_t c, std::int32_t t);

// The value of every `?` of a gene's expressed part: reading the gene from its root, the i-th
// `?` met takes constant domain[i]; `?` past the expressed part take nothing. `arity` gives
// each code's arity, `question` is the code of `?`; `at` (as long as the gene) receives each
// value at its `?`'s position and is left as it was elsewhere. Returns how many `?` were met.
std::int32_t question_values(std::span<const SymbolCode> gene, std::span<const std::int32_t> arity,
                             SymbolCode question, std::span<const std::uint8_t> domain,
                             std::span<const double> constants, std::span<double> at);

}  // namespace gep
