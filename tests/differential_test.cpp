// Thousands of seeded random operation sequences, each checked against the layout model.
// SPDX-License-Identifier: MIT
#include "differential.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

namespace {

// Each seed gives one byte string, which differential::run turns into operations and checks; the
// first sequence that fails ends the test.
TEST(Differential, SeededSequencesMatchTheModel) {
    constexpr std::uint32_t sequences = 3000;
    std::size_t operations = 0;
    for (std::uint32_t seed = 0; seed < sequences; ++seed) {
        std::mt19937 random(seed);
        // The length is 0 to 599, so an empty sequence can occur too.
        std::vector<std::uint8_t> bytes(random() % 600);
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        const differential::outcome result = differential::run(bytes.data(), bytes.size());
        operations += result.operations;
        // The seed alone rebuilds the bytes, so printing it is enough to repeat a failure.
        ASSERT_TRUE(result.failure.empty()) << "seed " << seed << "\n"
                                            << differential::describe(result);
    }
    // Leaves the total in the test report, where a sudden drop would show that the sequences do
    // less.
    RecordProperty("operations", static_cast<int>(operations));
    std::cout << "[          ] " << sequences << " sequences, " << operations << " operations\n";
}

} // namespace
