// Study CSV files read back: checked whole, merged over shards.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "study/study_counts.hpp"
#include "study/study_csv.hpp"

namespace gep {

// Calls `visit` with every experiment of the files, in file order, after checking that it is
// whole and that no seed comes twice. On the first fault, one line on `err` naming the file and
// line, and false; `visit` may refuse an experiment the same way by returning an error text.
bool for_each_study_experiment(
    std::span<const std::string> paths, std::ostream& err,
    const std::function<std::string(const ExperimentRows&, const std::string& path)>& visit);

// Counts of the union of the files into `counts`; on the first fault, one line on `err` naming
// the file and line, and false.
bool read_study_files(std::span<const std::string> paths, StudyCounts& counts, std::ostream& err);

}  // namespace gep
