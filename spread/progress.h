// A one-line progress display on standard error for work that runs long: what is being done,
// how far it is, its rate and the time left, redrawn in place and erased at the end. It shows
// nothing unless standard error is a terminal, and nothing for work that ends quickly.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_PROGRESS_H
#define HASHMAP_SPREAD_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace spread {

class progress {
public:
    using clock = std::chrono::steady_clock;

    // Draws on `stream` (standard error, say) once `wait` has passed since the first update(),
    // if `stream` is a terminal at all.
    progress(std::FILE* stream, clock::duration wait);
    progress(const progress&) = delete;
    progress& operator=(const progress&) = delete;
    progress(progress&&) = delete;
    progress& operator=(progress&&) = delete;
    ~progress(); // erases the line

    // The work now in hand: `doing` (e.g. "report 3/10 (std, 64 buckets)"), and `done` of
    // `whole` units of the whole run counted in `counted` ("reports", "lines"), a string that
    // lives as long as this; a `whole` of 0 is not known beforehand.
    void update(const std::string& doing, std::size_t done, std::size_t whole, const char* counted);

    // Cheap enough to call for every unit, however long a unit takes: it reads the clock about
    // every few milliseconds, counting units between readings, and redraws a few times a second.
    void advance(std::size_t done) {
        if (enabled && --countdown == 0) {
            tick(done);
        }
    }

    // Erases the line, if one is drawn.
    void erase();

    // "3.2 s", "4 min", "2 h": a span as a person reads it.
    static std::string span(double seconds);

private:
    void tick(std::size_t done);
    void redraw(std::size_t done);

    // A kind of work met so far, by its units: when it began, and how far it got.
    struct kind {
        const char* units;
        clock::time_point started;
        std::size_t done;
    };

    std::FILE* terminal;
    bool enabled;
    clock::time_point first{};
    clock::time_point started;
    clock::time_point shown_at{};
    clock::duration delay;
    bool begun = false;
    bool drawn = false;
    std::string what;
    std::size_t total = 0;
    const char* units = "";
    std::size_t last_done = 0;
    std::vector<kind> kinds;
    // Units between readings of the clock, doubled while they pass quicker than a millisecond
    // and halved while slower than ten, and the units left until the next reading.
    std::size_t stride = 1;
    std::size_t countdown = 1;
    clock::time_point ticked_at{};
};

} // namespace spread

#endif // HASHMAP_SPREAD_PROGRESS_H
