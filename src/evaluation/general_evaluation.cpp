#include "evaluation/general_evaluation.hpp"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "evaluation/decoding.hpp"
#include "evaluation/evaluation.hpp"
#include "evaluation/fitness_lanes.hpp"
#include "evaluation/linking.hpp"

namespace gep {

namespace {

// A gene's level grid for head h: h+1 levels of h+1 slots, EMPTY_CELL where nothing stands.
struct Grid {
    std::int32_t size = 0;  // levels and slots alike
    std::vector<char> cells;
    char at(std::int32_t level, std::int32_t slot) const { return cells[level * size + slot]; }
};

// Breadth-first, exactly as the classic decoding: a symbol that is neither a terminal nor a
// function takes its slot and leaves it empty; a gene too short for its tree is cut off.
Grid decode(std::int32_t head, std::span<const char> gene, std::string_view terminals) {
    Grid grid;
    grid.size = head + 1;
    grid.cells.assign(static_cast<std::size_t>(grid.size) * grid.size, EMPTY_CELL);
    const auto length = static_cast<std::int32_t>(gene.size());
    std::int32_t p = 0;
    std::int32_t expected = 1;
    for (std::int32_t level = 0; level < grid.size && expected > 0; ++level) {
        std::int32_t placed = 0;
        std::int32_t children = 0;
        for (std::int32_t slot = 0; slot < grid.size && placed < expected; ++slot) {
            if (p >= length) return grid;
            const char symbol = gene[p++];
            if (symbol != '\0' && terminals.find(symbol) != std::string_view::npos) {
                grid.cells[level * grid.size + slot] = symbol;
                ++placed;
            } else if (const std::int32_t arity = function_arity(symbol); arity >= 0) {
                grid.cells[level * grid.size + slot] = symbol;
                ++placed;
                children += arity;
            }
        }
        expected = children;
    }
    return grid;
}

// The bottom-up walk of one case, as the classic evaluate_gene; false when a function fails.
bool walk(const Grid& grid, std::vector<double>& values) {
    const std::int32_t size = grid.size;
    for (std::int32_t level = size - 1; level >= 1; --level) {
        if (grid.at(level, 0) == EMPTY_CELL) continue;
        std::int32_t cursor = 0;
        for (std::int32_t slot = 0; slot < size; ++slot) {
            const std::int32_t arity = function_arity(grid.at(level - 1, slot));
            if (arity <= 0) continue;
            if (cursor + arity > size || grid.at(level, cursor) == EMPTY_CELL ||
                grid.at(level, cursor + arity - 1) == EMPTY_CELL) {
                break;
            }
            const double x = values[level * size + cursor];
            const double y = arity == 2 ? values[level * size + cursor + 1] : 0.0;
            cursor += arity;
            double result = 0.0;
            if (!apply_function(grid.at(level - 1, slot), x, y, result)) return false;
            values[(level - 1) * size + slot] = result;
            if (cursor >= size || grid.at(level, cursor) == EMPTY_CELL) break;
        }
    }
    return true;
}

// The terminals' characters in code order: the variables, then the constants.
std::string terminal_symbols(const Experiment& experiment) {
    return experiment.symbols().substr(experiment.functions.size());
}

}  // namespace

std::vector<std::string> gene_levels(const Experiment& experiment, std::span<const char> gene) {
    const Grid grid = decode(experiment.head, gene, terminal_symbols(experiment));
    std::vector<std::string> levels;
    for (std::int32_t level = 0; level < grid.size; ++level) {
        std::string symbols;
        for (std::int32_t slot = 0; slot < grid.size && grid.at(level, slot) != EMPTY_CELL; ++slot)
            symbols += grid.at(level, slot);
        levels.push_back(symbols);
    }
    return levels;
}

bool evaluate_gene_literally(const Experiment& experiment, std::span<const char> gene,
                             std::span<double> outputs) {
    const std::string terminals = terminal_symbols(experiment);
    const Grid grid = decode(experiment.head, gene, terminals);
    const std::size_t variables = experiment.variables.size();
    std::vector<double> values;
    for (std::size_t j = 0; j < experiment.cases.size(); ++j) {
        values.assign(grid.cells.size(), 0.0);
        for (std::size_t cell = 0; cell < grid.cells.size(); ++cell) {
            const std::size_t t = terminals.find(grid.cells[cell]);
            if (t == std::string::npos) continue;
            values[cell] = t < variables ? experiment.cases[j].value(t)
                                         : experiment.constants[t - variables].value;
        }
        if (!walk(grid, values)) {
            std::fill(outputs.begin(), outputs.end(), 0.0);
            return false;
        }
        outputs[j] = values[0];
    }
    return true;
}

namespace {

// The head index of a gene that has none: a code outside the symbols, or a tail that is not all
// terminals.
constexpr std::uint64_t NO_HEAD_INDEX = ~std::uint64_t{0};

// The most address space the remembered results may take; pages are touched only as results
// are found.
constexpr std::int64_t RESULT_BYTES = std::int64_t{1} << 28;

// Heads up to this long get an indexer compiled for their length, for both tails.
constexpr std::int32_t COMPILED_HEADS = 16;

constexpr std::int64_t MAP_RESULTS = std::int64_t{1} << 16;

// How far ahead the place of a gene's key in the map is asked for.
constexpr std::size_t PREFETCH_GENES = 16;

// The head indexes of the genes numbered `which`. Head and Length 0: read from the shape at
// run time.
template <std::int32_t Head, std::int32_t Length>
void index_heads(const SymbolCode* codes, std::span<const std::int32_t> which,
                 const GeneralEvaluator::HeadShape& shape, std::uint64_t* heads) {
    const std::int32_t head = Head != 0 ? Head : shape.head;
    const std::int32_t length = Length != 0 ? Length : shape.length;
    // 32-bit arithmetic: a head index is below 2^20, and an odd gene's is not used.
    const std::uint32_t symbols = shape.symbols;
    const std::uint32_t* weights = shape.weights.data();
    for (std::size_t k = 0; k < which.size(); ++k) {
        const SymbolCode* gene = codes + std::int64_t{which[k]} * length;
        // Odd genes are rare, so they are gathered without a branch per position.
        std::uint32_t odd = 0;
        std::uint32_t index = 0;
        for (std::int32_t p = 0; p < head; ++p) {
            const std::uint32_t digit = static_cast<std::uint32_t>(gene[p]) - 1U;
            odd |= static_cast<std::uint32_t>(digit >= symbols);
            index += digit * weights[p];
        }
        for (std::int32_t p = head; p < length; ++p)
            odd |= static_cast<std::uint32_t>(gene[p]) ^ symbols;
        heads[k] = odd != 0 ? NO_HEAD_INDEX : index;
    }
}

// The heads of the genes numbered `which` packed four bits a code, or 0 for a gene that is not
// a head followed by terminals.
void pack_heads(const SymbolCode* codes, std::span<const std::int32_t> which,
                const GeneralEvaluator::HeadShape& shape, std::uint64_t* keys) {
    for (std::size_t k = 0; k < which.size(); ++k) {
        const SymbolCode* gene = codes + std::int64_t{which[k]} * shape.length;
        std::uint32_t odd = 0;
        std::uint64_t key = 0;
        for (std::int32_t p = 0; p < shape.head; ++p) {
            const auto code = static_cast<std::uint32_t>(gene[p]);
            odd |= static_cast<std::uint32_t>(code - 1U >= shape.symbols);
            key |= static_cast<std::uint64_t>(code & 15U) << (4 * p);
        }
        for (std::int32_t p = shape.head; p < shape.length; ++p)
            odd |= static_cast<std::uint32_t>(gene[p]) ^ shape.symbols;
        keys[k] = odd != 0 ? 0 : key;
    }
}

// With several terminals: the index of the whole gene, its tail checked to hold terminals only.
void index_genes(const SymbolCode* codes, std::span<const std::int32_t> which,
                 const GeneralEvaluator::HeadShape& shape, std::uint64_t* heads) {
    const std::uint32_t symbols = shape.symbols;
    const std::uint32_t first_terminal = shape.first_terminal;
    const std::uint32_t terminals = symbols + 1 - first_terminal;
    for (std::size_t k = 0; k < which.size(); ++k) {
        const SymbolCode* gene = codes + std::int64_t{which[k]} * shape.length;
        std::uint32_t odd = 0;
        std::uint64_t index = 0;
        for (std::int32_t p = 0; p < shape.length; ++p) {
            const std::uint32_t digit = static_cast<std::uint32_t>(gene[p]) - 1U;
            odd |= static_cast<std::uint32_t>(digit >= symbols);
            index += std::uint64_t{digit} * shape.weights[p];
        }
        for (std::int32_t p = shape.head; p < shape.length; ++p)
            odd |= static_cast<std::uint32_t>(
                static_cast<std::uint32_t>(gene[p]) - first_terminal >= terminals);
        heads[k] = odd != 0 ? NO_HEAD_INDEX : index;
    }
}

// With several terminals: the whole gene packed `bits` a code (codes start at 1, so no key is
// 0), or 0 for a gene that is not a head followed by terminals.
void pack_genes(const SymbolCode* codes, std::span<const std::int32_t> which,
                const GeneralEvaluator::HeadShape& shape, std::int32_t bits, std::uint64_t* keys) {
    const std::uint32_t first_terminal = shape.first_terminal;
    const std::uint32_t terminals = shape.symbols + 1 - first_terminal;
    for (std::size_t k = 0; k < which.size(); ++k) {
        const SymbolCode* gene = codes + std::int64_t{which[k]} * shape.length;
        std::uint32_t odd = 0;
        std::uint64_t key = 0;
        for (std::int32_t p = 0; p < shape.length; ++p) {
            const auto code = static_cast<std::uint32_t>(gene[p]);
            odd |= static_cast<std::uint32_t>(code - 1U >= shape.symbols);
            key = key << bits | code;
        }
        for (std::int32_t p = shape.head; p < shape.length; ++p)
            odd |= static_cast<std::uint32_t>(
                static_cast<std::uint32_t>(gene[p]) - first_terminal >= terminals);
        keys[k] = odd != 0 ? 0 : key;
    }
}

// A list of unary functions only has a tail of 1, any other a tail of head + 1.
template <std::int32_t... H>
constexpr std::array<GeneralEvaluator::HeadIndexer, sizeof...(H)> unary_indexers(
    std::integer_sequence<std::int32_t, H...> /*heads*/) {
    return {&index_heads<H + 1, H + 2>...};
}

template <std::int32_t... H>
constexpr std::array<GeneralEvaluator::HeadIndexer, sizeof...(H)> binary_indexers(
    std::integer_sequence<std::int32_t, H...> /*heads*/) {
    return {&index_heads<H + 1, 2 * H + 3>...};
}

GeneralEvaluator::HeadIndexer choose_indexer(std::int32_t head, std::int32_t length) {
    static constexpr auto HEADS = std::make_integer_sequence<std::int32_t, COMPILED_HEADS>{};
    static constexpr auto UNARY = unary_indexers(HEADS);
    static constexpr auto BINARY = binary_indexers(HEADS);
    if (head >= 1 && head <= COMPILED_HEADS) {
        if (length == head + 1) return UNARY[static_cast<std::size_t>(head - 1)];
        if (length == 2 * head + 1) return BINARY[static_cast<std::size_t>(head - 1)];
    }
    return &index_heads<0, 0>;
}

}  // namespace

GeneralEvaluator::GeneralEvaluator(const Experiment& experiment, bool remember, std::int64_t limit)
    : experiment_(experiment),
      remember_(remember),
      // However many cases, the results stay within RESULT_BYTES of address space.
      limit_(std::min(limit, std::max<std::int64_t>(
                                 1, RESULT_BYTES / (std::int64_t{8} * experiment.case_count())))),
      head_(experiment.head),
      gene_length_(experiment.gene_length()),
      cases_(experiment.case_count()),
      symbol_count_(experiment.function_count() + experiment.terminal_count()),
      symbols_(experiment.symbols()),
      functions_(experiment.function_count()),
      whole_genes_(experiment.terminal_count() > 1) {
    key_length_ = whole_genes_ ? gene_length_ : head_;
    key_bits_ =
        whole_genes_
            ? static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(symbol_count_)))
            : 4;
    shape_ = {head_, gene_length_, static_cast<std::uint32_t>(symbol_count_), {}};
    shape_.first_terminal = static_cast<std::uint32_t>(functions_ + 1);
    std::int64_t heads = 1;
    for (std::int32_t k = 0; k < key_length_ && heads <= limit_; ++k)
        heads *= symbol_count_;
    if (remember_ && heads <= limit_) {
        table_.assign(static_cast<std::size_t>(heads), -1);
        std::uint32_t weight = 1;
        for (std::int32_t p = 0; p < key_length_; ++p, weight *= shape_.symbols)
            shape_.weights.push_back(weight);
        index_heads_ = whole_genes_ ? &index_genes : choose_indexer(head_, gene_length_);
    }
    // Beyond the table, genes are remembered in a map emptied when it holds MAP_RESULTS: its
    // memory is then used again, kept small enough to stay near the core and to be touched only
    // once, where a larger map found few more genes again (runs share few genes).
    if (table_.empty()) limit_ = std::min(limit_, MAP_RESULTS);
    // Room for every result at once: growing by doubling would hold the old and the new copy
    // together, half again the memory, and copy it. Only what is used is touched.
    if (remember_) {
        const std::int64_t room = table_.empty() ? limit_ : heads;
        results_.reserve(static_cast<std::size_t>(room) * static_cast<std::size_t>(cases_));
        failed_.reserve(static_cast<std::size_t>(room));
    }
    gene_symbols_.resize(static_cast<std::size_t>(gene_length_));
    arities_.assign(static_cast<std::size_t>(symbol_count_) + 1, 0);
    for (std::int32_t code = 1; code <= functions_; ++code)
        arities_[code] = function_arity(symbols_[code - 1]);
    first_child_.resize(static_cast<std::size_t>(gene_length_));
    node_values_.resize(static_cast<std::size_t>(gene_length_) * static_cast<std::size_t>(cases_));
    for (std::size_t v = 0; v < experiment.variables.size(); ++v) {
        for (const ExperimentCase& c : experiment.cases)
            case_values_.push_back(c.value(v));
    }
    for (const ExperimentConstant& c : experiment.constants)
        constant_values_.push_back(c.value);
}

