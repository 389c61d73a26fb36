// A chromosome's genes as exact formulas, node by node with the engine's domain, and as the infix
// the listing writes.
#pragma once

#include <ginac/ginac.h>

#include <cstdint>
#include <optional>
#include <string>

#include "experiment/experiment.hpp"
#include "solutions/expression_tree.hpp"

namespace gep::exact_formula {

using GiNaC::ex;

struct NodeFormula {
    std::optional<ex> value;
    std::string fails_at;
};

// The formula of the node at `index` and its subtree: each node exact, a node whose operands
// are numbers where the engine fails for them failing the whole. At a `point` (the variables'
// exact values) it is the value there, with the engine's domain.
NodeFormula node_formula(const Experiment& experiment, const GeneTree& tree, std::int32_t index,
                         const GiNaC::exmap& point = {});

// The node's subtree as the listing writes it: "a*(a+a)", "Q(a)", "P(a,a+a)".
std::string node_infix(const GeneTree& tree, std::int32_t index);

}  // namespace gep::exact_formula
