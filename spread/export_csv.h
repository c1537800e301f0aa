// The reports' histograms as one CSV table.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_EXPORT_CSV_H
#define HASHMAP_SPREAD_EXPORT_CSV_H

#include "report.h"

#include <string>
#include <vector>

namespace spread {

std::string make_csv(const std::vector<report>& reports);

} // namespace spread

#endif // HASHMAP_SPREAD_EXPORT_CSV_H
