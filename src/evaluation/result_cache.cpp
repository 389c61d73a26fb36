#include "evaluation/result_cache.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "evaluation/evaluation.hpp"
#include "evaluation/gene_table.hpp"
#include "evaluation/linking.hpp"

namespace gep {

namespace {

// How far ahead the place of a gene's key in the map is asked for.
constexpr std::size_t PREFETCH_GENES = 16;

// One of the four arithmetic functions over every case, two cases to a register, its failures
// gathered and tested once for the node: the same IEEE operation on each value as one at a time,
// and a gene fails whichever case fails first. A division by zero computes a value that is then
// discarded.
template <char F>
bool arithmetic_to_all(const double* x, const double* y, double* out, std::int32_t count) {
    const __m128d high = _mm_set1_pd(VALUE_LIMIT);
    const __m128d low = _mm_set1_pd(-VALUE_LIMIT);
    __m128d failed = _mm_setzero_pd();
    std::int32_t j = 0;
    for (; j + 2 <= count; j += 2) {
        const __m128d a = _mm_loadu_pd(x + j);
        const __m128d b = _mm_loadu_pd(y + j);
        __m128d r;
        if constexpr (F == '+') r = _mm_add_pd(a, b);
        if constexpr (F == '-') r = _mm_sub_pd(a, b);
        if constexpr (F == '*') r = _mm_mul_pd(a, b);
        if constexpr (F == '/') {
            r = _mm_div_pd(a, b);
            failed = _mm_or_pd(failed, _mm_cmpeq_pd(b, _mm_setzero_pd()));
        }
        failed = _mm_or_pd(failed, _mm_or_pd(_mm_cmplt_pd(r, low), _mm_cmpgt_pd(r, high)));
        _mm_storeu_pd(out + j, r);
    }
    if (j < count && !apply_function(F, x[j], y[j], out[j])) return false;
    return _mm_movemask_pd(failed) == 0;
}

// A hash of the values' bits, a multiply and a shift a value: results are compared whole after
// it, so it need only spread them.
std::size_t hash_values(const double* values, std::int32_t count) {
    std::uint64_t hash = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        hash = (hash ^ std::bit_cast<std::uint64_t>(values[j])) * 0x9E3779B97F4A7C15U;
        hash ^= hash >> 29;
    }
    return static_cast<std::size_t>(hash);
}

// Every node of a function by code, in all cases; false when it fails in any.
NodeFunction node_function(char symbol) {
    switch (symbol) {
        case '+':
            return &arithmetic_to_all<'+'>;
        case '-':
            return &arithmetic_to_all<'-'>;
        case '*':
            return &arithmetic_to_all<'*'>;
        case '/':
            return &arithmetic_to_all<'/'>;
        default:
            return nullptr;
    }
}

// The linking in each kernel's instructions, with the fixed sizes' gene and case counts as
// constants (Genes and Cases) or read at run time (0).
template <std::int32_t Genes, std::int32_t Cases, typename OutputsOf, typename Failed>
void link_sse2(std::int32_t genes, std::int32_t cases, std::int32_t population,
               OutputsOf outputs_of, Failed failed_in, char* flags, double* totals) {
    link_chromosomes<Genes, Cases>(genes, cases, population, outputs_of, failed_in, flags, totals);
}

template <std::int32_t Genes, std::int32_t Cases, typename OutputsOf, typename Failed>
__attribute__((target("avx2"))) void link_avx2(std::int32_t genes, std::int32_t cases,
                                               std::int32_t population, OutputsOf outputs_of,
                                               Failed failed_in, char* flags, double* totals) {
    link_chromosomes<Genes, Cases>(genes, cases, population, outputs_of, failed_in, flags, totals);
}

template <std::int32_t Genes, std::int32_t Cases, typename OutputsOf, typename Failed>
void link_by(Kernels kernels, std::int32_t genes, std::int32_t cases, std::int32_t population,
             OutputsOf outputs_of, Failed failed_in, char* flags, double* totals) {
    if (kernels == Kernels::Avx2) {
        link_avx2<Genes, Cases>(genes, cases, population, outputs_of, failed_in, flags, totals);
    } else {
        link_sse2<Genes, Cases>(genes, cases, population, outputs_of, failed_in, flags, totals);
    }
}

// A generation whose every gene's result is a remembered one: one read each, no test of where
// it is.
template <std::int32_t Genes, std::int32_t Cases>
void link_remembered(Kernels kernels, std::int32_t genes_given, std::int32_t cases,
                     std::int32_t population, const double* results, const char* failed_results,
                     const std::int32_t* indexes, char* flags, double* totals) {
    const std::int32_t genes = Genes != 0 ? Genes : genes_given;
    const auto outputs_of = [=](std::int64_t k) {
        return results + std::int64_t{indexes[k]} * cases;
    };
    const auto failed_in = [=](std::int32_t c) {
        std::uint32_t failed = 0;
        const std::int32_t* const first = indexes + std::int64_t{c} * genes;
        for (std::int32_t g = 0; g < genes; ++g)
            failed |= static_cast<std::uint32_t>(failed_results[first[g]]);
        return failed != 0;
    };
    link_by<Genes, Cases>(kernels, genes, cases, population, outputs_of, failed_in, flags, totals);
}

template <std::int32_t... C>
constexpr std::array<RememberedLinker, sizeof...(C)> linkers_by_cases(
    std::integer_sequence<std::int32_t, C...> /*cases*/) {
    return {&link_remembered<0, C>...};
}

template <std::int32_t... G>
constexpr std::array<RememberedLinker, sizeof...(G)> linkers_by_genes(
    std::integer_sequence<std::int32_t, G...> /*genes*/) {
    return {&link_remembered<G, FITNESS_CASE_COUNT>...};
}

// Counts of cases up to this many are linked with the count as a constant.
constexpr std::int32_t COMPILED_CASES = 16;
// Over the ten cases every experiment without cases of its own has, counts of genes up to this
// many are constants too.
constexpr std::int32_t COMPILED_GENES = 8;

// The fixed sizes' six genes over ten cases, a few genes over ten cases, or any genes over a
// count of cases up to COMPILED_CASES, linked with those counts as constants; any other count
// read at run time.
RememberedLinker remembered_linker(bool fixed, std::int32_t genes, std::int32_t cases) {
    if (fixed) return &link_remembered<GENES_PER_CHROMOSOME, FITNESS_CASE_COUNT>;
    static constexpr auto BY_GENES =
        linkers_by_genes(std::make_integer_sequence<std::int32_t, COMPILED_GENES + 1>{});
    if (cases == FITNESS_CASE_COUNT && genes <= COMPILED_GENES)
        return BY_GENES[static_cast<std::size_t>(genes)];
    static constexpr auto BY_CASES =
        linkers_by_cases(std::make_integer_sequence<std::int32_t, COMPILED_CASES + 1>{});
    return BY_CASES[static_cast<std::size_t>(cases <= COMPILED_CASES ? cases : 0)];
}

}  // namespace

