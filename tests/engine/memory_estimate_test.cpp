#include "engine/memory_estimate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "experiment/experiment.hpp"

namespace gep {
namespace {

Experiment with_cases(std::int32_t population, std::int32_t cases) {
    Experiment e;
    e.population = population;
    e.cases.assign(static_cast<std::size_t>(cases), ExperimentCase(1.0, 2.0));
    return e;
}

// The estimate against what the engines allocate: the classic experiment is small, the issue's
// 100,000 cases with a population of 5,000 is some 28 GB, each worker doubles the engines' part,
// and the refusal names the settings behind the largest part.
TEST(MemoryEstimate, GrowsWithTheSettingsThatAllocate) {
    const struct {
        const char* what;
        Experiment experiment;
        unsigned workers;
        double least, most;  // bytes
        std::string largest;
    } rows[] = {
        {"the classic experiment", Experiment{}, 1, 1e5, 64e6, "10 cases"},
        {"100,000 cases, population 5,000", with_cases(5000, 100000), 1, 24e9 + 4e9, 30e9,
         "population 5000 x 6 genes x 100000 cases"},
        {"the same with two workers", with_cases(5000, 100000), 2, 56e9, 60e9,
         "population 5000 x 6 genes x 100000 cases"},
        // 1,000,000 x 90 positions: the images and their bookkeeping lead.
        {"the largest image", with_cases(1000000, 10), 1, 0.8e9, 2e9,
         "population 1000000 x chromosome length 90"},
    };
    for (const auto& row : rows) {
        const MemoryEstimate estimate = experiment_memory(row.experiment, row.workers);
        EXPECT_GE(estimate.bytes, row.least) << row.what;
        EXPECT_LE(estimate.bytes, row.most) << row.what;
        EXPECT_EQ(estimate.largest, row.largest) << row.what;
    }
}

TEST(MemoryEstimate, RefusesWhatExceedsTheRoomNamingTheSettings) {
    const Experiment big = with_cases(5000, 100000);
    const double room = 25.7e9;
    EXPECT_FALSE(memory_refusal(Experiment{}, 2, room, "of the machine's physical memory"));
    const auto refused = memory_refusal(big, 2, room, "of the machine's physical memory");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->rfind("population 5000 x 6 genes x 100000 cases: the experiment needs "
                             "about ",
                             0),
              0u)
        << *refused;
    EXPECT_NE(refused->find(" GB of memory with 2 jobs, more than the 25.7 GB of the machine's "
                            "physical memory"),
              std::string::npos)
        << *refused;
    EXPECT_EQ(refused->find('\n'), std::string::npos);
}

}  // namespace
}  // namespace gep
