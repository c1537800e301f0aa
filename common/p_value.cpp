// SPDX-License-Identifier: MIT
#include "p_value.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <algorithm>
#include <cmath>

namespace spread {

namespace {

// Boost.Math computes a double's special functions in long double where that is wider. Under
// em++ long double is a 128-bit float whose library functions (expl, logl, lgammal, ...) are the
// double ones in disguise: Boost, counting on the wider range, then meets inf * 0 and gives nan
// for a poor hasher's layout, or 0 for a p-value of 1e-199. There, double is computed in double.
#ifdef __EMSCRIPTEN__
constexpr bool promote_double = false;
#else
constexpr bool promote_double = true;
#endif

} // namespace

std::optional<double> chi_square_p_value(const LayoutStats& stats) {
    namespace policies = boost::math::policies;
    using quiet = policies::policy<policies::overflow_error<policies::ignore_error>,
                                   policies::underflow_error<policies::ignore_error>,
                                   policies::denorm_error<policies::ignore_error>,
                                   policies::promote_double<promote_double>>;
    if (!stats.has_test()) {
        return std::nullopt;
    }
    const boost::math::chi_squared_distribution<double, quiet> random_hash(
        static_cast<double>(stats.degrees_of_freedom));
    // Rounding can leave a perfect spread a hair below 0.
    const double p_value =
        boost::math::cdf(boost::math::complement(random_hash, std::max(0.0, stats.chi_square)));
    // A figure that could not be computed is no figure, and so gives no verdict.
    if (!(p_value >= 0 && p_value <= 1)) {
        return std::nullopt;
    }
    return p_value;
}

} // namespace spread
