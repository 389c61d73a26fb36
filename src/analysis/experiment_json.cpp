#include "analysis/experiment_json.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace gep {

nlohmann::json experiment_json(const Experiment& experiment, LaterSettings later) {
    nlohmann::json cases = nlohmann::json::array();
    for (const ExperimentCase& c : experiment.cases) {
        nlohmann::json values = nlohmann::json::array({c.a});
        for (const double value : c.others)
            values.push_back(value);
        values.push_back(c.target);
        cases.push_back(std::move(values));
    }
    nlohmann::json json = {{"runs", experiment.runs},
                           {"generations", experiment.generations},
                           {"population", experiment.population},
                           {"genes", experiment.genes},
                           {"head", experiment.head},
                           {"functions", experiment.functions},
                           {"cases", cases},
                           {"ris_count", experiment.ris_count},
                           {"is_count", experiment.is_count},
                           {"gene_transposition_count", experiment.gene_transposition_count},
                           {"mutation_points", experiment.mutation_points},
                           {"one_point_pairs", experiment.one_point_pairs},
                           {"gene_recombination_pairs", experiment.gene_recombination_pairs},
                           {"ris_lengths", experiment.ris_lengths},
                           {"is_lengths", experiment.is_lengths},
                           {"target", experiment.target ? nlohmann::json(*experiment.target)
                                                        : nlohmann::json(nullptr)}};
    nlohmann::json constants = nlohmann::json::array();
    for (const ExperimentConstant& c : experiment.constants)
        constants.push_back({{"symbol", std::string(1, c.symbol)}, {"value", c.value}});
    const std::pair<const char*, nlohmann::json> later_settings[] = {
        {"two_point_pairs", experiment.two_point_pairs},
        {"inversion_count", experiment.inversion_count},
        {"chain", experiment.chain},
        {"error", experiment.error},
        {"selection_range", experiment.selection_range},
        {"precision", experiment.precision},
        {"variables", experiment.variables},
        {"constants", constants},
        {"stop_when_solved", experiment.stop_when_solved}};
    // Settings that came later appear where they are set, so that summaries written before them
    // stay as they were.
    const std::vector<std::string> changed = differences(experiment, CLASSIC_EXPERIMENT);
    for (const auto& [key, value] : later_settings) {
        if (later == LaterSettings::Always ||
            std::find(changed.begin(), changed.end(), key) != changed.end())
            json[key] = value;
    }
    return json;
}

}  // namespace gep
