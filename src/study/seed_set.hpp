// Sets of seeds, small for long runs of consecutive seeds.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>

namespace gep {

// A set of seeds kept as disjoint intervals: studies write seeds in order, so it stays small
// however many seeds it holds.
class SeedSet {
  public:
    bool contains(std::uint32_t seed) const {
        auto next = intervals_.upper_bound(seed);
        if (next == intervals_.begin()) return false;
        --next;
        return seed <= next->second;
    }

    void add(std::uint32_t seed) {
        auto next = intervals_.upper_bound(seed);
        if (next != intervals_.begin()) {
            auto previous = std::prev(next);
            // A seed already held must not start an interval inside another.
            if (seed <= previous->second) return;
            if (previous->second != UINT32_MAX && previous->second + 1 == seed) {
                previous->second = seed;
                if (next != intervals_.end() && next->first == seed + 1) {
                    previous->second = next->second;
                    intervals_.erase(next);
                }
                return;
            }
        }
        if (next != intervals_.end() && seed != UINT32_MAX && next->first == seed + 1) {
            const std::uint32_t last = next->second;
            intervals_.erase(next);
            intervals_.emplace(seed, last);
            return;
        }
        intervals_.emplace(seed, seed);
    }

  private:
    std::map<std::uint32_t, std::uint32_t> intervals_;  // first -> last
};

}  // namespace gep
