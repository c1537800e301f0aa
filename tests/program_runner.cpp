// SPDX-License-Identifier: MIT
#include "program_runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

// Spawns a program with posix_spawn, feeds it input from a scratch file or a held-open pipe, and
// collects its output, exit code or fatal signal. The child's output and error streams go to
// scratch files rather than pipes, so the parent need not drain them while it waits. The order
// matters: the scratch files exist before the spawn, the child is reaped exactly once, and only
// then are the files read back.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace test_support {

const std::string& scratch_folder() {
    struct folder {
        std::string path;
        folder() {
            // mkdtemp and mkstemp replace the trailing XXXXXX in place, so the pattern has to be a
            // writable string and holds the real name afterwards.
            std::string pattern = testing::TempDir() + "hashmap_tests_XXXXXX";
            if (mkdtemp(pattern.data()) == nullptr) {
                throw std::system_error(errno, std::generic_category(), "mkdtemp");
            }
            path = pattern + "/";
        }
        folder(const folder&) = delete;
        folder& operator=(const folder&) = delete;
        folder(folder&&) = delete;
        folder& operator=(folder&&) = delete;
        ~folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    // Built on the first call; if the constructor throws, the next call tries again.
    static const folder made;
    return made.path;
}

namespace {

// A file under the test process's own folder, removed again when the run is over.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& contents) {
        std::string pattern = scratch_folder() + "hashmap_demo_XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), "mkstemp");
        }
        close(fd);
        path = pattern;
        // The temporary stream is flushed and closed at the end of this statement, so the contents
        // are in the file before a child opens it.
        std::ofstream(path, std::ios::binary) << contents;
    }
    // The destructor unlinks the path, so a copy would delete the file while the other object
    // still used it.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ScratchFile(ScratchFile&&) = delete;
    ScratchFile& operator=(ScratchFile&&) = delete;
    ~ScratchFile() { unlink(path.c_str()); }

    std::string read() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string path;
};

} // namespace

namespace {

// Blocks until the child ends, starting again when a signal handler interrupts the wait.
void wait_for(pid_t pid, int& status) {
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
}

// Waits up to `grace` for the child to end by itself; true if it did.
bool ended_within(pid_t pid, int& status, std::chrono::milliseconds grace) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG returns 0 while the child is still running. Once pid comes back the child is
        // reaped, and waiting for it again would fail.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The child is not reaped here, so the caller still has to wait for it.
    return false;
}

} // namespace

program_run run_program(const std::string& program, const std::string& input,
                        const run_options& options) {
    const ScratchFile in(input);
    const ScratchFile out("");
    const ScratchFile err("");
    int input_pipe[2] = {-1, -1};
    if (options.hold_input_open && pipe(input_pipe) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.hold_input_open) {
        posix_spawn_file_actions_adddup2(&actions, input_pipe[0], STDIN_FILENO);
        // After the dup2 the child drops both original descriptors. If it kept the write end, it
        // would never see end of input, even after the parent closed its own.
        posix_spawn_file_actions_addclose(&actions, input_pipe[0]);
        posix_spawn_file_actions_addclose(&actions, input_pipe[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.path.c_str(), O_RDONLY, 0);
    }
    // There is no O_CREAT: the file was already made by ScratchFile.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.path.c_str(), O_WRONLY | O_TRUNC,
                                     0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.path.c_str(), O_WRONLY | O_TRUNC,
                                     0);
    std::vector<std::string> words{program};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    // The pointers lead into words, which must not grow or go away before the spawn.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno.
    if (spawned != 0) {
        throw std::system_error(spawned, std::generic_category(), "posix_spawn " + program);
    }

    program_run run;
    int status = 0;
    if (options.hold_input_open) {
        // A child that ends before reading must fail the test, not kill it with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        close(input_pipe[0]);
        // Small inputs only: the pipe's buffer takes them without the child reading.
        const ssize_t written = write(input_pipe[1], input.data(), input.size());
        // A short or failed write skips the grace wait.
        if (written != static_cast<ssize_t>(input.size()) ||
            !ended_within(pid, status, options.grace)) {
            run.waited_for_end_of_input = true;
            // Closing comes before the blocking wait; the other way round, a child reading to end
            // of input would hang both sides.
            close(input_pipe[1]);
            wait_for(pid, status);
        } else {
            close(input_pipe[1]);
        }
    } else {
        wait_for(pid, status);
    }

    // Exit code 3 gives exit_status 3 and signal 0; death by SIGKILL leaves exit_status at -1 and
    // sets signal to 9.
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.out = out.read();
    run.err = err.read();
    return run;
}

// posix_spawn does not search PATH, so HASHMAP_DEMO_PATH has to be a path to the program, not a
// bare command name.
demo_run run_demo(const std::string& input, const run_options& options) {
    return run_program(HASHMAP_DEMO_PATH, input, options);
}

} // namespace test_support
