/*
 * Checks an Experiment's settings and computes its derived sizes. refusal runs the checks in a
 * fixed order and returns the first failure as "key: reason". The order is: counts against their
 * least in the settings table, the function and terminal alphabets, the cases, the fitness bounds,
 * the sizes computed in 64 bits, the breeding chain with its per-step counts, the transposition
 * lengths, and last tournaments and restarts. Earlier checks guard later ones; for example, every
 * case is known to hold finite numbers before fitness checks look at targets. warnings flags data
 * that makes dividing chromosomes fail. differences compares two experiments through the settings
 * table, skipping settings that name files.
 */
#include "experiment/experiment.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "experiment/settings.hpp"
#include "system/shown_text.hpp"

namespace gep {

namespace {

// An empty length table counts as largest 0.
std::int32_t largest(const std::vector<std::int32_t>& lengths) {
    return lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
}

// A whole number below the least its row allows.
std::optional<std::string> below_least(const Experiment& e, std::string_view key) {
    // Every key passed here is a row of the settings table; that row gives both the value
    // whole_number reads and its least.
    const Setting& setting = *find_setting(key);
    if (whole_number(setting, e) >= setting.least) return std::nullopt;
    return std::string(key) + ": must be at least " + std::to_string(setting.least);
}

// What a case lists, in order: "x, y, target".
std::string case_columns(const Experiment& e) {
    std::string columns;
    for (const char v : e.variables)
        columns += std::string(1, v) + ", ";
    return columns + "target";
}

// Variables must be distinct lowercase letters. Constants must be digits or lowercase letters, and
// may clash neither with a variable nor with each other; one `seen` set covers both.
std::optional<std::string> terminal_refusal(const Experiment& e) {
    if (e.variables.empty()) return "variables: at least one variable is needed";
    std::set<char> seen;
    for (std::size_t i = 0; i < e.variables.size(); ++i) {
        const char v = e.variables[i];
        if (v < 'a' || v > 'z')
            return "variables: '" + shown_text(std::string_view(e.variables).substr(i), 1) +
                   "' is not a lowercase letter";
        if (!seen.insert(v).second) return std::string("variables: '") + v + "' appears twice";
    }
    for (const ExperimentConstant& c : e.constants) {
        const std::string name = "constants: '" + shown_text(std::string(1, c.symbol)) + "'";
        const bool digit = c.symbol >= '0' && c.symbol <= '9';
        if (!digit && (c.symbol < 'a' || c.symbol > 'z'))
            return name + " is neither a digit nor a lowercase letter";
        if (e.variables.find(c.symbol) != std::string::npos) return name + " is a variable";
        if (!seen.insert(c.symbol).second) return name + " names two constants";
        if (!std::isfinite(c.value)) return name + " has a value that is not finite";
    }
    // Functions are capitals and signs, so they cannot clash with the terminals above, nor can
    // '#', and 26 letters and 10 digits keep every code F+T far below 256.
    return std::nullopt;
}

// The error, the selection range M and the precision p, and what they make of the cases.
std::optional<std::string> fitness_refusal(const Experiment& e) {
    // The error name is matched exactly, so any other spelling is refused.
    if (e.error != "absolute" && e.error != "relative")
        return "error: must be \"absolute\" or \"relative\"";
    if (auto why = below_least(e, "selection_range")) return why;
    // Precision may be 0 but must stay below M: with M = 100, p = 0.01 passes and p = 100 is
    // refused.
    if (!std::isfinite(e.precision) || e.precision < 0.0 || e.precision >= e.selection_range)
        return "precision: must be a number from 0 up to, not including, selection_range (" +
               std::to_string(e.selection_range) + ")";
    // The relative error divides by the target. Only the scored cases are checked here, not
    // test_cases.
    if (e.relative_error()) {
        for (std::size_t i = 0; i < e.cases.size(); ++i) {
            if (e.cases[i].target == 0.0)
                return "cases: case " + std::to_string(i + 1) +
                       " has the target 0, which the relative error cannot divide by";
        }
    }
    // The largest fitness M x C must fit a 32-bit int; the defaults give 100 x 10 = 1000.
    if (std::int64_t{e.selection_range} * e.case_count() > INT32_MAX)
        return "selection_range: selection_range x cases must be at most 2147483647, the "
               "largest fitness";
    return std::nullopt;
}

// Steps named once each and known; a step given a count must be in the chain.
std::optional<std::string> chain_refusal(const Experiment& e) {
    // Steps may come in any order and may be any subset of DEFAULT_CHAIN, but each step appears at
    // most once.
    std::set<std::string> named;
    for (const std::string& step : e.chain) {
        if (std::find(DEFAULT_CHAIN.begin(), DEFAULT_CHAIN.end(), step) == DEFAULT_CHAIN.end())
            return "chain: unknown step \"" + step + "\"";
        if (!named.insert(step).second) return "chain: the step " + step + " is named twice";
    }
    // In the chain's own order, so that the first count named is the first step missing.
    for (const std::string& step : DEFAULT_CHAIN) {
        for (const Setting& setting : experiment_settings()) {
            if (setting.step != step) continue;
            // A step left out of the chain is allowed only while every count belonging to it is 0.
            const std::int32_t count = whole_number(setting, e);
            if (count > 0 && named.count(step) == 0)
                return std::string(setting.key) + ": " + std::to_string(count) +
                       ", but chain has no step " + step;
        }
    }
    return std::nullopt;
}

// Every case of `cases` holds a value for each variable and a target, all finite.
std::optional<std::string> cases_refusal(const Experiment& e, const std::string& key,
                                         const std::vector<ExperimentCase>& cases) {
    // `key` names the setting in messages. Counts include the target: with variables "xy", a case
    // holding only `a` reads "holds 2 numbers, not 3 (x, y, target)".
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ExperimentCase& c = cases[i];
        if (c.value_count() != e.variables.size())
            return key + ": case " + std::to_string(i + 1) + " holds " +
                   std::to_string(c.value_count() + 1) + " numbers, not " +
                   std::to_string(e.variables.size() + 1) + " (" + case_columns(e) + ")";
        bool finite = std::isfinite(c.target);
        for (std::size_t v = 0; v < c.value_count(); ++v)
            finite = finite && std::isfinite(c.value(v));
        if (!finite)
            return key + ": case " + std::to_string(i + 1) + " is not " +
                   (e.variables.size() == 1 ? std::string("a pair") : "a list") +
                   " of finite numbers";
    }
    return std::nullopt;
}

// Restarts and tournaments.
std::optional<std::string> search_refusal(const Experiment& e) {
    if (auto why = below_least(e, "restart_after")) return why;
    if (auto why = below_least(e, "tournament_size")) return why;
    if (e.tournament_size > e.population)
        return "tournament_size: " + std::to_string(e.tournament_size) +
               " is above the population (" + std::to_string(e.population) + ")";
    return std::nullopt;
}

}  // namespace

