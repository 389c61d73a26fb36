// What running an experiment takes of memory, from its settings alone, so that a front end can
// refuse one that cannot fit before the first allocation fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "experiment/experiment.hpp"

namespace gep {

struct MemoryEstimate {
    double bytes = 0.0;   // the whole, for `workers` engines side by side
    std::string largest;  // the settings behind the largest part, e.g. "population 5000 x ..."
};

// The big allocations of `workers` engines running the experiment at once, each with its own
// copy of the cases: the two population images, the outputs of every chromosome and of every
// gene on every case, the room reserved for the evaluator's remembered results, and the cases
// themselves. What the engines allocate in any case: within a generation the remembered results
// may grow past their room, up to one gene's outputs per distinct gene, which this leaves out so
// as to refuse only what cannot run.
MemoryEstimate experiment_memory(const Experiment& experiment, unsigned workers = 1);

// Why the experiment cannot run in `room` bytes (`room_name` says whose they are), naming the
// settings behind its largest part; nothing when it fits.
std::optional<std::string> memory_refusal(const Experiment& experiment, unsigned workers,
                                          double room, std::string_view room_name);

}  // namespace gep
