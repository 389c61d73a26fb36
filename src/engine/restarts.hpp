// When a run starts over from a fresh population: after a number of recorded generations in a
// row whose best fitness rose above none recorded before them since the run's or the last
// restart's first population.
#pragma once

#include <concepts>
#include <cstdint>

namespace gep {

class RestartWatch {
  public:
    // `after` 0 never restarts.
    explicit RestartWatch(std::int32_t after) : after_(after) {}

    // A run, or a restart, begins: nothing recorded yet.
    void start() {
        best_ = -1;
        quiet_ = 0;
    }

    // Told every record's best fitness in order; true when the next population is to be drawn
    // fresh, which begins a new watch.
    bool due(std::int32_t best) {
        if (after_ == 0) return false;
        if (best > best_) {
            best_ = best;
            quiet_ = 0;
            return false;
        }
        if (++quiet_ < after_) return false;
        start();
        return true;
    }

  private:
    std::int32_t after_;
    std::int32_t best_ = -1;
    std::int32_t quiet_ = 0;
};

// A shape may restart its runs on stagnation; one that cannot say so never does.
template <typename S>
std::int32_t restarts_after(const S& shape) {
    if constexpr (requires {
                      { shape.restart_after() } -> std::convertible_to<std::int32_t>;
                  })
        return shape.restart_after();
    else
        return 0;
}

// Whether a shape's fresh population keeps the run's best; one that cannot say so does.
template <typename S>
bool restart_keeps_best(const S& shape) {
    if constexpr (requires {
                      { shape.restart_keeps_best() } -> std::convertible_to<bool>;
                  })
        return shape.restart_keeps_best();
    else
        return true;
}

}  // namespace gep
