// Study CSV files read back: checked whole, merged over shards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "study/study_counts.hpp"
#include "study/study_csv.hpp"
#include "study/study_range.hpp"

namespace gep {

// Calls `visit` with every seed's runs in the files, in file order, and the experiment the files
// were run with, after checking that the runs are whole, that no seed comes twice and that every
// file holds the same experiment. On the first fault, one line on `err` naming the file and line
// (or the first setting that differs), and false; `visit` may refuse a seed's runs the same way
// by returning an error text.
bool for_each_seed_runs(std::span<const std::string> paths, std::ostream& err,
                        const std::function<std::string(const SeedRuns&, const Experiment&,
                                                        const std::string& path)>& visit);

// Seeds as ascending stretches of consecutive seeds, each [first, last].
using SeedIntervals = std::vector<std::array<std::uint32_t, 2>>;

// Counts of the union of the files into `counts`, shaped for their experiment, which goes into
// `experiment` when given, and their seeds into `seeds` when given; on the first fault, one line
// on `err` and false.
bool read_study_files(std::span<const std::string> paths, StudyCounts& counts, std::ostream& err,
                      Experiment* experiment = nullptr, SeedIntervals* seeds = nullptr);

// What `summarize` reads of its files.
struct SummarizedFiles {
    StudyCounts counts;
    Experiment experiment;
    SeedIntervals seeds;
};

// read_study_files(), then refused as well (one line on `err`, false) when the files hold no
// runs, or, given `expect`, when their seeds are not exactly that range.
bool read_files_to_summarize(std::span<const std::string> paths,
                             const std::optional<SeedRange>& expect, SummarizedFiles& files,
                             std::ostream& err);

// The study files of one experiment among many, as a sweep's points leave them.
struct StudyGroup {
    Experiment experiment;
    std::vector<std::string> files;
    StudyCounts counts;
    SeedIntervals seeds;
};

// The files `operands` name: a folder stands for the *.csv files in it, by name. False after one
// line on `err` for a folder that cannot be read or holds none.
bool list_study_files(std::span<const std::string> operands, std::vector<std::string>& files,
                      std::ostream& err);

// The study files grouped by the experiment they hold, in the order first met, each group read
// as read_study_files() reads its files. On the first fault, one line on `err` and false.
bool read_study_groups(std::span<const std::string> files, std::vector<StudyGroup>& groups,
                       std::ostream& err);

}  // namespace gep
