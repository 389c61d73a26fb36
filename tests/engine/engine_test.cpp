// The one engine over either form of sizes: what both forms must do alike, as one typed test.
#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "experiment/experiment.hpp"

namespace gep {
namespace {

struct NamedExperiment {
    const char* what;
    Experiment experiment;
};

Experiment classic_with_runs(std::int32_t runs) {
    Experiment e;
    e.runs = runs;
    return e;
}

// What each form runs and how its engine is made: the compiled parts run only the classic
// experiment, the run-time ones any.
template <class Sizes>
struct Form;

template <>
struct Form<FixedSizes> {
    static std::vector<NamedExperiment> experiments() { return {{"classic", Experiment{}}}; }
    static std::unique_ptr<FixedEngine> make(const Experiment&) {
        return std::make_unique<FixedEngine>();
    }
};

template <>
struct Form<RunTimeSizes> {
    static std::vector<NamedExperiment> experiments() {
        Experiment other = classic_with_runs(20);
        other.genes = 9, other.head = 3, other.is_lengths = {1};
        return {{"classic", classic_with_runs(20)}, {"9 genes, head 3", other}};
    }
    static std::unique_ptr<RunTimeEngine> make(const Experiment& experiment) {
        return std::make_unique<RunTimeEngine>(experiment);
    }
};

template <class Sizes>
class OneEngine : public ::testing::Test {};

// Typed over the sizes, so that each test is named for its form.
using SizesForms = ::testing::Types<FixedSizes, RunTimeSizes>;
TYPED_TEST_SUITE(OneEngine, SizesForms);

// A worker reuses its tables; nothing of one experiment leaks into the next.
TYPED_TEST(OneEngine, ExperimentsInARowEqualFreshOnes) {
    for (const NamedExperiment& row : Form<TypeParam>::experiments()) {
        const std::array<std::uint32_t, 3> seeds{12345u, 1u, 12345u};
        const auto reused = Form<TypeParam>::make(row.experiment);
        for (const std::uint32_t seed : seeds) {
            auto in_a_row = std::make_unique<SeedResults>();
            auto fresh = std::make_unique<SeedResults>();
            reused->run(seed, *in_a_row);
            Form<TypeParam>::make(row.experiment)->run(seed, *fresh);
            ASSERT_EQ(in_a_row->size(), static_cast<std::size_t>(row.experiment.runs)) << row.what;
            ASSERT_EQ(fresh->size(), in_a_row->size()) << row.what;
            for (std::size_t r = 0; r < fresh->size(); ++r) {
                EXPECT_EQ((*in_a_row)[r], (*fresh)[r])
                    << row.what << " seed " << seed << " run " << r;
            }
        }
    }
}

// The elite comes back as it was recorded: its codes and what evaluation knew of its genes, so
// that its genes are not looked up again.
TYPED_TEST(OneEngine, TheEliteKeepsItsCodesAndKnownResults) {
    for (const NamedExperiment& row : Form<TypeParam>::experiments()) {
        const auto engine = Form<TypeParam>::make(row.experiment);
        auto shape = engine->shape();
        const auto length = static_cast<std::size_t>(row.experiment.chromosome_length());
        const auto genes = static_cast<std::size_t>(row.experiment.genes);
        shape.start_experiment(5u);
        shape.clear_populations();
        shape.create_population();
        shape.start_run();
        std::int64_t known_genes = 0;
        for (std::int32_t generation = 0; generation < 20; ++generation) {
            shape.evaluate(generation);
            shape.compute_fitness();
            shape.compute_statistics();
            ASSERT_GT(shape.average_fitness(), 0.0) << row.what;
            shape.record(generation);
            const auto& parents = shape.population();
            const auto best = static_cast<std::size_t>(shape.best_index());
            const std::vector<std::int32_t> codes(
                parents.codes.begin() + static_cast<std::ptrdiff_t>(best * length),
                parents.codes.begin() + static_cast<std::ptrdiff_t>((best + 1) * length));
            const std::vector<std::int32_t> known(
                parents.known.begin() + static_cast<std::ptrdiff_t>(best * genes),
                parents.known.begin() + static_cast<std::ptrdiff_t>((best + 1) * genes));
            shape.breed();
            shape.restore_elite();
            const auto& children = shape.population();
            EXPECT_TRUE(std::equal(codes.begin(), codes.end(), children.codes.begin()))
                << row.what << " generation " << generation;
            EXPECT_TRUE(std::equal(known.begin(), known.end(), children.known.begin()))
                << row.what << " generation " << generation;
            known_genes += std::count_if(known.begin(), known.end(), [](auto k) { return k >= 0; });
        }
        // Remembered genes come back known, not only as -1.
        EXPECT_GT(known_genes, 0) << row.what;
    }
}

// The dynamics a front-end is told are the engine's own records, generation by generation, and
// only a front-end that asks is told.
TYPED_TEST(OneEngine, EachRecordedGenerationIsToldWithItsRecord) {
    for (const NamedExperiment& row : Form<TypeParam>::experiments()) {
        const auto engine = Form<TypeParam>::make(row.experiment);
        using State = std::remove_reference_t<decltype(engine->state())>;
        struct Checking : HeadlessFrontend {
            const State* state = nullptr;
            std::int32_t expected = 0;
            std::int64_t told = 0;
            void run_started(std::int32_t) { expected = 0; }
            void generation_recorded(std::int32_t generation, std::int32_t best, double average) {
                EXPECT_EQ(generation, expected++);
                EXPECT_EQ(state->recorded, generation + 1);
                EXPECT_EQ(static_cast<double>(best), state->statistics.best_fitness);
                EXPECT_EQ(average, state->statistics.average_fitness);
                EXPECT_GT(average, 0.0);
                ++told;
            }
        };
        Checking frontend;
        frontend.state = &engine->state();
        auto results = std::make_unique<SeedResults>();
        EXPECT_EQ(engine->run(11u, frontend, *results), ExperimentOutcome::Completed) << row.what;
        EXPECT_GE(frontend.told, row.experiment.runs) << row.what;
        EXPECT_LE(frontend.told, std::int64_t{row.experiment.runs} * row.experiment.generations)
            << row.what;
    }
}

}  // namespace
}  // namespace gep
