// SPDX-License-Identifier: MIT
#include "pictures.h"

#include <hashmap/layout_stats.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <locale>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace spread {

namespace {

// Turns spread reports, and where given a flipbook and lookup timings, into one string of SVG or
// HTML. make_svg wraps svg_element, which stacks the sweep chart, the cost chart and one panel per
// report; make_html writes a page with the flipbook's data and script, then the charts in sections
// of their own, then the panels. The chart writers share a stream set up by classic, and their
// colours come from a hasher's position in sweeps_of, so both charts agree. Panels are planned
// together by plan_histograms before the first is drawn, because panels of one input share rows
// and heights. Text from outside passes through escaped_markup or script_safe.
constexpr std::string_view replacement = "\xef\xbf\xbd"; // U+FFFD

// Counts and coordinates are inserted straight into these streams, so a global locale with digit
// grouping or a decimal comma would break the SVG attributes; the classic locale rules that out.
// With badbit in the exception mask, a write that fails throws instead of leaving a truncated
// picture.
std::ostringstream classic() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.exceptions(std::ios::badbit);
    return out;
}

// The report's own formatting, in the classic locale.
using hashmap_detail::general;
using hashmap_detail::row_label;
// Decimals are fixed per call, so the streams carry no precision setting from one insertion to the
// next.
std::string number(double value, int decimals) {
    return hashmap_detail::fixed(value, decimals);
}

// The shade of a chain length among lengths up to `longest`: light grey for an empty bucket,
// then from a light to a dark blue.
std::string shade(std::size_t length, std::size_t longest) {
    // This case must leave first: `length` is unsigned, so `length - 1` below would wrap for 0.
    if (length == 0) {
        return "#eeeeee";
    }
    // t runs from 0 at length 1 to 1 at `longest`. With `longest` at 1 the division would be by
    // zero, so a lone length takes the dark end.
    const double t =
        longest <= 1 ? 1.0 : static_cast<double>(length - 1) / static_cast<double>(longest - 1);
    constexpr std::array<int, 3> light{0xc6, 0xdb, 0xef};
    constexpr std::array<int, 3> dark{0x08, 0x30, 0x6b};
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text = "#";
    for (std::size_t c = 0; c < 3; ++c) {
        // Each channel is mixed on its own. For length 3 of at most 5, t is 2 / 4 = 0.5, red is
        // 198 + 0.5 * (8 - 198) = 103, green 133.5 rounded to 134 and blue 173, which gives
        // #6786ad.
        const auto mixed =
            static_cast<unsigned>(std::lround(light.at(c) + t * (dark.at(c) - light.at(c))));
        // Two hex digits hold the channel as long as it lies in 0 to 255, which follows from
        // `length` being at most `longest`; a greater length would push t past 1.
        text += digits[mixed >> 4U];
        text += digits[mixed & 0xfU];
    }
    return text;
}

// The sweep and cost charts are drawn this wide as well, so that everything lines up in one
// column.
constexpr int panel_width = 900;
// The lowest thing drawn is the strip's legend, whose swatches end at 368 + 26 + 18 + 14 = 426.
// Moving the histogram or the strip down needs a matching change here, since svg_element stacks
// the panels by this height plus 12.
constexpr int panel_height = 458;
constexpr int plot_left = 70;
// The plot ends at 70 + 800 = 870, inside the panel's right edge at 899.5.
constexpr int plot_width = 800;

// The panel's verdict, as the text report words it.
std::string verdict_line(const LayoutStats& stats) {
    std::string line = "quality " + number(stats.quality, 3);
    // The comparison with a random hash is written just when a z score exists. The sign goes into
    // the word and the number is absolute: 2.34 reads "2.3 sd worse", -0.5 reads "0.5 sd better",
    // and exactly 0 falls on the "better" side.
    if (stats.quality_z) {
        const double z = *stats.quality_z;
        line += " (random hash: 1.000 +/- " + general(stats.quality_sd, 2) + ", " +
                number(std::abs(z), 1) + (z > 0 ? " sd worse)" : " sd better)");
    }
    // A verdict wins over the note on a missing test. If the verdict is empty although a test
    // exists, neither is added and the line ends after the figures.
    if (const std::string verdict = layout_verdict_with_cost(stats); !verdict.empty()) {
        line += "; " + verdict;
    } else if (!stats.has_test()) {
        line += "; no test (it needs a key and two buckets)";
    }
    return line;
}

// A figure in plain decimals with about three significant digits and no trailing zeros, as an
// axis writes it.
std::string plain(double value) {
    const double size = std::abs(value);
    std::string text = number(value, size >= 100 || size == 0 ? 0
                                     : size >= 10             ? 1
                                     : size >= 1              ? 2
                                                              : 3);
    // Zeros are stripped only behind a decimal point; without this test "100" would shrink to "1".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        // A whole number written with decimals, such as "2.00", is "2." at this stage and loses
        // its point too.
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

// `text` as lines of at most `columns` characters (UTF-8 sequences count once), broken at
// spaces.
std::vector<std::string> wrapped_lines(const std::string& text, std::size_t columns) {
    // Words are read with >>, so runs of white space collapse to one space and text without words
    // gives no lines at all. A word longer than `columns` is not split: it stands whole on a line
    // that is then too long.
    std::vector<std::string> lines;
    std::string line;
    std::size_t line_columns = 0;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are skipped, so a two-byte
        // letter counts as one column.
        const auto word_columns =
            static_cast<std::size_t>(std::count_if(word.begin(), word.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xc0U) != 0x80U;
            }));
        // The 1 is the space that would join the word on. With 10 columns, "quality is" fits
        // exactly (7 + 1 + 2) and "good" starts a new line. The test for a non-empty line keeps an
        // overlong first word from pushing an empty line before it.
        if (line_columns > 0 && line_columns + 1 + word_columns > columns) {
            lines.push_back(line);
            line.clear();
            line_columns = 0;
        }
        line += (line_columns > 0 ? " " : "") + word;
        line_columns += (line_columns > 0 ? 1 : 0) + word_columns;
    }
    // The loop stores a line only when the next word overflows it, so the last one is still
    // pending here.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Text wrapped within a panel: a <text> of one <tspan> per line, `spacing` apart, escaped.
void write_wrapped(std::ostream& svg, int x, int y, const std::string& text, std::size_t columns,
                   int spacing, std::string_view css_class = "") {
    // `y` is the baseline of the first line, and further lines run down from it. The caller has to
    // leave room below, since nothing reports how many lines the text took. `css_class` is written
    // unescaped and must be a plain class name.
    svg << "<text x='" << x << "' y='" << y << "'";
    if (!css_class.empty()) {
        svg << " class='" << css_class << "'";
    }
    svg << ">";
    bool first = true;
    // Wrapping comes before escaping, so that an ampersand counts as one column and not as the
    // five characters of its entity.
    for (const std::string& line : wrapped_lines(text, columns)) {
        // `dy` is relative to the line before, hence 0 for the first and `spacing` afterwards.
        // Repeating `x` brings each line back to the left edge; without it a line would start
        // where the previous one ended.
        svg << "<tspan x='" << x << "' dy='" << (first ? 0 : spacing) << "'>"
            << escaped_markup(line) << "</tspan>";
        first = false;
    }
    svg << "</text>\n";
}

// Characters per line within a panel's width: of the 13-pixel text, and of the small.
constexpr std::size_t text_columns = 118;
constexpr std::size_t small_columns = 150;

// Both ends belong to the row, so 4 to 7 holds 4 lengths. `first` must not exceed `last`, or the
// unsigned subtraction wraps.
std::size_t lengths_in(const histogram_row& row) {
    return row.last - row.first + 1;
}

// A panel's histogram as drawn: its rows, and the number of buckets per length that the plot's
// height stands for.
struct histogram_plan {
    std::vector<histogram_row> rows;
    // Bars are divided by this, so plan_histograms keeps it above 0 even for a panel without rows.
    double top = 1;
};

// The length past which a panel's rows hold one length each (all but an open-ended tail), or
// none if some row holds several.
std::optional<std::size_t> single_lengths_end(const std::vector<histogram_row>& rows) {
    // Rows 0, 1, 2 and a tail give 2. An empty list gives 0 rather than none, which is why
    // plan_histograms tests for empty rows itself.
    std::size_t highest = 0;
    for (const histogram_row& row : rows) {
        // The tail spans many lengths by nature and would otherwise disqualify nearly every panel
        // that has one.
        if (row.tail) {
            continue;
        }
        if (row.first != row.last) {
            return std::nullopt;
        }
        highest = std::max(highest, row.last);
    }
    return highest;
}

// One row per length from 0 to `highest`, then a tail to n: the rows of a report whose own
// rows hold one length each, stretched to what another panel of the sweep needs.
std::vector<histogram_row> rows_through(const LayoutStats& stats, std::size_t highest) {
    std::vector<histogram_row> rows;
    const std::size_t n = stats.size;
    const std::size_t m = stats.bucket_count;
    for (std::size_t k = 0; k <= highest; ++k) {
        // The counts end at some length, and a row past their end is a length this panel has no
        // bucket of, so it gets 0 instead of a read out of bounds.
        const std::size_t buckets =
            k < stats.chain_length_counts.size() ? stats.chain_length_counts[k] : 0;
        rows.push_back({k, k, false, buckets, hashmap_detail::expected_buckets_with(k, n, m)});
    }
    // No chain can hold more than n entries, so with `highest` at n there is nothing left for a
    // tail. The tail is given 0 observed buckets, which holds only if `highest` reaches at least
    // this panel's longest chain; a lower value would drop buckets from the picture.
    if (highest < n) {
        rows.push_back({highest + 1, n, true, 0,
                        hashmap_detail::expected_buckets_between(highest + 1, n, n, m)});
    }
    return rows;
}

