/*
 * Draws the study's progress line on err_. Each redraw begins with a carriage return and
 * overwrites the previous one, and end() closes the line with a newline. When disabled, nothing is
 * written.
 */
#include "study/progress.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace gep {

namespace {

std::string duration_text(double seconds) {
    // The time is rounded to whole seconds: 3725.4 gives "1:02:05".
    const long long total = std::llround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

}  // namespace

void Progress::update(std::uint32_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most one redraw per 200 ms, except when done reaches total.
    if (done < total_ && now - shown_ < std::chrono::milliseconds(200)) return;
    shown_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // The rate of this sitting alone: seeds found in the file took no time now.
    const double rate = elapsed > 0.0 ? (done - already_) / elapsed : 0.0;
    err_ << "\r" << done << "/" << total_ << " experiments";
    if (rate > 0.0) {
        char text[64];
        std::snprintf(text, sizeof text, ", %.1f/s, %s left", rate,
                      duration_text((total_ - done) / rate).c_str());
        err_ << text;
    }
    // The trailing spaces cover leftovers of a longer previous line.
    err_ << "   " << std::flush;
}

void Progress::end() {
    if (enabled_) err_ << "\n" << std::flush;
}

}  // namespace gep
