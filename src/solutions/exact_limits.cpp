#include "solutions/exact_limits.hpp"

#include <cln/malloc.h>
#include <gmp.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

namespace gep {

struct ExactLimitScope::State {
    ExactLimits limits;
    std::chrono::steady_clock::time_point deadline;
    std::size_t held = 0;
    int paused = 0;
};

namespace {

thread_local ExactLimitScope::State* active = nullptr;

// Blocks from this size on come from arithmetic on large numbers, where the clock and the stop
// flag are worth their cost; small ones come by the million, and also from printing, which
// must not be left halfway.
constexpr std::size_t LARGE_BLOCK = std::size_t{64} << 10;

// A number of `bytes` about to be made, checked against the innermost scope.
void admit(std::size_t bytes) {
    ExactLimitScope::State* state = active;
    if (state == nullptr || state->paused > 0) return;
    if (bytes > state->limits.number_bytes)
        throw BeyondExactLimits("a number of more than " +
                                std::to_string(state->limits.number_bytes * 8) + " binary digits");
    if (state->held + bytes > state->limits.held_bytes)
        throw BeyondExactLimits("numbers of more than " +
                                std::to_string(state->limits.held_bytes >> 20) + " MB in all");
    if (bytes >= LARGE_BLOCK) check_exact_limits();
}

void count_made(void* block) {
    if (active != nullptr && block != nullptr) active->held += malloc_usable_size(block);
}

void count_freed(void* block) {
    if (active == nullptr || block == nullptr) return;
    const std::size_t size = malloc_usable_size(block);
    active->held -= std::min(active->held, size);
}

void* limited_malloc(std::size_t bytes) {
    admit(bytes);
    void* block = std::malloc(bytes);
    if (block == nullptr) throw std::bad_alloc();
    count_made(block);
    return block;
}

void limited_free(void* block) {
    count_freed(block);
    std::free(block);
}

void* limited_realloc(void* block, std::size_t /*old_bytes*/, std::size_t bytes) {
    admit(bytes);
    count_freed(block);
    void* moved = std::realloc(block, bytes);
    if (moved == nullptr) throw std::bad_alloc();
    count_made(moved);
    return moved;
}

void limited_gmp_free(void* block, std::size_t /*bytes*/) {
    limited_free(block);
}

// Both libraries allocate through malloc by default, so blocks made before the switch free the
// same way after it.
void install_hooks() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        cln::malloc_hook = limited_malloc;
        cln::free_hook = limited_free;
        mp_set_memory_functions(limited_malloc, limited_realloc, limited_gmp_free);
    });
}

}  // namespace

ExactLimitScope::ExactLimitScope(const ExactLimits& limits)
    : state_(std::make_unique<State>(
          State{limits, std::chrono::steady_clock::now() + limits.time, 0, 0})),
      outer_(active) {
    install_hooks();
    active = state_.get();
}

ExactLimitScope::~ExactLimitScope() {
    active = outer_;
}

ExactLimitsPaused::ExactLimitsPaused() {
    if (active != nullptr) ++active->paused;
}

ExactLimitsPaused::~ExactLimitsPaused() {
    if (active != nullptr) --active->paused;
}

void check_exact_limits() {
    const ExactLimitScope::State* state = active;
    if (state == nullptr || state->paused > 0) return;
    if (state->limits.stop != nullptr && state->limits.stop->load()) throw ExactWorkStopped();
    if (std::chrono::steady_clock::now() > state->deadline)
        throw BeyondExactLimits("more than " + std::to_string(state->limits.time.count() / 1000) +
                                " seconds of exact arithmetic");
}

}  // namespace gep