// The panels' histograms. Panels of one input whose rows hold one length each share their
// rows, the lengths up to the longest any of them shows, so that a sweep's panels line up;
// panels that share rows and a bucket count share their height too. Rows of several lengths
// (when the lengths span too many rows) stay each panel's own.
std::vector<histogram_plan> plan_histograms(const std::vector<report>& reports) {
    // Works in three passes, because a panel's rows depend on the longest length over all panels
    // of its size, and its height on the rows of all panels it shares with. Merging the passes
    // would give the earlier panels values that later ones still raise.
    std::vector<histogram_plan> plans(reports.size());
    std::map<std::size_t, std::size_t> highest_of_size; // by n, over the panels that can share
    std::vector<bool> shares(reports.size(), false);
    for (std::size_t r = 0; r < reports.size(); ++r) {
        plans[r].rows = histogram_rows(reports[r].stats);
        const std::optional<std::size_t> end = single_lengths_end(plans[r].rows);
        if (!plans[r].rows.empty() && end) {
            shares[r] = true;
            // A size seen for the first time starts at 0. Two panels of one size that show lengths
            // up to 3 and up to 5 both end up with rows 0 to 5.
            std::size_t& highest = highest_of_size[reports[r].stats.size];
            highest = std::max(highest, *end);
        }
    }
    std::map<std::pair<std::size_t, std::size_t>, double> top_of; // by n and m
    for (std::size_t r = 0; r < reports.size(); ++r) {
        const LayoutStats& stats = reports[r].stats;
        // For a size without any sharing panel this lookup inserts a 0, which has no effect
        // because `shares[r]` is false for its panels.
        const std::size_t highest = highest_of_size[stats.size];
        // Shared rows fit the row limit whenever every panel's own did: a tail is only needed
        // while the longest length shown is below n, and then that panel had one too.
        if (shares[r] && highest + 1 + (highest < stats.size ? 1 : 0) <= max_histogram_rows) {
            // The panel's own rows are thrown away and rebuilt from its statistics, so that row k
            // means length k in every panel of the group.
            plans[r].rows = rows_through(stats, highest);
        } else {
            // Clearing the flag also keeps this panel out of the shared heights below, as its rows
            // no longer match the group's.
            shares[r] = false;
        }
        // The tallest thing to draw, bar or expectation mark, measured per length: 8 buckets over
        // the lengths 4 to 7 count as 2. Taking both into account keeps the red marks inside the
        // plot when they lie above every bar.
        double top = 0;
        for (const histogram_row& row : plans[r].rows) {
            const auto lengths = static_cast<double>(lengths_in(row));
            top =
                std::max({top, static_cast<double>(row.buckets) / lengths, row.expected / lengths});
        }
        plans[r].top = top;
        if (shares[r]) {
            // The bucket count is part of the key because expected and observed counts scale with
            // it; panels of different bucket counts keep different heights even when their rows
            // are the same.
            double& shared = top_of[{stats.size, stats.bucket_count}];
            shared = std::max(shared, top);
        }
    }
    for (std::size_t r = 0; r < reports.size(); ++r) {
        if (shares[r]) {
            plans[r].top = top_of[{reports[r].stats.size, reports[r].stats.bucket_count}];
        }
        // A panel without rows, or with nothing but zeros, has a top of 0 here, and write_row
        // divides by it. The tiny floor avoids the division by zero without touching a real
        // height.
        plans[r].top = std::max(plans[r].top, 1e-300);
    }
    return plans;
}

// Where a histogram's rows go across the plot. A row is as wide as the lengths it holds, except
// that one far wider than the panel's usual row (a stretch of lengths where nothing happens) is
// drawn at twice the usual width with a break on the axis, and the open-ended tail at the usual
// width, its label saying where it starts.
struct row_widths {
    // The median number of lengths per row, tail excluded; it stays 1 when there is nothing but a
    // tail.
    std::size_t usual = 1;
    std::size_t widest_drawn = 2;
    double unit = 1;               // the plot's width per length drawn
    bool several = false;          // some row but the tail holds several lengths
    bool broken = false;           // some row is drawn narrower than it is
    double narrowest = plot_width; // the narrowest slot

    // The order of steps matters: `usual` and `widest_drawn` must be final before cut and units_of
    // are called, and `unit` before slot. The rows must not be empty, as `units` would then be 0;
    // write_histogram returns before it gets here with none.
    explicit row_widths(const std::vector<histogram_row>& rows) {
        std::vector<std::size_t> widths;
        for (const histogram_row& row : rows) {
            if (!row.tail) {
                widths.push_back(lengths_in(row));
            }
        }
        if (!widths.empty()) {
            std::sort(widths.begin(), widths.end());
            // The middle of the sorted widths, the upper one for an even count. Widths 1, 1, 1, 2
            // and 40 give a usual width of 1 and a widest drawn of 2, so the row of 40 is cut. The
            // units add up to 1 + 1 + 1 + 2 + 2 = 7, and one unit is 800 / 7, about 114 pixels.
            usual = widths[widths.size() / 2];
        }
        widest_drawn = 2 * usual;
        double units = 0;
        for (const histogram_row& row : rows) {
            several = several || (!row.tail && row.first != row.last);
            broken = broken || cut(row);
            units += units_of(row);
        }
        unit = static_cast<double>(plot_width) / units;
        for (const histogram_row& row : rows) {
            // Starting from the whole plot's width, this ends at the slot that decides whether
            // labels still fit upright.
            narrowest = std::min(narrowest, slot(row));
        }
    }
    double units_of(const histogram_row& row) const {
        // The limit is a cap and not a fixed width: a tail or row that holds fewer lengths than
        // its limit keeps its own width.
        return static_cast<double>(std::min(lengths_in(row), row.tail ? usual : widest_drawn));
    }
    double slot(const histogram_row& row) const { return unit * units_of(row); }
    // A tail is not counted as cut however long it is, so it gets no break mark and does not set
    // `broken`.
    bool cut(const histogram_row& row) const { return !row.tail && lengths_in(row) > widest_drawn; }
};

constexpr int histogram_top = 108;
constexpr int histogram_height = 160;
constexpr int histogram_bottom = histogram_top + histogram_height;

// One row's bar, its expectation, its break if it is cut, and its label unless the one before
// is too close; returns where its label went, or `last_label`.
double write_row(std::ostream& svg, const histogram_row& row, const row_widths& widths, double x,
                 double top_per_length, bool slanted, double last_label) {
    constexpr int bottom = histogram_bottom;
    // SVG's y grows downwards, so a height is subtracted from the bottom. With a top of 10, a
    // value of 5 lands at 268 - 0.5 * 160 = 188.
    const auto y_of = [&](double per_length) {
        return bottom - per_length / top_per_length * histogram_height;
    };
    const std::size_t lengths = lengths_in(row);
    const double slot = widths.slot(row);
    // The gap is 15 % of the slot on either side, capped at 3 pixels: 1.5 for a slot of 10, 3 for
    // one of 100. A bar therefore keeps at least 70 % of its slot and its width cannot turn
    // negative.
    const double inset = std::min(slot * 0.15, 3.0);
    const auto per_length = static_cast<double>(lengths);
    double observed = y_of(static_cast<double>(row.buckets) / per_length);
    if (row.buckets > 0) { // never thinner than a line
        // The smaller y is the higher one, so min raises a bar that would be too thin to see. An
        // empty row stays at height 0, which keeps "no bucket" apart from "one bucket among
        // thousands".
        observed = std::min(observed, bottom - 1.5);
    }
    // The tooltip gives the row's whole count and whole expectation, while the bar's height is per
    // length; for a row of several lengths the two differ by that factor, so their number is
    // added.
    svg << "<rect x='" << number(x + inset, 1) << "' y='" << number(observed, 1) << "' width='"
        << number(slot - 2 * inset, 1) << "' height='" << number(bottom - observed, 1)
        << "' class='bar'><title>" << row_label(row) << ": " << row.buckets
        << " buckets (random hash: " << number(row.expected, 1) << ")"
        << (lengths > 1 && !row.tail ? ", " + std::to_string(lengths) + " lengths" : "")
        << "</title></rect>\n";
    // Drawn after the bar and a little wider than it, so that the mark stays visible where a bar
    // reaches above the expectation.
    const double expected = y_of(row.expected / per_length);
    svg << "<line x1='" << number(x + inset / 3, 1) << "' y1='" << number(expected, 1) << "' x2='"
        << number(x + slot - inset / 3, 1) << "' y2='" << number(expected, 1)
        << "' class='expected'/>\n";
    const double middle = x + slot / 2;
    // Two short slashes across the axis in the middle of the slot say that the row is wider than
    // drawn.
    if (widths.cut(row)) {
        svg << "<path d='M " << number(middle - 4, 1) << " " << bottom + 4 << " L "
            << number(middle, 1) << " " << bottom - 4 << " M " << number(middle, 1) << " "
            << bottom + 4 << " L " << number(middle + 4, 1) << " " << bottom - 4
            << "' class='break'/>\n";
    }
    // Slanted labels closer than 11 pixels would overprint, so this one is left out. Returning
    // `last_label` unchanged measures the next gap from the last label really written: with slots
    // of 5 pixels, the first row is labelled and then every third.
    if (slanted && middle - last_label < 11) {
        return last_label;
    }
    svg << "<text x='" << number(middle, 1) << "' y='" << bottom + 14 << "' class='small'";
    if (slanted) {
        // A slanted label is anchored at its end and turned about that same point, so the end sits
        // under the row and the rest hangs down to the left.
        svg << " text-anchor='end' transform='rotate(-40 " << number(middle, 1) << " "
            << bottom + 14 << ")'";
    } else {
        svg << " text-anchor='middle'";
    }
    svg << ">" << row_label(row) << "</text>\n";
    return middle;
}

