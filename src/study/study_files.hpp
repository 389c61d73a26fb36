// Study CSV files read back: checked whole, merged over shards.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "study/study_counts.hpp"
#include "study/study_csv.hpp"

namespace gep {

// Calls `visit` with every experiment of the files, in file order, and the experiment settings
// the files were run with, after checking that it is whole, that no seed comes twice and that
// every file holds the same experiment. On the first fault, one line on `err` naming the file
// and line (or the first setting that differs), and false; `visit` may refuse an experiment the
// same way by returning an error text.
bool for_each_study_experiment(
    std::span<const std::string> paths, std::ostream& err,
    const std::function<std::string(const ExperimentRows&, const Experiment&,
                                    const std::string& path)>& visit);

// Counts of the union of the files into `counts`, shaped for their experiment, which goes into
// `experiment` when given; on the first fault, one line on `err` and false.
bool read_study_files(std::span<const std::string> paths, StudyCounts& counts, std::ostream& err,
                      Experiment* experiment = nullptr);

}  // namespace gep
