// The population of the fixed sizes, and its creation.
#pragma once

#include "genome/genome.hpp"
#include "random/random_source.hpp"

namespace gep {

// Fills both images with a new random population of well-formed genes.
void create_population(RandomSource& random, Population& population);

}  // namespace gep