// The histogram as a histogram of unequal rows: a row is as high as its buckets per length, so
// that its area is its buckets (see row_widths for the rows drawn narrower).
void write_histogram(std::ostream& svg, const histogram_plan& plan) {
    constexpr int top = histogram_top;
    constexpr int bottom = histogram_bottom;
    const std::vector<histogram_row>& rows = plan.rows;
    if (rows.empty()) {
        return;
    }
    // Built once and passed to every row, since a slot's width depends on all the rows together.
    const row_widths widths(rows);
    if (widths.several) {
        svg << "<text x='" << plot_left << "' y='" << top - 20
            << "' class='small'>chain length: buckets per length observed (bars) and a random "
               "hash's (red marks); a row of several lengths is as wide as they are, so its "
               "area is its buckets</text>\n";
    }
    // This second caption line carries the plain caption for rows of one length, the note on
    // breaks, both, or nothing. For rows of several lengths the main caption is already on the
    // line above, so the note stands alone without its "; ".
    svg << "<text x='" << plot_left << "' y='" << top - 8 << "' class='small'>"
        << (widths.several ? ""
                           : "chain length: buckets observed (bars) and a random hash's "
                             "expectation (red marks)")
        << (widths.broken ? std::string(widths.several ? "" : "; ") +
                                "a row with a break on the axis is wider than drawn"
                          : "")
        << "</text>\n";
    svg << "<line x1='" << plot_left << "' y1='" << bottom << "' x2='" << plot_left + plot_width
        << "' y2='" << bottom << "' class='axis'/>\n";
    // The label at the top is the number of buckets per length that the full height stands for,
    // which can be a shared figure and higher than any bar in this panel.
    svg << "<text x='" << plot_left - 6 << "' y='" << top + 4
        << "' class='small' text-anchor='end'>" << plain(plan.top) << "</text>\n";
    svg << "<text x='" << plot_left - 6 << "' y='" << bottom
        << "' class='small' text-anchor='end'>0</text>\n";
    // Twelve equal rows are about 67 pixels wide and keep upright labels; a thirteenth row, or any
    // slot under 40 pixels, slants all of them. The choice is made for the whole panel because
    // write_row drops labels only when slanted.
    const bool slanted = rows.size() > 12 || widths.narrowest < 40;
    double x = plot_left;
    // Far enough to the left that the first row's label is written whatever its position.
    double last_label = -1e9;
    for (const histogram_row& row : rows) {
        // Rows must be written from left to right: both `x` and the position of the last label
        // carry over from one row to the next.
        last_label = write_row(svg, row, widths, x, plan.top, slanted, last_label);
        x += widths.slot(row);
    }
}

// Shows where in the table the long chains sit, which the histogram cannot: a coloured cell per
// bucket or group of buckets, in order, with a legend of sample shades below.
void write_strip(std::ostream& svg, const report& each) {
    constexpr int top = 368; // below the histogram's labels, slanted or not
    constexpr int height = 26;
    const occupancy& cells = each.cells;
    // Without cells, max_element would return the end iterator and the cell width would be a
    // division by zero.
    if (cells.longest.empty()) {
        return;
    }
    const std::size_t longest = *std::max_element(cells.longest.begin(), cells.longest.end());
    const double width =
        static_cast<double>(plot_width) / static_cast<double>(cells.longest.size());
    svg << "<text x='" << plot_left << "' y='" << top - 8 << "' class='small'>"
        << (cells.buckets_per_cell == 1
                ? "the buckets in order, each shaded by its chain's length"
                : "the buckets in order, each cell " + std::to_string(cells.buckets_per_cell) +
                      " consecutive buckets shaded by the longest chain among them")
        << "</text>\n";
    // One rectangle per run of cells of the same shade keeps a million buckets small.
    for (std::size_t c = 0; c < cells.longest.size();) {
        // `end` stops one past the last cell equal to cell `c`. It starts at c + 1, so every round
        // moves on by at least one cell and the loop ends.
        std::size_t end = c + 1;
        while (end < cells.longest.size() && cells.longest[end] == cells.longest[c]) {
            ++end;
        }
        // The position comes from the cell's index and not from adding up widths, so rounding does
        // not build up along the strip. Two decimals are used because with many cells one can be
        // much narrower than a pixel.
        svg << "<rect x='" << number(plot_left + width * static_cast<double>(c), 2) << "' y='"
            << top << "' width='" << number(width * static_cast<double>(end - c), 2) << "' height='"
            << height << "' fill='" << shade(cells.longest[c], longest) << "'/>\n";
        c = end;
    }
    // The frame is drawn after the cells, as they would otherwise cover the inner half of its
    // line.
    svg << "<rect x='" << plot_left << "' y='" << top << "' width='" << plot_width << "' height='"
        << height << "' class='frame'/>\n";
    // The legend: the shades of a few lengths from 0 to the longest.
    std::vector<std::size_t> shown = {0};
    for (int step = 1; step <= 4; ++step) {
        // Quarters of the longest length, rounded. A longest of 10 gives 3, 5, 8 and 10. A longest
        // of 3 gives 1, 2, 2 and 3, where the repeated 2 is dropped below.
        const auto length =
            static_cast<std::size_t>(std::lround(static_cast<double>(longest) * step / 4.0));
        // The lengths come in rising order, so comparing with the last one shown is enough to
        // catch repeats; when all buckets are empty, just the 0 remains.
        if (length > shown.back()) {
            shown.push_back(length);
        }
    }
    int x = plot_left;
    const int legend_top = top + height + 18;
    svg << "<text x='" << x << "' y='" << legend_top + 11
        << "' class='small'>chain length:</text>\n";
    x += 80;
    for (const std::size_t length : shown) {
        svg << "<rect x='" << x << "' y='" << legend_top << "' width='14' height='14' fill='"
            << shade(length, longest) << "' class='swatch'/>\n"
            << "<text x='" << x + 18 << "' y='" << legend_top + 11 << "' class='small'>" << length
            << "</text>\n";
        x += 70;
    }
}

// The sweep chart: per hasher, the quality at each bucket count of the run, over a random hash's
// 1 +/- 2 sd, with each report's verdict as the shape of its mark.
constexpr int sweep_height = 370;
// These four place the plot of the cost chart as well as the sweep's, so a change here moves both.
constexpr int sweep_left = 70;
constexpr int sweep_top = 80;
// The plot ends at 70 + 620 = 690; the 210 pixels to its right hold the sweep's legend or the cost
// chart's labels.
constexpr int sweep_width = 620;
constexpr int sweep_plot_height = 240;

// Twenty colours of high contrast to one another and to white, the most distinct first, and
// five shapes: hasher h takes colour h % 20 and shape (h + h / 20) % 5, so that no two of a
// hundred share both.
constexpr std::array<std::string_view, 20> hasher_colours = {
    "#0067a5", "#f38400", "#008856", "#be0032", "#875692", "#882d17", "#e68fac",
    "#848482", "#8db600", "#604e97", "#f6a600", "#b3446c", "#2b3d26", "#e25822",
    "#654522", "#a1caf1", "#c2b280", "#f99379", "#dcd300", "#222222"};
// Must match the cases of the switch in write_hasher_mark, whose default stands for the last
// shape.
constexpr std::size_t hasher_shapes = 5;

std::string_view colour_of(std::size_t hasher) {
    return hasher_colours.at(hasher % hasher_colours.size());
}

// Hasher h's shape at (x, y), `size` its half width.
void write_hasher_mark(std::ostream& svg, double x, double y, std::size_t hasher, double size) {
    // The added h / 20 shifts the shapes each time the colours start again. Hashers 0 and 20 share
    // a colour but take shapes 0 and 1; hasher 100 is the first to repeat hasher 0 in both.
    const std::size_t shape = (hasher + hasher / hasher_colours.size()) % hasher_shapes;
    const std::string_view colour = colour_of(hasher);
    // The shapes below put a minus sign in front of these texts, so `size` has to be positive: a
    // negative one would give two signs in a row.
    const std::string s = number(size, 1);
    const std::string t = number(size * 1.25, 1);
    // The shapes are drawn around the origin and the translate moves them to the point, so no path
    // needs the point's coordinates.
    svg << "<g class='marker shape" << shape << "' transform='translate(" << number(x, 1) << " "
        << number(y, 1) << ")' fill='" << colour << "' stroke='" << colour << "'>";
    switch (shape) {
    case 0:
        svg << "<circle r='" << s << "'/>";
        break;
    case 1:
        svg << "<rect x='-" << s << "' y='-" << s << "' width='" << number(2 * size, 1)
            << "' height='" << number(2 * size, 1) << "'/>";
        break;
    case 2:
        svg << "<path d='M 0 -" << t << " L " << t << " 0 L 0 " << t << " L -" << t << " 0 Z'/>";
        break;
    case 3:
        svg << "<path d='M 0 -" << t << " L " << s << " " << s << " L -" << s << " " << s
            << " Z'/>";
        break;
    default:
        svg << "<path d='M 0 " << t << " L " << s << " -" << s << " L -" << s << " -" << s
            << " Z'/>";
        break;
    }
    svg << "</g>";
}

// The hashers in the order they come, each with its reports sorted by bucket count.
std::vector<std::pair<std::string, std::vector<const report*>>>
sweeps_of(const std::vector<report>& reports) {
    // A list with a linear search keeps the hashers in order of first appearance, which a map
    // would not. That order is what the charts use to pick colours. The pointers lead into
    // `reports`, which has to outlive the result and must not be resized meanwhile.
    std::vector<std::pair<std::string, std::vector<const report*>>> sweeps;
    for (const report& each : reports) {
        auto found = std::find_if(sweeps.begin(), sweeps.end(),
                                  [&](const auto& sweep) { return sweep.first == each.hash; });
        if (found == sweeps.end()) {
            sweeps.emplace_back(each.hash, std::vector<const report*>{});
            // Growing the vector can move its elements, so the iterator is taken afresh after the
            // insertion.
            found = std::prev(sweeps.end());
        }
        found->second.push_back(&each);
    }
    for (auto& sweep : sweeps) {
        // Stable, so reports of one hasher at the same bucket count stay in input order, and
        // cost_points picks the first of them.
        std::stable_sort(sweep.second.begin(), sweep.second.end(),
                         [](const report* a, const report* b) {
                             return a->stats.bucket_count < b->stats.bucket_count;
                         });
    }
    return sweeps;
}

// Whether some hasher was measured at two bucket counts or more.
bool has_sweep(const std::vector<report>& reports) {
    const auto sweeps = sweeps_of(reports);
    return std::any_of(sweeps.begin(), sweeps.end(), [](const auto& sweep) {
        // The reports are sorted by bucket count, so first and last differ exactly when any two
        // do. Neither call can meet an empty list, as sweeps_of creates an entry only to put a
        // report into it.
        return sweep.second.front()->stats.bucket_count != sweep.second.back()->stats.bucket_count;
    });
}

