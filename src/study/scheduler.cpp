/*
 * Hands seeds out to workers in range order and gives their results back to one reader in that
 * same order: each taken seed gets the next place number, finished results wait in a map keyed by
 * place, and next releases only the place right after the last one delivered.
 */
#include "study/scheduler.hpp"

namespace gep {

std::optional<std::pair<std::uint64_t, std::uint32_t>> Scheduler::take() {
    std::unique_lock lock(mutex_);
    // Blocks while window_ places are handed out but not yet delivered; each call to next frees
    // one slot and wakes these waiters.
    room_.wait(lock, [this] { return stopping_ || handed_out_ < delivered_ + window_; });
    if (stopping_) return std::nullopt;
    while (offset_ < range_.count && done_.contains(range_.first + offset_))
        ++offset_;
    if (offset_ >= range_.count) return std::nullopt;
    return std::pair{handed_out_++, range_.first + offset_++};
}

void Scheduler::finish(std::uint64_t place, Finished finished) {
    {
        const std::lock_guard lock(mutex_);
        finished_.emplace(place, std::move(finished));
    }
    ready_.notify_all();
}

std::optional<Finished> Scheduler::next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, wait, [this] { return finished_.count(delivered_) > 0; });
    const auto found = finished_.find(delivered_);
    if (found == finished_.end()) return std::nullopt;
    Finished finished = std::move(found->second);
    finished_.erase(found);
    ++delivered_;
    lock.unlock();
    room_.notify_all();
    return finished;
}

void Scheduler::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
}

}  // namespace gep
