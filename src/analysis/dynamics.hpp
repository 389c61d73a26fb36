// The dynamics of runs: a study's best and average fitness of every recorded generation, read
// back and drawn as the mean over runs with the band between the quartiles.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/plot.hpp"

namespace gep {

// Over the runs that lived to a generation.
struct GenerationSpread {
    std::int64_t runs = 0;
    double mean = 0.0;
    double lower_quartile = 0.0;
    double upper_quartile = 0.0;
};

struct DynamicsSummary {
    std::int64_t runs = 0;
    std::vector<GenerationSpread> best;  // by generation
    std::vector<GenerationSpread> average;
};

// The quartile q (0.25, 0.5, 0.75) of sorted values, interpolated linearly between the two
// nearest ranks; values must not be empty.
double quantile(const std::vector<double>& sorted, double q);

// Reads a dynamics CSV; false after one line on `err` naming `name` and the line at fault: a
// header other than the study writes, a field that is not a number, or a run whose generations
// do not count up from 0 one by one.
bool read_dynamics(std::istream& in, const std::string& name, DynamicsSummary& summary,
                   std::ostream& err);

// gnuplot: mean best and mean average fitness against the generation, each with its band of
// quartiles.
std::string dynamics_plot_script(const DynamicsSummary& summary, const std::string& title);

}  // namespace gep
