// Runs the built demo program as a child process with a given standard input.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_TESTS_DEMO_RUNNER_H
#define HASHMAP_TESTS_DEMO_RUNNER_H

#include <string>

namespace test_support {

struct demo_run {
    int exit_status = -1; // -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, 0 if none
    std::string out;
    std::string err;
};

// Starts hashmap_demo with `input` as its standard input (no shell involved) and waits for it.
demo_run run_demo(const std::string& input);

} // namespace test_support

#endif // HASHMAP_TESTS_DEMO_RUNNER_H
