/*
 * Evaluates genes on fitness cases. apply defines each function symbol on one or two doubles and
 * reports failure on a domain error or a result that is_outside rejects. dispatch turns a runtime
 * symbol into a compile-time one, so that each loop is instantiated per function. The fixed form
 * loads a case's input into every terminal cell of the decoded grids, walks each gene with
 * walk_levels and sums a chromosome's gene roots. The run-time form decodes one gene against the
 * plan and any constants, then walks it case by case.
 */
#include "evaluation/evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace gep {

namespace {

bool is_integral(double value) {
    // fmod of an infinity or of NaN is NaN, so neither counts as integral; 3.0 does, 3.5 does not.
    return std::fmod(value, 1.0) == 0.0;
}

bool within_integer_operand_limit(double value) {
    // Bounds the operands of '%' before they are cast to std::int32_t.
    return value >= -INTEGER_OPERAND_LIMIT && value <= INTEGER_OPERAND_LIMIT;
}

}  // namespace

namespace {

// Function F on x and y (y unused by a unary function) into `result`; false when it fails.
template <char F>
inline bool apply(double x, double y, double& result) {
    if constexpr (F == 'Q') {
        // A negative argument fails instead of giving NaN.
        if (x < 0.0) return false;
        result = std::sqrt(x);
        return true;
    } else if constexpr (F == 'F') {
        result = std::floor(x);
        return true;
    } else if constexpr (F == 'T') {
        result = std::ceil(x);
        return true;
    } else if constexpr (F == 'E') {
        result = std::exp(x);
        // exp can overflow, and is_outside decides whether the result is kept.
        return !is_outside(result);
    } else if constexpr (F == 'L') {
        // The log of zero is minus infinity and the log of a negative number is NaN, so both fail.
        if (x <= 0.0) return false;
        result = std::log(x);
        return true;
    } else if constexpr (F == 'S' || F == 'C') {
        // Finite arguments give finite results; the argument is tested as a guard all the same.
        if (!std::isfinite(x)) return false;
        result = F == 'S' ? std::sin(x) : std::cos(x);
        return std::isfinite(result);
    } else if constexpr (F == 'N') {
        if (!std::isfinite(x)) return false;
        result = -x;
        return !is_outside(result);
    } else if constexpr (F == 'I') {
        // Zero would give an infinite reciprocal.
        if (x == 0.0 || !std::isfinite(x)) return false;
        result = 1.0 / x;
        return !is_outside(result);
    } else if constexpr (F == '*') {
        result = x * y;
        return !is_outside(result);
    } else if constexpr (F == '/') {
        // Division by zero fails before it can produce an infinity or NaN.
        if (y == 0.0) return false;
        result = x / y;
        return !is_outside(result);
    } else if constexpr (F == '%') {
        // Both operands must be whole numbers within the limit before the casts: 7.0 % 2.0 gives
        // 1, while 7.5 % 2.0 fails.
        if (!is_integral(x) || !is_integral(y)) return false;
        if (!within_integer_operand_limit(x) || !within_integer_operand_limit(y)) return false;
        const auto divisor = static_cast<std::int32_t>(y);
        const auto dividend = static_cast<std::int32_t>(x);
        // The remainder takes the dividend's sign, so -7 % 3 gives -1 and 7 % -3 gives 1.
        if (divisor == 0) return false;
        result = static_cast<double>(dividend % divisor);
        return true;
    } else if constexpr (F == 'P') {
        // Zero to a negative power divides by zero, and a negative base to a fractional power is
        // not real. So 0^-1 and (-8)^0.5 fail, while (-2)^3 gives -8.
        if (x == 0.0 && y < 0.0) return false;
        if (x < 0.0 && !is_integral(y)) return false;
        result = std::pow(x, y);
        return !is_outside(result);
    } else if constexpr (F == '+') {
        result = x + y;
        return !is_outside(result);
    } else if constexpr (F == '-') {
        result = x - y;
        return !is_outside(result);
    } else {
        // No symbol that dispatch passes reaches this branch; any other constant fails.
        return false;
    }
}

// Calls visit with the function symbol as a constant; false for a symbol that is none.
template <typename Visit>
inline bool dispatch(char function, Visit visit) {
    // Each case instantiates apply for one symbol, so the switch is decided once per call.
    switch (function) {
        case 'Q':
            return visit(std::integral_constant<char, 'Q'>{});
        case 'F':
            return visit(std::integral_constant<char, 'F'>{});
        case 'T':
            return visit(std::integral_constant<char, 'T'>{});
        case 'E':
            return visit(std::integral_constant<char, 'E'>{});
        case 'L':
            return visit(std::integral_constant<char, 'L'>{});
        case '*':
            return visit(std::integral_constant<char, '*'>{});
        case '/':
            return visit(std::integral_constant<char, '/'>{});
        case '%':
            return visit(std::integral_constant<char, '%'>{});
        case 'P':
            return visit(std::integral_constant<char, 'P'>{});
        case '+':
            return visit(std::integral_constant<char, '+'>{});
        case '-':
            return visit(std::integral_constant<char, '-'>{});
        case 'S':
            return visit(std::integral_constant<char, 'S'>{});
        case 'C':
            return visit(std::integral_constant<char, 'C'>{});
        case 'N':
            return visit(std::integral_constant<char, 'N'>{});
        case 'I':
            return visit(std::integral_constant<char, 'I'>{});
        default:
            // A symbol that is not a known function fails.
            return false;
    }
}

}  // namespace

