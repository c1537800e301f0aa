// The reports' figures as one JSON document.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_EXPORT_JSON_H
#define HASHMAP_SPREAD_EXPORT_JSON_H

#include "hashers.h"
#include "report.h"
#include "timing.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace spread {

struct input_summary {
    std::vector<std::string> files;
    std::size_t lines = 0;
    std::size_t empty_lines = 0;
    std::size_t keys = 0;
    std::size_t distinct_keys = 0;
    std::string_view reduce = "mod";         // the reports' reduction
    std::vector<const hasher_info*> hashers; // the reports' hashers, each defined in the head
};

// Writes the document to `out` a report at a time, so that it never needs more memory than its
// largest report: the head on construction, each report by add(), the end by finish().
class json_writer {
public:
    json_writer(std::ostream& stream, const input_summary& input);
    void add(const report& each);
    void finish(const timing* times = nullptr); // with the timing, under --time

private:
    std::ostream& out;
    bool first = true;
};

// The whole document at once.
std::string make_json(const input_summary& input, const std::vector<report>& reports);

} // namespace spread

#endif // HASHMAP_SPREAD_EXPORT_JSON_H
