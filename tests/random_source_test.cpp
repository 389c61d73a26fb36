#include "genome/random_source.hpp"

#include <gtest/gtest.h>

namespace gep {
namespace {

TEST(RandomSource, FirstValuesForSeed12345) {
    RandomSource random(12345);
    for (const int expected : {7584, 19164, 25795, 22125, 5828}) {
        EXPECT_EQ(random.next_random(), expected);
    }
}

}  // namespace
}  // namespace gep
