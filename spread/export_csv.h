// The reports' histograms as one CSV table.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_EXPORT_CSV_H
#define HASHMAP_SPREAD_EXPORT_CSV_H

#include "report.h"

#include <ostream>
#include <string>
#include <vector>

namespace spread {

// The table's header line, then one report's rows: one per chain length.
void write_csv_header(std::ostream& out);
void write_csv_rows(std::ostream& out, const report& each);

// The whole table at once.
std::string make_csv(const std::vector<report>& reports);

} // namespace spread

#endif // HASHMAP_SPREAD_EXPORT_CSV_H
