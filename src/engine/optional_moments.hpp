// Moments a front-end may take part in or not: an engine calls them only on a front-end that
// has them, so a front-end without them costs nothing.
#pragma once

#include <concepts>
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

// Asked between generations: true ends the experiment at once as Stopped, so that a long
// experiment need not be waited for when its front-end is told to stop.
template <typename F>
bool stop_requested(F& frontend) {
    if constexpr (requires {
                      { frontend.stop_requested() } -> std::convertible_to<bool>;
                  })
        return frontend.stop_requested();
    else
        return false;
}

}  // namespace gep
