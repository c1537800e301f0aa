// Runs a built program of this project as a child process with a given standard input.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_TESTS_PROGRAM_RUNNER_H
#define HASHMAP_TESTS_PROGRAM_RUNNER_H

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

struct program_run {
    int exit_status = -1; // -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, 0 if none
    std::string out;
    std::string err;
    // Only with an input held open: the program did not end until its input was closed.
    bool waited_for_end_of_input = false;
};
using demo_run = program_run;

struct run_options {
    std::vector<std::string> arguments;
    // Feed the input through a pipe that stays open, as a person typing would, and close it only
    // if the program has not ended on its own within a generous grace period.
    bool hold_input_open = false;
    std::chrono::milliseconds grace{20000};
};

// A folder of this test process's own, made with mkdtemp on first use and removed with
// everything in it when the process ends, so that runs of the suite side by side (two presets,
// two checkouts, a shared machine) never meet in each other's files. Ends in '/'.
const std::string& scratch_folder();

// Starts `program` with `input` as its standard input (no shell involved) and waits for it.
program_run run_program(const std::string& program, const std::string& input,
                        const run_options& options = {});

// The same for hashmap_demo.
demo_run run_demo(const std::string& input, const run_options& options = {});

} // namespace test_support

#endif // HASHMAP_TESTS_PROGRAM_RUNNER_H
