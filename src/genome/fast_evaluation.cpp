#include "genome/fast_evaluation.hpp"

namespace gep {

namespace {

// Number of leading positions that the gene's tree uses.
std::int32_t expressed_length(std::span<const SymbolCode, GENE_LENGTH> gene) {
    std::int32_t needed = 1;
    std::int32_t i = 0;
    while (i < needed && i < GENE_LENGTH) {
        if (gene[i] != TERMINAL_CODE) needed += 2;
        ++i;
    }
    return i;
}

template <typename Operation>
bool apply_cases(CaseValues& result, const CaseValues& x, const CaseValues& y,
                 Operation operation) {
    bool outside = false;
    for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
        result[j] = operation(x[j], y[j]);
        outside |= is_outside(result[j]);
    }
    return !outside;
}

}  // namespace

std::uint64_t expressed_key(std::span<const SymbolCode, GENE_LENGTH> gene) {
    const std::int32_t length = expressed_length(gene);
    std::uint64_t key = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        key |= static_cast<std::uint64_t>(gene[i] & 7) << (3 * i);
    }
    return key;
}

GeneResult evaluate_gene_codes(std::span<const SymbolCode, GENE_LENGTH> gene) {
    const std::int32_t length = expressed_length(gene);
    GeneResult result;
    // In level order every node's children follow it, so walking backwards is bottom-up.
    std::array<std::int32_t, GENE_LENGTH> first_child{};
    std::int32_t next_child = 1;
    for (std::int32_t i = 0; i < length; ++i) {
        if (gene[i] != TERMINAL_CODE) {
            first_child[i] = next_child;
            next_child += 2;
        }
    }
    // Only a function in the tail leaves the tree open; a population never holds one.
    if (next_child > length) {
        result.failed = true;
        return result;
    }

    std::array<CaseValues, GENE_LENGTH> values;
    for (std::int32_t i = length - 1; i >= 0; --i) {
        if (gene[i] == TERMINAL_CODE) {
            values[i] = FITNESS_CASES.inputs;
            continue;
        }
        const CaseValues& x = values[first_child[i]];
        const CaseValues& y = values[first_child[i] + 1];
        bool valid = true;
        switch (gene[i]) {
            case 1:
                valid = apply_cases(values[i], x, y, [](double l, double r) { return l * r; });
                break;
            case 2:
                valid = apply_cases(values[i], x, y, [](double l, double r) { return l + r; });
                break;
            case 3:
                valid = apply_cases(values[i], x, y, [](double l, double r) { return l - r; });
                break;
            case 4: {
                bool zero_divisor = false;
                for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j)
                    zero_divisor |= y[j] == 0.0;
                valid = !zero_divisor &&
                        apply_cases(values[i], x, y, [](double l, double r) { return l / r; });
                break;
            }
            default:
                valid = false;
        }
        if (!valid) {
            result.failed = true;
            return result;
        }
    }
    result.outputs = values[0];
    return result;
}

GeneCache::GeneCache()
    : entries_(std::make_unique<std::array<Entry, std::size_t{1} << INDEX_BITS>>()) {}

const GeneResult& GeneCache::lookup(std::span<const SymbolCode, GENE_LENGTH> gene) {
    const std::uint64_t key = expressed_key(gene);
    const auto index = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - INDEX_BITS));
    Entry& entry = (*entries_)[index];
    if (entry.key != key) {
        entry.key = key;
        entry.result = evaluate_gene_codes(gene);
    }
    return entry.result;
}

void evaluate_population_cached(const CodeImage& codes, GeneCache& cache, StatusFlags& flags,
                                ChromosomeOutputTable& outputs) {
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c) {
        // Linking gene by gene adds in gene order, as the grid walk does; a later lookup may
        // evict an earlier gene's entry, so each result is used before the next lookup.
        CaseValues& total = outputs[c];
        total.fill(0.0);
        bool failed = false;
        for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME && !failed; ++g) {
            const GeneResult& gene = cache.lookup(std::span<const SymbolCode, GENE_LENGTH>(
                codes.data() + image_position(c, g, 0), GENE_LENGTH));
            failed = gene.failed;
            for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j)
                total[j] += gene.outputs[j];
        }
        flags[c] = failed ? STATUS_FAILED : STATUS_VALID;
        if (failed) total.fill(0.0);
    }
}

}  // namespace gep
