// SPDX-License-Identifier: MIT
#include "export_csv.h"

#include <iomanip>
#include <sstream>

namespace spread {

std::string make_csv(const std::vector<report>& reports) {
    std::ostringstream out = classic_stream();
    out << std::setprecision(17);
    out << "hash,bucket_count,entries,length,buckets,expected\n";
    for (const report& each : reports) {
        const LayoutStats& stats = each.stats;
        for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
            out << each.hash << "," << stats.bucket_count << "," << stats.size << "," << k << ","
                << stats.chain_length_counts[k] << "," << stats.expected_chain_length_counts[k]
                << "\n";
        }
    }
    return out.str();
}

} // namespace spread