bool GeneralEvaluator::compute(const SymbolCode* gene, double* outputs) {
    for (std::int32_t p = 0; p < gene_length_; ++p) {
        const std::int32_t code = gene[p];
        // Codes outside the symbol table have no character; such a byte decodes to nothing.
        gene_symbols_[p] = code >= 1 && code <= symbol_count_ ? symbols_[code - 1] : '\0';
    }
    return !evaluate_gene_literally(experiment_, gene_symbols_,
                                    std::span<double>(outputs, static_cast<std::size_t>(cases_)));
}

bool GeneralEvaluator::compute_plain(const SymbolCode* gene, double* outputs) {
    // A gene read in order is its tree breadth first: node i's children follow the children of
    // every node before it. Such a gene's tree is whole, as its tail holds enough terminals.
    std::int32_t nodes = 1;
    for (std::int32_t i = 0; i < nodes; ++i) {
        first_child_[i] = nodes;
        nodes += arities_[gene[i]];
    }
    // Children come after their parent, so from the last node back every node's inputs are
    // ready: the same operation on the same values as the level walk, all cases at once. The
    // gene fails when any node fails for any case, in whatever order they are met.
    for (std::int32_t i = nodes - 1; i >= 0; --i) {
        double* value = node_values_.data() + std::int64_t{i} * cases_;
        const std::int32_t code = gene[i];
        if (code > functions_) {
            const std::int32_t t = code - functions_ - 1;
            const auto variables = static_cast<std::int32_t>(case_values_.size()) / cases_;
            if (t < variables) {
                const double* column = case_values_.data() + std::int64_t{t} * cases_;
                std::copy(column, column + cases_, value);
            } else {
                std::fill(value, value + cases_, constant_values_[t - variables]);
            }
            continue;
        }
        const char function = symbols_[code - 1];
        const double* x = node_values_.data() + std::int64_t{first_child_[i]} * cases_;
        const double* y = arities_[code] == 2 ? x + cases_ : nullptr;
        if (!apply_function_to_all(function, x, y, value, cases_)) {
            std::fill(outputs, outputs + cases_, 0.0);
            return true;
        }
    }
    std::copy(node_values_.begin(), node_values_.begin() + cases_, outputs);
    return false;
}

