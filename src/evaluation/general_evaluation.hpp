// What the study's and the solutions' rooms include to evaluate and score chromosomes they read
// back: the result cache, the literal walk, the drawing's levels and fitness, under the names
// they know them by.
#pragma once

#include "evaluation/decoding.hpp"
#include "evaluation/evaluation.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/result_cache.hpp"

namespace gep {

using GeneralEvaluator = ResultCache;

}  // namespace gep