// Nine unary and six binary characters, which together are FUNCTION_LIBRARY_SYMBOLS. The 0 for
// anything else is how refusal rejects unknown function characters.
std::int32_t library_arity(char symbol) {
    switch (symbol) {
        case 'Q':
        case 'F':
        case 'T':
        case 'E':
        case 'L':
        case 'S':
        case 'C':
        case 'N':
        case 'I':
            return 1;
        case '*':
        case '/':
        case '%':
        case 'P':
        case '+':
        case '-':
            return 2;
        default:
            return 0;
    }
}

std::int32_t Experiment::largest_arity() const {
    // Starts at 1, so a library of only unary functions gives a tail of h x 0 + 1 = 1.
    std::int32_t n = 1;
    for (const char f : functions)
        n = std::max(n, library_arity(f));
    return n;
}

std::string Experiment::symbols() const {
    // Position i holds the symbol of code i + 1, since codes count from 1.
    std::string table = functions + variables;
    for (const ExperimentConstant& c : constants)
        table += c.symbol;
    return table;
}

std::int32_t Experiment::largest_ris_length() const {
    return largest(ris_lengths);
}

std::int32_t Experiment::largest_is_length() const {
    return largest(is_lengths);
}

// Functions are validated before anything reads largest_arity, and the cases before any check that
// uses case_count.
std::optional<std::string> refusal(const Experiment& e) {
    for (const std::string_view key : {"runs", "generations", "genes", "head"}) {
        if (auto why = below_least(e, key)) return why;
    }
    // From 1 to 15 characters, the size of the library.
    if (e.functions.empty() || e.functions.size() > FUNCTION_LIBRARY_SYMBOLS.size())
        return "functions: must hold 1 to " + std::to_string(FUNCTION_LIBRARY_SYMBOLS.size()) +
               " of the functions " + std::string(FUNCTION_LIBRARY_SYMBOLS);
    std::set<char> seen;
    for (std::size_t i = 0; i < e.functions.size(); ++i) {
        const char f = e.functions[i];
        if (library_arity(f) == 0)
            return "functions: '" + shown_text(std::string_view(e.functions).substr(i), 1) +
                   "' is not one of " + std::string(FUNCTION_LIBRARY_SYMBOLS);
        if (!seen.insert(f).second) return std::string("functions: '") + f + "' appears twice";
    }
    if (auto why = terminal_refusal(e)) return why;
    // Only the scored cases must be present; test_cases may be empty.
    if (e.cases.empty()) return "cases: at least one case is needed";
    if (auto why = cases_refusal(e, "cases", e.cases)) return why;
    if (auto why = cases_refusal(e, "test_cases", e.test_cases)) return why;
    // One case fits every chromosome exactly.
    if (e.linear_scaling && e.cases.size() < 2)
        return "linear_scaling: needs at least 2 cases to fit";
    if (auto why = below_least(e, "population")) return why;
    if (auto why = fitness_refusal(e)) return why;
    // In 64 bits: a large head or gene count must be refused, not wrapped.
    const std::int64_t tail = std::int64_t{e.head} * (e.largest_arity() - 1) + 1;
    const std::int64_t chromosome = std::int64_t{e.genes} * (e.head + tail);
    // This caps the population at 99,999,999.
    if (10 * std::int64_t{e.population} > 999'999'999)
        return "population: 10 x population must be at most 999999999, the widest draw of the "
               "selection wheel";
    if (std::int64_t{e.population} * chromosome > LARGEST_IMAGE)
        return "population: population x chromosome length (" +
               std::to_string(std::int64_t{e.population} * chromosome) + ") must be at most " +
               std::to_string(LARGEST_IMAGE) + ", the image held in memory";
    // The wheel's shares 10 x N x f are exact in doubles only below 2^53.
    if (10 * std::int64_t{e.population} * e.selection_range * e.case_count() >
        (std::int64_t{1} << 53))
        return "population: 10 x population x selection_range x cases must be at most 2^53, so "
               "that the selection wheel's shares stay exact";
    if (auto why = chain_refusal(e)) return why;
    // Only settings tied to a breeding step are checked here; their step's presence in the chain
    // was checked just above.
    for (const Setting& setting : experiment_settings()) {
        if (setting.step.empty()) continue;
        if (auto why = below_least(e, setting.key)) return why;
        // The chromosomes the count asks for.
        const std::int64_t members = std::int64_t{setting.picks} * whole_number(setting, e);
        if (members > e.population)
            return std::string(setting.key) + ": asks for " + std::to_string(members) +
                   " distinct chromosomes of a population of " + std::to_string(e.population);
    }
    // Both tables need 1 to 32768 lengths, each at least 1.
    for (const auto* table : {&e.ris_lengths, &e.is_lengths}) {
        const char* key = table == &e.ris_lengths ? "ris_lengths" : "is_lengths";
        if (table->empty() || table->size() > 32768)
            return std::string(key) + ": must hold 1 to 32768 lengths";
        for (const std::int32_t length : *table) {
            if (length < 1) return std::string(key) + ": every length must be at least 1";
        }
    }
    // Lengths are bounded only when RIS runs; with the defaults (head 7, tail 8), lengths up to 3
    // pass both bounds.
    if (e.ris_count > 0) {
        if (e.head < 3) return "head: RIS transposition needs a head of at least 3";
        if (e.largest_ris_length() > e.head)
            return "ris_lengths: a length above the head (" + std::to_string(e.head) + ")";
        if (e.largest_ris_length() > tail + 2)
            return "ris_lengths: a length above the tail plus 2 (" + std::to_string(tail + 2) + ")";
    }
    // Defaults need a head of 3 + 2 = 5, and the head is 7.
    if (e.is_count > 0 && e.head < e.largest_is_length() + 2)
        return "head: IS transposition with lengths up to " +
               std::to_string(e.largest_is_length()) + " needs a head of at least " +
               std::to_string(e.largest_is_length() + 2);
    if (e.gene_transposition_count > 0 && e.genes < 2)
        return "genes: gene transposition needs at least 2 genes";
    if (e.inversion_count > 0 && e.head < 2) return "head: inversion needs a head of at least 2";
    // One gene with head 1 and only unary functions has 1 + 1 = 2 positions, so it is refused here
    // when two-point pairs are asked for.
    if (e.two_point_pairs > 0 && chromosome < 3)
        return "two_point_pairs: two-point recombination needs a chromosome of at least 3 "
               "positions";
    // Tournament size is compared with the population, which has passed its own least above.
    return search_refusal(e);
}

