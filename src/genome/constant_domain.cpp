/*
 * Keeps each gene's domain and constants moving with the gene, and reads the values of a gene's
 * `?` symbols. Both arrays are laid out chromosome by chromosome and gene by gene, so gene_start
 * turns a chromosome, a gene and a per-gene size into one flat offset. With that offset, a whole
 * chromosome's part, a run of genes or a rotation is a single contiguous range of each array. Each
 * operation is applied to the domains and the values alike, so a gene's indexes stay beside the
 * constants they point into.
 */
#include "genome/constant_domain.hpp"

#include <algorithm>

namespace gep {

namespace {

// Where gene g of chromosome c starts in a list of `per_gene` entries a gene.
std::size_t gene_start(const ConstantShape& shape, std::int32_t c, std::int32_t g,
                       std::int32_t per_gene) {
    // Example: with 3 genes and 4 entries per gene, chromosome 2, gene 1 starts at (2*3+1)*4 = 28.
    return (static_cast<std::size_t>(c) * static_cast<std::size_t>(shape.genes) +
            static_cast<std::size_t>(g)) *
           static_cast<std::size_t>(per_gene);
}

template <typename T>
void swap_genes_of(std::vector<T>& list, const ConstantShape& shape, std::int32_t a, std::int32_t b,
                   GeneSpan genes, std::int32_t per_gene) {
    // Entries covering genes first..end-1; with genes {1,3} and 4 entries per gene this is 8. An
    // empty or reversed span moves nothing.
    const auto count = static_cast<std::ptrdiff_t>(genes.end - genes.first) * per_gene;
    if (count <= 0) return;
    const auto x =
        list.begin() + static_cast<std::ptrdiff_t>(gene_start(shape, a, genes.first, per_gene));
    const auto y =
        list.begin() + static_cast<std::ptrdiff_t>(gene_start(shape, b, genes.first, per_gene));
    std::swap_ranges(x, x + count, y);
}

template <typename T>
void rotate_to_front(std::vector<T>& list, const ConstantShape& shape, std::int32_t c,
                     std::int32_t t, std::int32_t per_gene) {
    const auto row = list.begin() + static_cast<std::ptrdiff_t>(gene_start(shape, c, 0, per_gene));
    const auto at = static_cast<std::ptrdiff_t>(t) * per_gene;
    // Rotating row..row+(t+1)*per_gene brings gene t's entries first and shifts genes 0..t-1 on by
    // one gene; later genes are untouched, and t = 0 changes nothing.
    std::rotate(row, row + at, row + at + per_gene);
}

}  // namespace

void copy_gene_constants(const GeneConstants& source, std::int32_t from, GeneConstants& target,
                         std::int32_t to) {
    const ConstantShape& s = source.shape;
    // The counts cover all K genes, since a chromosome's part is one stretch in each array.
    const auto domains = static_cast<std::ptrdiff_t>(s.genes) * s.domain;
    const auto values = static_cast<std::ptrdiff_t>(s.genes) * s.constants;
    std::copy_n(
        source.domains.begin() + static_cast<std::ptrdiff_t>(gene_start(s, from, 0, s.domain)),
        domains,
        target.domains.begin() + static_cast<std::ptrdiff_t>(gene_start(s, to, 0, s.domain)));
    std::copy_n(
        source.values.begin() + static_cast<std::ptrdiff_t>(gene_start(s, from, 0, s.constants)),
        values,
        target.values.begin() + static_cast<std::ptrdiff_t>(gene_start(s, to, 0, s.constants)));
}

void swap_gene_constants(GeneConstants& constants, std::int32_t a, std::int32_t b, GeneSpan genes) {
    const ConstantShape& s = constants.shape;
    swap_genes_of(constants.domains, s, a, b, genes, s.domain);
    swap_genes_of(constants.values, s, a, b, genes, s.constants);
}

void move_gene_constants_to_front(GeneConstants& constants, std::int32_t c, std::int32_t t) {
    const ConstantShape& s = constants.shape;
    rotate_to_front(constants.domains, s, c, t, s.domain);
    rotate_to_front(constants.values, s, c, t, s.constants);
}

std::int32_t question_values(std::span<const SymbolCode> gene, std::span<const std::int32_t> arity,
                             SymbolCode question, std::span<const std::uint8_t> domain,
                             std::span<const double> constants, std::span<double> at) {
    // The expressed part ends where every argument opened so far is filled.
    std::int64_t open = 1;
    std::int32_t met = 0;
    // `open` counts argument slots not yet filled: 1 for the root, plus arity minus 1 per symbol.
    // For "+ ? a" with + of arity 2 it goes 1, 2, 1, 0, stopping after three symbols.
    for (std::size_t p = 0; p < gene.size() && open > 0; ++p) {
        const SymbolCode code = gene[p];
        // Reads stay inside the domain and the constants whatever the bytes.
        if (code == question && static_cast<std::size_t>(met) < domain.size()) {
            const std::size_t index = domain[static_cast<std::size_t>(met)];
            // An index past the constants leaves at[p] unchanged but still counts the `?`.
            if (index < constants.size()) at[p] = constants[index];
            ++met;
        }
        // Codes outside the arity table count as arity 0, like terminals.
        open += (code < arity.size() ? arity[code] : 0) - 1;
    }
    return met;
}

}  // namespace gep