std::int32_t GeneralEvaluator::remember(const SymbolCode* gene) {
    const auto result = static_cast<std::int32_t>(failed_.size());
    results_.resize(results_.size() + static_cast<std::size_t>(cases_));
    double* const outputs = results_.data() + std::int64_t{result} * cases_;
    const char failed = compute_plain(gene, outputs) ? 1 : 0;
    // Most genes compute values some other gene computed already (the classic head has 5^7
    // genes and about two thousand results): they share that result, bit for bit, so that
    // linking reads few results, which stay in the caches.
    // Found by a hash of the values' bytes, then compared whole: the map holds no copy of a
    // result, which with many cases would double the memory the results take.
    const std::size_t bytes = static_cast<std::size_t>(cases_) * sizeof(double);
    const std::size_t hash =
        std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(outputs), bytes)) ^
        (failed != 0 ? 0x9E3779B97F4A7C15U : 0U);  // a failure's zeros apart from valid zeros
    const auto [at, added] = distinct_.try_emplace(hash, result);
    if (!added && failed_[static_cast<std::size_t>(at->second)] == failed &&
        std::memcmp(results_.data() + std::int64_t{at->second} * cases_, outputs, bytes) == 0) {
        results_.resize(results_.size() - static_cast<std::size_t>(cases_));
        return at->second;
    }
    // A different result under the same hash is kept apart, unshared.
    failed_.push_back(failed);
    return result;
}

