/*
 * Turns --vary texts into Variations and expands them, over a base experiment, into a grid of
 * points, each loaded as an experiment of its own and given a file name escaped from its settings.
 * parse_variation tries FIRST:LAST:STEP before a comma list; plan_sweep loads the base, multiplies
 * the value counts under MAX_SWEEP_POINTS, then builds the points in mixed-radix order. Any
 * refusal clears the plan's points and inputs and leaves one status and one error line.
 */
#include "sweep/sweep_plan.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "experiment/program_experiment.hpp"
#include "experiment/settings.hpp"
#include "system/exit_status.hpp"

namespace gep {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Appended, not added: g++ 12 warns wrongly about "'" + std::string(...).
std::string in_quotes(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

std::optional<std::int64_t> whole_number(std::string_view text) {
    std::int64_t value = 0;
    // from_chars takes an optional minus but no plus sign or blanks; anything left unread or
    // outside the 64-bit range is not a number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// FIRST:LAST:STEP; nothing when the text is not of that shape at all.
std::optional<VariationParse> parse_range(const std::string& key, std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto second = text.find(':', colon + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto first = whole_number(text.substr(0, colon));
    const auto last = whole_number(text.substr(colon + 1, second - colon - 1));
    const auto step = whole_number(text.substr(second + 1));
    const std::string shape = in_quotes(text) + " is not FIRST:LAST:STEP";
    if (!first || !last || !step) return VariationParse{std::nullopt, shape + " in whole numbers"};
    if (*step < 1 || *last < *first)
        return VariationParse{std::nullopt, shape + " with FIRST <= LAST and STEP >= 1"};
    // (LAST-FIRST)/STEP is the count of values less one: 1:10:3 gives 9/3 = 3, so four values 1,
    // 4, 7, 10; 0:10000:1 gives 10000 and is refused as 10001 values.
    if ((*last - *first) / *step >= static_cast<std::int64_t>(MAX_SWEEP_POINTS))
        return VariationParse{std::nullopt, in_quotes(text) + " gives more than " +
                                                std::to_string(MAX_SWEEP_POINTS) + " values"};
    Variation variation{key, {}};
    for (std::int64_t value = *first; value <= *last; value += *step)
        variation.values.push_back(std::to_string(value));
    return VariationParse{std::move(variation), {}};
}

// The values of a list, split at the commas that stand outside brackets and quoted strings.
std::optional<std::vector<std::string>> split_values(std::string_view text) {
    std::vector<std::string> values;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes, brackets and commas are ignored; a backslash skips the next character
        // only in double quotes, so an escaped double quote does not end the string.
        if (quote != 0) {
            if (c == '\\' && quote == '"') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            // Example: [1,2], 'x,y' splits into [1,2] and 'x,y', each trimmed of spaces and tabs.
            values.emplace_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    values.emplace_back(trimmed(text.substr(start)));
    for (const std::string& value : values) {
        // An empty piece, from 1,,2, a trailing comma or an empty text, refuses the whole list.
        if (value.empty()) return std::nullopt;
    }
    return values;
}

}  // namespace

VariationParse parse_variation(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return {std::nullopt, in_quotes(text) + " is not KEY=V1,V2,... or KEY=F:L:S"};
    const std::string key(trimmed(text.substr(0, equals)));
    if (!is_setting(key)) return {std::nullopt, in_quotes(key) + " is not a setting"};
    const std::string_view values = trimmed(text.substr(equals + 1));
    // Once the text has two colons, the range's value or its error is returned as it stands; only
    // text without two colons goes on to be read as a list.
    if (auto range = parse_range(key, values)) return std::move(*range);
    auto split = split_values(values);
    if (!split) return {std::nullopt, in_quotes(values) + " has an empty value; give V1,V2,..."};
    if (split->size() > MAX_SWEEP_POINTS)
        return {std::nullopt, "more than " + std::to_string(MAX_SWEEP_POINTS) + " values"};
    return {Variation{key, std::move(*split)}, {}};
}

std::string point_file_name(std::span<const std::pair<std::string, std::string>> settings) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string name;
    for (const auto& [key, value] : settings) {
        if (!name.empty()) name += ',';
        name += key + '=';
        // Only the value is escaped; the key goes in as given. Every other byte, '%' included so
        // escapes stay distinct, becomes % and two uppercase hex digits: [1, 2] becomes
        // %5B1%2C%202%5D.
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '+' ||
                              c == '-';
            if (safe) {
                name += c;
            } else {
                name += '%';
                name += HEX[byte >> 4];
                name += HEX[byte & 15];
            }
        }
    }
    // File systems take 255 bytes; a cut name keeps different values apart by the hash.
    constexpr std::size_t LONGEST = 150;
    // A long name keeps its first 133 characters, then '~' and the 16 hex digits of the hash of
    // the whole name: 150 in all before .csv.
    if (name.size() > LONGEST) {
        std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
        for (const char c : name) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        name.resize(LONGEST - 17);
        name += '~';
        for (int shift = 60; shift >= 0; shift -= 4)
            name += HEX[(hash >> shift) & 15];
    }
    return name + ".csv";
}

std::string point_label(const SweepPoint& point) {
    std::string label;
    for (const auto& [key, value] : point.settings)
        label.append(label.empty() ? "" : ", ").append(key).append("=").append(value);
    return label;
}

SweepPlan plan_sweep(const std::optional<std::string>& experiment_file,
                     std::span<const std::string> settings, std::span<const Variation> variations) {
    SweepPlan plan;
    // refuse empties points and inputs but keeps keys already recorded, and returns a copy of the
    // plan for plan_sweep to return.
    const auto refuse = [&plan](int status, std::string error) {
        plan.status = status;
        plan.error = std::move(error);
        plan.points.clear();
        plan.inputs.clear();
        return plan;
    };
    // Faults of the base are named as for a study, before any point.
    const LoadedExperiment base = load_experiment(experiment_file, settings);
    if (base.fault != ExperimentFault::None) return refuse(fault_status(base.fault), base.error);
    const auto read_inputs_of = [&](const LoadedExperiment& loaded) {
        // Inputs are kept once each by option and path, in first-seen order, across the base and
        // every point.
        for (NamedFile& input : experiment_inputs(experiment_file, loaded)) {
            if (std::none_of(plan.inputs.begin(), plan.inputs.end(), [&input](const auto& known) {
                    return known.option == input.option && known.path == input.path;
                }))
                plan.inputs.push_back(std::move(input));
        }
    };
    read_inputs_of(base);
    std::size_t count = 1;
    for (const Variation& variation : variations) {
        for (const std::string& key : plan.keys) {
            if (same_setting(key, variation.key))
                return refuse(EXIT_USAGE, "--vary " + variation.key + " is given twice");
        }
        plan.keys.push_back(variation.key);
        // Checked after each multiplication, so the count stays small: lists of 100 and 101 values
        // give 10100 points and are refused.
        count *= variation.values.size();
        if (count > MAX_SWEEP_POINTS)
            return refuse(EXIT_USAGE, "the sweep has more than " +
                                          std::to_string(MAX_SWEEP_POINTS) + " points");
    }
    // With no variations the count stays 1: one point of the base settings alone, whose file name
    // is just .csv.
    for (std::size_t index = 0; index < count; ++index) {
        SweepPoint point;
        std::vector<std::string> all(settings.begin(), settings.end());
        // The last --vary changes fastest.
        std::size_t rest = index;
        std::vector<std::size_t> picks(variations.size());
        // Picks are the index's mixed-radix digits, last variation lowest: with 3 and 2 values,
        // index 4 gives 4 % 2 = 0 for the second and 2 % 3 = 2 for the first, and indices 0 to 5
        // run (0,0), (0,1), (1,0), (1,1), (2,0), (2,1).
        for (std::size_t v = variations.size(); v-- > 0;) {
            picks[v] = rest % variations[v].values.size();
            rest /= variations[v].values.size();
        }
        for (std::size_t v = 0; v < variations.size(); ++v) {
            const std::string& value = variations[v].values[picks[v]];
            point.settings.emplace_back(variations[v].key, value);
            // The point's values go after the --set texts as KEY=VALUE, and the experiment is
            // loaded anew from all of them.
            all.push_back(variations[v].key + "=" + value);
        }
        const LoadedExperiment loaded = load_experiment(experiment_file, all);
        // The base loaded without these values, so a usage fault is named as a --vary error; any
        // other fault refuses the point as bad data.
        if (loaded.fault == ExperimentFault::Usage)
            return refuse(EXIT_USAGE, "--vary: " + point_label(point) +
                                          " is not a setting with a value in TOML syntax");
        if (loaded.fault != ExperimentFault::None)
            return refuse(EXIT_BAD_DATA,
                          "point " + point_label(point) + " is refused: " + loaded.error);
        read_inputs_of(loaded);
        point.experiment = loaded.experiment;
        point.file_name = point_file_name(point.settings);
        // Each new point is compared with every earlier one: value texts that give equal
        // experiments, or escape to one file name, refuse the plan, since their studies would
        // repeat each other or share one CSV.
        for (const SweepPoint& earlier : plan.points) {
            if (earlier.experiment == point.experiment)
                return refuse(EXIT_USAGE, "points " + point_label(earlier) + " and " +
                                              point_label(point) + " are the same experiment");
            if (earlier.file_name == point.file_name)
                return refuse(EXIT_USAGE, "points " + point_label(earlier) + " and " +
                                              point_label(point) + " would share a file name");
        }
        plan.points.push_back(std::move(point));
    }
    return plan;
}

}  // namespace gep