// Round numbers between `low` and `high`, 1, 2 or 5 times a power of ten apart and never less
// than `least` apart, about `wanted` of them.
std::vector<double> linear_ticks(double low, double high, int wanted, double least) {
    // The wanted step before rounding. It goes into a logarithm next, so it has to be above 0:
    // either `high` exceeds `low` or `least` is positive.
    const double rough = std::max((high - low) / wanted, least);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The step when 1, 2 and 5 are all too small: a rough step of 60 has a power of 10 and ends up
    // at 100.
    double step = 10 * power;
    for (const double factor : {1.0, 2.0, 5.0}) {
        // Takes the first round step that is large enough. For 0 to 87 with 5 wanted, the rough
        // step is 17.4, so 10 is too small, 20 is taken, and the ticks are 0, 20, 40, 60 and 80.
        // The tolerance keeps a rounding error from skipping a step that fits exactly.
        if (factor * power >= rough * (1 - 1e-9)) {
            step = factor * power;
            break;
        }
    }
    std::vector<double> ticks;
    // The index of the first multiple not below `low`, with some slack so that a `low` that is
    // itself a multiple keeps its tick.
    const auto first = static_cast<long long>(std::ceil(low / step - 1e-9));
    // Ticks are multiples of the step and not a running sum, so errors do not build up and the
    // last one is not lost to rounding.
    for (long long k = first; static_cast<double>(k) * step <= high + step * 1e-9; ++k) {
        ticks.push_back(static_cast<double>(k) * step);
    }
    return ticks;
}

// The powers of ten between `low` and `high`, with 2 and 5 times them when the powers alone
// are fewer than three, or round numbers on a linear step when the range is too narrow for
// either.
std::vector<double> log_ticks(double low, double high, double least) {
    // Collects mantissa times power of ten over every decade the range touches, in rising order.
    // `low` must be above 0 for the logarithm. The decades overshoot at both ends and the test
    // inside drops what lies outside.
    const auto between = [&](const std::vector<double>& mantissas) {
        std::vector<double> ticks;
        const auto last = static_cast<int>(std::ceil(std::log10(high)));
        for (auto exponent = static_cast<int>(std::floor(std::log10(low))); exponent <= last;
             ++exponent) {
            const double power = std::pow(10.0, exponent);
            for (const double mantissa : mantissas) {
                const double tick = mantissa * power;
                if (tick >= low * (1 - 1e-9) && tick <= high * (1 + 1e-9)) {
                    ticks.push_back(tick);
                }
            }
        }
        return ticks;
    };
    // Each list is used just when it offers three ticks or more. From 0.6 to 3 the powers give
    // only 1, and the second list 1 and 2, so the linear step of 0.5 decides: 1, 1.5, 2, 2.5 and
    // 3.
    if (std::vector<double> powers = between({1}); powers.size() >= 3) {
        return powers;
    }
    if (std::vector<double> ticks = between({1, 2, 5}); ticks.size() >= 3) {
        return ticks;
    }
    // `least` matters on this path alone; the powers and their multiples are not held to it.
    return linear_ticks(low, high, 5, least);
}

// The mark of a verdict at (x, y): a triangle up for less even than a random hash, down for
// more even, a ring for as even, a cross without a test. Its class names the verdict.
void write_mark(std::ostream& svg, double x, double y, const report& each, std::string_view colour,
                double size) {
    const LayoutStats& stats = each.stats;
    // The kind of mark hangs on the exact wording that layout_verdict returns. If that wording
    // changed without a change here, the triangles would silently become rings, since any other
    // non-empty verdict counts as even.
    const std::string verdict = layout_verdict(stats);
    const bool less = verdict == "less even than a random hash";
    const bool more = verdict == "more even than a random hash";
    std::string_view kind = "even";
    if (less || more || verdict.empty()) {
        kind = less ? std::string_view("less") : std::string_view(more ? "more" : "none");
    }
    // The group's tooltip repeats the full verdict line, so a mark can be read without looking for
    // its panel.
    svg << "<g class='mark " << kind << "' transform='translate(" << number(x, 1) << " "
        << number(y, 1) << ")'><title>" << escaped_markup(each.hash) << ", " << stats.bucket_count
        << " buckets: " << escaped_markup(verdict_line(stats)) << "</title>";
    const std::string s = number(size, 1);
    if (less || more) {
        // Negative y points up, so the tip of "less even" is above the point: at size 5 the tip is
        // at -6 and the base at 3, and for "more even" at 6 and -3. The sign is part of these
        // texts, unlike that of `s`.
        const std::string tip = number(less ? -1.2 * size : 1.2 * size, 1);
        const std::string base = number(less ? 0.6 * size : -0.6 * size, 1);
        svg << "<path d='M 0 " << tip << " L -" << s << " " << base << " L " << s << " " << base
            << " Z' fill='" << colour << "' stroke='" << colour << "'/>";
    } else if (!verdict.empty()) {
        // The white fill hides the hasher's line inside the ring, which keeps rings and line
        // apart.
        svg << "<circle r='" << number(size * 0.8, 1) << "' fill='#ffffff' stroke='" << colour
            << "' stroke-width='1.5'/>";
    } else {
        const std::string arm = number(size * 0.7, 1);
        svg << "<path d='M -" << arm << " -" << arm << " L " << arm << " " << arm << " M -" << arm
            << " " << arm << " L " << arm << " -" << arm << "' stroke='" << colour
            << "' stroke-width='1.5'/>";
    }
    svg << "</g>\n";
}

// The sweep's axis of bucket counts: one stretch, linear or logarithmic; or, where the counts
// leave a gap far wider than their usual step (in difference and in ratio alike, so that a
// list of powers is no gap), a stretch for each run of counts with a break between them, each
// as wide as its share of the counts, so that no line crosses counts that were not measured.
class CountAxis {
public:
    // A run of counts and the pixels it covers: `first` to `last` in buckets, `left` to `right` on
    // the chart. A lone count has `first` equal to `last`, and the users of a stretch test for
    // that.
    struct stretch {
        double first = 1;
        double last = 1;
        double left = 0;
        double right = 0;
        bool logarithmic = false;
    };
    static constexpr double gap_width = 18;

    // Needs at least one count, in rising order without repeats, as the keys of a map give them.
    // It first finds where runs begin, then shares the width among them.
    CountAxis(const std::vector<double>& counts, double left, double width) {
        std::vector<std::size_t> starts{0};
        // Two counts have a single step, which is its own median and cannot stand out, so gaps are
        // looked for from three counts up.
        if (counts.size() > 2) {
            std::vector<double> steps;
            std::vector<double> ratios;
            for (std::size_t i = 1; i < counts.size(); ++i) {
                steps.push_back(counts[i] - counts[i - 1]);
                ratios.push_back(std::log(counts[i] / counts[i - 1]));
            }
            const double usual_step = median(steps);
            const double usual_ratio = median(ratios);
            constexpr double wider = 10;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                // Both tests must agree. For 10, 11, 12, 13, 1000 and 1001, the step of 987
                // against a usual 1 and the log ratio of 4.3 against 0.09 make a gap, so the runs
                // begin at indexes 0 and 4. For powers of two all ratios are equal, and the
                // growing steps alone make none.
                if (steps[i] > wider * usual_step && ratios[i] > wider * usual_ratio) {
                    starts.push_back(i + 1);
                }
            }
        }
        // The end serves as a start one past the last run, so run r is the counts from starts[r]
        // up to but not including starts[r + 1].
        starts.push_back(counts.size());
        const std::size_t runs = starts.size() - 1;
        const double room = width - gap_width * static_cast<double>(runs - 1);
        std::vector<double> weights;
        double total = 0;
        for (std::size_t r = 0; r < runs; ++r) {
            // A run of few counts still gets the weight of an eighth of them all, or a lone count
            // would have almost no room. In the example above, 620 pixels less one gap leave 602,
            // shared 4 to 2 as about 401 and 201.
            weights.push_back(std::max(static_cast<double>(starts[r + 1] - starts[r]),
                                       static_cast<double>(counts.size()) / 8));
            total += weights.back();
        }
        double x = left;
        for (std::size_t r = 0; r < runs; ++r) {
            stretch one;
            one.first = counts[starts[r]];
            one.last = counts[starts[r + 1] - 1];
            one.left = x;
            one.right = x + room * weights[r] / total;
            // A stretch whose last count is at least 100 times its first is drawn logarithmically.
            // The test for 1 or more comes first and keeps a 0 out of the division and of the
            // logarithm in x_of.
            one.logarithmic = one.first >= 1 && one.last / one.first >= 100;
            stretches.push_back(one);
            x = one.right + gap_width;
        }
    }

    // Finds the first stretch that does not end before the count. A count inside a gap therefore
    // belongs to the stretch after it, and one past the end to the last stretch.
    std::size_t stretch_of(double count) const {
        std::size_t r = 0;
        while (r + 1 < stretches.size() && count > stretches[r].last) {
            ++r;
        }
        return r;
    }

    double x_of(double count) const {
        const stretch& one = stretches[stretch_of(count)];
        // A stretch of one count has no length to take a share of, and would divide 0 by 0; its
        // count goes to the middle.
        if (one.last <= one.first) {
            return (one.left + one.right) / 2;
        }
        // On a logarithmic stretch from 10 to 1000, a count of 100 lies halfway: log 10 over log
        // 100 is 0.5.
        const double share = one.logarithmic
                                 ? std::log(count / one.first) / std::log(one.last / one.first)
                                 : (count - one.first) / (one.last - one.first);
        return one.left + share * (one.right - one.left);
    }

    // From left to right. An index into this list is what stretch_of returns and what the writers
    // compare to find where a line has to break.
    std::vector<stretch> stretches;

private:
    // Takes a copy, as the constructor goes on using the steps and ratios by position after the
    // median is known. The list must not be empty; for an even count it returns the upper middle
    // value.
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
};

// One hasher's line through its reports in order of bucket count, broken where the axis is,
// and their marks (those of as even as a random hash only if `rings`).
template <typename Y>
void write_sweep_line(std::ostream& svg, const std::vector<const report*>& sweep,
                      std::string_view colour, const CountAxis& axis, const Y& y_of, bool rings,
                      double size) {
    // One past the last index stands for "no line open yet", as no count can belong to it.
    std::size_t stretch = axis.stretches.size();
    for (const report* each : sweep) {
        const auto count = static_cast<double>(each->stats.bucket_count);
        // On entering another stretch the open polyline is closed and a new one begun, so no
        // segment crosses the gap. The first report opens a line without closing any.
        if (axis.stretch_of(count) != stretch) {
            if (stretch != axis.stretches.size()) {
                svg << "'/>\n";
            }
            stretch = axis.stretch_of(count);
            svg << "<polyline fill='none' stroke='" << colour
                << "' stroke-width='1.5' stroke-opacity='0.85' points='";
        }
        svg << number(axis.x_of(count), 1) << "," << number(y_of(each->stats.quality), 1) << " ";
    }
    // Closes the line still open after the last report. `sweep` has to hold a report, or this
    // would close a line never begun.
    svg << "'/>\n";
    // A second loop puts the marks above the line; in one loop the later tags would end up inside
    // the polyline's attribute.
    for (const report* each : sweep) {
        if (rings || layout_verdict(each->stats) != "as even as a random hash") {
            write_mark(svg, axis.x_of(static_cast<double>(each->stats.bucket_count)),
                       y_of(each->stats.quality), *each, colour, size);
        }
    }
}