std::int32_t& GeneralEvaluator::PackedHeads::operator[](std::uint64_t key) {
    if (2 * (size_ + 1) > entries_.size()) grow();
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = place(key);
    while (entries_[i].key != key) {
        if (entries_[i].key == 0) {
            entries_[i] = {key, -1};
            ++size_;
            break;
        }
        i = (i + 1) & mask;
    }
    return entries_[i].value;
}

void GeneralEvaluator::PackedHeads::prefetch(std::uint64_t key) const {
    if (!entries_.empty())
        _mm_prefetch(reinterpret_cast<const char*>(&entries_[place(key)]), _MM_HINT_T0);
}

void GeneralEvaluator::PackedHeads::grow() {
    std::vector<Entry> entries(std::max<std::size_t>(1024, 2 * entries_.size()));
    entries_.swap(entries);
    shift_ = 64 - std::countr_zero(entries_.size());
    size_ = 0;
    for (const Entry& entry : entries) {
        if (entry.key != 0) (*this)[entry.key] = entry.value;
    }
}

void GeneralEvaluator::PackedHeads::clear() {
    std::fill(entries_.begin(), entries_.end(), Entry{});
    size_ = 0;
}

std::int32_t GeneralEvaluator::result_index(const SymbolCode* gene, std::int32_t place) {
    // Breeding keeps tails all terminals, so such a gene is its head; any other is computed
    // apart, as is every gene when nothing is remembered. Plain genes come here only when their
    // heads are neither indexed in the table nor packed.
    bool plain = remember_;
    for (std::int32_t p = gene_length_ - 1; p >= head_ && plain; --p)
        plain = gene[p] > functions_ && gene[p] <= symbol_count_;
    for (std::int32_t p = head_ - 1; p >= 0 && plain; --p)
        plain = gene[p] >= 1 && gene[p] <= symbol_count_;
    if (!plain) {
        unremembered_failed_[place] =
            compute(gene, unremembered_.data() + std::int64_t{place} * cases_) ? 1 : 0;
        return -1 - place;
    }
    key_.assign(gene, gene + key_length_);
    if (const auto found = map_.find(key_); found != map_.end()) return found->second;
    const std::int32_t result = remember(gene);
    map_.emplace(key_, result);
    return result;
}

