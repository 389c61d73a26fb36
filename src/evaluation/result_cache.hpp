// The evaluator of run-time sizes: every gene's result computed once and remembered, so that a
// generation computes only the genes never met before and links the rest from what is known.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "evaluation/gene_keys.hpp"
#include "evaluation/packed_heads.hpp"
#include "experiment/experiment.hpp"
#include "genome/genome.hpp"
#include "genome/plan.hpp"
#include "random/kernel_choice.hpp"

namespace gep {

// Flags and totals of a population whose every gene has a remembered result.
using RememberedLinker = void (*)(Kernels kernels, std::int32_t genes, std::int32_t cases,
                                  std::int32_t population, const double* results,
                                  const char* failed_results, const std::int32_t* indexes,
                                  char* flags, double* totals);

// A function applied to a node's inputs in every case; false when it fails in any.
using NodeFunction = bool (*)(const double* x, const double* y, double* out, std::int32_t count);

// Flags ('T' or 'E') and linked outputs (population x cases, chromosome-major) for a whole
// population of codes. Every gene's result is remembered: by a table indexed by its key when
// the experiment's keys are few, otherwise by a bounded map; both give the literal answer. With
// one terminal a gene's key is its head, as its tail holds that terminal alone; with several
// it is the whole gene. Results that compute the same values, bit for bit, are one result.
class ResultCache {
  public:
    // Heads are indexed directly up to `limit` of them; beyond, a map that is emptied when it
    // would hold more than `limit` results (2^16 at most). `remember` false computes every gene
    // literally each time: the reference to test against.
    static constexpr std::int64_t LIMIT = std::int64_t{1} << 20;
    // The most address space the remembered results may take; pages are touched only as
    // results are found.
    static constexpr std::int64_t RESULT_BYTES = std::int64_t{1} << 28;
    // The results the map of longer heads holds before it is emptied.
    static constexpr std::int64_t MAP_RESULTS = std::int64_t{1} << 16;
    explicit ResultCache(const EnginePlan& plan, bool remember = true, std::int64_t limit = LIMIT);
    // For a caller that has only the experiment: the cache makes and keeps its own plan.
    explicit ResultCache(const Experiment& experiment, bool remember = true,
                         std::int64_t limit = LIMIT);
    ResultCache(const ResultCache&) = delete;
    ResultCache& operator=(const ResultCache&) = delete;

    void operator()(std::span<const SymbolCode> codes, std::span<char> flags,
                    std::span<double> outputs);
    // The same, with what is known of each gene from the generation before: `known[k]` is the
    // result this evaluator gave gene k when the gene has not changed since, or negative. Genes
    // not known are looked up; `known` then holds every result the next generation may reuse.
    void operator()(std::span<const SymbolCode> codes, std::span<std::int32_t> known,
                    std::span<char> flags, std::span<double> outputs);

  private:
    ResultCache(std::unique_ptr<const EnginePlan> plan, bool remember, std::int64_t limit);

    // The gene's result: an index into results_, or -1 - place for one computed into
    // unremembered_ at `place` (a gene of a malformed shape, or any gene when nothing is
    // remembered).
    std::int32_t result_index(const SymbolCode* gene, std::int32_t place);

    std::int32_t remember(const SymbolCode* gene);
    // Empties the remembered results when this generation's genes might not fit beside them.
    void forget_when_full(std::int32_t gene_count, std::span<std::int32_t> known);
    // Every gene's result number into indexes_, looking up only the genes not known.
    void look_up(std::span<const SymbolCode> codes, std::span<std::int32_t> known);
    // Each chromosome's flag and outputs from its genes' results in indexes_.
    void link(std::span<char> flags, std::span<double> outputs);
    // The gene's outputs into `outputs` by the literal walk; true when it fails.
    bool compute(const SymbolCode* gene, double* outputs);
    // The same for a gene whose head holds symbols and whose tail holds terminals only.
    bool compute_plain(const SymbolCode* gene, double* outputs);
    // The same from the gene table generated at build time, where from_table_ says it holds it.
    bool look_up_in_table(const SymbolCode* gene, double* outputs);

    std::unique_ptr<const EnginePlan> own_plan_;  // only when made from an experiment
    const EnginePlan& plan_;
    Kernels kernels_ = chosen_kernels();
    bool remember_;
    std::int64_t limit_;
    std::int32_t head_, gene_length_, cases_, symbol_count_;
    std::int32_t functions_;  // F: codes above are terminals
    bool whole_genes_;        // several terminals: genes are told apart by their tails too
    // The fixed sizes' gene and case counts: linked with them as constants.
    bool fixed_link_;
    // The linking of a generation of remembered results, chosen for the counts once.
    RememberedLinker link_remembered_ = nullptr;
    // Results of plain genes come from the generated gene table.
    bool from_table_ = false;
    // Some gene of this generation was computed apart from the remembered results.
    bool any_unremembered_ = false;
    std::int32_t key_length_;          // the codes a gene is remembered by, from its start
    std::int32_t key_bits_;            // bits a code takes in a packed key
    std::vector<std::int32_t> table_;  // by head index; -1: not yet known
    KeyShape shape_;
    KeyIndexer index_heads_ = nullptr;
    // Heads packed in a word for the map, and read as two 16-byte words when the genes fit.
    bool packed_keys_ = false;
    bool word_packed_ = false;
    std::vector<std::uint64_t> heads_;  // per gene looked up: its table index or packed key
    PackedHeads packed_;
    std::unordered_map<std::string, std::int32_t> map_;  // longer heads
    std::vector<double> results_;                        // cases_ values per result
    // A distinct result by the hash of its values' bytes.
    std::unordered_map<std::size_t, std::int32_t> distinct_;
    std::vector<char> failed_;  // per result
    std::string key_;
    std::vector<double> unremembered_;
    std::vector<char> unremembered_failed_;
    std::vector<std::int32_t> indexes_;
    std::vector<std::int32_t> unknown_;
    std::vector<std::int32_t> nothing_known_;
    std::vector<SymbolCode> padded_codes_;  // codes handed without an image's spare codes
    std::vector<char> gene_symbols_;
    std::vector<std::int32_t> first_child_;
    // By code: the arithmetic functions over all cases at once; the others, none (one case
    // after another, stopping at the first that fails).
    std::array<NodeFunction, 256> node_functions_{};
    std::vector<double> node_values_;         // cases_ values per node
    std::vector<const double*> node_inputs_;  // per node: where its values are
};

}  // namespace gep