// The grey band of a random hash's 1 +/- 2 sd and the line at 1, per stretch of the axis.
template <typename Y>
void write_bands(std::ostream& svg, const CountAxis& axis,
                 const std::map<std::size_t, double>& sd_at, const Y& y_of) {
    for (std::size_t r = 0; r < axis.stretches.size(); ++r) {
        const CountAxis::stretch& one = axis.stretches[r];
        std::vector<std::pair<double, double>> corners; // x and sd
        // The map is ordered by count, so the corners come out from left to right, as the outline
        // below needs them. The axis is built from the same counts, which gives every stretch at
        // least one corner.
        for (const auto& [count, sd] : sd_at) {
            if (axis.stretch_of(static_cast<double>(count)) == r) {
                corners.emplace_back(axis.x_of(static_cast<double>(count)), sd);
            }
        }
        if (corners.size() == 1) { // a lone count: a band as wide as its mark
            corners = {{corners[0].first - 4, corners[0].second},
                       {corners[0].first + 4, corners[0].second}};
        }
        // One closed outline: along the upper edge at 1 + 2 sd from left to right, then back along
        // the lower edge at 1 - 2 sd, then Z. Going forward on both edges would cross the shape
        // over itself.
        svg << "<path d='";
        char command = 'M';
        for (const auto& [x, sd] : corners) {
            svg << command << " " << number(x, 1) << " " << number(y_of(1 + 2 * sd), 1) << " ";
            command = 'L';
        }
        for (auto at = corners.rbegin(); at != corners.rend(); ++at) {
            svg << "L " << number(at->first, 1) << " " << number(y_of(1 - 2 * at->second), 1)
                << " ";
        }
        svg << "Z' class='band'/>\n"
            << "<line x1='" << number(one.left, 1) << "' y1='" << number(y_of(1), 1) << "' x2='"
            << number(one.right, 1) << "' y2='" << number(y_of(1), 1) << "' class='one'/>\n";
    }
}

// The count axis's breaks, each cutting the frame at a gap, and its ticks, stretch by stretch.
void write_count_axis(std::ostream& svg, const CountAxis& axis, int bottom) {
    for (std::size_t r = 1; r < axis.stretches.size(); ++r) { // the frame cut at each gap
        // The white rectangle leaves 4 pixels of the gap on either side, so it is 18 - 8 = 10
        // wide. It erases the frame's lines there, and so must be written after the frame.
        const double from = axis.stretches[r - 1].right + 4;
        const double to = axis.stretches[r].left - 4;
        svg << "<g class='axis-break'><rect x='" << number(from, 1) << "' y='" << sweep_top - 2
            << "' width='" << number(to - from, 1) << "' height='" << sweep_plot_height + 4
            << "' fill='#ffffff'/>";
        // Four slashes, one at each end of the cut on the frame's top and bottom lines.
        for (const double x : {from, to}) {
            for (const int y : {sweep_top, bottom}) {
                svg << "<line x1='" << number(x - 3, 1) << "' y1='" << y + 5 << "' x2='"
                    << number(x + 3, 1) << "' y2='" << y - 5 << "' class='break'/>";
            }
        }
        svg << "</g>\n";
    }
    for (const CountAxis::stretch& one : axis.stretches) {
        // About one tick per 100 pixels, so a narrow stretch does not crowd its labels; the floor
        // of 1 keeps the division in linear_ticks away from 0.
        const int wanted = std::max(1, static_cast<int>((one.right - one.left) / 100));
        // A lone count is labelled with its own value, as there is no range to divide. Otherwise
        // the least step is 1, since a tick between two whole bucket counts would mean nothing.
        std::vector<double> x_ticks = one.last <= one.first ? std::vector<double>{one.first}
                                      : one.logarithmic
                                          ? log_ticks(one.first, one.last, 1)
                                          : linear_ticks(one.first, one.last, wanted + 1, 1);
        for (const double tick : x_ticks) {
            const std::string x = number(axis.x_of(tick), 1);
            svg << "<line x1='" << x << "' y1='" << bottom << "' x2='" << x << "' y2='"
                << bottom + 4 << "' class='axis'/><text x='" << x << "' y='" << bottom + 16
                << "' class='small' text-anchor='middle'>" << plain(tick) << "</text>\n";
        }
    }
}

// Works out the ranges first, from all reports, and then draws from back to front: bands, frame,
// ticks and breaks, lines with marks. Both scales have to be final before the first point is
// placed. The reports must not be empty, as the title reads the first one.
void write_sweep(std::ostream& svg, const std::vector<report>& reports) {
    const auto sweeps = sweeps_of(reports);
    std::size_t points = 0;
    for (const auto& sweep : sweeps) {
        points = std::max(points, sweep.second.size());
    }
    // Past so many counts the rings would hide the lines; the verdicts that matter stay marked.
    constexpr std::size_t most_rings = 100;
    const bool rings = points <= most_rings;
    std::map<std::size_t, double> sd_at; // a random hash's deviation, by bucket count
    double low = 1;
    double high = 1;
    for (const report& each : reports) {
        const LayoutStats& stats = each.stats;
        // Reports of several hashers at one bucket count write to the same entry, and the last one
        // stays.
        sd_at[stats.bucket_count] = stats.quality_sd;
        // A quality of 0 has no logarithm and would drag the range down without end, so it is left
        // out here; y_of still draws it, clamped to the bottom.
        if (stats.quality > 0) {
            low = std::min(low, stats.quality);
            high = std::max(high, stats.quality);
        }
        low = std::min(low, 1 - 2 * stats.quality_sd);
        high = std::max(high, 1 + 2 * stats.quality_sd);
    }
    // With a deviation of 0.5 or more, 1 - 2 sd reaches 0 or less, which the logarithmic scale
    // cannot show.
    low = std::max(low, 1e-3);
    if (high / low < 1.2) { // a range too narrow to read: at least 0.9 to 1.1
        low = std::min(low, 0.9);
        high = std::max(high, 1.1);
    }
    // A margin of 5 % at either end keeps marks off the frame. A range of 0.98 to 1.02 is first
    // widened to 0.9 to 1.1 and then to about 0.857 to 1.155.
    low /= 1.05;
    high *= 1.05;
    // Equal ratios are equal distances, so twice as bad is as far from 1 as half as bad. `low`
    // maps to 320 and `high` to 80; the clamp keeps band corners and marks outside the range on
    // the plot's edge.
    const auto y_of = [&](double quality) {
        const double clamped = std::clamp(quality, low, high);
        return sweep_top + sweep_plot_height -
               std::log(clamped / low) / std::log(high / low) * sweep_plot_height;
    };
    std::vector<double> counts;
    counts.reserve(sd_at.size());
    // The map's keys are sorted and unique, which CountAxis relies on.
    for (const auto& entry : sd_at) {
        counts.push_back(static_cast<double>(entry.first));
    }
    const CountAxis axis(counts, sweep_left, sweep_width);
    const bool broken = axis.stretches.size() > 1;
    // Claimed for an unbroken axis alone: with several stretches, some can be logarithmic and
    // others linear.
    const bool logarithmic = !broken && axis.stretches.front().logarithmic;

    svg << "<rect x='0.5' y='0.5' width='" << panel_width - 1 << "' height='" << sweep_height - 1
        << "' class='panel'/>\n"
        << "<text x='16' y='26' class='title'>The sweep: quality against bucket count, "
        << counted(reports.front().stats.size, "entry", "entries") << "</text>\n";
    write_wrapped(svg, 16, 46,
                  "quality: comparisons per hit over a random hash's (1 is as even as a random "
                  "hash on average, above 1 worse); the grey band: a random hash's 1 +/- 2 sd. "
                  "Marks: the verdict at 1 %: a triangle up, less even than a random hash; down, "
                  "more even; a ring, as even" +
                      (rings
                           ? std::string()
                           : " (left out past " + std::to_string(most_rings) + " bucket counts)") +
                      "; a cross, no test." +
                      (broken ? " The axis breaks where no bucket count was measured." : ""),
                  small_columns, 12, "small");
    // The bands come first so that frame, lines and marks lie over the grey.
    write_bands(svg, axis, sd_at, y_of);
    // The axes.
    const int bottom = sweep_top + sweep_plot_height;
    svg << "<rect x='" << sweep_left << "' y='" << sweep_top << "' width='" << sweep_width
        << "' height='" << sweep_plot_height << "' class='frame'/>\n";
    // A least step of 0, unlike on the count axis, because quality has useful ticks between whole
    // numbers.
    for (const double tick : log_ticks(low, high, 0)) {
        const std::string y = number(y_of(tick), 1);
        svg << "<line x1='" << sweep_left - 4 << "' y1='" << y << "' x2='" << sweep_left << "' y2='"
            << y << "' class='axis'/><text x='" << sweep_left - 6 << "' y='" << y
            << "' dy='3' class='small' text-anchor='end'>" << plain(tick) << "</text>\n";
    }
    // After the frame, which its white rectangles cut open at the gaps.
    write_count_axis(svg, axis, bottom);
    svg << "<text x='" << sweep_left + sweep_width / 2 << "' y='" << bottom + 34
        << "' class='small' text-anchor='middle'>bucket count"
        << (logarithmic ? " (logarithmic)"
            : broken    ? " (broken where none was measured)"
                        : "")
        << "; quality on a logarithmic scale</text>\n";
    // Each hasher's line and marks, and its name in the legend.
    const double size = points > 200 ? 2.5 : points > 50 ? 3.5 : 5;
    // `h` is the place in sweeps_of, the same number cost_points stores, so a hasher has one
    // colour in both charts.
    for (std::size_t h = 0; h < sweeps.size(); ++h) {
        const std::string_view colour = colour_of(h);
        write_sweep_line(svg, sweeps[h].second, colour, axis, y_of, rings, size);
        // Names are 20 pixels apart for up to 15 hashers; beyond that 300 pixels are shared out,
        // so 30 hashers are 10 apart.
        const double legend_y =
            sweep_top + 8 +
            static_cast<double>(h) * std::min(20.0, 300.0 / static_cast<double>(sweeps.size()));
        svg << "<line x1='" << sweep_left + sweep_width + 20 << "' y1='" << legend_y << "' x2='"
            << sweep_left + sweep_width + 44 << "' y2='" << legend_y << "' stroke='" << colour
            << "' stroke-width='3'/><text x='" << sweep_left + sweep_width + 50 << "' y='"
            << legend_y + 4 << "'>" << escaped_markup(sweeps[h].first) << "</text>\n";
    }
}

