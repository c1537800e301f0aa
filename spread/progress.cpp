// SPDX-License-Identifier: MIT
#include "progress.h"

#include <hashmap/layout_stats.h>

#include <sys/ioctl.h>

#include <algorithm>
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
    // The delay runs from the first work (not from a wait for input before it), the rate from the
    // start of this kind of work: the reading, the reports, a hasher's hashing, the timing. A
    // kind met again goes on from its start, unless its count went back, which begins it anew.
    const clock::time_point now = clock::now();
    if (!begun) {
        first = now;
        begun = true;
    }
    if (std::strcmp(counted, units) != 0 || done < last_done) {
        const auto same = [&](const kind& each) { return std::strcmp(each.units, counted) == 0; };
        auto known = std::find_if(kinds.begin(), kinds.end(), same);
        if (known == kinds.end()) {
            known = kinds.insert(kinds.end(), kind{counted, now, done});
        } else if (done < known->done) {
            known->started = now;
        }
        started = known->started;
        shown_at = {}; // the line says at once what is under way now
    }
    for (kind& each : kinds) {
        if (std::strcmp(each.units, counted) == 0) {
            each.done = done;
        }
    }
    last_done = done;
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

void progress::tick(std::size_t done) {
    constexpr auto quick = std::chrono::milliseconds(1);
    constexpr auto slow = std::chrono::milliseconds(10);
    constexpr std::size_t most = std::size_t{1} << 20U;
    const clock::time_point now = clock::now();
    if (now - ticked_at < quick && stride < most) {
        stride *= 2;
    } else if (now - ticked_at > slow && stride > 1) {
        stride /= 2;
    }
    ticked_at = now;
    countdown = stride;
    redraw(done);
}

void progress::redraw(std::size_t done) {
    constexpr auto interval = std::chrono::milliseconds(200);
    const clock::time_point now = clock::now();
    if (now - first < delay || (drawn && now - shown_at < interval)) {
        return;
    }
    using hashmap_detail::fixed;
    const double seconds = std::chrono::duration<double>(now - started).count();
    const double rate = static_cast<double>(done) / seconds;
    // What matters most first, so that a narrow terminal cuts the rate before the time left.
    std::string line = "hashmap_spread: " + what + ": ";
    if (total == 0) { // a whole not known beforehand, as a pipe's
        line += std::to_string(done) + " " + units;
        if (done > 0) {
            line += ", " + fixed(rate, rate < 10 ? 1 : 0) + " " + units + "/s";
        }
    } else {
        line += std::to_string(std::min(done, total) * 100 / total) + "%";
    }
    if (done > 0 && total > 0) {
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
