// A sweep: one base experiment and one or two settings varied over lists of values, each point
// of the grid an experiment of its own, run as a study into a CSV named by its settings.
//
// The room of sweeps: the grid and its points here, running them beside it; what is learnt
// from their files lives in analysis/.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "experiment/experiment.hpp"
#include "system/output_file.hpp"

namespace gep {

// One --vary: a setting and its values, each as TOML text.
struct Variation {
    std::string key;
    std::vector<std::string> values;
};

// The most points a sweep may have: more is surely a typing slip in a range.
inline constexpr std::size_t MAX_SWEEP_POINTS = 10000;

// `KEY=V1,V2,...` (values in TOML syntax; commas inside brackets or quotes belong to the value)
// or `KEY=FIRST:LAST:STEP` for whole numbers. The reason it is not one otherwise.
struct VariationParse {
    std::optional<Variation> variation;
    std::string error;
};
VariationParse parse_variation(std::string_view text);

struct SweepPoint {
    // The varied settings in --vary order: key and value text.
    std::vector<std::pair<std::string, std::string>> settings;
    Experiment experiment;
    std::string file_name;  // "KEY=VALUE[,KEY=VALUE].csv", safe as a file name
};

struct SweepPlan {
    std::vector<std::string> keys;   // the varied settings
    std::vector<SweepPoint> points;  // the first --vary outermost
    int status = 0;                  // EXIT_COMPLETED, or the status of `error`
    std::string error;               // one line naming the point and why it is refused
    // The --experiment file and every cases file the base and the points read, each once.
    std::vector<NamedFile> inputs;
};

// Every point of the grid: the base experiment (file and --set as for a study), then each
// point's values. A point whose settings are refused refuses the plan (EXIT_BAD_DATA), as does
// a value that is not TOML (EXIT_USAGE), a key varied twice or two points that are one.
SweepPlan plan_sweep(const std::optional<std::string>& experiment_file,
                     std::span<const std::string> settings, std::span<const Variation> variations);

// "KEY=VALUE" with every byte that is not safe in a file name written %XX, so that different
// values never share a name; long names end in a hash of the whole instead.
std::string point_file_name(std::span<const std::pair<std::string, std::string>> settings);

// The point as people read it: "KEY=VALUE, KEY=VALUE".
std::string point_label(const SweepPoint& point);

}  // namespace gep