// The cost chart: per hasher timed, the nanoseconds a lookup of a stored key took (the median
// of the rounds, with a whisker from the fastest round to the slowest) against the quality of
// its spread at the bucket count the maps were timed with.
constexpr int cost_height = 370;

struct cost_point {
    std::string hash;
    double quality = 1;
    // Points into the timing passed to cost_points, which has to outlive the point.
    const time_figure* hit = nullptr;
    std::size_t colour = 0; // the hasher's place in the sweep chart
};

std::vector<cost_point> cost_points(const std::vector<report>& reports, const timing& times) {
    const auto sweeps = sweeps_of(reports);
    std::vector<cost_point> points;
    for (const hasher_times& each : times.hashers) {
        const auto sweep = std::find_if(sweeps.begin(), sweeps.end(),
                                        [&](const auto& one) { return one.first == each.hash; });
        // A hasher that was timed but has no report has no quality to be placed by.
        if (sweep == sweeps.end()) {
            continue;
        }
        // The quality has to come from the bucket count the map was timed with, or the two figures
        // would describe different tables. A quality of 0 is refused because the chart's axis is
        // logarithmic.
        const auto measured =
            std::find_if(sweep->second.begin(), sweep->second.end(), [&](const report* one) {
                return one->stats.bucket_count == times.bucket_count && one->stats.quality > 0;
            });
        if (measured != sweep->second.end()) {
            points.push_back({each.hash, (*measured)->stats.quality, &each.hit,
                              static_cast<std::size_t>(sweep - sweeps.begin())});
        }
    }
    return points;
}

// Where the cost chart's labels go: a column right of the plot, each at its point's height as
// far as the labels one line apart allow, so that no two overprint; a leader line joins each to
// its point. Returns the labels' heights, in the order of `wanted`.
std::vector<double> label_heights(const std::vector<double>& wanted, double top, double bottom,
                                  double spacing) {
    // Sorts positions and not heights, so the result can be returned in the caller's order. With
    // room from 40 to 362 and a spacing of 13, the heights 355 and 360 first become 355 and 368,
    // and the second pass pulls them up to 349 and 362.
    std::vector<std::size_t> order(wanted.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return wanted[a] < wanted[b]; });
    std::vector<double> placed(wanted.size());
    double next = top;
    for (const std::size_t i : order) { // down, each below the one above
        placed[i] = std::max(wanted[i], next);
        next = placed[i] + spacing;
    }
    double last = bottom;
    // This pass can lift labels past `top` if they need more room than there is; the spacing from
    // label_size is chosen so that they fit.
    for (auto at = order.rbegin(); at != order.rend(); ++at) { // then up from the bottom
        placed[*at] = std::min(placed[*at], last);
        last = placed[*at] - spacing;
    }
    return placed;
}

// The label column's text size and spacing for `labels` labels between `top` and `bottom`:
// 10 pixels 13 apart, smaller where that many would not fit.
std::pair<double, double> label_size(std::size_t labels, double top, double bottom) {
    constexpr double usual_spacing = 13;
    // A column of n labels has n - 1 gaps, and one label has none to divide by. In the cost
    // chart's 322 pixels, 25 labels keep 13 apart, and 50 labels shrink to about 6.6 with text of
    // about 4.6.
    const double spacing =
        labels <= 1 ? usual_spacing
                    : std::min(usual_spacing, (bottom - top) / static_cast<double>(labels - 1));
    return {std::min(10.0, spacing - 2), spacing};
}

// Like the sweep, this fixes both ranges first and then draws from back to front. Quality runs
// along x here and time along y. It expects at least one point, which its callers check through
// cost_points.
void write_cost(std::ostream& svg, const std::vector<report>& reports, const timing& times) {
    const std::vector<cost_point> points = cost_points(reports, times);
    double sd = 0;
    for (const report& each : reports) {
        if (each.stats.bucket_count == times.bucket_count) {
            // The band belongs to the timed bucket count alone. Without a report at that count it
            // stays at 0, and the band has no width.
            sd = each.stats.quality_sd;
        }
    }
    double low = std::max(1 - 2 * sd, 1e-3);
    double high = 1 + 2 * sd;
    double slowest = 0; // of every round, so that no whisker is cut
    double fastest = 0;
    for (const cost_point& point : points) {
        low = std::min(low, point.quality);
        high = std::max(high, point.quality);
        slowest = std::max(slowest, point.hit->max);
        // A fastest round of 0 cannot be on a logarithmic axis, so it is passed over; `fastest` at
        // 0 means that no positive time has been seen.
        if (point.hit->min > 0) {
            fastest = fastest > 0 ? std::min(fastest, point.hit->min) : point.hit->min;
        }
    }
    if (high / low < 1.2) {
        low = std::min(low, 0.9);
        high = std::max(high, 1.1);
    }
    low /= 1.05;
    high *= 1.05;
    // Times that span more than ten times are on a logarithmic axis, where the fast ones stay
    // apart; else on a linear one from 0.
    const bool logarithmic = fastest > 0 && slowest / fastest > 10;
    // Rounds from 2 to 50 nanoseconds are a ratio of 25 and give a logarithmic axis from about 1.8
    // to 55. Rounds from 20 to 50 give a linear one from 0 to 55.
    const double time_low = logarithmic ? fastest / 1.1 : 0;
    // Without any positive time the axis runs to 1, so that y_of does not divide by 0.
    const double time_high = slowest > 0 ? slowest * 1.1 : 1;
    const double bottom = sweep_top + sweep_plot_height;
    // The clamp matters for the band, whose left edge 1 - 2 sd can lie below the range or even
    // below 0.
    const auto x_of = [&](double quality) {
        return sweep_left +
               std::log(std::clamp(quality, low, high) / low) / std::log(high / low) * sweep_width;
    };
    const auto y_of = [&](double nanoseconds) {
        // On the logarithmic axis a round of 0 is raised to `time_low` here, which keeps its
        // logarithm finite and puts the whisker's end on the frame.
        const double clamped = std::clamp(nanoseconds, time_low, time_high);
        const double share = logarithmic
                                 ? std::log(clamped / time_low) / std::log(time_high / time_low)
                                 : clamped / time_high;
        return bottom - share * sweep_plot_height;
    };
    svg << "<rect x='0.5' y='0.5' width='" << panel_width - 1 << "' height='" << cost_height - 1
        << "' class='panel'/>\n"
        << "<text x='16' y='26' class='title'>The cost: nanoseconds per lookup against quality, "
        << counted(times.bucket_count, "bucket", "buckets") << "</text>\n";
    write_wrapped(svg, 16, 46,
                  "each point: the median over " + counted(times.rounds, "round", "rounds") +
                      " of " + std::to_string(times.lookups) + " lookups of stored keys (" +
                      times.key_type + ", in a random order) in a real map of " +
                      counted(times.bucket_count, "bucket", "buckets") + " holding " +
                      std::to_string(times.stored) + " of the " +
                      counted(times.keys, "key", "keys") +
                      "; the whisker: the fastest and the slowest round. Quality as in the sweep "
                      "(1 is as even as a random hash on average, above 1 worse); the grey band: "
                      "a random hash's 1 +/- 2 sd.",
                  small_columns, 12, "small");
    svg << "<rect x='" << number(x_of(1 - 2 * sd), 1) << "' y='" << sweep_top << "' width='"
        << number(x_of(1 + 2 * sd) - x_of(1 - 2 * sd), 1) << "' height='" << sweep_plot_height
        << "' class='band'/>\n"
        << "<line x1='" << number(x_of(1), 1) << "' y1='" << sweep_top << "' x2='"
        << number(x_of(1), 1) << "' y2='" << bottom << "' class='one'/>\n"
        << "<rect x='" << sweep_left << "' y='" << sweep_top << "' width='" << sweep_width
        << "' height='" << sweep_plot_height << "' class='frame'/>\n";
    for (const double tick :
         logarithmic ? log_ticks(time_low, time_high, 0) : linear_ticks(0, time_high, 5, 0)) {
        const std::string y = number(y_of(tick), 1);
        svg << "<line x1='" << sweep_left - 4 << "' y1='" << y << "' x2='" << sweep_left << "' y2='"
            << y << "' class='axis'/><text x='" << sweep_left - 6 << "' y='" << y
            << "' dy='3' class='small' text-anchor='end'>" << plain(tick) << "</text>\n";
    }
    for (const double tick : log_ticks(low, high, 0)) {
        const std::string x = number(x_of(tick), 1);
        svg << "<line x1='" << x << "' y1='" << bottom << "' x2='" << x << "' y2='" << bottom + 4
            << "' class='axis'/><text x='" << x << "' y='" << bottom + 16
            << "' class='small' text-anchor='middle'>" << plain(tick) << "</text>\n";
    }
    svg << "<text x='" << sweep_left + sweep_width / 2 << "' y='" << bottom + 34
        << "' class='small' text-anchor='middle'>quality (logarithmic); ns per lookup of a "
           "stored key"
        << (logarithmic ? " (logarithmic)" : ", from 0") << "</text>\n";
    const double label_x = sweep_left + sweep_width + 30;
    const double labels_top = 40;
    const double labels_bottom = cost_height - 8;
    std::vector<double> wanted;
    wanted.reserve(points.size());
    for (const cost_point& point : points) {
        // Text is placed by its baseline, so 3 pixels further down brings the middle of the label
        // level with its point.
        wanted.push_back(y_of(point.hit->median) + 3);
    }
    const auto [font_size, spacing] = label_size(points.size(), labels_top, labels_bottom);
    const std::vector<double> placed = label_heights(wanted, labels_top, labels_bottom, spacing);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const cost_point& point = points[i];
        const std::string_view colour = colour_of(point.colour);
        const double x = x_of(point.quality);
        const double y = y_of(point.hit->median);
        // Whisker, mark, leader and label share one group, so its tooltip with the exact figures
        // shows over each of them.
        svg << "<g class='cost'><title>" << escaped_markup(point.hash) << ": quality "
            << number(point.quality, 3) << ", " << time_text(point.hit->median)
            << " ns per lookup (rounds from " << time_text(point.hit->min) << " to "
            << time_text(point.hit->max) << ")</title>"
            << "<line class='whisker' x1='" << number(x, 1) << "' y1='"
            << number(y_of(point.hit->min), 1) << "' x2='" << number(x, 1) << "' y2='"
            << number(y_of(point.hit->max), 1) << "' stroke='" << colour
            << "' stroke-width='1.5'/>";
        // After the whisker, so that the mark at the median covers it; `point.colour` selects the
        // shape as well as the colour.
        write_hasher_mark(svg, x, y, point.colour, 4.5);
        // The leader ends beside the label at about the middle of its letters, a third of the font
        // size above the baseline, wherever label_heights moved the label.
        svg << "<line class='leader' x1='" << number(x + 6, 1) << "' y1='" << number(y, 1)
            << "' x2='" << number(label_x - 4, 1) << "' y2='"
            << number(placed[i] - font_size / 3, 1) << "' stroke='" << colour
            << "' stroke-opacity='0.5' stroke-width='0.75'/>"
            << "<text class='cost-label' x='" << number(label_x, 1) << "' y='"
            << number(placed[i], 1) << "' style='font-size: " << number(font_size, 1) << "px'>"
            << escaped_markup(point.hash) << "</text></g>\n";
    }
}

