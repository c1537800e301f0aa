// libFuzzer entry point for the differential tester; aborts with the trace on a mismatch.
// SPDX-License-Identifier: MIT
#include "differential.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const differential::outcome result = differential::run(data, size);
    if (!result.failure.empty()) {
        std::fputs(differential::describe(result).c_str(), stderr);
        std::abort();
    }
    return 0;
}
