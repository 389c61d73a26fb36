#include "solutions/point_values.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "evaluation/evaluation.hpp"
#include "solutions/formula.hpp"

namespace gep::exact_formula {

// Whether `formula` holds any of the letters' symbols.
bool has_variable(const ex& formula, std::string_view letters) {
    return std::any_of(letters.begin(), letters.end(),
                       [&formula](char letter) { return formula.has(variable_symbol(letter)); });
}

Point case_point(const Experiment& experiment, const ExperimentCase& c) {
    Point point{experiment.variables, {}};
    for (std::size_t v = 0; v < experiment.variables.size(); ++v)
        point.values.push_back(c.value(v));
    return point;
}

// A double as the exact rational it is.
numeric exact_number(double value) {
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent);
    const auto digits = static_cast<long>(std::ldexp(mantissa, 53));
    return numeric(digits) * GiNaC::pow(numeric(2), numeric(exponent - 53));
}

GiNaC::exmap Point::exact_substitution() const {
    GiNaC::exmap map;
    for (std::size_t v = 0; v < letters.size(); ++v)
        map[variable_symbol(letters[v])] = exact_number(values[v]);
    return map;
}

const numeric& value_limit() {
    static const numeric limit = exact_number(VALUE_LIMIT);
    return limit;
}

// Folds one more operation into a value the engine's way; false where the engine would fail.
bool apply_checked(char function, double x, double y, Checked& into) {
    if (!apply_function(function, x, y, into.value)) return false;
    into.largest = std::max(into.largest, std::fabs(into.value));
    return true;
}

// A formula's value at `point` in doubles, each part as the engine's function for it, so that a
// power of a negative number is real where the engine's is; none where one fails, and for any
// part that is none of the engine's functions.
std::optional<Checked> formula_value(const ex& formula, const Point& point) {
    if (GiNaC::is_a<numeric>(formula)) {
        const numeric& number = GiNaC::ex_to<numeric>(formula);
        if (!number.is_real()) return std::nullopt;
        const double value = number.to_double();
        if (!std::isfinite(value) || is_outside(value)) return std::nullopt;
        return Checked{value, std::fabs(value)};
    }
    if (GiNaC::is_a<GiNaC::symbol>(formula)) {
        const std::optional<double> value = point.value_of(formula);
        if (!value) return std::nullopt;
        return Checked{*value, std::fabs(*value)};
    }
    std::vector<Checked> operands;
    for (std::size_t k = 0; k < formula.nops(); ++k) {
        const std::optional<Checked> operand = formula_value(formula.op(k), point);
        if (!operand) return std::nullopt;
        operands.push_back(*operand);
    }
    if (operands.empty()) return std::nullopt;
    Checked result = operands.front();
    for (const Checked& operand : operands)
        result.largest = std::max(result.largest, operand.largest);
    const auto fold = [&](char function) {
        for (std::size_t k = 1; k < operands.size(); ++k) {
            if (!apply_checked(function, result.value, operands[k].value, result)) return false;
        }
        return true;
    };
    bool defined = false;
    if (GiNaC::is_a<GiNaC::add>(formula)) {
        defined = fold('+');
    } else if (GiNaC::is_a<GiNaC::mul>(formula)) {
        defined = fold('*');
    } else if (GiNaC::is_a<GiNaC::power>(formula)) {
        defined = formula.op(1).is_equal(GiNaC::ex(1) / 2)
                      ? apply_checked('Q', result.value, 0.0, result)
                      : apply_checked('P', result.value, operands[1].value, result);
    } else if (GiNaC::is_a<GiNaC::function>(formula)) {
        static const std::vector<std::pair<std::string, char>> functions{
            {"exp", 'E'}, {"log", 'L'}, {"floor", 'F'}, {"ceil", 'T'},
            {"rem", '%'}, {"sin", 'S'}, {"cos", 'C'}};
        const std::string name = GiNaC::ex_to<GiNaC::function>(formula).get_name();
        for (const auto& [known, function] : functions) {
            if (name == known)
                defined = apply_checked(function, result.value,
                                        operands.size() > 1 ? operands[1].value : 0.0, result);
        }
    }
    if (!defined) return std::nullopt;
    return result;
}

