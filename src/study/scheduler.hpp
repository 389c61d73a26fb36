// The study's scheduler: seeds handed out in order to the workers, their runs given back to the
// writer in that same order.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "genome/genome.hpp"
#include "study/seed_set.hpp"
#include "study/study_range.hpp"

namespace gep {

// One seed's finished runs: their CSV rows and each run's solved generation (-1: never).
struct Finished {
    std::uint32_t seed = 0;
    std::string rows;
    std::vector<std::int32_t> solved;
    std::string dynamics;  // its rows of the dynamics file, when asked for
};

// Workers stay within a small window ahead of the writer, so memory does not grow with the
// range.
class Scheduler {
  public:
    Scheduler(const SeedRange& range, const SeedSet& done, std::size_t window)
        : range_(range), done_(done), window_(window) {}

    // The next seed and its place in the order; empty when there is none or the study stops.
    std::optional<std::pair<std::uint64_t, std::uint32_t>> take();

    void finish(std::uint64_t place, Finished finished);

    // The next seed's runs in order, waiting at most `wait` for them.
    std::optional<Finished> next(std::chrono::milliseconds wait);

    // Wakes every waiting worker and hands out nothing more.
    void stop();

  private:
    const SeedRange range_;
    const SeedSet& done_;
    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable ready_;
    std::uint32_t offset_ = 0;
    std::uint64_t handed_out_ = 0;
    std::uint64_t delivered_ = 0;
    bool stopping_ = false;
    std::map<std::uint64_t, Finished> finished_;
};

}  // namespace gep
