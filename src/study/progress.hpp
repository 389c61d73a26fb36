// The study's progress line: experiments done, rate and time left, redrawn on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

namespace gep {

class Progress {
  public:
    Progress(bool enabled, std::uint32_t total, std::ostream& err)
        : enabled_(enabled), total_(total), err_(err) {}

    // Redraws at most five times a second, and always at the last experiment.
    void update(std::uint32_t done);
    void end();

  private:
    bool enabled_;
    std::uint32_t total_;
    std::ostream& err_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
};

}  // namespace gep
