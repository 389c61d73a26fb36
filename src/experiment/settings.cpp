#include "experiment/settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace gep {

namespace {

constexpr std::string_view KEYS[] = {"runs",
                                     "generations",
                                     "population",
                                     "genes",
                                     "head",
                                     "functions",
                                     "cases",
                                     "cases_file",
                                     "ris_count",
                                     "is_count",
                                     "gene_transposition_count",
                                     "mutation_points",
                                     "one_point_pairs",
                                     "gene_recombination_pairs",
                                     "ris_lengths",
                                     "is_lengths",
                                     "two_point_pairs",
                                     "inversion_count",
                                     "chain",
                                     "error",
                                     "selection_range",
                                     "precision",
                                     "target",
                                     "variables",
                                     "constants",
                                     "stop_when_solved"};

bool known_key(std::string_view key) {
    for (const std::string_view k : KEYS) {
        if (k == key) return true;
    }
    return false;
}

// The shortest text that reads back as the same double; whole numbers without a point.
std::string number_text(double value) {
    if (value == 0.0 && std::signbit(value)) return "-0.0";
    char text[64];
    // TOML reads digits alone as a 64-bit integer, so beyond that range the exponent form.
    const auto result = std::fabs(value) < 0x1p63 ? std::to_chars(text, text + sizeof text, value)
                                                  : std::to_chars(text, text + sizeof text, value,
                                                                  std::chars_format::scientific);
    return std::string(text, result.ptr);
}

std::string quoted(const std::string& text) {
    std::ostringstream out;
    out << '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (byte < 0x20 || byte == 0x7F) {
            static constexpr char HEX[] = "0123456789ABCDEF";
            out << "\\u00" << HEX[byte >> 4] << HEX[byte & 15];
        } else {
            out << c;
        }
    }
    out << '"';
    return out.str();
}

std::string list_text(const std::vector<std::int32_t>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(values[i]);
    return text + "]";
}

// One case as TOML: the variables' values, then the target.
std::string case_text(const ExperimentCase& c) {
    std::string text = "[";
    text.append(number_text(c.a));
    for (const double value : c.others)
        text.append(", ").append(number_text(value));
    return text.append(", ").append(number_text(c.target)).append("]");
}

std::string constants_text(const std::vector<ExperimentConstant>& constants) {
    std::string text = "[";
    for (std::size_t i = 0; i < constants.size(); ++i)
        text += (i > 0 ? ", " : "") +
                quoted(std::string(1, constants[i].symbol) + "=" + number_text(constants[i].value));
    return text + "]";
}

std::string names_text(const std::vector<std::string>& names) {
    std::string text = "[";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i > 0 ? ", " : "") + quoted(names[i]);
    return text + "]";
}

}  // namespace

std::string setting_text(const Experiment& e, std::string_view key) {
    if (key == "runs") return std::to_string(e.runs);
    if (key == "generations") return std::to_string(e.generations);
    if (key == "population") return std::to_string(e.population);
    if (key == "genes") return std::to_string(e.genes);
    if (key == "head") return std::to_string(e.head);
    if (key == "functions") return quoted(e.functions);
    if (key == "cases" || key == "cases_file") {
        std::string text = "[";
        for (std::size_t i = 0; i < e.cases.size(); ++i)
            text += (i == 0 ? "" : ", ") + case_text(e.cases[i]);
        return text + "]";
    }
    if (key == "ris_count") return std::to_string(e.ris_count);
    if (key == "is_count") return std::to_string(e.is_count);
    if (key == "gene_transposition_count") return std::to_string(e.gene_transposition_count);
    if (key == "mutation_points") return std::to_string(e.mutation_points);
    if (key == "one_point_pairs") return std::to_string(e.one_point_pairs);
    if (key == "gene_recombination_pairs") return std::to_string(e.gene_recombination_pairs);
    if (key == "ris_lengths") return list_text(e.ris_lengths);
    if (key == "is_lengths") return list_text(e.is_lengths);
    if (key == "two_point_pairs") return std::to_string(e.two_point_pairs);
    if (key == "inversion_count") return std::to_string(e.inversion_count);
    if (key == "chain") return names_text(e.chain);
    if (key == "error") return quoted(e.error);
    if (key == "selection_range") return std::to_string(e.selection_range);
    if (key == "precision") return number_text(e.precision);
    if (key == "target") return e.target ? quoted(*e.target) : std::string();
    if (key == "variables") return quoted(e.variables);
    if (key == "constants") return constants_text(e.constants);
    if (key == "stop_when_solved") return e.stop_when_solved ? "true" : "false";
    return {};
}

std::span<const std::string_view> setting_keys() {
    return KEYS;
}

bool is_setting(std::string_view key) {
    return known_key(key);
}

std::string experiment_toml(const Experiment& e) {
    std::ostringstream out;
    out << "# The effective experiment; gep --experiment FILE runs it again.\n";
    out << "runs = " << e.runs << "\n";
    out << "generations = " << e.generations << "\n";
    out << "population = " << e.population << "\n";
    out << "genes = " << e.genes << "\n";
    out << "head = " << e.head << "\n";
    out << "functions = " << quoted(e.functions) << "\n";
    out << "cases = [";
    for (std::size_t i = 0; i < e.cases.size(); ++i)
        out << (i == 0 ? "" : (i % 5 == 0 ? ",\n         " : ", ")) << case_text(e.cases[i]);
    out << "]\n";
    out << "ris_count = " << e.ris_count << "\n";
    out << "is_count = " << e.is_count << "\n";
    out << "gene_transposition_count = " << e.gene_transposition_count << "\n";
    out << "mutation_points = " << e.mutation_points << "\n";
    out << "one_point_pairs = " << e.one_point_pairs << "\n";
    out << "gene_recombination_pairs = " << e.gene_recombination_pairs << "\n";
    out << "ris_lengths = " << list_text(e.ris_lengths) << "\n";
    out << "is_lengths = " << list_text(e.is_lengths) << "\n";
    // The settings after these came later: each is printed only where it is not the default, so
    // that what was printed before they came stays as it was; a target whenever there is one.
    const std::vector<std::string> changed = differences(e, CLASSIC_EXPERIMENT);
    const auto* later = std::find(std::begin(KEYS), std::end(KEYS), "is_lengths") + 1;
    for (; later != std::end(KEYS); ++later) {
        if (*later == "target" ? e.target.has_value()
                               : std::find(changed.begin(), changed.end(), *later) != changed.end())
            out << *later << " = " << setting_text(e, *later) << "\n";
    }
    return out.str();
}

}  // namespace gep
