// The keys of experiment files, one row each, and the experiment written back as a file that
// reproduces it.
//
// Reading files and --set, writing the experiment back, sweeps and the summaries' JSON all go
// through this one table: a new setting is a field of Experiment and a row here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "experiment/experiment.hpp"

namespace gep {

// The field of Experiment a key sets; its type is the kind of value the key takes, and its value
// in the classic experiment is the key's default.
using SettingField =
    std::variant<std::int32_t Experiment::*, double Experiment::*, bool Experiment::*,
                 std::string Experiment::*, std::optional<std::string> Experiment::*,
                 std::vector<std::int32_t> Experiment::*, std::vector<std::string> Experiment::*,
                 std::vector<ExperimentCase> Experiment::*,
                 std::vector<ExperimentConstant> Experiment::*>;

struct Setting {
    std::string_view key;
    SettingField field;
    // A whole number's least value; below it the refusal names the key.
    std::int32_t least = 0;
    // Came after the first keys: written in files and summaries only where it differs from the
    // classic experiment, so that what was written before it came stays as it was.
    bool later = false;
    // The value names a file the field is read from (cases_file): it is written as the field's
    // own key, never as itself.
    bool names_file = false;
    // An operator's count: the chain step it drives, and the distinct chromosomes each unit of
    // it picks (2 for pairs, 0 for positions).
    std::string_view step;
    std::int32_t picks = 0;
};

// Every key, in the order files list them.
std::span<const Setting> experiment_settings();

// The row of `key`; nullptr when no setting has that name.
const Setting* find_setting(std::string_view key);

// Whether `key` names a setting of experiment files.
bool is_setting(std::string_view key);

// Whether two keys set the same field (cases and cases_file), so that one replaces the other.
bool same_setting(std::string_view a, std::string_view b);

// The key a setting's value is written under: cases_file's is cases.
std::string_view written_key(std::string_view key);

// Whether two experiments differ in the setting's field.
bool setting_differs(const Setting& setting, const Experiment& a, const Experiment& b);

// Whether files and summaries write the setting of `experiment`: not a file's name, and a later
// key only where it differs from the classic experiment.
bool setting_written(const Setting& setting, const Experiment& experiment);

// The setting's value of an operator count (one with a step), or of any whole number.
std::int32_t whole_number(const Setting& setting, const Experiment& experiment);

// One setting's value as TOML on one line, as the file would give it; cases_file gives the
// cases it was read into, and an absent target gives nothing.
std::string setting_text(const Experiment& experiment, const Setting& setting);
std::string setting_text(const Experiment& experiment, std::string_view key);

// The experiment as a TOML file that reproduces it: a comment line, then every key written, the
// cases five to a line.
std::string experiment_toml(const Experiment& experiment);

}  // namespace gep
