// A value other than the classic one for every key of experiment files, so that the checks that
// go over the whole table of keys fail for a key added without one.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/experiment_file.hpp"
#include "experiment/settings.hpp"
#include "test_support.hpp"

namespace gep {

// The cases a sample cases file holds, and the same as the sample `cases`.
inline constexpr const char* SAMPLE_CASES_CSV = "a,target\n1,2\n2,5\n";

struct SettingSample {
    std::string_view key;
    std::string value;  // as --set and --vary give it
};

// Each sample runs with every other setting at its classic value. `cases_csv` is a file holding
// SAMPLE_CASES_CSV.
inline std::vector<SettingSample> setting_samples(const std::string& cases_csv) {
    return {
        {"runs", "3"},
        {"generations", "5"},
        {"population", "50"},
        {"genes", "4"},
        {"head", "6"},
        {"functions", R"("+-*/Q")"},
        {"cases", "[[1, 2], [2, 5]]"},
        {"cases_file", "\"" + cases_csv + "\""},
        {"ris_count", "4"},
        {"is_count", "2"},
        {"gene_transposition_count", "3"},
        {"mutation_points", "60"},
        {"one_point_pairs", "5"},
        {"gene_recombination_pairs", "10"},
        {"ris_lengths", "[1, 2]"},
        {"is_lengths", "[2, 1, 1]"},
        {"two_point_pairs", "2"},
        {"inversion_count", "3"},
        {"chain", R"(["mutation", "ris", "is", "gene_transposition", "one_point",)"
                  R"( "gene_recombination"])"},
        {"error", R"("relative")"},
        {"selection_range", "20"},
        {"precision", "0.5"},
        {"target", R"("a*a \"squared\"")"},
        {"variables", R"("x")"},
        {"constants", R"(["1=1", "p=-0.25"])"},
        {"stop_when_solved", "true"},
        {"linear_scaling", "true"},
        {"test_cases", "[[1, 2], [2, 5]]"},
        {"test_cases_file", "\"" + cases_csv + "\""},
        {"restart_after", "20"},
        {"restart_keeps_best", "false"},
        {"tournament_size", "4"},
    };
}

// The sample of `key`; a failure for a key without one.
inline std::optional<std::string> sample_of(std::string_view key,
                                            const std::vector<SettingSample>& samples) {
    for (const SettingSample& sample : samples) {
        if (sample.key == key) return sample.value;
    }
    ADD_FAILURE() << "no sample value for the key " << key;
    return std::nullopt;
}

// The experiment `KEY=VALUE` gives over the classic one; the classic one after a failure.
inline Experiment set_alone(std::string_view key, const std::string& value) {
    const std::string set = std::string(key) + "=" + value;
    const LoadedExperiment loaded = load_experiment(std::nullopt, std::vector<std::string>{set});
    EXPECT_EQ(loaded.fault, ExperimentFault::None) << set << ": " << loaded.error;
    return loaded.experiment;
}

}  // namespace gep
