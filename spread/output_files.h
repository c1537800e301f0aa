// Where hashmap_spread's outputs go: every export is staged while the run makes it and put in
// place only once the whole run has succeeded, all exports together, so that a failure leaves
// every target as it was and standard output empty.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_OUTPUT_FILES_H
#define HASHMAP_SPREAD_OUTPUT_FILES_H

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace spread {

// An export as the command line names it: "-" is standard output.
struct export_target {
    std::string option; // "--export-json"
    std::string file;
    std::string what; // "the JSON", as a message about standard output names it
};

// Why the targets cannot be written without destroying what the run reads or writes: one that
// is an input (standard input too, where it is a file), or that two exports name (the same file
// by device and inode where it exists, else the same name in the same folder); "" if none.
// Reads nothing but the files' metadata.
std::string check_targets(const std::vector<std::string>& inputs,
                          const std::vector<export_target>& targets);

// From now on, a crash (a fault, an abort) removes the staged files and, if a --hash-library
// function was running, says which one crashed with which signal; the run then dies of the
// signal as it would have. For runs of the user's code only: a crash of the program's own is
// left to the system and to a sanitizer, whose report this would replace.
void remove_staged_files_on_crashes();

// A stream buffer over a file descriptor that keeps the first error's errno, so that a failed
// write can be named with its reason (a full disk, a file-size limit).
class fd_buffer : public std::streambuf {
public:
    explicit fd_buffer(int descriptor);
    fd_buffer(const fd_buffer&) = delete;
    fd_buffer& operator=(const fd_buffer&) = delete;
    fd_buffer(fd_buffer&&) = delete;
    fd_buffer& operator=(fd_buffer&&) = delete;
    ~fd_buffer() override;

    // Writes out what is buffered; false (error() set) if any write failed.
    bool flush_all();
    int error() const { return failed; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    bool write_out(const char* data, std::size_t count);

    int fd;
    int failed = 0;
    std::vector<char> buffer;
};

// The outputs of one run. A target that is a regular file or does not exist gets a new
// temporary file in its folder, renamed over it on commit; standard output and other
// non-regular files (a device, a pipe) get an unnamed temporary file, copied to them on commit;
// so does a file whose folder takes no new file, rewritten in place on commit once room for the
// whole output is reserved in it, so that a full disk or a file-size limit leaves it as it was.
// Whatever was not committed is removed when this ends.
class staged_outputs {
public:
    staged_outputs();
    staged_outputs(const staged_outputs&) = delete;
    staged_outputs& operator=(const staged_outputs&) = delete;
    staged_outputs(staged_outputs&&) = delete;
    staged_outputs& operator=(staged_outputs&&) = delete;
    ~staged_outputs();

    // Stages a target and returns the stream the run writes it to; "" with the stream, or one
    // line saying why the target cannot be written.
    std::string stage(const export_target& target, std::ostream*& stream);

    // Puts every staged output in place: first the copies to devices, then standard output (an
    // export's copy, or else the text report `text`), then the renames, which are least likely
    // to fail. "" on success, else one line saying what failed.
    std::string commit(const std::string& text, const std::string& text_what);

private:
    struct staged;
    std::vector<std::unique_ptr<staged>> outputs;
};

} // namespace spread

#endif // HASHMAP_SPREAD_OUTPUT_FILES_H
