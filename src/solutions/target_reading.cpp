#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <regex>
#include <stdexcept>

#include "evaluation/evaluation.hpp"
#include "solutions/exact_limits.hpp"
#include "solutions/experiment_formula.hpp"
#include "solutions/point_values.hpp"

namespace gep {
namespace {

using namespace exact_formula;

// "0.25" and "1e-3" as the fractions (25/100) and (1*10^(-3)): GiNaC would read binary floats.
std::string exact_decimals(std::string_view text) {
    static const std::regex decimal(R"((\d+\.\d*|\.\d+|\d+)([eE]([+-]?\d+))?)");
    std::string out;
    const std::string source(text);
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), decimal);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        const auto start = static_cast<std::size_t>(match.position(0));
        const bool in_name =
            start > 0 && (std::isalnum(static_cast<unsigned char>(source[start - 1])) != 0 ||
                          source[start - 1] == '_');
        std::string digits = match[1].str();
        const std::size_t point = digits.find('.');
        if (in_name || (point == std::string::npos && !match[2].matched)) continue;
        std::string fraction;
        if (point != std::string::npos) {
            const std::size_t places = digits.size() - point - 1;
            digits.erase(point, 1);
            fraction = (digits.empty() ? "0" : digits) + "/1" + std::string(places, '0');
        } else {
            fraction = digits;
        }
        if (match[2].matched) fraction += "*10^(" + match[3].str() + ")";
        out.append(source, copied, start - copied);
        out += "(" + fraction + ")";
        copied = start + static_cast<std::size_t>(match.length(0));
    }
    out.append(source, copied);
    return out;
}

// The largest exponent a target may hold; a listing's exact algebra stays quick below it.
constexpr long TARGET_EXPONENT_LIMIT = 1000;

// The target read once with its numbers as symbols, which GiNaC cannot compute with: read as
// numbers, "2^(10^10)" alone would take ten billion binary digits before any check could run.
// Every number it makes must then lie within the double range, every exponent within the limit.
// Throws std::invalid_argument naming the first that does not; a text GiNaC cannot read passes,
// for the reading proper to name its fault.
void refuse_huge_numbers(const std::string& text, std::string_view letters) {
    static const std::regex number(R"((\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    GiNaC::symtab names;
    for (const char letter : letters)
        names[std::string(1, letter)] = variable_symbol(letter);
    GiNaC::exmap values;
    std::string shape_text;
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it) {
        const auto start = static_cast<std::size_t>(it->position(0));
        if (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) != 0 ||
                          text[start - 1] == '_'))
            continue;
        const double literal = std::strtod(it->str(0).c_str(), nullptr);
        if (!std::isfinite(literal) || is_outside(literal))
            throw std::invalid_argument("a number beyond the double range");
        const std::string name = "number_" + std::to_string(values.size());
        const GiNaC::symbol symbol(name);
        names[name] = symbol;
        values[symbol] = numeric(literal);
        shape_text.append(text, copied, start - copied).append(name);
        copied = start + static_cast<std::size_t>(it->length(0));
    }
    shape_text.append(text, copied);
    ex shape;
    try {
        GiNaC::parser reader(names, true);
        shape = reader(shape_text);
    } catch (const BeyondExactLimits&) {
        throw;
    } catch (const ExactWorkStopped&) {
        throw;
    } catch (const std::exception&) {
        return;
    }
    for (auto node = shape.preorder_begin(); node != shape.preorder_end(); ++node) {
        // Each node's value is computed anew: a formula of thousands of terms, read back from
        // its printing, takes long enough to need the bounds.
        check_exact_limits();
        const auto size = [&values](const ex& constant) -> std::optional<double> {
            try {
                const ex value = constant.subs(values).evalf();
                if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real())
                    return std::numeric_limits<double>::quiet_NaN();  // refused once read
                return std::fabs(GiNaC::ex_to<numeric>(value).to_double());
            } catch (const GiNaC::pole_error&) {
                // A division by 0: the reading proper names it.
                return std::numeric_limits<double>::quiet_NaN();
            } catch (const BeyondExactLimits&) {
                throw;
            } catch (const ExactWorkStopped&) {
                throw;
            } catch (const std::exception&) {
                return std::nullopt;  // beyond what a double holds either way
            }
        };
        if (GiNaC::is_a<GiNaC::power>(*node) && !has_variable(node->op(1), letters)) {
            const std::optional<double> exponent = size(node->op(1));
            if (!exponent || *exponent > TARGET_EXPONENT_LIMIT)
                throw std::invalid_argument("an exponent beyond " +
                                            std::to_string(TARGET_EXPONENT_LIMIT));
        }
        if (!has_variable(*node, letters)) {
            const std::optional<double> magnitude = size(*node);
            // A power of a number other than 0 that comes out 0 went below the range.
            const bool underflow = magnitude && *magnitude == 0.0 &&
                                   GiNaC::is_a<GiNaC::power>(*node) &&
                                   size(node->op(0)).value_or(0.0) != 0.0;
            if (!magnitude || is_outside(*magnitude) || underflow ||
                (*magnitude != 0.0 && *magnitude < std::numeric_limits<double>::min()))
                throw std::invalid_argument("a number beyond the double range");
        }
    }
}

