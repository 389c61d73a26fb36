// The literal evaluation: decoded genes walked bottom-up over the fitness cases, level by level,
// for either form of sizes. It is the reference every faster evaluation is held against.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "evaluation/decoding.hpp"
#include "genome/constant_domain.hpp"
#include "genome/genome.hpp"
#include "genome/plan.hpp"

namespace gep {

inline constexpr char STATUS_VALID = 'T';
inline constexpr char STATUS_FAILED = 'E';

// The double nearest 1.797693e308; results beyond it in magnitude, infinities included, fail.
inline constexpr double VALUE_LIMIT = 1.797693e308;
inline constexpr double INTEGER_OPERAND_LIMIT = 2147483647.0;

using StatusFlags = std::array<char, POPULATION_SIZE>;
using CaseValues = std::array<double, FITNESS_CASE_COUNT>;
using GeneOutputTable = std::array<std::array<CaseValues, GENES_PER_CHROMOSOME>, POPULATION_SIZE>;
using ChromosomeOutputTable = std::array<CaseValues, POPULATION_SIZE>;

struct EvaluationTables {
    StatusFlags flags{};
    GeneOutputTable gene_outputs{};
    ChromosomeOutputTable chromosome_outputs{};
};

constexpr bool is_outside(double value) {
    return value < -VALUE_LIMIT || value > VALUE_LIMIT;
}

// Applies one library function; x is the only or left operand, y the right one. Returns false
// when the operation fails, leaving `result` unspecified.
bool apply_function(char function, double x, double y, double& result);
// The function on `count` pairs: out[j] from x[j] and y[j] (y null for a unary function, which
// reads 0.0), as apply_function does each; false when it fails for any j.
bool apply_function_to_all(char function, const double* x, const double* y, double* out,
                           std::int32_t count);

// The bottom-up walk of one case over a decoded gene of `size` levels of `size` slots, the one
// walk of both forms of sizes: `cell(level, slot)` is a symbol or EMPTY_CELL, `value(level,
// slot)` its value, the terminals' loaded. Every function's value replaces its cell's; the root's
// ends at (0, 0). False at the first function that fails.
template <typename Cell, typename Value>
bool walk_levels(std::int32_t size, Cell cell, Value value) {
    for (std::int32_t level = size - 1; level >= 1; --level) {
        if (cell(level, 0) == EMPTY_CELL) continue;
        std::int32_t cursor = 0;
        for (std::int32_t slot = 0; slot < size; ++slot) {
            const char parent = cell(level - 1, slot);
            const std::int32_t arity = function_arity(parent);
            if (arity <= 0) continue;
            // A function whose operands are not all there ends the walk; only a malformed gene
            // can lack them.
            if (cursor + arity > size || cell(level, cursor) == EMPTY_CELL ||
                cell(level, cursor + arity - 1) == EMPTY_CELL) {
                break;
            }
            const double x = value(level, cursor);
            const double y = arity == 2 ? value(level, cursor + 1) : 0.0;
            cursor += arity;
            double result = 0.0;
            if (!apply_function(parent, x, y, result)) return false;
            value(level - 1, slot) = result;
            if (cursor >= size || cell(level, cursor) == EMPTY_CELL) break;
        }
    }
    return true;
}

// The literal answer for one gene of any experiment: decoded into its grid and walked case by
// case. `outputs` gets one value per case, all 0.0 when the gene fails; returns false when it
// fails.
bool evaluate_gene_literally(const EnginePlan& plan, std::span<const char> gene,
                             std::span<double> outputs);

// The same for a gene that may hold the terminal `?` (genome/constant_domain.hpp): the i-th `?`
// of its expressed part, in reading order, has the value constants[domain[i]], in every case.
// A `?` without a domain entry, or whose entry is past the constants, reads 0.0.
bool evaluate_gene_literally(const EnginePlan& plan, std::span<const char> gene,
                             std::span<const std::uint8_t> domain,
                             std::span<const double> constants, std::span<double> outputs);

// Writes the value of a into every terminal cell of one gene.
void load_terminals(const LevelGrid& grid, ValueGrid& values, double a);

// Writes case j's value of a into every terminal cell of every gene.
void load_fitness_case(std::int32_t j, const PopulationGrids& grids, PopulationValueGrids& values);

// Computes every function node of one gene into its value grid; false at the first failure.
bool evaluate_gene(const LevelGrid& grid, ValueGrid& values);

// The case-major walk: flags, gene outputs and the outputs of genes linked by addition.
void evaluate_population(const PopulationGrids& grids, PopulationValueGrids& values,
                         EvaluationTables& tables);

using GeneSymbols = std::span<const char, GENE_LENGTH>;

// One gene's outputs over the cases, or its failure.
struct GeneResult {
    bool failed;
    CaseValues outputs;  // all 0.0 when failed
};

// The literal answer for one gene: decoded into its grid and walked case by case.
GeneResult evaluate_gene_by_grid(GeneSymbols gene);

}  // namespace gep
