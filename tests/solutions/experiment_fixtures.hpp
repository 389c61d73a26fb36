// Experiments and chromosomes for the tests of exact formulas and verdicts.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "evaluation/evaluation.hpp"
#include "evaluation/result_cache.hpp"
#include "experiment/experiment.hpp"
#include "genome/plan.hpp"

namespace gep {

// An experiment of `functions` with one gene per entry of `genes`, each padded with a to its
// length.
struct Fixture {
    Experiment experiment;
    std::string chromosome;
};

inline Fixture fixture(const std::string& functions, std::int32_t head,
                       const std::vector<std::string>& genes,
                       const std::vector<ExperimentCase>& cases = {{1, 1}}) {
    Fixture made;
    made.experiment.functions = functions;
    made.experiment.head = head;
    made.experiment.genes = static_cast<std::int32_t>(genes.size());
    made.experiment.cases = cases;
    const auto gene_length = static_cast<std::size_t>(made.experiment.gene_length());
    for (const std::string& gene : genes)
        made.chromosome += gene + std::string(gene_length - gene.size(), 'a');
    return made;
}

// Cases at `points` with the values the engine gives the chromosome there, so that every
// chromosome hits its cases and only its formula and the target decide.
inline std::vector<ExperimentCase> engine_cases(const Fixture& made,
                                                const std::vector<double>& points) {
    Experiment probe = made.experiment;
    probe.cases.clear();
    for (const double point : points)
        probe.cases.push_back({point, 0.0});
    std::vector<SymbolCode> codes = symbol_codes(probe, made.chromosome);
    ResultCache evaluate(probe, false);
    std::array<char, 1> flag{};
    std::vector<double> outputs(points.size());
    evaluate(codes, flag, outputs);
    EXPECT_NE(flag[0], STATUS_FAILED);
    for (std::size_t k = 0; k < points.size(); ++k)
        probe.cases[k].target = outputs[k];
    return probe.cases;
}

// An experiment in `variables` with `constants`, one gene per entry of `genes` padded with the
// first variable, and cases at `points` carrying the engine's own values of the chromosome, so
// that only the formula and the target decide the verdict.
inline Fixture several(const std::string& variables,
                       const std::vector<ExperimentConstant>& constants,
                       const std::string& functions, const std::vector<std::string>& genes,
                       const std::vector<std::vector<double>>& points) {
    Fixture made;
    made.experiment.variables = variables;
    made.experiment.constants = constants;
    made.experiment.functions = functions;
    made.experiment.head = 7;
    made.experiment.genes = static_cast<std::int32_t>(genes.size());
    const auto gene_length = static_cast<std::size_t>(made.experiment.gene_length());
    for (const std::string& gene : genes)
        made.chromosome += gene + std::string(gene_length - gene.size(), variables[0]);
    made.experiment.cases.clear();
    for (const std::vector<double>& point : points)
        made.experiment.cases.push_back(
            {point[0], 0.0, std::vector<double>(point.begin() + 1, point.end())});
    std::vector<SymbolCode> codes = symbol_codes(made.experiment, made.chromosome);
    ResultCache evaluate(made.experiment, false);
    std::array<char, 1> flag{};
    std::vector<double> outputs(points.size());
    evaluate(codes, flag, outputs);
    EXPECT_NE(flag[0], STATUS_FAILED);
    for (std::size_t k = 0; k < points.size(); ++k)
        made.experiment.cases[k].target = outputs[k];
    return made;
}

}  // namespace gep