ResultCache::ResultCache(const EnginePlan& plan, bool remember, std::int64_t limit)
    : plan_(plan),
      remember_(remember),
      // However many cases, the results stay within RESULT_BYTES of address space.
      limit_(std::min(limit,
                      std::max<std::int64_t>(1, RESULT_BYTES / (std::int64_t{8} * plan.cases)))),
      head_(plan.head),
      gene_length_(plan.gene_length),
      cases_(plan.cases),
      symbol_count_(plan.symbol_count()),
      functions_(plan.functions),
      whole_genes_(plan.terminals > 1),
      fixed_link_(plan.genes == GENES_PER_CHROMOSOME && plan.cases == FITNESS_CASE_COUNT) {
    key_length_ = whole_genes_ ? gene_length_ : head_;
    key_bits_ =
        whole_genes_
            ? static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(symbol_count_)))
            : 4;
    shape_.head = head_;
    shape_.length = gene_length_;
    shape_.symbols = static_cast<std::uint32_t>(symbol_count_);
    shape_.first_terminal = static_cast<std::uint32_t>(functions_ + 1);
    if (!whole_genes_ && gene_length_ <= WORD_PACKED_LENGTH) shape_.words = word_bounds(shape_);
    std::int64_t heads = 1;
    for (std::int32_t k = 0; k < key_length_ && heads <= limit_; ++k)
        heads *= symbol_count_;
    if (remember_ && heads <= limit_) {
        table_.assign(static_cast<std::size_t>(heads), -1);
        std::uint32_t weight = 1;
        for (std::int32_t p = 0; p < key_length_; ++p, weight *= shape_.symbols)
            shape_.weights.push_back(weight);
        index_heads_ =
            whole_genes_ ? &index_genes : head_indexer(head_, gene_length_, shape_.symbols);
    }
    // Beyond the table, genes are remembered in a map emptied when it holds MAP_RESULTS: its
    // memory is then used again, kept small enough to stay near the core and to be touched only
    // once, where a larger map found few more genes again (runs share few genes).
    if (table_.empty()) limit_ = std::min(limit_, MAP_RESULTS);
    packed_keys_ = remember_ && table_.empty() &&
                   (whole_genes_ ? key_length_ * key_bits_ <= 64 : head_ <= PACKED_HEAD_LIMIT);
    word_packed_ = packed_keys_ && !whole_genes_ && gene_length_ <= WORD_PACKED_LENGTH;
    link_remembered_ = remembered_linker(fixed_link_, plan.genes, cases_);
    // Growing the map as it fills would copy it once for every doubling; its room is known.
    if (packed_keys_) packed_.reserve(static_cast<std::size_t>(limit_));
    // Room for every result at once: growing by doubling would hold the old and the new copy
    // together, half again the memory, and copy it. Only what is used is touched.
    if (remember_) {
        const std::int64_t room = table_.empty() ? limit_ : heads;
        results_.reserve(static_cast<std::size_t>(room) * static_cast<std::size_t>(cases_));
        failed_.reserve(static_cast<std::size_t>(room));
    }
    // The fixed sizes over the classic inputs in the table's functions, in any order: every
    // result is in the table generated at build time, the literal walk's own.
    from_table_ =
        plan.fixed_sizes && plan.terminals == 1 && plan.variables == 1 &&
        plan.cases == FITNESS_CASE_COUNT &&
        std::equal(FITNESS_CASES.inputs.begin(), FITNESS_CASES.inputs.end(),
                   plan.terminal_values.begin()) &&
        std::all_of(plan.symbols.begin(), plan.symbols.begin() + plan.functions, [](char f) {
            return std::string_view("*+-/").find(f) != std::string_view::npos;
        });
    for (std::int32_t code = 1; code <= functions_; ++code)
        node_functions_[static_cast<std::size_t>(code)] = node_function(plan.symbols[code - 1]);
    gene_symbols_.resize(static_cast<std::size_t>(gene_length_));
    first_child_.resize(static_cast<std::size_t>(gene_length_));
    node_inputs_.resize(static_cast<std::size_t>(gene_length_));
    node_values_.resize(static_cast<std::size_t>(gene_length_) * static_cast<std::size_t>(cases_));
}

