// SPDX-License-Identifier: MIT
#include "pictures.h"

#include <hashmap/layout_stats.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace spread {

namespace {

constexpr std::string_view replacement = "\xef\xbf\xbd"; // U+FFFD

std::ostringstream classic() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.exceptions(std::ios::badbit);
    return out;
}

// The report's own formatting, in the classic locale.
using hashmap_detail::general;
using hashmap_detail::row_label;
std::string number(double value, int decimals) {
    return hashmap_detail::fixed(value, decimals);
}

// The shade of a chain length among lengths up to `longest`: light grey for an empty bucket,
// then from a light to a dark blue.
std::string shade(std::size_t length, std::size_t longest) {
    if (length == 0) {
        return "#eeeeee";
    }
    const double t =
        longest <= 1 ? 1.0 : static_cast<double>(length - 1) / static_cast<double>(longest - 1);
    constexpr std::array<int, 3> light{0xc6, 0xdb, 0xef};
    constexpr std::array<int, 3> dark{0x08, 0x30, 0x6b};
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text = "#";
    for (std::size_t c = 0; c < 3; ++c) {
        const auto mixed =
            static_cast<unsigned>(std::lround(light.at(c) + t * (dark.at(c) - light.at(c))));
        text += digits[mixed >> 4U];
        text += digits[mixed & 0xfU];
    }
    return text;
}

constexpr int panel_width = 900;
constexpr int panel_height = 430;
constexpr int plot_left = 70;
constexpr int plot_width = 800;

// The panel's verdict, as the text report words it.
std::string verdict_line(const LayoutStats& stats) {
    std::string line = "quality " + number(stats.quality, 3);
    if (stats.quality_z) {
        const double z = *stats.quality_z;
        line += " (random hash: 1.000 +/- " + general(stats.quality_sd, 2) + ", " +
                number(std::abs(z), 1) + (z > 0 ? " sd worse)" : " sd better)");
    }
    const std::string verdict = layout_verdict(stats);
    if (!verdict.empty()) {
        line += "; " + verdict + ", p-value " +
                (*stats.p_value < smallest_p_value ? std::string("below 1e-300")
                                                   : general(*stats.p_value, 3));
    } else if (!stats.has_test()) {
        line += "; no test (it needs a key and two buckets)";
    }
    return line;
}

void write_histogram(std::ostream& svg, const LayoutStats& stats) {
    constexpr int top = 80;
    constexpr int height = 160;
    constexpr int bottom = top + height;
    const std::vector<histogram_row> rows = histogram_rows(stats);
    if (rows.empty()) {
        return;
    }
    double widest = 1;
    for (const histogram_row& row : rows) {
        widest = std::max({widest, static_cast<double>(row.buckets), row.expected});
    }
    const double slot = static_cast<double>(plot_width) / static_cast<double>(rows.size());
    const auto y_of = [&](double count) { return bottom - count / widest * height; };
    svg << "<text x='" << plot_left << "' y='" << top - 8
        << "' class='small'>chain length: buckets observed (bars) and a random hash's "
           "expectation (red marks)</text>\n";
    svg << "<line x1='" << plot_left << "' y1='" << bottom << "' x2='" << plot_left + plot_width
        << "' y2='" << bottom << "' class='axis'/>\n";
    svg << "<text x='" << plot_left - 6 << "' y='" << top + 4
        << "' class='small' text-anchor='end'>" << number(widest, 0) << "</text>\n";
    svg << "<text x='" << plot_left - 6 << "' y='" << bottom
        << "' class='small' text-anchor='end'>0</text>\n";
    const bool slanted = rows.size() > 12;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double x = plot_left + slot * static_cast<double>(r);
        const double observed = y_of(static_cast<double>(rows[r].buckets));
        svg << "<rect x='" << number(x + slot * 0.15, 1) << "' y='" << number(observed, 1)
            << "' width='" << number(slot * 0.7, 1) << "' height='" << number(bottom - observed, 1)
            << "' class='bar'><title>" << row_label(rows[r]) << ": " << rows[r].buckets
            << " buckets (random hash: " << number(rows[r].expected, 1) << ")</title></rect>\n";
        const double expected = y_of(rows[r].expected);
        svg << "<line x1='" << number(x + slot * 0.05, 1) << "' y1='" << number(expected, 1)
            << "' x2='" << number(x + slot * 0.95, 1) << "' y2='" << number(expected, 1)
            << "' class='expected'/>\n";
        const double label_x = x + slot / 2;
        svg << "<text x='" << number(label_x, 1) << "' y='" << bottom + 14 << "' class='small'";
        if (slanted) {
            svg << " text-anchor='end' transform='rotate(-40 " << number(label_x, 1) << " "
                << bottom + 14 << ")'";
        } else {
            svg << " text-anchor='middle'";
        }
        svg << ">" << row_label(rows[r]) << "</text>\n";
    }
}

