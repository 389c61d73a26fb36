// Bounds on exact arithmetic, and the stop flag.
#include "solutions/exact_limits.hpp"

#include <ginac/ginac.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiment_fixtures.hpp"
#include "solutions/experiment_formula.hpp"

namespace gep {
namespace {

TEST(ExactLimits, StopTheNumbersTheyBoundAndOnlyWithinTheirScope) {
    // As numbers, not GiNaC's power expression, which leaks its node when its evaluation throws.
    const auto power_of_3 = [](long exponent) {
        return GiNaC::numeric(3).power(GiNaC::numeric(exponent));
    };
    const auto big_power = [&power_of_3] { return power_of_3(100000); };
    {
        ExactLimits limits;
        limits.number_bytes = 1024;
        const ExactLimitScope scope(limits);
        EXPECT_THROW(big_power(), BeyondExactLimits);
    }
    {
        ExactLimits limits;
        limits.held_bytes = 4096;
        const ExactLimitScope scope(limits);
        EXPECT_THROW(big_power(), BeyondExactLimits);
    }
    {
        ExactLimits limits;
        limits.time = std::chrono::milliseconds(0);
        const ExactLimitScope scope(limits);
        EXPECT_THROW(check_exact_limits(), BeyondExactLimits);
    }
    {
        const std::atomic<bool> stop{true};
        ExactLimits limits;
        limits.stop = &stop;
        const ExactLimitScope scope(limits);
        // Seen at large numbers only: 3^400000 takes 80 kB.
        EXPECT_NO_THROW(power_of_3(1000));
        EXPECT_THROW(power_of_3(400000), ExactWorkStopped);
        EXPECT_THROW(check_exact_limits(), ExactWorkStopped);
    }
    EXPECT_NO_THROW(check_exact_limits());
    EXPECT_TRUE(GiNaC::ex(big_power()).info(GiNaC::info_flags::posint));
    // A judgement sees the stop flag too.
    const std::atomic<bool> stop{true};
    const Fixture made = several("x", {}, "*+", {"*xx"}, {{1}, {2}});
    EXPECT_THROW(
        analyse_solution(made.experiment, made.chromosome, parse_target("x^2", "x"), &stop),
        ExactWorkStopped);
}

}  // namespace
}  // namespace gep