// The value at `point` in doubles, where it is real and within the engine's limit. Where GiNaC
// finds a power of a negative number complex the engine's way decides, whose power is real where
// the exponent is whole.
std::optional<Checked> value_at(const ex& formula, const Point& point) {
    try {
        const ex value = formula.subs(point.substitution()).evalf();
        if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real())
            return formula_value(formula, point);
        const double number = GiNaC::ex_to<numeric>(value).to_double();
        if (std::isnan(number) || is_outside(number)) return std::nullopt;
        return Checked{number, std::fabs(number)};
    } catch (const std::exception&) {
        // A pole, 0^0, a named function's number out of its domain: undefined there.
        return std::nullopt;
    }
}

namespace {

// Whole a from 1 up, then 0 and the negative ones, then fractions of either sign: halves, and
// k + 0.3 and k + 0.7, where floor(2*a) and the like part from 2*a. Square roots of squares part
// from a below 0, floor, ceil and rem from a between whole numbers. Few enough that a study's
// thousands of solutions take seconds.
std::vector<double> search_points() {
    constexpr int REACH = 16;
    std::vector<double> points;
    for (int k = 1; k <= REACH; ++k)
        points.push_back(k);
    for (int k = 0; k <= REACH; ++k)
        points.push_back(-k);
    for (const double fraction : {0.5, 0.3, 0.7}) {
        for (int k = 0; k < REACH; ++k) {
            points.push_back(k + fraction);
            points.push_back(-k - fraction);
        }
    }
    return points;
}

// The most points searched over several variables: the grid's cost grows as its size.
constexpr std::size_t GRID_POINTS = 500;

}  // namespace

// Over several variables, a grid of each variable's values: the first of search_points() taken
// group by group in turn (whole a from 1, then from 0 down, then the fractions), as many as keep
// the grid within GRID_POINTS; the last variable varies fastest.
std::vector<Point> search_grid(std::string_view letters) {
    static const std::vector<double> line = search_points();
    if (letters.size() == 1) {
        std::vector<Point> points;
        points.reserve(line.size());
        for (const double value : line)
            points.push_back({letters, {value}});
        return points;
    }
    const auto per_variable = static_cast<std::size_t>(std::floor(
        std::pow(static_cast<double>(GRID_POINTS), 1.0 / static_cast<double>(letters.size()))));
    // search_points() holds 16 positive whole numbers, 17 from 0 down, then 16 of each fraction.
    const std::vector<std::pair<std::size_t, std::size_t>> groups{
        {0, 16}, {16, 33}, {33, 65}, {65, 97}, {97, line.size()}};
    std::vector<double> values;
    for (std::size_t k = 0; values.size() < per_variable; ++k) {
        for (const auto& [first, end] : groups) {
            if (first + k < end && values.size() < per_variable) values.push_back(line[first + k]);
        }
    }
    std::vector<Point> points;
    std::vector<std::size_t> at(letters.size(), 0);
    while (true) {
        Point point{letters, {}};
        for (const std::size_t k : at)
            point.values.push_back(values[k]);
        points.push_back(std::move(point));
        std::size_t v = letters.size();
        while (v > 0 && ++at[v - 1] == values.size())
            at[--v] = 0;
        if (v == 0) return points;
    }
}

TerminalValues terminal_values(const Experiment& experiment, const ExperimentCase& c) {
    TerminalValues values{};
    for (std::size_t v = 0; v < experiment.variables.size(); ++v)
        values[static_cast<unsigned char>(experiment.variables[v])] = c.value(v);
    for (const ExperimentConstant& constant : experiment.constants)
        values[static_cast<unsigned char>(constant.symbol)] = constant.value;
    return values;
}

// A gene's value at one case node by node, as the engine computes it; none where a node fails.
std::optional<Checked> gene_value(const GeneTree& tree, std::int32_t index,
                                  const TerminalValues& terminals) {
    const TreeNode& node = tree[index];
    if (node.arity == 0) {
        const double value = terminals[static_cast<unsigned char>(node.symbol)];
        return Checked{value, std::fabs(value)};
    }
    const std::optional<Checked> left = gene_value(tree, node.children[0], terminals);
    if (!left) return std::nullopt;
    Checked right{0.0, 0.0};
    if (node.arity == 2) {
        const std::optional<Checked> value = gene_value(tree, node.children[1], terminals);
        if (!value) return std::nullopt;
        right = *value;
    }
    Checked result{0.0, std::max(left->largest, right.largest)};
    if (!apply_checked(node.symbol, left->value, right.value, result)) return std::nullopt;
    return result;
}

}  // namespace gep::exact_formula
