// SPDX-License-Identifier: MIT
#include "p_value.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <algorithm>

namespace spread {

std::optional<double> chi_square_p_value(const LayoutStats& stats) {
    namespace policies = boost::math::policies;
    using quiet = policies::policy<policies::overflow_error<policies::ignore_error>,
                                   policies::underflow_error<policies::ignore_error>,
                                   policies::denorm_error<policies::ignore_error>>;
    if (!stats.has_test()) {
        return std::nullopt;
    }
    const boost::math::chi_squared_distribution<double, quiet> random_hash(
        static_cast<double>(stats.degrees_of_freedom));
    // Rounding can leave a perfect spread a hair below 0.
    return boost::math::cdf(boost::math::complement(random_hash, std::max(0.0, stats.chi_square)));
}

} // namespace spread
