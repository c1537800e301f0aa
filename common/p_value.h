// The chi-square test's p-value of a layout, as every report and the lab compute it.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_P_VALUE_H
#define HASHMAP_SPREAD_P_VALUE_H

#include <hashmap/layout_stats.h>

#include <optional>

namespace spread {

// P(chi-square on the stats' degrees of freedom >= the stats' chi_square): the chance that a
// random hash spreads at least this unevenly; none without a test, or where it cannot be computed.
std::optional<double> chi_square_p_value(const LayoutStats& stats);

} // namespace spread

#endif // HASHMAP_SPREAD_P_VALUE_H
