// The sweep and cost charts as drawn: where their labels, axes and lines go, read back from the
// SVG.
// SPDX-License-Identifier: MIT
#include <hashmap/layout_stats.h>

#include "pictures.h"
#include "timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

// A report of `keys` hashes spread evenly (quality about 1) or all in one bucket.
spread::report report_of(const std::string& hash, std::size_t keys, std::size_t buckets,
                         bool even) {
    std::vector<std::uint64_t> hashes;
    for (std::uint64_t k = 0; k < keys; ++k) {
        hashes.push_back(even ? k : k * buckets);
    }
    return {hash, KeyHashes(hashes).layout(buckets), std::nullopt, {}};
}

spread::time_figure hit_of(std::vector<double> rounds) {
    spread::time_figure figure;
    figure.measured = std::move(rounds);
    return figure;
}

// Cost chart labels: text elements with their place and size.
struct label_box {
    double left, top, right, bottom;
};

std::vector<label_box> cost_labels(const std::string& svg) {
    const std::regex label(
        "<text class='cost-label' x='([0-9.]+)' y='([0-9.]+)' style='font-size: ([0-9.]+)px'>"
        "([^<]*)</text>");
    std::vector<label_box> boxes;
    for (auto at = std::sregex_iterator(svg.begin(), svg.end(), label);
         at != std::sregex_iterator(); ++at) {
        const double x = std::stod((*at)[1]);
        const double y = std::stod((*at)[2]);
        const double size = std::stod((*at)[3]);
        const double width = 0.65 * size * static_cast<double>((*at)[4].length());
        boxes.push_back({x, y - size, x + width, y + 0.25 * size});
    }
    return boxes;
}

spread::timing timing_of(const std::vector<std::pair<std::string, std::vector<double>>>& hits,
                         std::size_t buckets) {
    spread::timing times;
    times.rounds = hits.front().second.size();
    times.bucket_count = buckets;
    times.key_type = "std::string";
    for (const auto& [hash, rounds] : hits) {
        times.hashers.push_back({hash, {}, {}, hit_of(rounds), {}});
    }
    spread::finish_timing(times);
    return times;
}

// Many hashers as even as one another and as fast: their labels still stand apart, each in
// its own colour and shape.
TEST(SpreadCharts, CostLabelsNeverOverprintAndEachHasherHasItsColourAndShape) {
    for (const std::size_t hashers : {2U, 12U, 40U}) {
        SCOPED_TRACE(hashers);
        std::vector<spread::report> reports;
        std::vector<std::pair<std::string, std::vector<double>>> hits;
        for (std::size_t h = 0; h < hashers; ++h) {
            const std::string name = "hasher" + std::to_string(h);
            reports.push_back(report_of(name, 200, 200, true));
            hits.emplace_back(name, std::vector<double>{50, 51, 52});
        }
        const spread::timing times = timing_of(hits, 200);
        const std::string svg = spread::make_svg("keys", reports, &times);
        const std::vector<label_box> boxes = cost_labels(svg);
        ASSERT_EQ(boxes.size(), hashers);
        for (std::size_t a = 0; a < boxes.size(); ++a) {
            EXPECT_LE(boxes[a].right, 900.0);
            EXPECT_GE(boxes[a].top, 0.0);
            for (std::size_t b = a + 1; b < boxes.size(); ++b) {
                const bool apart =
                    boxes[a].bottom <= boxes[b].top || boxes[b].bottom <= boxes[a].top ||
                    boxes[a].right <= boxes[b].left || boxes[b].right <= boxes[a].left;
                EXPECT_TRUE(apart) << "labels " << a << " and " << b;
            }
        }
        const std::regex mark("<g class='marker (shape[0-9])' transform='[^']*' fill='([^']*)'");
        std::set<std::pair<std::string, std::string>> looks;
        std::set<std::string> colours;
        for (auto at = std::sregex_iterator(svg.begin(), svg.end(), mark);
             at != std::sregex_iterator(); ++at) {
            looks.emplace((*at)[1], (*at)[2]);
            colours.insert((*at)[2]);
        }
        EXPECT_EQ(looks.size(), hashers); // no two alike
        EXPECT_EQ(colours.size(), std::min<std::size_t>(hashers, 20));
    }
}

