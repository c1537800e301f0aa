// SPDX-License-Identifier: MIT
#include "demo_runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

// Runs the demo once per call and hands back how it ended and what it wrote. Input and both output
// streams go through scratch files, not pipes, so the child cannot block on a full pipe while the
// parent waits for it. The output files are read only after waitpid has reported the child's end,
// and the scratch files are removed on return or on an exception.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace test_support {
namespace {

// A file under the test's temporary directory, removed again when the run is over.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& contents) {
        std::string pattern = testing::TempDir() + "hashmap_demo_XXXXXX";
        // mkstemp overwrites the X's in place with the name it chose, hence the writable buffer
        // and the copy into path afterwards.
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), "mkstemp");
        }
        close(fd);
        path = pattern;
        std::ofstream(path, std::ios::binary) << contents;
    }
    // One object owns one path; a copy would unlink the file while the other still used it.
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

demo_run run_demo(const std::string& input) {
    const ScratchFile in(input);
    const ScratchFile out("");
    const ScratchFile err("");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.path.c_str(), O_RDONLY, 0);
    // The file already exists, so there is no O_CREAT and the mode of 0 has no effect.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.path.c_str(), O_WRONLY | O_TRUNC,
                                     0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.path.c_str(), O_WRONLY | O_TRUNC,
                                     0);
    std::string program = HASHMAP_DEMO_PATH;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    // Comes before the error check so that the actions are released on both paths.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawn returns its error number, so the exception is built from that and not from
        // errno.
        throw std::system_error(spawned, std::generic_category(), "posix_spawn " + program);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled in the parent can interrupt the wait; the child is still running then,
        // so wait again.
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }

    demo_run run;
    // Only one of the two fields is set; the other keeps its default, -1 for the status or 0 for
    // the signal.
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.out = out.read();
    run.err = err.read();
    return run;
}

} // namespace test_support
