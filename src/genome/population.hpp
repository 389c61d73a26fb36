#pragma once

#include <ostream>
#include <string>

#include "genome/genome.hpp"
#include "genome/random_source.hpp"

namespace gep {

// Fills both images with a new random population of well-formed genes. It also opens the
// report file a second time, without writing, and says so on the console when that fails.
void create_population(const std::string& file_name, RandomSource& random, Population& population,
                       std::ostream& console);

// The console line for a report file that cannot be opened for appending.
void write_open_failure(std::ostream& console, const std::string& file_name);

}  // namespace gep