// One panel, its top at 0, `panel_height` high.
void write_panel(std::ostream& svg, const report& each, const histogram_plan& histogram) {
    // The parts sit at fixed heights and do not push each other down, so each must stay within its
    // own space: the verdict above the histogram's captions, the slanted labels above the strip.
    const LayoutStats& stats = each.stats;
    svg << "<rect x='0.5' y='0.5' width='" << panel_width - 1 << "' height='" << panel_height - 1
        << "' class='panel'/>\n";
    svg << "<text x='16' y='26' class='title'>" << escaped_markup(each.hash) << ": "
        << stats.bucket_count << " buckets, " << stats.size << " entries (load factor "
        << general(static_cast<double>(stats.load_factor), 2) << ")</text>\n";
    write_wrapped(svg, 16, 48, verdict_line(stats), text_columns, 16);
    write_histogram(svg, histogram);
    write_strip(svg, each);
}

// The class names are those the writers above put on their elements. Within an HTML page, a style
// element inside an SVG applies to the whole document, so a name used here must not mean something
// else in `page_style`.
constexpr std::string_view svg_style =
    "text { font-family: sans-serif; font-size: 13px; fill: #222222; }\n"
    ".title { font-size: 16px; font-weight: bold; }\n"
    ".small { font-size: 10px; }\n"
    ".panel { fill: #ffffff; stroke: #cccccc; }\n"
    ".bar { fill: #4a7bb7; }\n"
    ".expected { stroke: #d62728; stroke-width: 2; }\n"
    ".axis { stroke: #888888; }\n"
    ".frame { fill: none; stroke: #888888; }\n"
    ".swatch { stroke: #888888; }\n"
    ".break { fill: none; stroke: #222222; stroke-width: 1.5; }\n"
    ".band { fill: #dddddd; }\n"
    ".one { stroke: #888888; stroke-dasharray: 4 3; }\n";

