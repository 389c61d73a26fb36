#include <cstdint>
#include <ctime>
#include <iostream>

#include "app/experiment.hpp"

int main() {
    // The clock's second is the seed: one second, one experiment.
    const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
    return gep::run_experiment(seed, std::cin, std::cout, std::cerr);
}
