// Bounds on exact arithmetic (the size of a number, the memory numbers hold, the time) and a stop
// flag, so that a formula beyond them is left undecided instead of exhausting the machine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace gep {

// Thrown where exact arithmetic would pass one of the bounds; the formula is then undecided.
class BeyondExactLimits : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Thrown when the stop flag is seen set during exact arithmetic.
class ExactWorkStopped : public std::runtime_error {
  public:
    ExactWorkStopped() : std::runtime_error("stopped") {}
};

struct ExactLimits {
    std::chrono::milliseconds time{10000};
    std::size_t number_bytes = std::size_t{8} << 20;  // any one number: 64 million binary digits
    std::size_t held_bytes = std::size_t{512} << 20;  // numbers made in the scope, not yet freed
    const std::atomic<bool>* stop = nullptr;
};

// While one lives, every number that GiNaC's arithmetic (CLN, GNU MP) makes on this thread is
// checked against its size limits, and each large one also against the time and the stop flag;
// past them the allocation throws BeyondExactLimits or ExactWorkStopped instead. Scopes nest;
// the innermost counts.
class ExactLimitScope {
  public:
    explicit ExactLimitScope(const ExactLimits& limits);
    ~ExactLimitScope();
    ExactLimitScope(const ExactLimitScope&) = delete;
    ExactLimitScope& operator=(const ExactLimitScope&) = delete;

    struct State;

  private:
    std::unique_ptr<State> state_;
    State* outer_;
};

// While one lives nothing throws for the limits: for work that must not stop halfway, such as
// printing a number (CLN's printing does not survive an exception).
class ExactLimitsPaused {
  public:
    ExactLimitsPaused();
    ~ExactLimitsPaused();
    ExactLimitsPaused(const ExactLimitsPaused&) = delete;
    ExactLimitsPaused& operator=(const ExactLimitsPaused&) = delete;
};

// Throws as an allocation would when the time of the innermost scope is out or its stop flag
// set; does nothing outside a scope. For loops that make no new numbers.
void check_exact_limits();

}  // namespace gep
