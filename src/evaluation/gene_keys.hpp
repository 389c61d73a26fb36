// The keys the result cache finds a gene's result by: a gene's head (one terminal) or whole gene
// (several) read as an index into a table, or packed into a word for a map. Each is computed for
// a batch of genes without a branch per code; a gene that is not a head of symbols over a tail of
// terminals gets no key.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "genome/genome.hpp"

namespace gep {

// What turns a gene into its key: head h, gene length, symbol count, the weight of each keyed
// position, and the first terminal's code.
struct KeyShape {
    std::int32_t head = 0;
    std::int32_t length = 0;
    std::uint32_t symbols = 0;
    std::vector<std::uint32_t> weights;
    std::uint32_t first_terminal = 0;  // F+1
};

// The index of a gene that has none.
inline constexpr std::uint64_t NO_HEAD_INDEX = ~std::uint64_t{0};

// Heads of up to this many codes fit a packed key, four bits a code.
inline constexpr std::int32_t PACKED_HEAD_LIMIT = 16;

// Every gene's index into the table (`which` numbers the genes of `codes`), or NO_HEAD_INDEX.
using KeyIndexer = void (*)(const SymbolCode* codes, std::span<const std::int32_t> which,
                            const KeyShape& shape, std::uint64_t* heads);

// With one terminal: the indexer of heads, compiled for the length when it is short.
KeyIndexer head_indexer(std::int32_t head, std::int32_t length);

// With several terminals: the index of the whole gene, its tail checked to hold terminals only.
void index_genes(const SymbolCode* codes, std::span<const std::int32_t> which,
                 const KeyShape& shape, std::uint64_t* heads);

// The heads packed four bits a code, or 0 for a gene that is not a head followed by terminals.
void pack_heads(const SymbolCode* codes, std::span<const std::int32_t> which,
                const KeyShape& shape, std::uint64_t* keys);

// With several terminals: the whole gene packed `bits` a code (codes start at 1, so no key is
// 0), or 0 for a gene that is not a head followed by terminals.
void pack_genes(const SymbolCode* codes, std::span<const std::int32_t> which,
                const KeyShape& shape, std::int32_t bits, std::uint64_t* keys);

}  // namespace gep
