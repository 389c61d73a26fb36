// Moments a front-end may take part in or not: an engine calls them only on a front-end that
// has them, so a front-end without them costs nothing.
#pragma once

#include <cstdint>

namespace gep {

// A generation's record was written: its best fitness and the population's average, as the
// engine computed them.
template <typename F>
void notify_generation_recorded(F& frontend, std::int32_t generation, std::int32_t best,
                                double average) {
    if constexpr (requires { frontend.generation_recorded(generation, best, average); })
        frontend.generation_recorded(generation, best, average);
}

}  // namespace gep
