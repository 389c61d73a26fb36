#include "study/study_files.hpp"

#include <fstream>
#include <vector>

#include "study/seed_set.hpp"
#include "study/study_csv.hpp"

namespace gep {

bool for_each_study_experiment(
    std::span<const std::string> paths, std::ostream& err,
    const std::function<std::string(const ExperimentRows&, const Experiment&,
                                    const std::string& path)>& visit) {
    // The seeds of each file: a seed in two places would count twice.
    std::vector<SeedSet> seen(paths.size());
    std::optional<Experiment> shared;
    for (std::size_t f = 0; f < paths.size(); ++f) {
        const std::string& path = paths[f];
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            err << "gep-study: cannot read " << path << "." << std::endl;
            return false;
        }
        StudyCsvReader reader(in, false);
        ExperimentRows experiment;
        bool first = true;
        while (reader.next(experiment)) {
            if (first) {
                first = false;
                if (!shared) {
                    shared = reader.experiment();
                } else if (const auto key = first_difference(*shared, reader.experiment())) {
                    err << "gep-study: " << path << " holds another experiment than " << paths[0]
                        << ": its " << *key << " differs." << std::endl;
                    return false;
                }
            }
            for (std::size_t other = 0; other <= f; ++other) {
                if (!seen[other].contains(experiment.seed)) continue;
                err << "gep-study: " << path << " line " << experiment.line << ": experiment "
                    << experiment.seed << " appears a second time"
                    << (other == f ? std::string() : ", after " + paths[other]) << "." << std::endl;
                return false;
            }
            seen[f].add(experiment.seed);
            const std::string refused = visit(experiment, reader.experiment(), path);
            if (!refused.empty()) {
                err << "gep-study: " << path << " " << refused << "." << std::endl;
                return false;
            }
        }
        // A file without experiments still names its experiment in its first lines.
        if (first && reader.error().empty()) {
            if (!shared) {
                shared = reader.experiment();
            } else if (const auto key = first_difference(*shared, reader.experiment())) {
                err << "gep-study: " << path << " holds another experiment than " << paths[0]
                    << ": its " << *key << " differs." << std::endl;
                return false;
            }
        }
        if (!reader.error().empty()) {
            err << "gep-study: " << path << " line " << reader.error_line() << ": "
                << reader.error() << "." << std::endl;
            return false;
        }
    }
    return true;
}

bool read_study_files(std::span<const std::string> paths, StudyCounts& counts, std::ostream& err,
                      Experiment* experiment) {
    bool shaped = false;
    return for_each_study_experiment(
        paths, err,
        [&](const ExperimentRows& rows, const Experiment& settings, const std::string&) {
            if (!shaped) {
                shaped = true;
                counts = StudyCounts(settings.runs, settings.generations);
                if (experiment != nullptr) *experiment = settings;
            }
            counts.add_experiment(solved_generations(rows));
            return std::string();
        });
}

}  // namespace gep
