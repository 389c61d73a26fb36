// Creation of any experiment's population against the literal rule, draw by draw.
#include "genome/population.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace gep {
namespace {

// Answers every draw from its bounds and how many came before, and records the bounds.
struct CountingSource {
    // The third argument is accepted so the call shape matches, but it is ignored.
    std::int32_t random_in_range(std::int32_t low, std::int32_t high, std::int32_t = 0) {
        bounds.emplace_back(low, high);
        return value(low, high, static_cast<std::int32_t>(bounds.size()));
    }
    static std::int32_t value(std::int32_t low, std::int32_t high, std::int32_t count) {
        // The answer depends on the bounds and on the number of draws so far. For example, the
        // first draw in 1..3 gives 1 + 10 % 3 = 2, so a draw taken out of order or with other
        // bounds changes the codes.
        return low + (count * 7 + 3) % (high - low + 1);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> bounds;
};

TEST(CreatePopulation, AnyExperimentsDrawsRootsThenEachGenesHeadThenItsTail) {
    const struct {
        const char* what;
        std::string variables;
        std::vector<ExperimentConstant> constants;
    } rows[] = {
        {"one terminal: tails without a draw", "a", {}},
        {"two variables", "xy", {}},
        {"a variable and two constants", "x", {{'1', 1.0}, {'k', 0.5}}},
    };
    for (const auto& row : rows) {
        Experiment e;
        e.population = 3;
        e.genes = 2;
        e.head = 4;
        e.functions = "+*N";
        e.variables = row.variables;
        e.constants = row.constants;
        // The experiment has three functions and a terminal count that depends on the row's
        // variables and constants. The gene length is taken from the experiment itself.
        const std::int32_t f = e.function_count();
        const std::int32_t t = e.terminal_count();
        const std::int32_t gl = e.gene_length();
        // The rule, literally: per block the roots, then gene by gene its head and its tail.
        // The image's spare codes after its last gene stay 0.
        const EnginePlan plan(e);
        // image_size may exceed population*genes*gene length, and the spare entries are left at 0
        // in the expected image.
        std::vector<SymbolCode> codes(image_size(plan));
        std::vector<std::pair<std::int32_t, std::int32_t>> bounds;
        const auto draw = [&bounds](std::int32_t low, std::int32_t high) {
            bounds.emplace_back(low, high);
            return CountingSource::value(low, high, static_cast<std::int32_t>(bounds.size()));
        };
        for (std::int32_t block = 0; block < e.genes; ++block) {
            // Block b holds gene b of every chromosome, one after another.
            const std::int32_t start = block * e.population * gl;
            for (std::int32_t i = 0; i < e.population; ++i)
                codes[start + i * gl] = static_cast<SymbolCode>(draw(1, f));
            for (std::int32_t i = 0; i < e.population; ++i) {
                for (std::int32_t k = 1; k < e.head; ++k)
                    codes[start + i * gl + k] = static_cast<SymbolCode>(draw(1, f + t));
                for (std::int32_t k = e.head; k < gl; ++k)
                    codes[start + i * gl + k] =
                        static_cast<SymbolCode>(t == 1 ? f + 1 : draw(f + 1, f + t));
            }
        }
        CountingSource source;
        RunTimePopulation population;
        create_population(plan, source, population);
        EXPECT_EQ(source.bounds, bounds) << row.what;
        EXPECT_EQ(population.codes, codes) << row.what;
        const std::string symbols = e.symbols();
        for (std::size_t p = 0; p < population.symbols.size(); ++p)
            ASSERT_EQ(population.symbols[p], symbols[codes[p] - 1]) << row.what;
    }
}

}  // namespace
}  // namespace gep