ResultCache::ResultCache(const Experiment& experiment, bool remember, std::int64_t limit)
    : ResultCache(std::make_unique<const EnginePlan>(experiment), remember, limit) {}

ResultCache::ResultCache(std::unique_ptr<const EnginePlan> plan, bool remember, std::int64_t limit)
    : ResultCache(*plan, remember, limit) {
    own_plan_ = std::move(plan);
}

bool ResultCache::compute(const SymbolCode* gene, double* outputs) {
    for (std::int32_t p = 0; p < gene_length_; ++p) {
        const std::int32_t code = gene[p];
        // Codes outside the symbol table have no character; such a byte decodes to nothing.
        gene_symbols_[p] = code >= 1 && code <= symbol_count_ ? plan_.symbols[code - 1] : '\0';
    }
    return !evaluate_gene_literally(plan_, gene_symbols_,
                                    std::span<double>(outputs, static_cast<std::size_t>(cases_)));
}

bool ResultCache::look_up_in_table(const SymbolCode* gene, double* outputs) {
    // The gene spelled in the table's symbols: the same functions, its terminal as a.
    std::array<char, GENE_LENGTH> symbols;
    for (std::int32_t p = 0; p < GENE_LENGTH; ++p)
        symbols[p] = gene[p] > functions_ ? 'a' : plan_.symbol_of_code[gene[p]];
    const GeneResult result = look_up_gene(symbols);
    std::copy(result.outputs.begin(), result.outputs.end(), outputs);
    return result.failed;
}

bool ResultCache::compute_plain(const SymbolCode* gene, double* outputs) {
    // A gene read in order is its tree breadth first: node i's children follow the children of
    // every node before it. Such a gene's tree is whole, as its tail holds enough terminals.
    const std::int32_t* const arity = plan_.arity.data();
    std::int32_t nodes = 1;
    for (std::int32_t i = 0; i < nodes; ++i) {
        first_child_[i] = nodes;
        nodes += arity[gene[i]];
    }
    // Children come after their parent, so from the last node back every node's inputs are
    // ready: the same operation on the same values as the level walk, all cases at once. The
    // gene fails when any node fails for any case, in whatever order they are met. A terminal's
    // values are its column of the plan's, read where they are.
    const double* const terminal_values = plan_.terminal_values.data();
    const double** const value_of = node_inputs_.data();
    for (std::int32_t i = nodes - 1; i >= 0; --i) {
        const std::int32_t code = gene[i];
        if (code > functions_) {
            value_of[i] = terminal_values + std::int64_t{code - functions_ - 1} * cases_;
            continue;
        }
        double* const value = node_values_.data() + std::int64_t{i} * cases_;
        value_of[i] = value;
        const double* const x = value_of[first_child_[i]];
        const double* const y = arity[code] == 2 ? value_of[first_child_[i] + 1] : nullptr;
        const NodeFunction function = node_functions_[code];
        if (function != nullptr
                ? !function(x, y, value, cases_)
                : !apply_function_to_all(plan_.symbols[code - 1], x, y, value, cases_)) {
            std::fill(outputs, outputs + cases_, 0.0);
            return true;
        }
    }
    std::copy(value_of[0], value_of[0] + cases_, outputs);
    return false;
}

