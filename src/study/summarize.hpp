// Summaries of study CSV files written apart (shards), read back and merged.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "study/statistics.hpp"

namespace gep {

// Counts of the union of the files into `counts`; on the first fault, one line on `err` naming
// the file and line, and false.
bool read_study_files(std::span<const std::string> paths, StudyCounts& counts, std::ostream& err);

}  // namespace gep
