// SPDX-License-Identifier: MIT
#include "bucket_list.h"

#include "input.h"

#include <algorithm>

namespace spread {

namespace {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string. Escaped as names
// are, so that a message stays one line.
std::string quoted(std::string_view text) {
    std::string shown;
    shown.reserve(text.size() + 2);
    shown += '\'';
    shown += escaped(text);
    shown += '\'';
    return shown;
}

// The outcome of parsing one number. An empty error means value is usable; on failure value stays
// 0 and error holds the whole message.
struct number {
    std::size_t value = 0;
    std::string error;
};

// A whole number from 1 up to `cap`, however many digits it has.
number parse_number(std::string_view text, std::size_t cap, const char* what) {
    const std::string shown = quoted(text);
    // Only digits pass, so signs, spaces and points are refused here and the subtraction of '0'
    // below always gives 0 to 9.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return {0, shown + " is not a positive whole number"};
    }
    std::size_t value = 0;
    for (const char digit : text) {
        value = value * 10 + static_cast<std::size_t>(digit - '0');
        if (value > cap) {
            break; // no overflow: cap * 10 + 9 fits
        }
    }
    // Catches zero in any spelling ("0", "000") as well as a value that left the loop above cap.
    // Leading zeros alone do no harm: "007" gives 7.
    if (value == 0 || value > cap) {
        return {0, shown + " is not " + what + " from 1 to " + std::to_string(cap)};
    }
    return {value, ""};
}

number parse_count(std::string_view text) {
    return parse_number(text, max_bucket_count, "a bucket count");
}

// One item: a count, or a range with or without a step.
struct item_range {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t step = 1;
    std::string error;
};

// Splits the item at dots, the position of its first "..": "16..64:8" gives from "16", to "64" and
// by "8".
item_range parse_range(std::string_view item, std::size_t dots) {
    const std::string shown = quoted(item);
    const std::string_view from = item.substr(0, dots);
    std::string_view to = item.substr(dots + 2);
    std::string_view by;
    bool has_step = false;
    if (const std::size_t colon = to.find(':'); colon != std::string_view::npos) {
        by = to.substr(colon + 1);
        to = to.substr(0, colon);
        has_step = true;
    }
    // has_step tells "1..9:" from "1..9": both leave by empty, but only the first is malformed. A
    // point left in the upper end, as in "1...5" or "1..2..3", is reported as a bad range and not
    // as a bad number.
    if (from.empty() || to.empty() || (has_step && by.empty()) ||
        to.find('.') != std::string_view::npos) {
        return {0, 0, 0, shown + " is not a range A..B or A..B:S"};
    }
    const number a = parse_count(from);
    const number b = parse_count(to);
    if (!a.error.empty() || !b.error.empty()) {
        return {0, 0, 0, !a.error.empty() ? a.error : b.error};
    }
    item_range range{a.value, b.value, 1, ""};
    if (has_step) {
        // Tested before parse_number so that a zero step gets its own message. A step of 0 would
        // keep the expanding loop in parse_bucket_list from ever advancing.
        if (by.find_first_not_of('0') == std::string_view::npos) {
            return {0, 0, 0, shown + " has a step of 0"};
        }
        const number step = parse_number(by, max_bucket_count, "a step");
        if (!step.error.empty()) {
            return {0, 0, 0, step.error};
        }
        range.step = step.value;
    }
    if (range.first > range.last) {
        return {0, 0, 0, shown + " runs backwards: write the smaller count first"};
    }
    return range;
}

item_range parse_item(std::string_view item) {
    if (item.empty()) {
        return {0, 0, 0, "the list has an empty item"};
    }
    if (const std::size_t dots = item.find(".."); dots != std::string_view::npos) {
        return parse_range(item, dots);
    }
    const number count = parse_count(item);
    // A plain count becomes a range of one, so the caller expands both forms alike.
    return {count.value, count.value, 1, count.error};
}

} // namespace

bucket_list parse_bucket_list(std::string_view text) {
    bucket_list list;
    std::size_t total = 0;
    for (std::size_t start = 0;;) {
        // Without a further comma the item runs to the end of the text. After a trailing comma
        // start equals the size, which substr accepts, and the empty item is refused.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const item_range range = parse_item(text.substr(start, comma - start));
        if (!range.error.empty()) {
            return {{}, range.error};
        }
        // Counted before anything is appended, so 1..100000000 is refused without filling memory.
        // For 10..20:4 this is 10 / 4 + 1 = 3, the counts 10, 14 and 18.
        total += (range.last - range.first) / range.step + 1;
        if (total > max_bucket_counts) {
            return {{},
                    "the list gives more than " + std::to_string(max_bucket_counts) +
                        " bucket counts"};
        }
        for (std::size_t count = range.first; count <= range.last; count += range.step) {
            list.counts.push_back(count);
        }
        if (comma == text.size()) {
            return list;
        }
        start = comma + 1;
    }
}

} // namespace spread