bool apply_function(char function, double x, double y, double& result) {
    return dispatch(function, [&](auto f) { return apply<decltype(f)::value>(x, y, result); });
}

bool apply_function_to_all(char function, const double* x, const double* y, double* out,
                           std::int32_t count) {
    // One dispatch for all the values, not one per value.
    // One dispatch for all the values, not one per value.
    return dispatch(function, [&](auto f) {
        // A unary function gets no y array and sees 0.0. The loop stops at the first failing
        // value: earlier outputs stay written and later ones are left as they were.
        for (std::int32_t j = 0; j < count; ++j) {
            if (!apply<decltype(f)::value>(x[j], y != nullptr ? y[j] : 0.0, out[j])) return false;
        }
        return true;
    });
}

void load_terminals(const LevelGrid& grid, ValueGrid& values, double a) {
    for (std::int32_t level = 0; level < GRID_LEVELS; ++level) {
        for (std::int32_t slot = 0; slot < GRID_SLOTS; ++slot) {
            // Every terminal cell takes the same input a. Function cells keep their values until
            // the walk writes them.
            if (is_terminal_symbol(grid[level][slot])) values[level][slot] = a;
        }
    }
}

void load_fitness_case(std::int32_t j, const PopulationGrids& grids, PopulationValueGrids& values) {
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c) {
        for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
            // Case j's input is loaded into every gene of every chromosome before any gene is
            // walked.
            load_terminals(grids[c][g], values[c][g], FITNESS_CASES.inputs[j]);
        }
    }
}

bool evaluate_gene(const LevelGrid& grid, ValueGrid& values) {
    // The walk leaves the root's value in values[0][0], which callers read as the gene's output.
    return walk_levels(
        GRID_LEVELS, [&grid](std::int32_t level, std::int32_t slot) { return grid[level][slot]; },
        [&values](std::int32_t level, std::int32_t slot) -> double& {
            return values[level][slot];
        });
}

bool evaluate_gene_literally(const EnginePlan& plan, std::span<const char> gene,
                             std::span<double> outputs) {
    // With no constants, '?' is not a terminal, so the gene decodes from the plan's terminals
    // alone.
    return evaluate_gene_literally(plan, gene, {}, {}, outputs);
}

