// Replays saved fuzz inputs through the differential tester, so that any compiler can build the
// target and CTest can rerun the corpus: hashmap_fuzz_replay FILE...
// SPDX-License-Identifier: MIT
#include "differential.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary); // NOLINT(*-pointer-arithmetic)
        if (!file) {
            std::cerr << "hashmap_fuzz_replay: cannot read " << argv[i] << "\n"; // NOLINT
            return 2;
        }
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                              std::istreambuf_iterator<char>());
        const differential::outcome result = differential::run(bytes.data(), bytes.size());
        if (!result.failure.empty()) {
            std::cerr << argv[i] << ": " << differential::describe(result); // NOLINT
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
