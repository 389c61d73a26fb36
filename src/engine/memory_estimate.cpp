#include "engine/memory_estimate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "evaluation/result_cache.hpp"

namespace gep {

namespace {

// The result cache's bounds on the results it remembers.
constexpr auto RESULTS = static_cast<double>(ResultCache::LIMIT);
constexpr auto RESULT_BYTES = static_cast<double>(ResultCache::RESULT_BYTES);
constexpr auto MAP_RESULTS = static_cast<double>(ResultCache::MAP_RESULTS);
// A map entry: its node, key and the bucket that points to it.
constexpr double MAP_ENTRY_BYTES = 96;

struct Part {
    double bytes;
    std::string settings;
};

// Bytes as a person reads them: "512 MB", "24.0 GB".
std::string bytes_text(double bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(bytes < 1e9 ? 0 : 1)
         << (bytes < 1e9 ? bytes / 1e6 : bytes / 1e9) << (bytes < 1e9 ? " MB" : " GB");
    return text.str();
}

}  // namespace

MemoryEstimate experiment_memory(const Experiment& e, unsigned workers) {
    const double n = e.population;
    const double k = e.genes;
    const double c = e.case_count();
    const double image = n * e.chromosome_length();
    const double values = e.variable_count() + 1.0;
    const double w = std::max(1U, workers);
    // Results are remembered by a table of every possible key when there are few, else by a
    // bounded map.
    const double limit = std::min(RESULTS, std::max(1.0, RESULT_BYTES / (8.0 * c)));
    const double key = e.terminal_count() > 1 ? e.gene_length() : e.head;
    const double symbols = e.function_count() + e.terminal_count();
    const double keys = std::pow(symbols, key);
    const double room = keys <= limit ? keys : std::min(limit, MAP_RESULTS);
    const double remembered =
        room * (8.0 * c + 1.0) + (keys <= limit ? 4.0 * keys : MAP_ENTRY_BYTES * room);

    const std::string population = "population " + std::to_string(e.population);
    const std::string cases = std::to_string(e.case_count()) + " cases";
    const std::string genes = std::to_string(e.genes) + " genes";
    const std::array<Part, 5> parts{{
        // Every gene's outputs on every case, and every chromosome's.
        {w * 8.0 * n * k * c, population + " x " + genes + " x " + cases},
        {w * 8.0 * n * c, population + " x " + cases},
        // Two images of codes and symbols, the breeder's marks, and the per-gene bookkeeping.
        {w * (5.0 * image + 48.0 * n * k + 64.0 * n),
         population + " x chromosome length " + std::to_string(e.chromosome_length())},
        {w * (remembered + 8.0 * c * (e.gene_length() + values)), cases},
        // The cases in the experiment: one copy per engine and two in the program.
        {(w + 2.0) * c * (48.0 + 8.0 * (values - 2.0)), cases},
    }};
    MemoryEstimate estimate;
    const Part* largest = &parts[0];
    for (const Part& part : parts) {
        estimate.bytes += part.bytes;
        if (part.bytes > largest->bytes) largest = &part;
    }
    estimate.largest = largest->settings;
    return estimate;
}

std::optional<std::string> memory_refusal(const Experiment& experiment, unsigned workers,
                                          double room, std::string_view room_name) {
    const MemoryEstimate estimate = experiment_memory(experiment, workers);
    if (estimate.bytes <= room) return std::nullopt;
    std::string text = estimate.largest + ": the experiment needs about " +
                       bytes_text(estimate.bytes) + " of memory";
    if (workers > 1) text += " with " + std::to_string(workers) + " jobs";
    return text + ", more than the " + bytes_text(room) + " " + std::string(room_name);
}

}  // namespace gep