// The sweep chart, when there is one, and the panels, one below the other, as one <svg> element
// with its own style.
std::string svg_element(const std::string& heading, const std::vector<report>& reports,
                        bool with_charts, const timing* times) {
    // All offsets are worked out before anything is written, because the opening tag needs the
    // total height. With both charts and two panels the cost chart starts at 36 + 382 = 418, the
    // panels at 800, and the height is 800 + 2 * 470 = 1740.
    std::ostringstream svg = classic();
    constexpr int heading_height = 36;
    const bool sweep = with_charts && has_sweep(reports);
    // The test for null has to come before the dereference. A timing whose hashers match no report
    // gives no points and thus no chart.
    const bool cost = with_charts && times != nullptr && !cost_points(reports, *times).empty();
    const std::size_t cost_top = heading_height + (sweep ? sweep_height + 12 : 0);
    const std::size_t panels_top = cost_top + (cost ? cost_height + 12 : 0);
    const std::size_t height = panels_top + reports.size() * (panel_height + 12);
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << panel_width << "' height='"
        << height << "' viewBox='0 0 " << panel_width << " " << height << "'>\n"
        << "<style>\n"
        << svg_style << "</style>\n"
        << "<rect width='100%' height='100%' fill='#ffffff'/>\n"
        << "<text x='16' y='24'>" << escaped_markup(heading) << "</text>\n";
    if (sweep) {
        svg << "<g id='sweep' transform='translate(0 " << heading_height << ")'>\n";
        write_sweep(svg, reports);
        svg << "</g>\n";
    }
    if (cost) {
        svg << "<g id='cost' transform='translate(0 " << cost_top << ")'>\n";
        write_cost(svg, reports, *times);
        svg << "</g>\n";
    }
    // Planned over all reports at once; planning panel by panel would lose the shared rows and
    // heights.
    const std::vector<histogram_plan> histograms = plan_histograms(reports);
    for (std::size_t r = 0; r < reports.size(); ++r) {
        svg << "<g transform='translate(0 " << panels_top + r * (panel_height + 12) << ")'>\n";
        write_panel(svg, reports[r], histograms[r]);
        svg << "</g>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

// One chart as an <svg> element of its own.
template <typename Write>
std::string chart_element(std::string_view id, int height, Write write) {
    // The style is written into the chart itself, so it does not depend on another SVG being on
    // the page. `write` fills in the content between the tags; `id` goes in unescaped and must be
    // a plain name.
    std::ostringstream svg = classic();
    svg << "<svg xmlns='http://www.w3.org/2000/svg' id='" << id << "' width='" << panel_width
        << "' height='" << height << "' viewBox='0 0 " << panel_width << " " << height
        << "'>\n<style>\n"
        << svg_style << "</style>\n";
    write(svg);
    svg << "</svg>\n";
    return svg.str();
}

// JSON inside a <script> element: "<", ">" and "&" as escapes, so that no key can end the
// element or start another.
std::string script_safe(const nlohmann::json& value) {
    // Compact output on one line. With the `replace` handler, invalid UTF-8 in a key becomes the
    // replacement character, where the default would throw and lose the whole page.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string safe;
    safe.reserve(text.size());
    // Replacing these characters over the whole text works because in JSON they occur only inside
    // strings, where the escape means the same character. Going byte by byte is fine for UTF-8,
    // whose multi-byte sequences hold no ASCII bytes.
    for (const char c : text) {
        switch (c) {
        case '<':
            safe += "\\u003c";
            break;
        case '>':
            safe += "\\u003e";
            break;
        case '&':
            safe += "\\u0026";
            break;
        default:
            safe += c;
        }
    }
    return safe;
}

nlohmann::json frames_json(const flipbook& book) {
    nlohmann::json frames = nlohmann::json::array();
    for (const flip_frame& frame : book.frames) {
        nlohmann::json each = {
            {"caption", frame.caption}, {"buckets", frame.buckets}, {"text", frame.text}};
        // The old table is present in the frames of a move alone. The page's script takes the
        // presence of `old` as the sign of a rehash under way, so it must not be written for other
        // frames.
        if (frame.kind == flip_frame::step::move) {
            each["old"] = frame.old;
            each["old_text"] = frame.old_text;
        }
        // An absent value becomes null and not 0, because 0 is a real node or bucket; the script
        // compares strictly, so null matches none.
        each["marked"] = frame.marked ? nlohmann::json(*frame.marked) : nullptr;
        each["from"] = frame.from_bucket ? nlohmann::json(*frame.from_bucket) : nullptr;
        each["to"] = frame.to_bucket ? nlohmann::json(*frame.to_bucket) : nullptr;
        frames.push_back(std::move(each));
    }
    // Nodes are written as ids, and `keys` and `values` are the lists those ids index, so a key's
    // text is stored once and not once per frame.
    return {{"hash", book.hash}, {"keys", book.keys}, {"values", book.values}, {"frames", frames}};
}

constexpr std::string_view page_style =
    R"(body { font-family: sans-serif; margin: 24px; color: #222222; }
h1 { font-size: 22px; }
#controls { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; margin: 12px 0; }
#slider { width: 400px; max-width: 100%; }
#caption { font-weight: bold; min-height: 1.4em; overflow-wrap: anywhere; }
.table { margin: 0 0 16px 0; }
.table h3 { font-size: 14px; margin: 4px 0; }
.bucket { display: flex; align-items: flex-start; font-family: monospace; margin: 2px 0; }
.bucket.from { background: #fde0dd; }
.bucket.to { background: #e5f5e0; }
.head { flex: none; min-width: 3.5em; color: #555555; }
.chain { display: flex; flex-wrap: wrap; row-gap: 3px; min-width: 0; }
.link { display: flex; min-width: 0; }
.node { border: 1px solid #4a7bb7; border-radius: 3px; padding: 0 4px; min-width: 0;
        overflow-wrap: anywhere; }
.node.marked { background: #fdae6b; border-color: #d94801; font-weight: bold; }
.arrow, .end { flex: none; margin: 0 4px; color: #777777; }
#dumps h4 { font-size: 14px; margin: 12px 0 4px 0; }
pre { background: #f6f6f6; padding: 8px; white-space: pre-wrap; overflow-wrap: anywhere; }
svg { max-width: 100%; height: auto; }
)";

// Everything goes through show, which clamps its argument: a negative number or NaN becomes frame
// 0, one past the end the last frame. It redraws from the frame's data alone, so frames can be
// visited in any order. The address is rewritten without a new history entry, and hashchange
// brings an edited address back in. Every manual control stops the 700-millisecond timer first.
// Texts are set with textContent, so markup in a key shows as text. Setting data-ready comes last
// and marks a first drawing without errors.
constexpr std::string_view page_script = R"(
(function () {
    "use strict";
    var data = JSON.parse(document.getElementById("flipbook-data").textContent);
    var frames = data.frames;
    var slider = document.getElementById("slider");
    var number = document.getElementById("frame-number");
    var caption = document.getElementById("caption");
    var drawing = document.getElementById("drawing");
    var layout = document.getElementById("layout");
    var oldLayout = document.getElementById("old-layout");
    var oldLayoutHeading = document.getElementById("old-layout-heading");
    var layoutHeading = document.getElementById("layout-heading");
    var dumpNote = document.getElementById("dump-note");
    var oldTitle = "old table: nodes not moved yet";
    var newTitle = "new table: nodes moved so far";
    var play = document.getElementById("play");
    var current = 0;
    var timer = null;
    slider.max = String(frames.length - 1);

    function element(tag, className, text) {
        var made = document.createElement(tag);
        if (className) { made.className = className; }
        if (text !== undefined) { made.textContent = text; }
        return made;
    }
    function entries(chains) {
        return chains.reduce(function (sum, chain) { return sum + chain.length; }, 0);
    }
    function table(chains, frame, title, isOld) {
        var box = element("div", "table");
        box.appendChild(element("h3", "", title));
        chains.forEach(function (chain, index) {
            var row = element("div", "bucket");
            if (isOld && frame.from === index) { row.className += " from"; }
            if (!isOld && frame.to === index) { row.className += " to"; }
            row.appendChild(element("span", "head", "[" + index + "]"));
            var links = element("div", "chain");
            chain.forEach(function (id) {
                var link = element("span", "link");
                link.appendChild(element("span", "arrow", "\u2192"));
                link.appendChild(element("span", id === frame.marked ? "node marked" : "node",
                                         data.keys[id] + ":" + data.values[id]));
                links.appendChild(link);
            });
            links.appendChild(element("span", "end", "/"));
            row.appendChild(links);
            box.appendChild(row);
        });
        return box;
    }
    function show(n) {
        if (!(n >= 0)) { n = 0; }
        current = Math.min(frames.length - 1, Math.floor(n));
        var frame = frames[current];
        var moving = Array.isArray(frame.old);
        slider.value = String(current);
        number.textContent = "frame " + current + " of " + (frames.length - 1);
        caption.textContent = frame.caption;
        while (drawing.firstChild) { drawing.removeChild(drawing.firstChild); }
        if (moving) {
            drawing.appendChild(table(frame.old, frame, oldTitle, true));
            drawing.appendChild(table(frame.buckets, frame, newTitle, false));
            var left = entries(frame.old);
            var moved = entries(frame.buckets);
            dumpNote.textContent = "A rehash under way: the map's " + (left + moved) +
                " entries are split between its two tables, " + left + " not moved yet and " +
                moved + " moved so far. Each dump below is one of the two halves, written by a " +
                "map that holds only its nodes, so its Size counts only that half.";
        } else {
            drawing.appendChild(table(frame.buckets, frame, "the map's buckets", false));
            dumpNote.textContent = "The whole map: its own dump, all " +
                entries(frame.buckets) + " entries.";
        }
        layoutHeading.textContent = moving ? newTitle : "";
        layoutHeading.hidden = !moving;
        layout.textContent = frame.text;
        oldLayout.textContent = moving ? frame.old_text : "";
        oldLayout.hidden = !moving;
        oldLayoutHeading.hidden = !moving;
        if (location.hash !== "#frame=" + current) {
            try { history.replaceState(null, "", "#frame=" + current); } catch (ignored) { }
        }
    }
    function fromAddress() {
        var match = /^#frame=(\d+)$/.exec(location.hash);
        return match ? parseInt(match[1], 10) : 0;
    }
    function stop() {
        if (timer !== null) { clearInterval(timer); timer = null; }
        play.textContent = "play";
    }
    function step(by) { show(current + by); }
    document.getElementById("previous").addEventListener("click", function () { stop(); step(-1); });
    document.getElementById("next").addEventListener("click", function () { stop(); step(1); });
    play.addEventListener("click", function () {
        if (timer !== null) { stop(); return; }
        if (current === frames.length - 1) { show(0); }
        play.textContent = "pause";
        timer = setInterval(function () {
            if (current === frames.length - 1) { stop(); } else { step(1); }
        }, 700);
    });
    slider.addEventListener("input", function () { stop(); show(parseInt(slider.value, 10)); });
    document.addEventListener("keydown", function (event) {
        if (event.key === "ArrowLeft") { stop(); step(-1); event.preventDefault(); }
        if (event.key === "ArrowRight") { stop(); step(1); event.preventDefault(); }
    });
    window.addEventListener("hashchange", function () { show(fromAddress()); });
    show(fromAddress());
    document.body.setAttribute("data-ready", "1");
})();
)";

} // namespace

// The result fits both element text and attributes in either kind of quote, in XML and in HTML:
// "a<b" becomes "a&lt;b". It is not meant for a script element, where entities are not decoded;
// script_safe covers that.
std::string escaped_markup(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) {
            const std::size_t length = utf8_sequence(text, at);
            // A length of 0 marks a byte that begins no valid sequence. One replacement character
            // stands for it and reading resumes at the very next byte, so a valid character right
            // after a broken one is kept.
            if (length == 0) {
                safe += replacement;
                ++at;
            } else {
                safe.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        switch (byte) {
        case '&':
            safe += "&amp;";
            break;
        case '<':
            safe += "&lt;";
            break;
        case '>':
            safe += "&gt;";
            break;
        case '"':
            safe += "&quot;";
            break;
        case '\'':
            safe += "&#39;";
            break;
        default:
            // XML 1.0 forbids most control characters even as entities, and a single one would
            // make the whole picture unreadable to a parser. Tab and line feed pass; a carriage
            // return is replaced along with the rest.
            if (byte < 0x20 && byte != '\t' && byte != '\n') {
                safe += replacement;
            } else {
                safe += static_cast<char>(byte);
            }
        }
        ++at;
    }
    return safe;
}

std::string make_svg(const std::string& heading, const std::vector<report>& reports,
                     const timing* times) {
    // The XML declaration has to be the very first thing in the document, so nothing may be put
    // before it.
    return "<?xml version='1.0' encoding='UTF-8'?>\n" + svg_element(heading, reports, true, times);
}

std::string make_html(const std::string& heading, const std::vector<report>& reports,
                      const flipbook& book, const timing* times) {
    // The policy in the head blocks everything but inline style and script, so all the page needs
    // must be written into it. The small error handler stands ahead of the other scripts, so that
    // it also counts errors raised while they load; the count is kept in the body's data-errors
    // attribute.
    std::ostringstream page = classic();
    page << "<!DOCTYPE html>\n<html lang='en'>\n<head>\n<meta charset='utf-8'>\n"
         // Nothing may be fetched: no network, no file beside the page.
         << R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; )"
            R"(style-src 'unsafe-inline'; script-src 'unsafe-inline'">)"
         << "\n"
         << "<title>hashmap_spread: " << escaped_markup(heading) << "</title>\n"
         << "<style>\n"
         << page_style << "</style>\n</head>\n"
         << "<body data-ready='0' data-errors='0'>\n"
         << "<script>window.addEventListener('error', function () { var b = document.body; "
            "b.setAttribute('data-errors', String(Number(b.getAttribute('data-errors')) + "
            "1)); });</script>\n"
         << "<h1>How the keys spread</h1>\n<p>" << escaped_markup(heading) << "</p>\n"
         << "<section id='flipbook'>\n<h2>The map, step by step</h2>\n";
    // Without frames, the page holds the stated reason and neither controls, data nor the main
    // script, which would fail on an empty list. data-ready then stays at 0.
    if (book.frames.empty()) {
        page << "<p id='no-flipbook'>" << escaped_markup(book.absent) << "</p>\n";
    } else {
        // The order in this block matters: the script runs as soon as it is read and looks up the
        // controls, the dump elements and the data by id, so all of them have to come before it.
        page << "<p>The real map under " << escaped_markup(book.hash)
             << ": frame 0 is the empty map, then one frame per insert, newest at the head of "
                "its chain, then one frame per node that each rehash moves, in the order the map "
                "relinks them. The empty map's and every insert's layout is the whole map, as "
                "its own dump writes it. While a rehash is under way the map has two tables: "
                "those frames show the old table, with the nodes not moved yet, above the new "
                "one, with the nodes moved so far, each half with the dump a map holding only "
                "its nodes writes; the last frame of a rehash holds every node in the new table, "
                "and its dump is the map's own after the rehash. Keys show as key:line, the line "
                "each first appeared on. Arrow keys step through; the address names the "
                "frame.</p>\n"
             << "<div id='controls'><button id='previous'>previous</button>"
             << "<button id='play'>play</button><button id='next'>next</button>"
             << "<input id='slider' type='range' min='0' max='0' value='0'>"
             << "<span id='frame-number'></span></div>\n"
             << "<p id='caption'></p>\n<div id='drawing'></div>\n"
             << "<section id='dumps'>\n<h3>The dump</h3>\n<p id='dump-note'></p>\n"
             << "<h4 id='old-layout-heading' hidden>old table: nodes not moved yet</h4>\n"
             << "<pre id='old-layout' hidden></pre>\n"
             << "<h4 id='layout-heading' hidden></h4>\n<pre id='layout'></pre>\n</section>\n"
             << "<script type='application/json' id='flipbook-data'>"
             << script_safe(frames_json(book)) << "</script>\n"
             << "<script>" << page_script << "</script>\n";
    }
    page << "</section>\n";
    // The same conditions as in svg_element decide on the charts, so the page and the standalone
    // picture show the same ones.
    if (has_sweep(reports)) {
        page << "<section id='sweep'>\n<h2>The sweep</h2>\n"
             << chart_element("sweep-chart", sweep_height,
                              [&](std::ostream& svg) { write_sweep(svg, reports); })
             << "</section>\n";
    }
    if (times != nullptr && !cost_points(reports, *times).empty()) {
        page << "<section id='cost'>\n<h2>The cost</h2>\n"
             << chart_element("cost-chart", cost_height,
                              [&](std::ostream& svg) { write_cost(svg, reports, *times); })
             << "</section>\n";
    }
    // The charts are switched off here because they already have sections of their own; drawing
    // them again would also repeat the ids "sweep" and "cost" in one document.
    page << "<section id='reports'>\n<h2>The reports</h2>\n"
         << svg_element(heading, reports, false, nullptr) << "</section>\n</body>\n</html>\n";
    return page.str();
}

} // namespace spread