bool evaluate_gene_literally(const EnginePlan& plan, std::span<const char> gene,
                             std::span<const std::uint8_t> domain,
                             std::span<const double> constants, std::span<double> outputs) {
    // `?` is a terminal only where the gene has constants, so a gene without them decodes as it
    // always has.
    std::string terminals = std::string(
        std::string_view(plan.symbols).substr(static_cast<std::size_t>(plan.functions)));
    const bool questions = !constants.empty();
    if (questions) terminals += CONSTANT_TERMINAL;
    const LevelCells grid = decode_gene_cells(plan.head, gene, terminals);
    // Level by level, slot by slot is the order the gene's symbols were read in.
    std::vector<double> question_values;
    // Each '?' takes a constant in the order the cells were written. A missing domain entry, or an
    // index past the constants, gives 0.0. With domain {2} and constants {1.5, 0.25, 4.0}, the
    // first '?' is 4.0 and a second is 0.0.
    for (const char cell : grid.cells) {
        if (!questions || cell != CONSTANT_TERMINAL) continue;
        const std::size_t i = question_values.size();
        const std::size_t index = i < domain.size() ? domain[i] : constants.size();
        question_values.push_back(index < constants.size() ? constants[index] : 0.0);
    }
    std::vector<double> values;
    for (std::int32_t j = 0; j < plan.cases; ++j) {
        // Values are reset for each case, so function cells start at 0.0 and nothing carries over
        // from the previous case.
        values.assign(grid.cells.size(), 0.0);
        std::size_t met = 0;
        for (std::size_t cell = 0; cell < grid.cells.size(); ++cell) {
            if (questions && grid.cells[cell] == CONSTANT_TERMINAL) {
                values[cell] = question_values[met++];
                continue;
            }
            const std::size_t t = terminals.find(grid.cells[cell]);
            // Function cells and EMPTY_CELL are not terminals and keep 0.0 for the walk to fill.
            if (t == std::string::npos) continue;
            // terminal_values holds each terminal's values case after case: with 10 cases,
            // terminal 2 in case 3 is at index 23.
            values[cell] = plan.terminal_values[t * static_cast<std::size_t>(plan.cases) +
                                                static_cast<std::size_t>(j)];
        }
        const bool valid = walk_levels(
            grid.size,
            [&grid](std::int32_t level, std::int32_t slot) { return grid.at(level, slot); },
            [&values, &grid](std::int32_t level, std::int32_t slot) -> double& {
                return values[static_cast<std::size_t>(level) *
                                  static_cast<std::size_t>(grid.size) +
                              static_cast<std::size_t>(slot)];
            });
        // One failing case fails the whole gene, and every output, including those of earlier
        // cases, is zeroed.
        if (!valid) {
            std::fill(outputs.begin(), outputs.end(), 0.0);
            return false;
        }
        // Cell 0 is level 0, slot 0: the root.
        outputs[static_cast<std::size_t>(j)] = values[0];
    }
    return true;
}

void evaluate_population(const PopulationGrids& grids, PopulationValueGrids& values,
                         EvaluationTables& tables) {
    // Every chromosome starts valid and every gene output starts at zero.
    tables.flags.fill(STATUS_VALID);
    for (auto& chromosome : tables.gene_outputs) {
        for (auto& gene : chromosome)
            gene.fill(0.0);
    }
    for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
        load_fitness_case(j, grids, values);
        for (std::int32_t c = 0; c < POPULATION_SIZE; ++c) {
            // A chromosome that failed in an earlier case is not walked again.
            if (tables.flags[c] != STATUS_VALID) continue;
            for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
                if (!evaluate_gene(grids[c][g], values[c][g])) {
                    tables.flags[c] = STATUS_FAILED;
                    // One failing gene fails the chromosome, and its remaining genes are skipped
                    // for this case.
                    break;
                }
                tables.gene_outputs[c][g][j] = values[c][g][0][0];
            }
        }
    }
    // A valid chromosome's output per case is the sum of its genes' roots; a failed chromosome's
    // outputs stay zero. For example, gene outputs 1.0, -2.0 and 0.5 with the rest at 0.0 give
    // 0.5.
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c) {
        auto& outputs = tables.chromosome_outputs[c];
        outputs.fill(0.0);
        if (tables.flags[c] != STATUS_VALID) continue;
        for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
            double total = 0.0;
            for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
                total += tables.gene_outputs[c][g][j];
            }
            outputs[j] = total;
        }
    }
}

GeneResult evaluate_gene_by_grid(GeneSymbols gene) {
    LevelGrid grid;
    decode_gene(gene, grid);
    GeneResult result{false, {}};
    for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
        // A fresh zeroed grid for each case, so no value from the previous case is read.
        ValueGrid values{};
        load_terminals(grid, values, FITNESS_CASES.inputs[j]);
        // The first failing case ends the evaluation with the first field set and
        // value-initialized outputs, discarding outputs already computed.
        if (!evaluate_gene(grid, values)) return GeneResult{true, {}};
        result.outputs[j] = values[0][0];
    }
    return result;
}

}  // namespace gep
