// The experiment in summaries: every key of the table, with the value its TOML text gives.
#include "analysis/experiment_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "setting_samples.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// The keys whose values differ between two objects, either one's missing keys included.
std::set<std::string> differing_keys(const nlohmann::json& a, const nlohmann::json& b) {
    std::set<std::string> keys;
    for (const auto& [key, value] : a.items()) {
        if (!b.contains(key) || b.at(key) != value) keys.insert(key);
    }
    for (const auto& [key, value] : b.items()) {
        if (!a.contains(key)) keys.insert(key);
    }
    return keys;
}

// The JSON a setting's TOML text stands for; constants, written "S=VALUE" in TOML, are objects.
nlohmann::json json_of_text(const std::string& key, const std::string& text) {
    if (text.empty()) return nullptr;
    nlohmann::json value = nlohmann::json::parse(text);
    if (key != "constants") return value;
    nlohmann::json objects = nlohmann::json::array();
    for (const std::string entry : value)
        objects.push_back({{"symbol", entry.substr(0, 1)}, {"value", std::stod(entry.substr(2))}});
    return objects;
}

// Set alone, a key is the one difference from the classic experiment's object, under the key its
// value is written as, and holds what its TOML text says; a later key is there only when set,
// unless every key is asked for.
TEST(ExperimentJson, EveryKeyHoldsWhatItsTextSays) {
    TempDir dir;
    write_file(dir.file("cases.csv"), SAMPLE_CASES_CSV);
    const std::vector<SettingSample> samples = setting_samples(dir.file("cases.csv"));
    const nlohmann::json classic = experiment_json(CLASSIC_EXPERIMENT);
    const nlohmann::json every = experiment_json(CLASSIC_EXPERIMENT, LaterSettings::Always);
    for (const Setting& setting : experiment_settings()) {
        const std::string key(setting.key);
        const std::string written(written_key(key));
        const auto value = sample_of(key, samples);
        if (!value) continue;
        const Experiment e = set_alone(key, *value);
        const nlohmann::json json = experiment_json(e);
        EXPECT_EQ(differing_keys(classic, json), std::set<std::string>{written}) << key;
        EXPECT_EQ(json.at(written), json_of_text(written, setting_text(e, key))) << key;
        EXPECT_EQ(classic.contains(written), !setting.later) << key;
        ASSERT_TRUE(every.contains(written)) << key;
        EXPECT_EQ(every.at(written), json_of_text(written, setting_text(CLASSIC_EXPERIMENT, key)))
            << key;
    }
    // The keys with a file's name have no place of their own.
    const auto files = std::count_if(experiment_settings().begin(), experiment_settings().end(),
                                     [](const Setting& setting) { return setting.names_file; });
    EXPECT_EQ(every.size() + static_cast<std::size_t>(files), experiment_settings().size());
}

// Summaries written before the later keys came name the classic experiment by the first keys and
// the target alone.
TEST(ExperimentJson, TheClassicExperimentHasTheFirstKeysOnly) {
    const nlohmann::json classic = experiment_json(CLASSIC_EXPERIMENT);
    std::set<std::string> keys;
    for (const auto& [key, value] : classic.items())
        keys.insert(key);
    const std::set<std::string> first{"runs",
                                      "generations",
                                      "population",
                                      "genes",
                                      "head",
                                      "functions",
                                      "cases",
                                      "ris_count",
                                      "is_count",
                                      "gene_transposition_count",
                                      "mutation_points",
                                      "one_point_pairs",
                                      "gene_recombination_pairs",
                                      "ris_lengths",
                                      "is_lengths",
                                      "target"};
    EXPECT_EQ(keys, first);
    EXPECT_TRUE(classic.at("target").is_null());
}

}  // namespace
}  // namespace gep
