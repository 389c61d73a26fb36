// Linking against the scalar sum in gene order from 0.0, bit for bit, for every width of the
// last block of cases and for more genes than are gathered at once.
#include "evaluation/linking.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace gep {
namespace {

struct Linked {
    std::vector<char> flags;
    std::vector<double> totals;
};

// Gene outputs of mixed magnitudes, so that the order of the additions shows in the bits.
std::vector<double> gene_outputs(std::int32_t gene_count, std::int32_t cases) {
    std::mt19937_64 random(static_cast<std::uint64_t>(gene_count * 1000 + cases));
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<double> outputs(static_cast<std::size_t>(gene_count) * cases);
    for (double& x : outputs)
        x = std::ldexp(mantissa(random), exponent(random));
    return outputs;
}

template <std::int32_t Genes, std::int32_t Cases>
Linked link(std::int32_t genes, std::int32_t cases, std::int32_t population,
            const std::vector<double>& outputs) {
    Linked linked{std::vector<char>(population), std::vector<double>(population * cases, -7.0)};
    const auto outputs_of = [&](std::int64_t k) { return outputs.data() + k * cases; };
    const auto failed_in = [](std::int32_t c) { return c % 5 == 3; };
    link_chromosomes<Genes, Cases>(genes, cases, population, outputs_of, failed_in,
                                   linked.flags.data(), linked.totals.data());
    return linked;
}

void expect_scalar_sums(const Linked& linked, std::int32_t genes, std::int32_t cases,
                        std::int32_t population, const std::vector<double>& outputs) {
    for (std::int32_t c = 0; c < population; ++c) {
        const bool failed = c % 5 == 3;
        ASSERT_EQ(linked.flags[c], failed ? STATUS_FAILED : STATUS_VALID);
        for (std::int32_t j = 0; j < cases; ++j) {
            double sum = 0.0;
            for (std::int32_t g = 0; g < genes; ++g)
                sum += outputs[(static_cast<std::size_t>(c) * genes + g) * cases + j];
            const double expected = failed ? 0.0 : sum;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(linked.totals[c * cases + j]),
                      std::bit_cast<std::uint64_t>(expected))
                << genes << " genes, " << cases << " cases, chromosome " << c << ", case " << j;
        }
    }
}

TEST(LinkChromosomes, SumsEveryCaseInGeneOrderFromZero) {
    const std::int32_t population = 9;
    for (const std::int32_t genes : {1, 2, 6, 32, 33, 70}) {
        for (std::int32_t cases = 1; cases <= 35; ++cases) {
            const std::vector<double> outputs = gene_outputs(population * genes, cases);
            expect_scalar_sums(link<0, 0>(genes, cases, population, outputs), genes, cases,
                               population, outputs);
        }
    }
    // Counts known at compile time, as the classic shape links.
    const std::vector<double> classic = gene_outputs(population * 6, 10);
    expect_scalar_sums(link<6, 10>(6, 10, population, classic), 6, 10, population, classic);
}

}  // namespace
}  // namespace gep
