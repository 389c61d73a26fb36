/*
 * Builds a JSON object of an experiment's settings, with one key per written setting, reading each
 * value through the setting's member pointer. Overload resolution on the member's type picks the
 * conversion: plain values as nlohmann converts them, an absent optional string as null, each case
 * as a number array and each constant as a symbol/value object.
 */
#include "analysis/experiment_json.hpp"

#include <string>
#include <variant>
#include <vector>

#include "experiment/settings.hpp"

namespace gep {

namespace {

// A value as JSON, by its kind: what the TOML text says, but constants as objects.
template <class Value>
nlohmann::json value_json(const Value& value) {
    return value;
}

nlohmann::json value_json(const std::optional<std::string>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json value_json(const std::vector<ExperimentCase>& cases) {
    nlohmann::json json = nlohmann::json::array();
    for (const ExperimentCase& c : cases) {
        // A case becomes [a, others…, target], with the target last.
        nlohmann::json values = nlohmann::json::array({c.a});
        for (const double value : c.others)
            values.push_back(value);
        values.push_back(c.target);
        json.push_back(std::move(values));
    }
    return json;
}

nlohmann::json value_json(const std::vector<ExperimentConstant>& constants) {
    nlohmann::json json = nlohmann::json::array();
    for (const ExperimentConstant& c : constants)
        json.push_back({{"symbol", std::string(1, c.symbol)}, {"value", c.value}});
    return json;
}

}  // namespace

nlohmann::json experiment_json(const Experiment& experiment, LaterSettings later) {
    nlohmann::json json = nlohmann::json::object();
    for (const Setting& setting : experiment_settings()) {
        // Always writes every setting that does not name a file; WhenSet leaves the choice to
        // setting_written.
        const bool written = later == LaterSettings::Always ? !setting.names_file
                                                            : setting_written(setting, experiment);
        if (written)
            json[std::string(setting.key)] = std::visit(
                [&experiment](auto field) { return value_json(experiment.*field); }, setting.field);
    }
    return json;
}

}  // namespace gep
