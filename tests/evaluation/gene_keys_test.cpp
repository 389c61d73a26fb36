// The keys the result cache finds results by, against their rule written out: a gene is plain
// when its head holds symbols and its tail the one terminal, and only a plain gene has a key.
#include "evaluation/gene_keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace gep {
namespace {

struct Shape {
    const char* what;
    std::int32_t head;
    std::int32_t length;
    std::uint32_t symbols;
};

KeyShape key_shape(const Shape& row) {
    KeyShape shape;
    shape.head = row.head;
    shape.length = row.length;
    shape.symbols = row.symbols;
    shape.first_terminal = row.symbols;
    std::uint32_t weight = 1;
    for (std::int32_t p = 0; p < row.head; ++p, weight *= row.symbols)
        shape.weights.push_back(weight);
    if (row.length <= WORD_PACKED_LENGTH) shape.words = word_bounds(shape);
    return shape;
}

bool plain(const SymbolCode* gene, const Shape& row) {
    for (std::int32_t p = 0; p < row.length; ++p) {
        const std::uint32_t code = gene[p];
        if (p < row.head ? code < 1 || code > row.symbols : code != row.symbols) return false;
    }
    return true;
}

// Genes that are plain, and genes made odd at one place: a byte that is no code, a code past the
// symbols, a function in the tail. The bytes after the last gene are any, as an image's spare
// codes are.
std::vector<SymbolCode> genes_of(const Shape& row, std::int32_t count, std::mt19937& random) {
    std::vector<SymbolCode> codes(static_cast<std::size_t>(count * row.length + 32));
    std::uniform_int_distribution<std::int32_t> symbol(1, static_cast<std::int32_t>(row.symbols));
    std::uniform_int_distribution<std::int32_t> any_byte(0, 255);
    std::uniform_int_distribution<std::int32_t> position(0, row.length - 1);
    std::uniform_int_distribution<std::int32_t> oddity(0, 7);
    for (std::int32_t g = 0; g < count; ++g) {
        SymbolCode* gene = codes.data() + std::int64_t{g} * row.length;
        for (std::int32_t p = 0; p < row.length; ++p)
            gene[p] = static_cast<SymbolCode>(p < row.head ? symbol(random) : row.symbols);
        const std::int32_t p = position(random);
        switch (oddity(random)) {
            case 0:
                gene[p] = 0;
                break;
            case 1:
                gene[p] = static_cast<SymbolCode>(row.symbols + 1);
                break;
            case 2:
                gene[p] = static_cast<SymbolCode>(any_byte(random));
                break;
            case 3:
                gene[row.length - 1] = 1;
                break;
            default:
                break;
        }
    }
    for (std::size_t k = static_cast<std::size_t>(count * row.length); k < codes.size(); ++k)
        codes[k] = static_cast<SymbolCode>(any_byte(random));
    return codes;
}

TEST(GeneKeys, PlainGenesHaveTheirHeadsKeysAndOthersNone) {
    const Shape rows[] = {
        {"unary functions only, head 4", 4, 5, 3},
        {"one word, head 5 of six symbols", 5, 11, 6},
        {"one word, head 7", 7, 15, 5},
        {"two words, head 8", 8, 17, 5},
        {"two words, head 10", 10, 21, 5},
        {"two words to the last byte, head 15", 15, 31, 5},
        {"longer than two words, head 16", 16, 33, 5},
    };
    std::mt19937 random(20261214);
    for (const Shape& row : rows) {
        const KeyShape shape = key_shape(row);
        const std::int32_t count = 400;
        const std::vector<SymbolCode> codes = genes_of(row, count, random);
        // Every other gene, in a shuffled order, as the genes not known come.
        std::vector<std::int32_t> which;
        for (std::int32_t g = count - 1; g >= 0; g -= 2)
            which.push_back(g);
        std::vector<std::uint64_t> packed(which.size()), in_words(which.size()),
            indexes(which.size());
        pack_heads(codes.data(), which, shape, packed.data());
        if (row.length <= WORD_PACKED_LENGTH)
            pack_heads_in_words(codes.data(), which, shape, in_words.data());
        // Heads are indexed only where a table holds them all.
        std::uint64_t heads = 1;
        for (std::int32_t p = 0; p < row.head; ++p)
            heads *= row.symbols;
        const bool indexed = heads <= (std::uint64_t{1} << 20);
        if (indexed)
            head_indexer(row.head, row.length, row.symbols)(codes.data(), which, shape,
                                                            indexes.data());
        std::int32_t plain_genes = 0;
        for (std::size_t k = 0; k < which.size(); ++k) {
            const SymbolCode* gene = codes.data() + std::int64_t{which[k]} * row.length;
            std::uint64_t key = 0;
            std::uint64_t index = NO_HEAD_INDEX;
            if (plain(gene, row)) {
                ++plain_genes;
                index = 0;
                for (std::int32_t p = 0; p < row.head; ++p) {
                    key |= std::uint64_t{gene[p]} << (4 * p);
                    index += std::uint64_t{gene[p] - 1U} * shape.weights[p];
                }
            }
            EXPECT_EQ(packed[k], key) << row.what << ", gene " << which[k];
            if (row.length <= WORD_PACKED_LENGTH) {
                EXPECT_EQ(in_words[k], key) << row.what << ", gene " << which[k] << " in words";
            }
            if (indexed) {
                EXPECT_EQ(indexes[k], index) << row.what << ", gene " << which[k] << " indexed";
            }
        }
        // Both kinds of genes were met.
        EXPECT_GT(plain_genes, 50) << row.what;
        EXPECT_LT(plain_genes, static_cast<std::int32_t>(which.size()) - 50) << row.what;
    }
}

}  // namespace
}  // namespace gep
