// Decoding, evaluation and fitness for an experiment of any shape: head h, any functions of the
// library, any cases. The same walk as the classic experiment's level grids, with h+1 levels of
// h+1 slots; the classic experiment keeps its own compiled-in tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "experiment/experiment.hpp"
#include "genome/genome.hpp"
#include "random/kernel_choice.hpp"

namespace gep {

// One gene's tree, level by level: the symbols of each level from slot 0, as the drawing needs.
std::vector<std::string> gene_levels(const Experiment& experiment, std::span<const char> gene);

// The literal answer for one gene: decoded into its grid and walked case by case. `outputs`
// gets one value per case, all 0.0 when the gene fails; returns false when it fails.
bool evaluate_gene_literally(const Experiment& experiment, std::span<const char> gene,
                             std::span<double> outputs);

// Flags ('T' or 'E') and linked outputs (population x cases, chromosome-major) for a whole
// population of codes. Every gene's result is remembered: by a table indexed by its key when
// the experiment's keys are few, otherwise by a bounded map; both give the literal answer. With
// one terminal a gene's key is its head, as its tail holds that terminal alone; with several
// it is the whole gene.
class GeneralEvaluator {
  public:
    // What turns a gene's head into its index: head h, gene length, symbol count, and the weight
    // of each head position.
    struct HeadShape {
        std::int32_t head = 0;
        std::int32_t length = 0;
        std::uint32_t symbols = 0;
        std::vector<std::uint32_t> weights;
        std::uint32_t first_terminal = 0;  // F+1
    };
    // Every gene's index into the table, or all ones for a gene that is not a head followed by
    // terminals.
    using HeadIndexer = void (*)(const SymbolCode* codes, std::span<const std::int32_t> which,
                                 const HeadShape& shape, std::uint64_t* heads);

    // Heads are indexed directly up to `limit` of them; beyond, a map that is emptied when it
    // would hold more than `limit` results (2^16 at most).
    static constexpr std::int64_t LIMIT = std::int64_t{1} << 20;
    explicit GeneralEvaluator(const Experiment& experiment, bool remember = true,
                              std::int64_t limit = LIMIT);

    void operator()(std::span<const SymbolCode> codes, std::span<char> flags,
                    std::span<double> outputs);
    // The same, with what is known of each gene from the generation before: `known[k]` is the
    // result this evaluator gave gene k when the gene has not changed since, or negative. Genes
    // not known are looked up; `known` then holds every result the next generation may reuse.
    void operator()(std::span<const SymbolCode> codes, std::span<std::int32_t> known,
                    std::span<char> flags, std::span<double> outputs);

  private:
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
    // The gene's outputs into `outputs`; true when it fails.
    bool compute(const SymbolCode* gene, double* outputs);
    // The same for a gene whose head holds symbols and whose tail holds terminals only.
    bool compute_plain(const SymbolCode* gene, double* outputs);

    // Results by head for heads of up to 16 codes, packed four bits a code (codes are 1 to 12,
    // so no key is 0): open addressing with linear probing, kept at most half full.
    class PackedHeads {
      public:
        // The result remembered for `key`, or a new entry of -1 to be set.
        std::int32_t& operator[](std::uint64_t key);
        // Asks memory for the place where `key` is looked for first.
        void prefetch(std::uint64_t key) const;
        std::size_t size() const { return size_; }
        void clear();

      private:
        struct Entry {
            std::uint64_t key = 0;  // 0: empty
            std::int32_t value = -1;
        };
        std::size_t place(std::uint64_t key) const {
            // Fibonacci hashing: the product's high bits spread keys that differ in few codes.
            return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
        }
        void grow();
        std::vector<Entry> entries_;
        std::size_t size_ = 0;
        int shift_ = 64;
    };
    static constexpr std::int32_t PACKED_HEAD_LIMIT = 16;

    const Experiment& experiment_;
    Kernels kernels_ = chosen_kernels();
    bool remember_;
    std::int64_t limit_;
    std::int32_t head_, gene_length_, cases_, symbol_count_;
    std::string symbols_;
    std::int32_t functions_;           // F: codes above are terminals
    bool whole_genes_;                 // several terminals: genes are told apart by their tails too
    std::int32_t key_length_;          // the codes a gene is remembered by, from its start
    std::int32_t key_bits_;            // bits a code takes in a packed key
    std::vector<std::int32_t> table_;  // by head index; -1: not yet known
    HeadShape shape_;
    HeadIndexer index_heads_ = nullptr;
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
    std::vector<char> gene_symbols_;
    std::vector<std::int32_t> arities_;  // by code: 0 for the terminal
    std::vector<std::int32_t> first_child_;
    std::vector<double> node_values_;  // cases_ values per node
    std::vector<double> case_values_;  // per variable, its value in each case
    std::vector<double> constant_values_;
};

struct GeneralStatistics {
    std::int32_t best_index = 0;
    std::int32_t best_fitness = 0;
    double average_fitness = 0.0;
    double relative_fitness_sum = 0.0;
};

// Fitness of every chromosome (0 where flagged 'E'), the last best, then the population's
// statistics: the average as sum x (1.0/N), the relative fitness and its sum.
void compute_general_fitness(const Experiment& experiment, std::span<const char> flags,
                             std::span<const double> outputs, std::span<std::int32_t> fitness,
                             std::span<double> relative, GeneralStatistics& statistics);

}  // namespace gep
