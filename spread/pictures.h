// hashmap_spread's pictures: an SVG panel per report (its verdict, its histogram against a
// random hash's, and its buckets shaded by chain length), and a page that holds the panels and
// a flipbook of the real map's inserts and rehashes. Both stand alone: no script in the SVG, and
// nothing the page fetches.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_PICTURES_H
#define HASHMAP_SPREAD_PICTURES_H

#include "spread.h"
#include "timing.h"

#include <string>
#include <string_view>
#include <vector>

namespace spread {

// Text made safe for XML and HTML alike: &, <, >, " and ' as character references, control
// bytes (which XML 1.0 cannot hold) and bytes that are not UTF-8 as U+FFFD.
std::string escaped_markup(std::string_view text);

// One SVG document: the sweep chart when a hasher was measured at two bucket counts or more,
// the cost chart when `times` holds a timed hasher's lookups, then a panel per report in order.
// `heading` (the input, say) is escaped.
std::string make_svg(const std::string& heading, const std::vector<report>& reports,
                     const timing* times = nullptr);

// One HTML page: the flipbook, or why there is none, then the same charts and panels inline.
std::string make_html(const std::string& heading, const std::vector<report>& reports,
                      const flipbook& book, const timing* times = nullptr);

} // namespace spread

#endif // HASHMAP_SPREAD_PICTURES_H
