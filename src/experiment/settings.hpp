// The keys of experiment files, and the experiment written back as a file that reproduces it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "experiment/experiment.hpp"

namespace gep {

// The experiment as a TOML file that reproduces it: a comment line, then every key, the cases
// written out.
std::string experiment_toml(const Experiment& experiment);

// One setting's value as TOML on one line, as the file would give it; cases_file gives the
// cases it was read into, and an absent target gives nothing.
std::string setting_text(const Experiment& experiment, std::string_view key);

// Every key of experiment files, in the order they are listed.
std::span<const std::string_view> setting_keys();

// Whether `key` names a setting of experiment files.
bool is_setting(std::string_view key);

}  // namespace gep
