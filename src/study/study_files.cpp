/*
 * Reads study CSV files back and checks them as a whole. for_each_seed_runs is the core walk: it
 * opens each file with a reader that accepts no torn end, checks that the file holds the first
 * file's experiment, and refuses a seed already met in any file. It then hands each seed's runs to
 * a visitor. read_study_files builds StudyCounts from that walk and folds the seeds into sorted
 * stretches, and read_files_to_summarize adds the no-runs and --expect checks. list_study_files
 * expands folders, and read_study_groups sorts files by the experiment each names before reading
 * each group the same way.
 */
#include "study/study_files.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "study/seed_set.hpp"
#include "study/study_csv.hpp"
#include "system/input_file.hpp"

namespace gep {

namespace {

// False after one line on `err` when `path` cannot be read as an input.
bool open_study_file(const std::string& path, InputFile& input, std::ostream& err) {
    if (input.open(path)) return true;
    err << "gep-study: " << path << " " << input.reason() << "." << std::endl;
    return false;
}

}  // namespace

bool for_each_seed_runs(std::span<const std::string> paths, std::ostream& err,
                        const std::function<std::string(const SeedRuns&, const Experiment&,
                                                        const std::string& path)>& visit) {
    // The seeds of each file: a seed in two places would count twice.
    std::vector<SeedSet> seen(paths.size());
    // Set by the first call of same_as_first; each later file is compared with it, and
    // first_difference gives the first setting that differs, or nothing when the two match.
    std::optional<Experiment> shared;
    for (std::size_t f = 0; f < paths.size(); ++f) {
        const std::string& path = paths[f];
        InputFile input;
        if (!open_study_file(path, input, err)) return false;
        // No torn end is tolerated here, so a killed study's incomplete last seed is an error with
        // its line, not a shorter file.
        StudyCsvReader reader(input.stream(), false);
        SeedRuns seed_runs;
        // Every file must hold the first file's experiment; its first lines name it.
        const auto same_as_first = [&]() {
            if (!shared) {
                shared = reader.experiment();
                return true;
            }
            const auto key = first_difference(*shared, reader.experiment());
            if (key)
                err << "gep-study: " << path << " holds another experiment than " << paths[0]
                    << ": its " << *key << " differs." << std::endl;
            return !key;
        };
        bool first = true;
        while (reader.next(seed_runs)) {
            // The reader knows the file's experiment only once next() has read the header, so the
            // check runs after the first seed is read but before that seed is visited.
            if (first) {
                first = false;
                if (!same_as_first()) return false;
            }
            // Looks through the seed sets of every earlier file and of this one; for a repeat
            // within this file the message leaves out the "after" clause.
            for (std::size_t other = 0; other <= f; ++other) {
                if (!seen[other].contains(seed_runs.seed)) continue;
                err << "gep-study: " << path << " line " << seed_runs.line << ": experiment "
                    << seed_runs.seed << " appears a second time"
                    << (other == f ? std::string() : ", after " + paths[other]) << "." << std::endl;
                return false;
            }
            seen[f].add(seed_runs.seed);
            // The visitor accepts a seed by returning an empty string; any other text stops the
            // whole walk, printed after the path.
            const std::string refused = visit(seed_runs, reader.experiment(), path);
            if (!refused.empty()) {
                err << "gep-study: " << path << " " << refused << "." << std::endl;
                return false;
            }
        }
        // A file without runs still names its experiment.
        if (!input.reason().empty()) {
            // A fault of the disk is reported before the reader's error, since a cut-off read can
            // look like a torn row to the reader.
            err << "gep-study: " << path << " " << input.reason() << "." << std::endl;
            return false;
        }
        // first still true and no error means the reader reached the end right after its header
        // lines. The experiment is checked anyway, but a reader error skips that check and is
        // reported instead.
        if (first && reader.error().empty() && !same_as_first()) return false;
        if (!reader.error().empty()) {
            err << "gep-study: " << path << " line " << reader.error_line() << ": "
                << reader.error() << "." << std::endl;
            return false;
        }
    }
    return true;
}

bool read_study_files(std::span<const std::string> paths, StudyCounts& counts, std::ostream& err,
                      Experiment* experiment, SeedIntervals* seeds) {
    // The first seed shapes counts from its experiment; when no file holds a seed, counts and
    // experiment stay as the caller passed them.
    bool shaped = false;
    std::vector<std::uint32_t> held;
    const bool read = for_each_seed_runs(
        paths, err, [&](const SeedRuns& seed_runs, const Experiment& settings, const std::string&) {
            if (!shaped) {
                shaped = true;
                counts = StudyCounts(settings.runs, settings.generations);
                if (experiment != nullptr) *experiment = settings;
            }
            counts.add_seed(solved_generations(seed_runs));
            if (seeds != nullptr) held.push_back(seed_runs.seed);
            return std::string();
        });
    // On failure `seeds` is left untouched.
    if (!read || seeds == nullptr) return read;
    std::sort(held.begin(), held.end());
    seeds->clear();
    for (const std::uint32_t seed : held) {
        // held is sorted, and the walk lets no seed come twice, so a seed either extends the last
        // stretch or starts a new one: 3, 4, 5, 9 gives {3,5} and {9,9}.
        if (seeds->empty() || seeds->back()[1] != seed - 1)
            seeds->push_back({seed, seed});
        else
            seeds->back()[1] = seed;
    }
    return true;
}

namespace {

// The smallest seed the files and `expect` disagree on, as the reason to refuse; empty when the
// files hold exactly the range.
std::string unexpected_seed(const SeedIntervals& seeds, const SeedRange& expect) {
    // count - 1 is taken first so the sum stays within the range SeedRange keeps; 10:5 gives last
    // = 14.
    const std::uint32_t last = expect.first + (expect.count - 1);
    const std::string range = std::to_string(expect.first) + ":" + std::to_string(expect.count);
    const auto extra = [&](std::uint32_t seed) {
        return "the files hold seed " + std::to_string(seed) + ", outside --expect " + range;
    };
    const auto missing = [&](std::uint32_t seed) {
        return "seed " + std::to_string(seed) + " of --expect " + range +
               " is in none of the files";
    };
    // Within the range, only one stretch from its first to its last seed fits.
    if (seeds.empty()) return missing(expect.first);
    // The stretches ascend, so the first alone decides the low end and the range's coverage. With
    // expect 10:5, {10,12} gives missing 13, and {10,14},{20,20} gives extra 20.
    const auto [first, end] = seeds.front();
    if (first < expect.first) return extra(first);
    if (first > expect.first) return missing(expect.first);
    if (end < last) return missing(end + 1);
    if (end > last) return extra(last + 1);
    if (seeds.size() > 1) return extra(seeds[1][0]);
    return {};
}

}  // namespace

bool read_files_to_summarize(std::span<const std::string> paths,
                             const std::optional<SeedRange>& expect, SummarizedFiles& files,
                             std::ostream& err) {
    if (!read_study_files(paths, files.counts, err, &files.experiment, &files.seeds)) return false;
    // Without runs every figure would be made up: a rate of 0 is a claim about runs.
    if (files.counts.runs() == 0) {
        err << "gep-study: no runs in " << (paths.size() == 1 ? paths[0] : "any of the files")
            << "; there is nothing to summarize." << std::endl;
        return false;
    }
    if (!expect) return true;
    const std::string refused = unexpected_seed(files.seeds, *expect);
    if (!refused.empty()) err << "gep-study: " << refused << "." << std::endl;
    return refused.empty();
}

namespace {

bool list_operand(const std::string& operand, std::vector<std::string>& files, std::ostream& err) {
    std::error_code error;
    // A path that is not a folder, or cannot be examined, is kept as a file; opening it later
    // reports what is wrong.
    if (!std::filesystem::is_directory(operand, error)) {
        files.push_back(operand);
        return true;
    }
    std::vector<std::string> found;
    // Only regular files ending in .csv count. A failure to open or examine sets error, which is
    // checked once after the loop.
    for (const auto& entry : std::filesystem::directory_iterator(operand, error)) {
        if (entry.path().extension() == ".csv" && entry.is_regular_file(error))
            found.push_back(entry.path().string());
    }
    if (error) {
        err << "gep-study: cannot read the folder " << operand << ": " << error.message() << "."
            << std::endl;
        return false;
    }
    if (found.empty()) {
        err << "gep-study: " << operand << " holds no .csv files." << std::endl;
        return false;
    }
    // Sorting the full path strings puts a folder's files in name order, while the operands
    // themselves keep the order given.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

// The experiment a study file names; false after one line on `err`.
bool experiment_of(const std::string& path, Experiment& experiment, std::ostream& err) {
    InputFile input;
    if (!open_study_file(path, input, err)) return false;
    StudyCsvReader reader(input.stream(), false);
    SeedRuns rows;
    // One call is enough: after it the header and experiment lines have been read, even when the
    // file holds no runs.
    const bool read = reader.next(rows);
    if (!input.reason().empty()) {
        err << "gep-study: " << path << " " << input.reason() << "." << std::endl;
        return false;
    }
    if (!read && !reader.error().empty()) {
        err << "gep-study: " << path << " line " << reader.error_line() << ": " << reader.error()
            << "." << std::endl;
        return false;
    }
    experiment = reader.experiment();
    return true;
}

}  // namespace

bool list_study_files(std::span<const std::string> operands, std::vector<std::string>& files,
                      std::ostream& err) {
    files.clear();
    for (const std::string& operand : operands) {
        if (!list_operand(operand, files, err)) return false;
    }
    return true;
}

bool read_study_groups(std::span<const std::string> files, std::vector<StudyGroup>& groups,
                       std::ostream& err) {
    groups.clear();
    for (const std::string& file : files) {
        Experiment experiment;
        if (!experiment_of(file, experiment, err)) return false;
        // Groups are matched by full equality of the experiment, in the order first met, so files
        // of one experiment can be spread over several operands.
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const StudyGroup& g) {
            return g.experiment == experiment;
        });
        if (same != groups.end()) {
            same->files.push_back(file);
        } else {
            groups.push_back({experiment, {file}, StudyCounts(), {}});
        }
    }
    for (StudyGroup& group : groups) {
        // Each file is opened a second time here; experiment is not asked for, since the group
        // already holds it.
        if (!read_study_files(group.files, group.counts, err, nullptr, &group.seeds)) return false;
    }
    return true;
}

}  // namespace gep
