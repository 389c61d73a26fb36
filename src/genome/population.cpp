#include "genome/population.hpp"

#include "genome/creation.hpp"

namespace gep {

void create_population(RandomSource& random, Population& population) {
    population.known = NOTHING_KNOWN;
    create_codes(FixedSizes{}, random, population.codes.data());
    translate_codes(population.codes, population.symbols);
}

}  // namespace gep