// The deepest nesting a target may have. GiNaC's reader descends once per level, and a text of
// thousands of parentheses, signs or calls would overflow the stack.
constexpr int TARGET_DEPTH_LIMIT = 65;

// Throws std::invalid_argument when `text` nests deeper than the limit: open parentheses, and
// signs in a row (-(-x) and - - x alike), counted together.
void refuse_deep_nesting(std::string_view text) {
    int parentheses = 0;
    int signs = 0;
    for (const char c : text) {
        if (c == '(' || c == '[') {
            ++parentheses;
        } else if (c == ')' || c == ']') {
            parentheses = std::max(0, parentheses - 1);
            signs = 0;
        } else if (c == '-' || c == '+') {
            ++signs;
        } else if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            signs = 0;
        }
        if (parentheses + signs > TARGET_DEPTH_LIMIT)
            throw std::invalid_argument("nested more than " + std::to_string(TARGET_DEPTH_LIMIT) +
                                        " deep");
    }
}

// GiNaC's reader says "GiNaC: parse error at line 0, column 0: unexpected token, got: "*"", then
// where in its own source; the part after the position is the news.
std::string reader_reason(const std::string& what) {
    std::string line = what.substr(0, what.find('\n'));
    if (const std::size_t column = line.find("column "); column != std::string::npos) {
        if (const std::size_t colon = line.find(": ", column); colon != std::string::npos)
            line.erase(0, colon + 2);
    }
    return line;
}

}  // namespace

GiNaC::ex parse_target(std::string_view text, std::string_view variables) {
    ex target;
    refuse_deep_nesting(text);
    refuse_huge_numbers(std::string(text), variables);
    try {
        GiNaC::symtab names;
        for (const char letter : variables)
            names[std::string(1, letter)] = variable_symbol(letter);
        GiNaC::parser reader(names, true);
        target = reader(exact_decimals(text));
    } catch (const GiNaC::parse_error& error) {
        throw std::invalid_argument(reader_reason(error.what()));
    } catch (const std::invalid_argument& error) {
        const std::string what = error.what();
        // GiNaC reads a^b^c as one power of three operands, and says so in its own words.
        if (what.find("power should have exactly 2 operands") != std::string::npos)
            throw std::invalid_argument("a^b^c needs parentheses: (a^b)^c or a^(b^c)");
        // An unknown name: "find_or_insert_symbol: symbol "b" not found".
        const std::size_t name = what.find("symbol ");
        std::string known =
            variables.size() == 1 ? "; the one variable is " : "; the variables are ";
        for (std::size_t v = 0; v < variables.size(); ++v)
            known += (v == 0 ? "" : ", ") + std::string(1, variables[v]);
        throw std::invalid_argument(name == std::string::npos ? what : what.substr(name) + known);
    } catch (const std::domain_error&) {
        throw std::invalid_argument("divides by zero");
    } catch (const BeyondExactLimits&) {
        throw;
    } catch (const ExactWorkStopped&) {
        throw;
    } catch (const std::exception& error) {
        // CLN's own, a number it cannot hold, and the like.
        throw std::invalid_argument(error.what());
    }
    if (target.has(GiNaC::I)) throw std::invalid_argument("not a real formula");
    return target;
}

}  // namespace gep