void write_strip(std::ostream& svg, const report& each) {
    constexpr int top = 340; // below the histogram's labels, slanted or not
    constexpr int height = 26;
    const occupancy& cells = each.cells;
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
        std::size_t end = c + 1;
        while (end < cells.longest.size() && cells.longest[end] == cells.longest[c]) {
            ++end;
        }
        svg << "<rect x='" << number(plot_left + width * static_cast<double>(c), 2) << "' y='"
            << top << "' width='" << number(width * static_cast<double>(end - c), 2) << "' height='"
            << height << "' fill='" << shade(cells.longest[c], longest) << "'/>\n";
        c = end;
    }
    svg << "<rect x='" << plot_left << "' y='" << top << "' width='" << plot_width << "' height='"
        << height << "' class='frame'/>\n";
    // The legend: the shades of a few lengths from 0 to the longest.
    std::vector<std::size_t> shown = {0};
    for (int step = 1; step <= 4; ++step) {
        const auto length =
            static_cast<std::size_t>(std::lround(static_cast<double>(longest) * step / 4.0));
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

// One panel, its top at 0, `panel_height` high.
void write_panel(std::ostream& svg, const report& each) {
    const LayoutStats& stats = each.stats;
    svg << "<rect x='0.5' y='0.5' width='" << panel_width - 1 << "' height='" << panel_height - 1
        << "' class='panel'/>\n";
    svg << "<text x='16' y='26' class='title'>" << escaped_markup(each.hash) << ": "
        << stats.bucket_count << " buckets, " << stats.size << " entries (load factor "
        << general(static_cast<double>(stats.load_factor), 2) << ")</text>\n";
    svg << "<text x='16' y='48'>" << escaped_markup(verdict_line(stats)) << "</text>\n";
    write_histogram(svg, stats);
    write_strip(svg, each);
}

constexpr std::string_view svg_style =
    "text { font-family: sans-serif; font-size: 13px; fill: #222222; }\n"
    ".title { font-size: 16px; font-weight: bold; }\n"
    ".small { font-size: 10px; }\n"
    ".panel { fill: #ffffff; stroke: #cccccc; }\n"
    ".bar { fill: #4a7bb7; }\n"
    ".expected { stroke: #d62728; stroke-width: 2; }\n"
    ".axis { stroke: #888888; }\n"
    ".frame { fill: none; stroke: #888888; }\n"
    ".swatch { stroke: #888888; }\n";

// The panels, one below the other, as one <svg> element with its own style.
std::string svg_element(const std::string& heading, const std::vector<report>& reports) {
    std::ostringstream svg = classic();
    constexpr int heading_height = 36;
    const std::size_t height = heading_height + reports.size() * (panel_height + 12);
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << panel_width << "' height='"
        << height << "' viewBox='0 0 " << panel_width << " " << height << "'>\n"
        << "<style>\n"
        << svg_style << "</style>\n"
        << "<rect width='100%' height='100%' fill='#ffffff'/>\n"
        << "<text x='16' y='24'>" << escaped_markup(heading) << "</text>\n";
    for (std::size_t r = 0; r < reports.size(); ++r) {
        svg << "<g transform='translate(0 " << heading_height + r * (panel_height + 12) << ")'>\n";
        write_panel(svg, reports[r]);
        svg << "</g>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

// JSON inside a <script> element: "<", ">" and "&" as escapes, so that no key can end the
// element or start another.
std::string script_safe(const nlohmann::json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string safe;
    safe.reserve(text.size());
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
        if (frame.kind == flip_frame::step::move) {
            each["old"] = frame.old;
            each["old_text"] = frame.old_text;
        }
        each["marked"] = frame.marked ? nlohmann::json(*frame.marked) : nullptr;
        each["from"] = frame.from_bucket ? nlohmann::json(*frame.from_bucket) : nullptr;
        each["to"] = frame.to_bucket ? nlohmann::json(*frame.to_bucket) : nullptr;
        frames.push_back(std::move(each));
    }
    return {{"hash", book.hash}, {"keys", book.keys}, {"values", book.values}, {"frames", frames}};
}

constexpr std::string_view page_style =
    R"(body { font-family: sans-serif; margin: 24px; color: #222222; }
h1 { font-size: 22px; }
#controls { display: flex; gap: 8px; align-items: center; margin: 12px 0; }
#slider { width: 400px; }
#caption { font-weight: bold; min-height: 1.4em; }
.table { display: inline-block; vertical-align: top; margin-right: 32px; }
.table h3 { font-size: 14px; margin: 4px 0; }
.bucket { font-family: monospace; margin: 2px 0; white-space: nowrap; }
.bucket.from { background: #fde0dd; }
.bucket.to { background: #e5f5e0; }
.head { display: inline-block; min-width: 3.5em; color: #555555; }
.node { display: inline-block; border: 1px solid #4a7bb7; border-radius: 3px; padding: 0 4px; }
.node.marked { background: #fdae6b; border-color: #d94801; font-weight: bold; }
.arrow, .end { margin: 0 4px; color: #777777; }
pre { background: #f6f6f6; padding: 8px; overflow-x: auto; }
)";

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
    function table(chains, frame, title, isNew) {
        var box = element("div", "table");
        box.appendChild(element("h3", "", title));
        chains.forEach(function (chain, index) {
            var row = element("div", "bucket");
            if (!isNew && frame.from === index) { row.className += " from"; }
            if (isNew && frame.to === index) { row.className += " to"; }
            row.appendChild(element("span", "head", "[" + index + "]"));
            chain.forEach(function (id) {
                row.appendChild(element("span", "arrow", "\u2192"));
                row.appendChild(element("span", id === frame.marked ? "node marked" : "node",
                                        data.keys[id] + ":" + data.values[id]));
            });
            row.appendChild(element("span", "end", "/"));
            box.appendChild(row);
        });
        return box;
    }
    function show(n) {
        if (!(n >= 0)) { n = 0; }
        current = Math.min(frames.length - 1, Math.floor(n));
        var frame = frames[current];
        slider.value = String(current);
        number.textContent = "frame " + current + " of " + (frames.length - 1);
        caption.textContent = frame.caption;
        while (drawing.firstChild) { drawing.removeChild(drawing.firstChild); }
        if (frame.old) { drawing.appendChild(table(frame.old, frame, "old buckets", false)); }
        drawing.appendChild(table(frame.buckets, frame, frame.old ? "new buckets" : "buckets",
                                  true));
        layout.textContent = frame.text;
        oldLayout.textContent = frame.old_text || "";
        oldLayout.hidden = !frame.old;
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

std::string escaped_markup(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) {
            const std::size_t length = utf8_sequence(text, at);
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

std::string make_svg(const std::string& heading, const std::vector<report>& reports) {
    return "<?xml version='1.0' encoding='UTF-8'?>\n" + svg_element(heading, reports);
}

std::string make_html(const std::string& heading, const std::vector<report>& reports,
                      const flipbook& book) {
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
    if (book.frames.empty()) {
        page << "<p id='no-flipbook'>" << escaped_markup(book.absent) << "</p>\n";
    } else {
        page << "<p>The real map under " << escaped_markup(book.hash)
             << ": frame 0 is the empty map, then one frame per insert, newest at the head of "
                "its chain, then one frame per node that each rehash moves, in the order the map "
                "relinks them. Every layout below is the map's own dump. Keys show as "
             << "key:line, the line each first appeared on. Arrow keys step through; the "
                "address names the frame.</p>\n"
             << "<div id='controls'><button id='previous'>previous</button>"
             << "<button id='play'>play</button><button id='next'>next</button>"
             << "<input id='slider' type='range' min='0' max='0' value='0'>"
             << "<span id='frame-number'></span></div>\n"
             << "<p id='caption'></p>\n<div id='drawing'></div>\n"
             << "<h3>The dump</h3>\n<pre id='layout'></pre>\n<pre id='old-layout' hidden>"
             << "</pre>\n"
             << "<script type='application/json' id='flipbook-data'>"
             << script_safe(frames_json(book)) << "</script>\n"
             << "<script>" << page_script << "</script>\n";
    }
    page << "</section>\n<section id='reports'>\n<h2>The reports</h2>\n"
         << svg_element(heading, reports) << "</section>\n</body>\n</html>\n";
    return page.str();
}

} // namespace spread