void GeneralEvaluator::operator()(std::span<const SymbolCode> codes, std::span<char> flags,
                                  std::span<double> outputs) {
    nothing_known_.assign(flags.size() * static_cast<std::size_t>(experiment_.genes), -1);
    (*this)(codes, nothing_known_, flags, outputs);
}

void GeneralEvaluator::operator()(std::span<const SymbolCode> codes, std::span<std::int32_t> known,
                                  std::span<char> flags, std::span<double> outputs) {
    const auto gene_count = static_cast<std::int32_t>(flags.size()) * experiment_.genes;
    forget_when_full(gene_count, known);
    // Every gene's result first, then the linking, so that the reads of scattered results
    // overlap instead of each waiting on the additions before it.
    look_up(codes, known);
    link(flags, outputs);
}

void GeneralEvaluator::forget_when_full(std::int32_t gene_count, std::span<std::int32_t> known) {
    // Emptied before, never during, a generation: the indexes below must stay valid. What was
    // known of genes refers to results that are gone; so does all of it when nothing is
    // remembered, which keeps that evaluation the literal one.
    const auto remembered = static_cast<std::int64_t>(packed_.size() + map_.size());
    if (table_.empty() && remembered + gene_count > limit_) {
        packed_.clear();
        map_.clear();
        distinct_.clear();
        results_.clear();
        failed_.clear();
        std::fill(known.begin(), known.end(), -1);
    }
    if (!remember_) std::fill(known.begin(), known.end(), -1);
}

