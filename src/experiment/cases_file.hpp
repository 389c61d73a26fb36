// Cases files: a CSV whose header names the columns (each variable and `target`, in any order),
// then one case a line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "experiment/experiment.hpp"

namespace gep {

// The cases of the file at `path` into `to`, their values in the order of `variables`. When it
// is refused, one line naming the file and line (or `where`, the setting that named the file,
// when it cannot be read) and why.
std::optional<std::string> read_cases_file(const std::filesystem::path& path,
                                           const std::string& where, const std::string& variables,
                                           std::vector<ExperimentCase>& to);

}  // namespace gep
