// SPDX-License-Identifier: MIT
#include "progress.h"

#include <hashmap/layout_stats.h>

#include <sys/ioctl.h>

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace spread {

progress::progress(std::FILE* stream, clock::duration wait)
    : terminal(stream)
    , enabled(stream != nullptr && ::isatty(::fileno(stream)) == 1)
    , started(clock::now())
    , delay(wait) {}

progress::~progress() {
    erase();
}

void progress::update(const std::string& doing, std::size_t done, std::size_t whole,
                      const char* counted) {
    if (!enabled) {
        return;
    }
    // The delay and the rate run from the start of this kind of work (the reports, then the
    // timing), not from a wait for input before it.
    if (!begun || std::strcmp(counted, units) != 0) {
        started = clock::now();
        shown_at = {};
        begun = true;
    }
    what = doing;
    total = whole;
    units = counted;
    redraw(done);
}

std::string progress::span(double seconds) {
    using hashmap_detail::fixed;
    if (seconds < 60) {
        return fixed(seconds, seconds < 10 ? 1 : 0) + " s";
    }
    if (seconds < 3600) {
        return fixed(std::round(seconds / 60), 0) + " min";
    }
    return fixed(seconds / 3600, 1) + " h";
}

void progress::redraw(std::size_t done) {
    constexpr auto interval = std::chrono::milliseconds(200);
    const clock::time_point now = clock::now();
    if (now - started < delay || (drawn && now - shown_at < interval)) {
        return;
    }
    using hashmap_detail::fixed;
    const double seconds = std::chrono::duration<double>(now - started).count();
    const double rate = static_cast<double>(done) / seconds;
    // What matters most first, so that a narrow terminal cuts the rate before the time left.
    std::string line = "hashmap_spread: " + what + ": " +
                       std::to_string(total == 0 ? 0 : done * 100 / total) + "%";
    if (done > 0) {
        line += ", " + span(static_cast<double>(total - done) / rate) + " left, " +
                fixed(rate, rate < 10 ? 1 : 0) + " " + units + "/s";
    }
    // One line narrower than the terminal, so that it never wraps and \r can redraw it.
    winsize size{};
    const int asked = ::ioctl(::fileno(terminal), TIOCGWINSZ, &size); // NOLINT(*-vararg)
    if (asked == 0 && size.ws_col > 1 && line.size() >= size.ws_col) {
        line.resize(size.ws_col - 1U);
    }
    std::fputs(("\r\x1b[K" + line).c_str(), terminal);
    std::fflush(terminal);
    drawn = true;
    shown_at = now;
}

void progress::erase() {
    if (drawn) {
        std::fputs("\r\x1b[K", terminal);
        std::fflush(terminal);
        drawn = false;
    }
}

} // namespace spread