void GeneralEvaluator::look_up(std::span<const SymbolCode> codes, std::span<std::int32_t> known) {
    const auto gene_count = static_cast<std::int32_t>(known.size());
    // Only genes not known from before are looked up, gathered without a branch.
    unknown_.resize(static_cast<std::size_t>(gene_count));
    std::size_t unknown = 0;
    for (std::int32_t k = 0; k < gene_count; ++k) {
        unknown_[unknown] = k;
        unknown += static_cast<std::size_t>(known[k] < 0);
    }
    const std::span<const std::int32_t> which(unknown_.data(), unknown);
    indexes_.resize(static_cast<std::size_t>(gene_count));
    unremembered_.resize(static_cast<std::size_t>(gene_count) * cases_);
    unremembered_failed_.resize(static_cast<std::size_t>(gene_count));
    if (!table_.empty()) {
        heads_.resize(unknown);
        index_heads_(codes.data(), which, shape_, heads_.data());
        for (std::size_t u = 0; u < unknown; ++u) {
            const std::int32_t k = which[u];
            const SymbolCode* gene = codes.data() + std::int64_t{k} * gene_length_;
            if (heads_[u] == NO_HEAD_INDEX) {
                known[k] = result_index(gene, k);
                continue;
            }
            std::int32_t& slot = table_[heads_[u]];
            if (slot < 0) slot = remember(gene);
            known[k] = slot;
        }
    } else if (remember_ &&
               (whole_genes_ ? key_length_ * key_bits_ <= 64 : head_ <= PACKED_HEAD_LIMIT)) {
        heads_.resize(unknown);
        if (whole_genes_) {
            pack_genes(codes.data(), which, shape_, key_bits_, heads_.data());
        } else {
            pack_heads(codes.data(), which, shape_, heads_.data());
        }
        for (std::size_t u = 0; u < unknown; ++u) {
            // The map is larger than the caches: where a later key lies is asked for ahead.
            if (u + PREFETCH_GENES < unknown && heads_[u + PREFETCH_GENES] != 0)
                packed_.prefetch(heads_[u + PREFETCH_GENES]);
            const std::int32_t k = which[u];
            const SymbolCode* gene = codes.data() + std::int64_t{k} * gene_length_;
            if (heads_[u] == 0) {
                known[k] = result_index(gene, k);
                continue;
            }
            std::int32_t& slot = packed_[heads_[u]];
            if (slot < 0) slot = remember(gene);
            known[k] = slot;
        }
    } else {
        for (const std::int32_t k : which)
            known[k] = result_index(codes.data() + std::int64_t{k} * gene_length_, k);
    }
    // A gene computed apart from the remembered results is known for this generation only.
    std::copy(known.begin(), known.end(), indexes_.begin());
    for (const std::int32_t k : which)
        known[k] = std::max(known[k], -1);
}

