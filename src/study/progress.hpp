// The study's progress line: seeds done, rate and time left, redrawn on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

namespace gep {

class Progress {
  public:
    // `total` seeds, of which `already` were done before (a resumed study's file).
    Progress(bool enabled, std::uint32_t total, std::uint32_t already, std::ostream& err)
        : enabled_(enabled), total_(total), already_(already), err_(err) {}

    // `done` of the total. Redraws at most five times a second, and always at the last one.
    void update(std::uint32_t done);
    void end();

  private:
    bool enabled_;
    std::uint32_t total_;
    std::uint32_t already_;
    std::ostream& err_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
};

}  // namespace gep
