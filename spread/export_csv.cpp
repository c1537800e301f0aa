// SPDX-License-Identifier: MIT
#include "export_csv.h"

#include <iomanip>
#include <sstream>
#include <string>

namespace spread {

// Writes reports as comma-separated text, with one row per chain length that repeats the report's
// hash, bucket count and entry count. The column names here must keep the order in which
// write_csv_rows prints its values, and the header goes out once, before the rows, as make_csv
// does.
void write_csv_header(std::ostream& out) {
    out << "hash,bucket_count,entries,length,buckets,expected\n";
}

// Formatted apart, in the classic locale, whatever `out`'s state.
void write_csv_rows(std::ostream& out, const report& each) {
    std::ostringstream rows = classic_stream();
    // Seventeen significant digits are enough to read a double back unchanged.
    rows << std::setprecision(17);
    const LayoutStats& stats = each.stats;
    for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
        rows << each.hash << "," << stats.bucket_count << "," << stats.size << "," << k << ","
             << stats.chain_length_counts[k] << "," << stats.expected_chain_length_counts[k]
             << "\n";
    }
    const std::string text = rows.str();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string make_csv(const std::vector<report>& reports) {
    std::ostringstream out = classic_stream();
    write_csv_header(out);
    for (const report& each : reports) {
        write_csv_rows(out, each);
    }
    return out.str();
}

} // namespace spread
