// The summary table: one row per report.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_SUMMARY_H
#define HASHMAP_SPREAD_SUMMARY_H

#include "report.h"

#include <ostream>
#include <vector>

namespace spread {

// One row per report in 80 columns, then what the marks and columns mean.
void write_summary(std::ostream& out, const std::vector<report>& reports);

} // namespace spread

#endif // HASHMAP_SPREAD_SUMMARY_H
