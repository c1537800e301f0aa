// The reports as one CSV table: a row per report with every figure of the summary and the
// JSON, the verdict, the replay's counts and the hasher's times where they were made.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_REPORTS_CSV_H
#define HASHMAP_SPREAD_REPORTS_CSV_H

#include "report.h"
#include "timing.h"

#include <optional>
#include <string>
#include <vector>

namespace spread {

// Full precision (17 significant digits), an empty field for a figure a report has not; a time
// column set only where --time timed the report's hasher.
std::string make_reports_csv(const std::vector<report>& reports,
                             const std::optional<timing>& times);

} // namespace spread

#endif // HASHMAP_SPREAD_REPORTS_CSV_H
