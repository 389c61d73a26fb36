#include "evaluation/general_evaluation.hpp"

#include <algorithm>
#include <cmath>

#include "evaluation/decoding.hpp"
#include "evaluation/evaluation.hpp"

namespace gep {

namespace {

// A gene's level grid for head h: h+1 levels of h+1 slots, EMPTY_CELL where nothing stands.
struct Grid {
    std::int32_t size = 0;  // levels and slots alike
    std::vector<char> cells;
    char at(std::int32_t level, std::int32_t slot) const { return cells[level * size + slot]; }
};

// Breadth-first, exactly as the classic decoding: a symbol that is neither the terminal nor a
// function takes its slot and leaves it empty; a gene too short for its tree is cut off.
Grid decode(std::int32_t head, std::span<const char> gene) {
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
            if (is_terminal_symbol(symbol)) {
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

}  // namespace

std::vector<std::string> gene_levels(const Experiment& experiment, std::span<const char> gene) {
    const Grid grid = decode(experiment.head, gene);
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
    const Grid grid = decode(experiment.head, gene);
    std::vector<double> values;
    for (std::size_t j = 0; j < experiment.cases.size(); ++j) {
        values.assign(grid.cells.size(), 0.0);
        for (std::size_t cell = 0; cell < grid.cells.size(); ++cell) {
            if (is_terminal_symbol(grid.cells[cell])) values[cell] = experiment.cases[j].a;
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

// Heads indexed directly up to this many; beyond, a map that is emptied when it holds this many.
constexpr std::int64_t TABLE_LIMIT = std::int64_t{1} << 20;

}  // namespace

GeneralEvaluator::GeneralEvaluator(const Experiment& experiment, bool remember)
    : experiment_(experiment),
      remember_(remember),
      head_(experiment.head),
      gene_length_(experiment.gene_length()),
      cases_(experiment.case_count()),
      symbol_count_(experiment.function_count() + 1),
      symbols_(experiment.symbols()) {
    std::int64_t heads = 1;
    for (std::int32_t k = 0; k < head_ && heads <= TABLE_LIMIT; ++k)
        heads *= symbol_count_;
    if (remember_ && heads <= TABLE_LIMIT) {
        table_.assign(static_cast<std::size_t>(heads), -1);
        // Room for every head's result at once: growing by doubling would hold the old and the
        // new copy together, half again the memory, and copy it. Only what is used is touched.
        results_.reserve(static_cast<std::size_t>(heads) * static_cast<std::size_t>(cases_));
        failed_.reserve(static_cast<std::size_t>(heads));
    }
    gene_symbols_.resize(static_cast<std::size_t>(gene_length_));
}

bool GeneralEvaluator::compute(const std::int32_t* gene, double* outputs) {
    for (std::int32_t p = 0; p < gene_length_; ++p) {
        const std::int32_t code = gene[p];
        // Codes outside the symbol table have no character; such a byte decodes to nothing.
        gene_symbols_[p] = code >= 1 && code <= symbol_count_ ? symbols_[code - 1] : '\0';
    }
    return !evaluate_gene_literally(experiment_, gene_symbols_,
                                    std::span<double>(outputs, static_cast<std::size_t>(cases_)));
}

std::int32_t GeneralEvaluator::remember(const std::int32_t* gene) {
    const auto result = static_cast<std::int32_t>(failed_.size());
    results_.resize(results_.size() + static_cast<std::size_t>(cases_));
    failed_.push_back(compute(gene, results_.data() + std::int64_t{result} * cases_) ? 1 : 0);
    return result;
}

std::int32_t GeneralEvaluator::result_index(const std::int32_t* gene, std::int32_t place) {
    // Breeding keeps tails all terminals, so such a gene is its head; any other is computed
    // apart, as is every gene when nothing is remembered.
    std::int64_t index = 0;
    bool plain = remember_;
    for (std::int32_t p = gene_length_ - 1; p >= head_ && plain; --p)
        plain = gene[p] == symbol_count_;
    for (std::int32_t p = head_ - 1; p >= 0 && plain; --p) {
        const std::int32_t digit = gene[p] - 1;
        plain = digit >= 0 && digit < symbol_count_;
        index = index * symbol_count_ + digit;
    }
    if (!plain) {
        apart_failed_[place] = compute(gene, apart_.data() + std::int64_t{place} * cases_) ? 1 : 0;
        return -1 - place;
    }
    if (!table_.empty()) {
        std::int32_t& slot = table_[static_cast<std::size_t>(index)];
        if (slot < 0) slot = remember(gene);
        return slot;
    }
    key_.assign(gene, gene + head_);
    if (const auto found = map_.find(key_); found != map_.end()) return found->second;
    const std::int32_t result = remember(gene);
    map_.emplace(key_, result);
    return result;
}

void GeneralEvaluator::operator()(std::span<const std::int32_t> codes, std::span<char> flags,
                                  std::span<double> outputs) {
    const auto population = static_cast<std::int32_t>(flags.size());
    const std::int32_t genes = experiment_.genes;
    const std::int32_t gene_count = population * genes;
    // Emptied before, never during, a generation: the indexes below must stay valid.
    if (table_.empty() && static_cast<std::int64_t>(map_.size()) + gene_count > TABLE_LIMIT) {
        map_.clear();
        results_.clear();
        failed_.clear();
    }
    // Every gene's result first, then the linking, so that the reads of scattered results
    // overlap instead of each waiting on the additions before it.
    indexes_.resize(static_cast<std::size_t>(gene_count));
    apart_.resize(static_cast<std::size_t>(gene_count) * cases_);
    apart_failed_.resize(static_cast<std::size_t>(gene_count));
    for (std::int32_t k = 0; k < gene_count; ++k)
        indexes_[k] = result_index(codes.data() + std::int64_t{k} * gene_length_, k);
    for (std::int32_t c = 0; c < population; ++c) {
        const std::span<double> total =
            outputs.subspan(static_cast<std::size_t>(c) * cases_, static_cast<std::size_t>(cases_));
        std::fill(total.begin(), total.end(), 0.0);
        bool failed = false;
        for (std::int32_t g = 0; g < genes && !failed; ++g) {
            const std::int32_t index = indexes_[c * genes + g];
            const double* gene_outputs = index >= 0
                                             ? results_.data() + std::int64_t{index} * cases_
                                             : apart_.data() + std::int64_t{-1 - index} * cases_;
            failed = index >= 0 ? failed_[index] != 0 : apart_failed_[-1 - index] != 0;
            // Linked gene by gene from 0.0 in gene order, as the classic evaluation does.
            for (std::int32_t j = 0; j < cases_; ++j)
                total[j] += gene_outputs[j];
        }
        flags[c] = failed ? STATUS_FAILED : STATUS_VALID;
        if (failed) std::fill(total.begin(), total.end(), 0.0);
    }
}

void compute_general_fitness(const Experiment& experiment, std::span<const char> flags,
                             std::span<const double> outputs, std::span<std::int32_t> fitness,
                             std::span<double> relative, GeneralStatistics& statistics) {
    const auto population = static_cast<std::int32_t>(flags.size());
    const std::int32_t cases = experiment.case_count();
    statistics.best_index = 0;
    statistics.best_fitness = 0;
    std::int64_t sum = 0;
    for (std::int32_t c = 0; c < population; ++c) {
        std::int32_t total = 0;
        for (std::int32_t j = 0; j < cases; ++j) {
            double distance = std::fabs(experiment.cases[j].target -
                                        outputs[static_cast<std::size_t>(c) * cases + j]);
            if (distance > SELECTION_RANGE) distance = SELECTION_RANGE;
            total = static_cast<std::int32_t>(total + (SELECTION_RANGE - distance));
        }
        fitness[c] = flags[c] == STATUS_VALID ? total : 0;
        if (fitness[c] >= statistics.best_fitness) {
            statistics.best_fitness = fitness[c];
            statistics.best_index = c;
        }
        sum += fitness[c];
    }
    // Every partial sum is a whole number far below 2^53, so the double sum is exact.
    statistics.average_fitness = static_cast<double>(sum) * (1.0 / population);
    double relative_sum = 0.0;
    for (std::int32_t c = 0; c < population; ++c) {
        relative[c] = fitness[c] / statistics.average_fitness;
        relative_sum += relative[c];
    }
    statistics.relative_fitness_sum = relative_sum;
}

}  // namespace gep