std::int32_t ResultCache::remember(const SymbolCode* gene) {
    const auto result = static_cast<std::int32_t>(failed_.size());
    results_.resize(results_.size() + static_cast<std::size_t>(cases_));
    double* const outputs = results_.data() + std::int64_t{result} * cases_;
    const char failed =
        (from_table_ ? look_up_in_table(gene, outputs) : compute_plain(gene, outputs)) ? 1 : 0;
    // Most genes compute values some other gene computed already (the classic head has 5^7
    // genes and about two thousand results): they share that result, bit for bit, so that
    // linking reads few results, which stay in the caches.
    // Found by a hash of the values' bytes, then compared whole: the map holds no copy of a
    // result, which with many cases would double the memory the results take.
    const std::size_t bytes = static_cast<std::size_t>(cases_) * sizeof(double);
    // A failure's zeros apart from valid zeros.
    const std::size_t hash =
        hash_values(outputs, cases_) ^ (failed != 0 ? 0x9E3779B97F4A7C15U : 0U);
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

std::int32_t ResultCache::result_index(const SymbolCode* gene, std::int32_t place) {
    // Breeding keeps tails all terminals, so such a gene is its head; any other is computed
    // apart, as is every gene when nothing is remembered. Plain genes come here only when their
    // heads are neither indexed in the table nor packed.
    bool plain = remember_;
    for (std::int32_t p = gene_length_ - 1; p >= head_ && plain; --p)
        plain = gene[p] > functions_ && gene[p] <= symbol_count_;
    for (std::int32_t p = head_ - 1; p >= 0 && plain; --p)
        plain = gene[p] >= 1 && gene[p] <= symbol_count_;
    if (!plain) {
        any_unremembered_ = true;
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

void ResultCache::operator()(std::span<const SymbolCode> codes, std::span<char> flags,
                             std::span<double> outputs) {
    nothing_known_.assign(flags.size() * static_cast<std::size_t>(plan_.genes), -1);
    (*this)(codes, nothing_known_, flags, outputs);
}

void ResultCache::operator()(std::span<const SymbolCode> codes, std::span<std::int32_t> known,
                             std::span<char> flags, std::span<double> outputs) {
    // Genes are read a word at a time, past the last gene into the image's spare codes; a
    // caller's codes without them (one chromosome read back from a file) are copied once.
    const std::size_t padded = flags.size() * static_cast<std::size_t>(plan_.length) + IMAGE_SPARE;
    if (codes.size() < padded) {
        padded_codes_.assign(padded, 0);
        std::copy(codes.begin(), codes.end(), padded_codes_.begin());
        codes = padded_codes_;
    }
    const auto gene_count = static_cast<std::int32_t>(flags.size()) * plan_.genes;
    forget_when_full(gene_count, known);
    // Every gene's result first, then the linking, so that the reads of scattered results
    // overlap instead of each waiting on the additions before it.
    look_up(codes, known);
    link(flags, outputs);
}

void ResultCache::forget_when_full(std::int32_t gene_count, std::span<std::int32_t> known) {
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

void ResultCache::look_up(std::span<const SymbolCode> codes, std::span<std::int32_t> known) {
    const auto gene_count = static_cast<std::int32_t>(known.size());
    any_unremembered_ = false;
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
    } else if (packed_keys_) {
        heads_.resize(unknown);
        if (whole_genes_) {
            pack_genes(codes.data(), which, shape_, key_bits_, heads_.data());
        } else if (word_packed_) {
            pack_heads_in_words(codes.data(), which, shape_, heads_.data());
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

void ResultCache::link(std::span<char> flags, std::span<double> outputs) {
    const auto population = static_cast<std::int32_t>(flags.size());
    const std::int32_t genes = plan_.genes;
    // Locals, not members: the stores below may alias anything, members included.
    const std::int32_t cases = cases_;
    const double* const results = results_.data();
    const char* const failed_results = failed_.data();
    const std::int32_t* const indexes = indexes_.data();
    char* const flag = flags.data();
    double* const totals = outputs.data();
    if (!any_unremembered_) {
        link_remembered_(kernels_, genes, cases, population, results, failed_results, indexes, flag,
                         totals);
        return;
    }
    const double* const unremembered = unremembered_.data();
    const char* const unremembered_failed = unremembered_failed_.data();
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
    link_by<0, 0>(kernels_, genes, cases, population, outputs_of, failed_in, flag, totals);
}

}  // namespace gep
