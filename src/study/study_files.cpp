#include "study/study_files.hpp"

#include <fstream>
#include <vector>

#include "study/seed_set.hpp"
#include "study/study_csv.hpp"

namespace gep {

bool for_each_study_experiment(
    std::span<const std::string> paths, std::ostream& err,
    const std::function<std::string(const ExperimentRows&, const std::string& path)>& visit) {
    // The seeds of each file: a seed in two places would count twice.
    std::vector<SeedSet> seen(paths.size());
    for (std::size_t f = 0; f < paths.size(); ++f) {
        const std::string& path = paths[f];
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            err << "gep-study: cannot read " << path << "." << std::endl;
            return false;
        }
        StudyCsvReader reader(in, false);
        ExperimentRows experiment;
        while (reader.next(experiment)) {
            for (std::size_t other = 0; other <= f; ++other) {
                if (!seen[other].contains(experiment.seed)) continue;
                err << "gep-study: " << path << " line " << experiment.line << ": experiment "
                    << experiment.seed << " appears a second time"
                    << (other == f ? std::string() : ", after " + paths[other]) << "." << std::endl;
                return false;
            }
            seen[f].add(experiment.seed);
            const std::string refused = visit(experiment, path);
            if (!refused.empty()) {
                err << "gep-study: " << path << " " << refused << "." << std::endl;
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

bool read_study_files(std::span<const std::string> paths, StudyCounts& counts, std::ostream& err) {
    return for_each_study_experiment(
        paths, err, [&counts](const ExperimentRows& experiment, const std::string&) {
            counts.add_experiment(solved_generations(experiment));
            return std::string();
        });
}

}  // namespace gep
