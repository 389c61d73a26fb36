// The reference evaluation of a whole population, for tests and benchmarks to hold the engine's
// table against.
#pragma once

#include <cstdint>
#include <memory>

#include "evaluation/decoding.hpp"
#include "evaluation/evaluation.hpp"
#include "genome/genome.hpp"
#include "genome/population.hpp"

namespace gep {

// The literal evaluation: every gene decoded into its level grid and walked case by case.
class GridEvaluator {
  public:
    GridEvaluator() : state_(std::make_unique<State>()) {}
    void operator()(std::int32_t, const Population& population, StatusFlags& flags,
                    ChromosomeOutputTable& outputs) {
        state_->symbols = population.symbols;
        translate_codes(population.codes, state_->symbols);
        decode_population(state_->symbols, state_->grids, state_->values);
        evaluate_population(state_->grids, state_->values, state_->tables);
        flags = state_->tables.flags;
        outputs = state_->tables.chromosome_outputs;
    }

  private:
    struct State {
        SymbolImage symbols;
        PopulationGrids grids;
        PopulationValueGrids values;
        EvaluationTables tables;
    };
    std::unique_ptr<State> state_;
};

}  // namespace gep