std::vector<std::string> warnings(const Experiment& e) {
    std::vector<std::string> found;
    const bool divides = e.functions.find_first_of("/%I") != std::string::npos;
    for (std::size_t v = 0; v < e.variables.size() && divides; ++v) {
        const bool at_zero = std::any_of(e.cases.begin(), e.cases.end(), [v](const auto& c) {
            // The width guard keeps value(v) in range even for cases narrower than `variables`.
            return v < c.value_count() && c.value(v) == 0.0;
        });
        if (!at_zero) continue;
        const std::string name(1, e.variables[v]);
        std::string warning = "a case at " + name + " = 0 with ";
        warning.append(e.functions.find('I') != std::string::npos ? "/, % or I" : "/ or %")
            .append(" among the functions: every chromosome that divides by ")
            .append(name)
            .append(" fails there, and a population where all fail is drawn again without end");
        found.push_back(std::move(warning));
        break;
    }
    return found;
}

// Keys come in settings-table order; settings that name a file are never listed.
std::vector<std::string> differences(const Experiment& a, const Experiment& b) {
    std::vector<std::string> keys;
    for (const Setting& setting : experiment_settings()) {
        if (!setting.names_file && setting_differs(setting, a, b)) keys.emplace_back(setting.key);
    }
    return keys;
}

// The first key in settings-table order, or nothing when every compared setting matches.
std::optional<std::string> first_difference(const Experiment& a, const Experiment& b) {
    std::vector<std::string> keys = differences(a, b);
    if (keys.empty()) return std::nullopt;
    return std::move(keys.front());
}

}  // namespace gep
