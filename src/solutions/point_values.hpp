// Formulas at points: the variables' values at a case or a point searched, a formula's value
// there in doubles with the engine's functions, and the grid searched for a difference.
#pragma once

#include <ginac/ginac.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/experiment.hpp"
#include "solutions/experiment_formula.hpp"
#include "solutions/expression_tree.hpp"

namespace gep::exact_formula {

using GiNaC::ex;
using GiNaC::numeric;

// Whether `formula` holds any of the letters' symbols.
bool has_variable(const ex& formula, std::string_view letters);

// Values of the variables, in the experiment's order: a case's, or a point searched.
struct Point {
    std::string_view letters;
    std::vector<double> values;

    GiNaC::exmap substitution() const {
        GiNaC::exmap map;
        for (std::size_t v = 0; v < letters.size(); ++v)
            map[variable_symbol(letters[v])] = numeric(values[v]);
        return map;
    }
    // The values as the exact rationals the doubles are.
    GiNaC::exmap exact_substitution() const;
    std::optional<double> value_of(const ex& symbol) const {
        for (std::size_t v = 0; v < letters.size(); ++v) {
            if (symbol.is_equal(variable_symbol(letters[v]))) return values[v];
        }
        return std::nullopt;
    }
    // "a = 2", "x = 1, y = 0.5".
    std::string text() const {
        std::string text;
        for (std::size_t v = 0; v < letters.size(); ++v)
            text += (v == 0 ? "" : ", ") + std::string(1, letters[v]) + " = " +
                    shortest_text(values[v]);
        return text;
    }
};

Point case_point(const Experiment& experiment, const ExperimentCase& c);

// A double as the exact rational it is.
numeric exact_number(double value);

// The engine's value limit as an exact number.
const numeric& value_limit();

// Magnitudes met on the way to a value, which bound what rounding can have moved it by.
struct Checked {
    double value = 0.0;
    double largest = 0.0;
};

// Folds one more operation into a value the engine's way; false where the engine would fail.
bool apply_checked(char function, double x, double y, Checked& into);

// A formula's value at `point` in doubles, each part as the engine's function for it, so that a
// power of a negative number is real where the engine's is; none where one fails, and for any
// part that is none of the engine's functions.
std::optional<Checked> formula_value(const ex& formula, const Point& point);

// The value at `point` in doubles, where it is real and within the engine's limit. Where GiNaC
// finds a power of a negative number complex the engine's way decides, whose power is real where
// the exponent is whole.
std::optional<Checked> value_at(const ex& formula, const Point& point);

// Over the letters, the points searched for a difference: for one variable, whole a from 1 to
// 16, then 0 to -16, then k + 0.5, k + 0.3 and k + 0.7 of either sign; for several, a grid of
// those values within 500 points, the last variable varying fastest.
std::vector<Point> search_grid(std::string_view letters);

// Each terminal's value at one case, by its symbol.
using TerminalValues = std::array<double, 256>;

TerminalValues terminal_values(const Experiment& experiment, const ExperimentCase& c);

// A gene's value at one case node by node, as the engine computes it; none where a node fails.
std::optional<Checked> gene_value(const GeneTree& tree, std::int32_t index,
                                  const TerminalValues& terminals);

}  // namespace gep::exact_formula
