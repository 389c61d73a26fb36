/*
 * Holds SETTINGS, the one table that ties each experiment key to the Experiment member it sets,
 * and answers lookups on it. The reader uses find_setting and same_setting, then visits each
 * entry's member-pointer variant to read a value. experiment_toml walks the same table in order to
 * write an experiment back as TOML that parse_experiment_text can read. Two keys sharing a member,
 * such as cases and cases_file, are one setting with two spellings, and only the one that names no
 * file is written.
 */
#include "experiment/settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace gep {

namespace {

using E = Experiment;

// Whether a key came after the first ones (Setting::later).
constexpr bool LATER = true;

// The helpers fill Setting in order: key, member pointer, least value, later flag, whether the key
// names a file, chain step and picks. Only whole sets a least value, and only count sets a step.
constexpr Setting whole(std::string_view key, std::int32_t E::*field, std::int32_t least,
                        bool later = false) {
    return {key, field, least, later, false, {}, 0};
}

constexpr Setting value(std::string_view key, SettingField field, bool later = false) {
    return {key, field, 0, later, false, {}, 0};
}

constexpr Setting file_of(std::string_view key, SettingField field, bool later = false) {
    return {key, field, 0, later, true, {}, 0};
}

// An operator's count, at least 0: its chain step and the chromosomes each unit picks.
constexpr Setting count(std::string_view key, std::int32_t E::*field, std::string_view step,
                        std::int32_t picks, bool later = false) {
    return {key, field, 0, later, false, step, picks};
}

// The order matters. experiment_toml writes keys in this order, written_key returns the first
// non-file key of a member, and keys_of_one_field names a pair in this order. Entries marked LATER
// are written only when they differ from CLASSIC_EXPERIMENT.
constexpr Setting SETTINGS[] = {
    whole("runs", &E::runs, 1),
    whole("generations", &E::generations, 1),
    whole("population", &E::population, 1),
    whole("genes", &E::genes, 1),
    whole("head", &E::head, 1),
    value("functions", &E::functions),
    value("cases", &E::cases),
    file_of("cases_file", &E::cases),
    count("ris_count", &E::ris_count, "ris", 1),
    count("is_count", &E::is_count, "is", 1),
    count("gene_transposition_count", &E::gene_transposition_count, "gene_transposition", 1),
    count("mutation_points", &E::mutation_points, "mutation", 0),
    count("one_point_pairs", &E::one_point_pairs, "one_point", 2),
    count("gene_recombination_pairs", &E::gene_recombination_pairs, "gene_recombination", 2),
    value("ris_lengths", &E::ris_lengths),
    value("is_lengths", &E::is_lengths),
    count("two_point_pairs", &E::two_point_pairs, "two_point", 2, LATER),
    count("inversion_count", &E::inversion_count, "inversion", 1, LATER),
    value("chain", &E::chain, LATER),
    value("error", &E::error, LATER),
    whole("selection_range", &E::selection_range, 1, LATER),
    value("precision", &E::precision, LATER),
    // Not later: summaries always name the target, null when there is none.
    value("target", &E::target),
    value("variables", &E::variables, LATER),
    value("constants", &E::constants, LATER),
    value("stop_when_solved", &E::stop_when_solved, LATER),
    value("linear_scaling", &E::linear_scaling, LATER),
    value("test_cases", &E::test_cases, LATER),
    file_of("test_cases_file", &E::test_cases, LATER),
    whole("restart_after", &E::restart_after, 0, LATER),
    value("restart_keeps_best", &E::restart_keeps_best, LATER),
    whole("tournament_size", &E::tournament_size, 0, LATER),
};

// The shortest text that reads back as the same double; whole numbers without a point.
std::string number_text(double value) {
    // to_chars would give "-0", which TOML reads as the integer 0 and so loses the sign; the float
    // form keeps it.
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

// The cases as TOML, `separator` between every fifth and the next.
std::string cases_text(const std::vector<ExperimentCase>& cases, const char* separator) {
    std::string text = "[";
    for (std::size_t i = 0; i < cases.size(); ++i)
        text.append(i == 0 ? "" : i % 5 == 0 ? separator : ", ").append(case_text(cases[i]));
    return text + "]";
}

// A value as TOML, by its kind.
std::string value_text(std::int32_t value) {
    return std::to_string(value);
}
std::string value_text(double value) {
    return number_text(value);
}
std::string value_text(bool value) {
    return value ? "true" : "false";
}
std::string value_text(const std::string& value) {
    return quoted(value);
}
std::string value_text(const std::optional<std::string>& value) {
    // An absent value gives an empty text, which experiment_toml takes to mean no line.
    return value ? quoted(*value) : std::string();
}
std::string value_text(const std::vector<std::int32_t>& values) {
    return list_text(values);
}
std::string value_text(const std::vector<std::string>& names) {
    return names_text(names);
}
std::string value_text(const std::vector<ExperimentCase>& cases) {
    return cases_text(cases, ", ");
}
std::string value_text(const std::vector<ExperimentConstant>& constants) {
    return constants_text(constants);
}

}  // namespace

std::span<const Setting> experiment_settings() {
    return SETTINGS;
}

const Setting* find_setting(std::string_view key) {
    for (const Setting& setting : SETTINGS) {
        if (setting.key == key) return &setting;
    }
    return nullptr;
}

bool is_setting(std::string_view key) {
    return find_setting(key) != nullptr;
}

bool same_setting(std::string_view a, std::string_view b) {
    const Setting* first = find_setting(a);
    const Setting* second = find_setting(b);
    // Equal keys match even when neither is a setting. Otherwise both must be known and share a
    // member pointer, so cases and cases_file match.
    return a == b || (first != nullptr && second != nullptr && first->field == second->field);
}

std::string_view written_key(std::string_view key) {
    for (const Setting& setting : SETTINGS) {
        // Maps a file key to the key written in its place: cases_file gives cases, and a key that
        // is not a setting comes back unchanged.
        if (!setting.names_file && same_setting(setting.key, key)) return setting.key;
    }
    return key;
}

bool setting_differs(const Setting& setting, const Experiment& a, const Experiment& b) {
    return std::visit([&](auto field) { return a.*field != b.*field; }, setting.field);
}

bool setting_written(const Setting& setting, const Experiment& experiment) {
    // Keys that name a file are never written, since their cases are written inline. Keys marked
    // later are written only when they differ from the classic experiment; the others are written
    // always.
    return !setting.names_file &&
           (!setting.later || setting_differs(setting, experiment, CLASSIC_EXPERIMENT));
}

std::int32_t whole_number(const Setting& setting, const Experiment& experiment) {
    // std::get throws std::bad_variant_access unless the setting's member is a std::int32_t.
    return experiment.*std::get<std::int32_t Experiment::*>(setting.field);
}

std::string setting_text(const Experiment& e, const Setting& setting) {
    return std::visit([&e](auto field) { return value_text(e.*field); }, setting.field);
}

std::string setting_text(const Experiment& e, std::string_view key) {
    const Setting* setting = find_setting(key);
    // A key that is not a setting gives an empty text.
    return setting == nullptr ? std::string() : setting_text(e, *setting);
}

std::string experiment_toml(const Experiment& e) {
    std::string text = "# The effective experiment; gep --experiment FILE runs it again.\n";
    for (const Setting& setting : SETTINGS) {
        if (!setting_written(setting, e)) continue;
        // TOML has no null: an absent target has no line.
        const std::string value = setting.field == SettingField(&E::cases)
                                      ? cases_text(e.cases, ",\n         ")
                                      : setting_text(e, setting);
        if (!value.empty()) text.append(setting.key).append(" = ").append(value).append("\n");
    }
    return text;
}

}  // namespace gep