namespace {

// The linking in each kernel's instructions.
template <typename OutputsOf, typename Failed>
void link_sse2(std::int32_t genes, std::int32_t cases, std::int32_t population,
               OutputsOf outputs_of, Failed failed_in, char* flags, double* totals) {
    link_chromosomes<0, 0>(genes, cases, population, outputs_of, failed_in, flags, totals);
}

template <typename OutputsOf, typename Failed>
__attribute__((target("avx2"))) void link_avx2(std::int32_t genes, std::int32_t cases,
                                               std::int32_t population, OutputsOf outputs_of,
                                               Failed failed_in, char* flags, double* totals) {
    link_chromosomes<0, 0>(genes, cases, population, outputs_of, failed_in, flags, totals);
}

}  // namespace

void GeneralEvaluator::link(std::span<char> flags, std::span<double> outputs) {
    const auto population = static_cast<std::int32_t>(flags.size());
    const std::int32_t genes = experiment_.genes;
    // Locals, not members: the stores below may alias anything, members included.
    const std::int32_t cases = cases_;
    const double* const results = results_.data();
    const char* const failed_results = failed_.data();
    const double* const unremembered = unremembered_.data();
    const char* const unremembered_failed = unremembered_failed_.data();
    const std::int32_t* const indexes = indexes_.data();
    // A gene computed apart from the remembered results has the index -1 - its place.
    const auto outputs_of = [=](std::int64_t k) {
        const std::int32_t index = indexes[k];
        return index >= 0 ? results + std::int64_t{index} * cases
                          : unremembered + std::int64_t{-1 - index} * cases;
    };
    const auto failed_in = [=](std::int32_t c) {
        bool failed = false;
        for (std::int64_t k = std::int64_t{c} * genes; k < std::int64_t{c + 1} * genes; ++k) {
            const std::int32_t index = indexes[k];
            failed |=
                index >= 0 ? failed_results[index] != 0 : unremembered_failed[-1 - index] != 0;
        }
        return failed;
    };
    if (kernels_ == Kernels::Avx2) {
        link_avx2(genes, cases, population, outputs_of, failed_in, flags.data(), outputs.data());
    } else {
        link_sse2(genes, cases, population, outputs_of, failed_in, flags.data(), outputs.data());
    }
}

namespace {

ScoringRule scoring_rule(const Experiment& experiment) {
    return {static_cast<double>(experiment.selection_range), experiment.precision,
            experiment.relative_error()};
}

}  // namespace

void compute_general_fitness(const Experiment& experiment, std::span<const char> flags,
                             std::span<const double> outputs, std::span<std::int32_t> fitness,
                             std::span<double> relative, GeneralStatistics& statistics) {
    const auto population = static_cast<std::int32_t>(flags.size());
    const std::int32_t cases = experiment.case_count();
    statistics.best_index = 0;
    statistics.best_fitness = 0;
    const auto target = [&](std::int32_t j) { return experiment.cases[j].target; };
    const auto row = [&](std::int32_t c) { return outputs.data() + std::int64_t{c} * cases; };
    const ScoringRule rule = scoring_rule(experiment);
    std::int32_t c = population - population % 4;
    fitness_values(row, c, cases, target, fitness.data(), rule, chosen_kernels());
    for (; c < population; ++c) {
        std::int32_t total = 0;
        for (std::int32_t j = 0; j < cases; ++j) {
            const double error = case_error(target(j), row(c)[j], rule);
            total = static_cast<std::int32_t>(total + (rule.range - error));
        }
        fitness[c] = total;
    }
    std::int64_t sum = 0;
    for (c = 0; c < population; ++c) {
        if (flags[c] != STATUS_VALID) fitness[c] = 0;
        if (fitness[c] >= statistics.best_fitness) {
            statistics.best_fitness = fitness[c];
            statistics.best_index = c;
        }
        sum += fitness[c];
    }
    // Every partial sum is a whole number far below 2^53, so the double sum is exact.
    statistics.average_fitness = static_cast<double>(sum) * (1.0 / population);
    double relative_sum = 0.0;
    for (c = 0; c < population; ++c) {
        relative[c] = fitness[c] / statistics.average_fitness;
        relative_sum += relative[c];
    }
    statistics.relative_fitness_sum = relative_sum;
}

}  // namespace gep