// The time axis runs to the slowest round, so that every whisker ends inside the plot, and is
// logarithmic where the times span more than ten times.
TEST(SpreadCharts, CostAxisHoldsEveryRoundAndTurnsLogarithmicPastTenTimes) {
    const std::vector<spread::report> reports{report_of("fast", 200, 200, true),
                                              report_of("slow", 200, 200, false)};
    struct axis_case {
        std::vector<double> fast;
        std::vector<double> slow;
        bool logarithmic;
    };
    const axis_case cases[] = {{{40, 41, 42}, {50, 55, 300}, false},
                               {{40, 41, 42}, {900, 950, 5000}, true}};
    for (const axis_case& c : cases) {
        SCOPED_TRACE(c.slow.back());
        const spread::timing times = timing_of({{"fast", c.fast}, {"slow", c.slow}}, 200);
        const std::string svg = spread::make_svg("keys", reports, &times);
        const std::string chart = svg.substr(svg.find("<g id='cost'"));
        EXPECT_EQ(chart.find("ns per lookup of a stored key (logarithmic)") != std::string::npos,
                  c.logarithmic);
        const std::regex whisker("<line class='whisker' x1='[0-9.]+' y1='([0-9.]+)' x2='[0-9.]+' "
                                 "y2='([0-9.]+)'");
        int whiskers = 0;
        for (auto at = std::sregex_iterator(chart.begin(), chart.end(), whisker);
             at != std::sregex_iterator(); ++at) {
            ++whiskers;
            const double low = std::stod((*at)[1]);
            const double high = std::stod((*at)[2]);
            EXPECT_GT(high, 80.0);    // below the plot's top: not cut there
            EXPECT_LT(low, 320.0);    // above its bottom
            EXPECT_LT(high, low - 1); // a whisker, not a point
        }
        EXPECT_EQ(whiskers, 2);
    }
}

// A sweep of neighbouring counts and one far away: two stretches with a break between, and no
// line across it.
TEST(SpreadCharts, SweepAxisBreaksWhereNoCountWasMeasured) {
    std::vector<spread::report> reports;
    std::vector<std::size_t> counts;
    for (std::size_t m = 1000; m <= 1100; ++m) {
        counts.push_back(m);
    }
    counts.push_back(2048);
    for (const std::size_t m : counts) {
        reports.push_back(report_of("identity", 1050, m, true));
    }
    const std::string svg = spread::make_svg("keys", reports);
    const std::string chart = svg.substr(0, svg.find("</g>\n<g transform="));
    EXPECT_THAT(chart, HasSubstr("<g class='axis-break'>"));
    EXPECT_THAT(chart, HasSubstr("bucket count (broken where none was measured)"));
    const std::regex line("<polyline [^>]*points='([^']*)'");
    std::vector<std::size_t> points_per_line;
    for (auto at = std::sregex_iterator(chart.begin(), chart.end(), line);
         at != std::sregex_iterator(); ++at) {
        const std::string points = (*at)[1];
        points_per_line.push_back(
            static_cast<std::size_t>(std::count(points.begin(), points.end(), ',')));
    }
    EXPECT_EQ(points_per_line, (std::vector<std::size_t>{101, 1}));
    // A list of powers of two is one stretch, however far apart its counts.
    std::vector<spread::report> powers;
    for (std::size_t m = 16; m <= 65536; m *= 2) {
        powers.push_back(report_of("identity", 1000, m, true));
    }
    const std::string even = spread::make_svg("keys", powers);
    EXPECT_THAT(even, Not(HasSubstr("axis-break")));
    EXPECT_THAT(even, HasSubstr("bucket count (logarithmic)"));
}

// A verdict longer than a line wraps within the panel.
TEST(SpreadCharts, PanelTextWrapsWithinThePanel) {
    std::vector<std::uint64_t> even;
    for (std::uint64_t k = 0; k < 1000; ++k) {
        even.push_back(2 * k);
    }
    spread::report halved{"identity", KeyHashes(even).layout(1000), std::nullopt, {}};
    halved.stats.p_value = 1e-20;
    const std::string svg = spread::make_svg("keys", {halved});
    EXPECT_THAT(svg, HasSubstr("buckets can be reached</tspan>"));
    const std::regex span("<tspan x='16' dy='[0-9]+'>([^<]*)</tspan>");
    int lines = 0;
    for (auto at = std::sregex_iterator(svg.begin(), svg.end(), span); at != std::sregex_iterator();
         ++at) {
        ++lines;
        EXPECT_LE((*at)[1].length(), 118U); // 13-pixel text within 870 pixels
    }
    EXPECT_GE(lines, 2);
}

} // namespace
