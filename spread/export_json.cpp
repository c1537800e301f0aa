// SPDX-License-Identifier: MIT
#include "export_json.h"

#include <hashmap/layout_stats.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <utility>

namespace spread {

namespace {

nlohmann::ordered_json optional_number(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json report_json(const report& each) {
    const LayoutStats& stats = each.stats;
    nlohmann::ordered_json out;
    out["hash"] = each.hash;
    out["bucket_count"] = stats.bucket_count;
    out["entries"] = stats.size;
    out["load_factor"] = stats.load_factor;
    out["empty_buckets"] = stats.empty_buckets;
    out["expected_empty_buckets"] = stats.expected_empty_buckets;
    out["longest_chain"] = stats.longest_chain;
    out["mean_hit_compares"] = stats.mean_hit_compares;
    out["expected_hit_compares"] = stats.expected_hit_compares;
    out["quality"] = stats.quality;
    out["quality_sd"] = stats.quality_z ? nlohmann::ordered_json(stats.quality_sd) : nullptr;
    out["quality_z"] = optional_number(stats.quality_z);
    const bool test = stats.has_test();
    out["chi_square"] = test ? nlohmann::ordered_json(stats.chi_square) : nullptr;
    out["degrees_of_freedom"] = test ? nlohmann::ordered_json(stats.degrees_of_freedom) : nullptr;
    out["p_value"] = stats.p_value
                         ? nlohmann::ordered_json(std::max(*stats.p_value, smallest_p_value))
                         : nullptr;
    out["hash_collisions"] = stats.hash_collisions;
    out["expected_hash_collisions"] = stats.expected_hash_collisions;
    out["reachable_buckets"] = stats.reachable_buckets;
    out["hash_gcd"] = stats.hash_gcd;
    nlohmann::ordered_json lengths = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
        lengths.push_back({{"length", k},
                           {"buckets", stats.chain_length_counts[k]},
                           {"expected", stats.expected_chain_length_counts[k]}});
    }
    out["chain_lengths"] = std::move(lengths);
    if (each.replay) {
        out["replay"] = {{"operations", each.replay->operations},
                         {"inserts", each.replay->inserts},
                         {"lookups", each.replay->lookups},
                         {"insert_compares", each.replay->insert_compares},
                         {"lookup_compares", each.replay->lookup_compares}};
    }
    return out;
}

} // namespace

std::string make_json(const input_summary& input, const std::vector<report>& reports) {
    nlohmann::ordered_json document;
    document["format"] = "hashmap_spread/1";
    document["input"] = {{"files", input.files},
                         {"lines", input.lines},
                         {"empty_lines", input.empty_lines},
                         {"keys", input.keys},
                         {"distinct_keys", input.distinct_keys}};
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const report& each : reports) {
        all.push_back(report_json(each));
    }
    document["reports"] = std::move(all);
    // File names need not be UTF-8; JSON strings must be.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace spread
