// The reports' figures as one JSON document.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_EXPORT_JSON_H
#define HASHMAP_SPREAD_EXPORT_JSON_H

#include "report.h"

#include <cstddef>
#include <string>
#include <vector>

namespace spread {

struct input_summary {
    std::vector<std::string> files;
    std::size_t lines = 0;
    std::size_t empty_lines = 0;
    std::size_t keys = 0;
    std::size_t distinct_keys = 0;
};

std::string make_json(const input_summary& input, const std::vector<report>& reports);

} // namespace spread

#endif // HASHMAP_SPREAD_EXPORT_JSON_H
