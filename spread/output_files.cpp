// SPDX-License-Identifier: MIT
#include "output_files.h"

#include "input.h"
#include "user_hashers.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <optional>
#include <unistd.h>
#include <utility>

namespace spread {

namespace {

// What identifies a file: its device and inode where it exists. Where it does not, its folder's
// device and inode and its name there, so that a link to the folder, or a ".." through one,
// names the file the system would make; only where not even the folder exists, its path.
struct file_identity {
    bool exists = false;
    bool in_folder = false; // not there, but its folder is
    dev_t device = 0;       // of the file, or of its folder
    ino_t inode = 0;
    std::string name; // in its folder
    std::filesystem::path path;

    bool operator==(const file_identity& other) const {
        if (exists != other.exists || in_folder != other.in_folder) {
            return false;
        }
        if (exists) {
            return device == other.device && inode == other.inode;
        }
        return in_folder ? device == other.device && inode == other.inode && name == other.name
                         : path == other.path;
    }
};

file_identity identity_of(const struct stat& status) {
    file_identity id;
    id.exists = true;
    id.device = status.st_dev;
    id.inode = status.st_ino;
    return id;
}

file_identity identity_of(const std::string& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) {
        return identity_of(status);
    }
    file_identity id;
    const std::filesystem::path path(file);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    id.name = path.filename().string();
    if (!id.name.empty() && id.name != "." && id.name != ".." &&
        ::stat(folder.c_str(), &status) == 0) {
        id.in_folder = true;
        id.device = status.st_dev;
        id.inode = status.st_ino;
    } else {
        std::error_code ignored;
        id.path = std::filesystem::absolute(file, ignored).lexically_normal();
    }
    return id;
}

std::string reason(int error) {
    return std::strerror(error);
}

} // namespace

namespace {

// What the run reads, and whether it is standard input.
struct read_identity {
    file_identity id;
    bool standard_input = false;
};

std::vector<read_identity> identities_read(const std::vector<std::string>& inputs) {
    std::vector<read_identity> read;
    bool reads_standard_input = inputs.empty();
    for (const std::string& input : inputs) {
        if (input != "-") {
            read.push_back({identity_of(input), false});
        }
        reads_standard_input = reads_standard_input || input == "-";
    }
    // Standard input where it is a file that an export could replace (a terminal or a pipe
    // loses nothing).
    if (struct stat status{};
        reads_standard_input && ::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
        read.push_back({identity_of(status), true});
    }
    return read;
}

} // namespace

std::string check_targets(const std::vector<std::string>& inputs,
                          const std::vector<export_target>& targets) {
    const std::vector<read_identity> read = identities_read(inputs);
    std::vector<std::pair<const export_target*, file_identity>> written;
    for (const export_target& target : targets) {
        if (target.file == "-") {
            continue; // standard output, which only one export can take
        }
        const file_identity id = identity_of(target.file);
        for (const read_identity& input : read) {
            if (input.id == id) {
                return target.option + ": " + shown_name(target.file) +
                       (input.standard_input ? " is this run's standard input"
                                             : " is an input of this run") +
                       " and would be overwritten";
            }
        }
        for (const auto& [other, other_id] : written) {
            if (other_id == id) {
                return target.option + ": " + shown_name(target.file) + " is also the file of " +
                       (other->option == target.option ? "another " : "") + other->option;
            }
        }
        written.emplace_back(&target, id);
    }
    return "";
}

fd_buffer::fd_buffer(int descriptor)
    : fd(descriptor)
    , buffer(std::size_t{1} << 16U) {
    setp(buffer.data(), std::next(buffer.data(), static_cast<std::ptrdiff_t>(buffer.size())));
}

fd_buffer::~fd_buffer() = default;

bool fd_buffer::write_out(const char* data, std::size_t count) {
    while (count > 0 && failed == 0) {
        const ssize_t written = ::write(fd, data, count);
        if (written < 0) {
            if (errno != EINTR) {
                failed = errno;
            }
            continue;
        }
        data = std::next(data, written);
        count -= static_cast<std::size_t>(written);
    }
    return failed == 0;
}

bool fd_buffer::flush_all() {
    const bool written = write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer.data(), std::next(buffer.data(), static_cast<std::ptrdiff_t>(buffer.size())));
    return written;
}

fd_buffer::int_type fd_buffer::overflow(int_type c) {
    if (!flush_all()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize fd_buffer::xsputn(const char* data, std::streamsize count) {
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    if (count <= room) {
        traits_type::copy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    if (!flush_all() || !write_out(data, static_cast<std::size_t>(count))) {
        return 0;
    }
    return count;
}

int fd_buffer::sync() {
    return flush_all() ? 0 : -1;
}

namespace {

// The temporary files now staged, for a signal that ends the run (an interrupt, a hangup, a
// closed pipe) to remove on its way: plain bytes and flags, which is all a handler may read.
struct temporary_slot {
    std::array<char, PATH_MAX> name{};
    volatile std::sig_atomic_t used = 0;
};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): a handler's only way in
std::array<temporary_slot, 8> temporaries{};

extern "C" void remove_temporaries(int signal_number) {
    for (const temporary_slot& slot : temporaries) {
        if (slot.used != 0) {
            ::unlink(slot.name.data());
        }
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Removes the temporaries when one of these signals ends the run, unless it is ignored.
void remove_temporaries_on_signals() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction old {};
        if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            struct sigaction removing {};
            removing.sa_handler = remove_temporaries;
            sigemptyset(&removing.sa_mask);
            ::sigaction(signal_number, &removing, nullptr);
        }
    }
}

// write(2) of a whole C string, as a signal handler may.
void say_raw(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) {
            return;
        }
        text = std::next(text, written);
        left -= static_cast<std::size_t>(written);
    }
}

const char* crash_words(int signal_number) {
    switch (signal_number) {
    case SIGSEGV:
        return "SIGSEGV (a segmentation fault)";
    case SIGBUS:
        return "SIGBUS (a bus error)";
    case SIGFPE:
        return "SIGFPE (an arithmetic fault)";
    case SIGILL:
        return "SIGILL (an illegal instruction)";
    case SIGABRT:
        return "SIGABRT (an abort)";
    case SIGTRAP:
        return "SIGTRAP (a trap)";
    default:
        return "SIGSYS (a bad system call)";
    }
}

constexpr std::array<int, 7> crash_signals{SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                           SIGABRT, SIGTRAP, SIGSYS};

extern "C" void remove_temporaries_on_crash(int signal_number) {
    for (const temporary_slot& slot : temporaries) {
        if (slot.used != 0) {
            ::unlink(slot.name.data());
        }
    }
    if (const char* hasher = running_library_hasher(); hasher != nullptr) {
        say_raw("hashmap_spread: ");
        say_raw(hasher);
        say_raw(" crashed with ");
        say_raw(crash_words(signal_number));
        say_raw("; nothing was written\n");
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number); // delivered once this returns: the run dies of it as it would have
}

// The slot that now holds a temporary file's name, or null if none is free.
temporary_slot* remember_temporary(const std::string& name) {
    for (temporary_slot& slot : temporaries) {
        if (slot.used == 0 && name.size() < slot.name.size()) {
            slot.name.fill('\0');
            std::copy(name.begin(), name.end(), slot.name.begin());
            slot.used = 1;
            return &slot;
        }
    }
    return nullptr;
}

void forget_temporary(temporary_slot* slot) {
    if (slot != nullptr) {
        slot->used = 0;
    }
}

} // namespace

void remove_staged_files_on_crashes() {
    // Its own stack, so that a function that overflows its stack is still reported.
    static std::array<char, std::size_t{1} << 16U> stack{};
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    const bool own_stack = ::sigaltstack(&alternate, nullptr) == 0;
    for (const int signal_number : crash_signals) {
        struct sigaction removing {};
        removing.sa_handler = remove_temporaries_on_crash;
        removing.sa_flags = own_stack ? SA_ONSTACK : 0;
        sigemptyset(&removing.sa_mask);
        ::sigaction(signal_number, &removing, nullptr);
    }
}

struct staged_outputs::staged {
    export_target target;
    std::string temporary; // the named temporary file; empty for a copy
    std::string place;     // the file the temporary is renamed to
    int fd = -1;
    int in_place = -1; // the target itself, where its folder takes no new file
    std::optional<fd_buffer> buffer;
    std::optional<std::ostream> stream;
    bool committed = false;
    temporary_slot* slot = nullptr; // where a signal finds the temporary's name

    // Opens the target to be rewritten in place, and the unnamed file it is staged in; "" or
    // why it cannot be.
    std::string open_in_place();
    // Room in the target rewritten in place, if this is one; errno set on failure.
    bool reserve() const;
    // Puts this output where it goes unless it is renamed there (a device, a pipe, a target
    // rewritten in place); errno set on failure.
    bool copy_out();

    staged() = default;
    staged(const staged&) = delete;
    staged& operator=(const staged&) = delete;
    staged(staged&&) = delete;
    staged& operator=(staged&&) = delete;
    ~staged() {
        stream.reset();
        buffer.reset();
        if (fd >= 0) {
            ::close(fd);
        }
        if (in_place >= 0) {
            ::close(in_place);
        }
        if (!temporary.empty() && !committed) {
            ::unlink(temporary.c_str());
        }
        forget_temporary(slot);
    }
};

staged_outputs::staged_outputs() {
    remove_temporaries_on_signals();
}
staged_outputs::~staged_outputs() = default;

namespace {

std::string cannot_write(const export_target& target, int error) {
    return "cannot write " + (target.file == "-" ? target.what : shown_name(target.file)) + ": " +
           reason(error);
}

// An unnamed temporary file, for an output that must be copied where it goes; -1 with errno.
int unnamed_file() {
    std::FILE* unnamed = std::tmpfile();
    if (unnamed == nullptr) {
        return -1;
    }
    const int fd = ::dup(::fileno(unnamed));
    std::fclose(unnamed); // the file lives on through the duplicate
    return fd;
}

// A new file beside `place` with the mode a file written there would have: the old file's, or
// what the umask leaves of 0666. Its name goes into `name`; -1 with errno.
int file_beside(const std::string& place, const struct stat* old, std::string& name) {
    const std::filesystem::path path(place);
    // The target's own name as far as the folder's longest name leaves room for the 8 bytes
    // added, so that a name that fits the folder can be staged there too.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    constexpr std::size_t added = 8; // "." and ".XXXXXX"
    const std::size_t kept = longest > static_cast<long>(added)
                                 ? static_cast<std::size_t>(longest) - added
                                 : std::size_t{NAME_MAX} - added;
    std::string hidden(1, '.'); // appended: GCC 12 warns falsely (-Wrestrict) on "." + s
    hidden += path.filename().string().substr(0, kept);
    hidden += ".XXXXXX";
    std::string pattern = (path.parent_path() / hidden).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return -1;
    }
    name = pattern;
    mode_t mode = 0;
    if (old != nullptr) {
        mode = old->st_mode & 07777U;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666U & ~mask;
    }
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        name.clear();
        errno = error;
        return -1;
    }
    return fd;
}

// Copies the unnamed temporary file `from` to `to`; errno set on failure.
bool copy_file(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) != 0) {
        return false;
    }
    std::vector<char> chunk(std::size_t{1} << 16U);
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        fd_buffer copy(to);
        copy.sputn(chunk.data(), got);
        if (!copy.flush_all()) {
            errno = copy.error();
            return false;
        }
    }
}

// Makes room in the target `to` for the whole of the staged output `from`, changing no byte of
// it: its blocks are allocated beyond its end with its size kept. Only then may `to` be
// rewritten, which then cannot fail for want of space on a file system that writes in place.
// (A file-size limit held the staged output too.) errno set on failure.
bool reserve_room(int from, int to) {
    struct stat staged {};
    if (::fstat(from, &staged) != 0) {
        return false;
    }
    if (staged.st_size == 0) {
        return true;
    }
    int reserved = 0;
    do {
        reserved = ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, staged.st_size);
    } while (reserved != 0 && errno == EINTR);
    return reserved == 0;
}

// Whether `fd` is on a file system that writes every change to new blocks (btrfs, ZFS,
// bcachefs), where no room reserved beforehand covers a rewrite.
bool copy_on_write(int fd) {
    constexpr std::array<unsigned long, 3> types{0x9123683eUL, 0x2fc12fc1UL, 0xca451a4eUL};
    struct statfs system {};
    return ::fstatfs(fd, &system) == 0 &&
           std::find(types.begin(), types.end(), static_cast<unsigned long>(system.f_type)) !=
               types.end();
}

// Writes the staged output `from` over the target `to`, room for it reserved, and cuts what is
// left of the old file beyond it; errno set on failure.
bool rewrite_in_place(int from, int to) {
    struct stat staged {};
    return ::fstat(from, &staged) == 0 && copy_file(from, to) &&
           ::ftruncate(to, staged.st_size) == 0;
}

// Copies a staged output to the device or pipe it names; errno set on failure.
bool copy_to_device(int from, const std::string& device) {
    const int to = ::open(device.c_str(), O_WRONLY | O_TRUNC); // NOLINT(*-vararg)
    if (to < 0) {
        return false;
    }
    const bool copied = copy_file(from, to);
    const int error = errno;
    const bool closed = ::close(to) == 0;
    if (!copied) {
        errno = error;
    }
    return copied && closed;
}

// The text report on standard output; one line on failure.
std::string write_text(const std::string& text, const std::string& what) {
    fd_buffer standard_output(STDOUT_FILENO);
    standard_output.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    return standard_output.flush_all()
               ? ""
               : "cannot write " + what + ": " + reason(standard_output.error());
}

} // namespace

std::string staged_outputs::staged::open_in_place() {
    temporary.clear();
    in_place = ::open(place.c_str(), O_WRONLY | O_CLOEXEC); // NOLINT(*-vararg)
    if (in_place < 0) {
        return cannot_write(target, errno);
    }
    if (copy_on_write(in_place)) {
        return "cannot write " + shown_name(target.file) +
               ": its folder takes no new file, and on a copy-on-write file system it cannot be "
               "rewritten in place with room reserved";
    }
    fd = unnamed_file();
    return "";
}

bool staged_outputs::staged::reserve() const {
    return in_place < 0 || reserve_room(fd, in_place);
}

bool staged_outputs::staged::copy_out() {
    if (in_place >= 0) {
        return rewrite_in_place(fd, in_place) && ::close(std::exchange(in_place, -1)) == 0;
    }
    return !temporary.empty() || target.file == "-" || copy_to_device(fd, target.file);
}

std::string staged_outputs::stage(const export_target& target, std::ostream*& stream) {
    auto out = std::make_unique<staged>();
    out->target = target;
    struct stat status {};
    const bool exists = target.file != "-" && ::stat(target.file.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        return cannot_write(target, EISDIR);
    }
    if (exists && ::access(target.file.c_str(), W_OK) != 0) {
        return cannot_write(target, errno);
    }
    if (target.file == "-" || (exists && !S_ISREG(status.st_mode))) {
        out->fd = unnamed_file();
    } else {
        // Beside the file a link leads to, so that the rename replaces that file, not the link.
        std::array<char, PATH_MAX> resolved{};
        out->place = exists && ::realpath(target.file.c_str(), resolved.data()) != nullptr
                         ? std::string(resolved.data())
                         : target.file;
        out->fd = file_beside(out->place, exists ? &status : nullptr, out->temporary);
        if (out->fd < 0 && exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // A file that may be written where its folder takes no new file: opened now, so
            // that one that cannot be is refused before anything is read, and rewritten in place
            // at the end, once room for all of it is reserved.
            if (std::string problem = out->open_in_place(); !problem.empty()) {
                return problem;
            }
        }
    }
    if (out->fd < 0) {
        return cannot_write(target, errno);
    }
    if (!out->temporary.empty()) {
        out->slot = remember_temporary(out->temporary);
    }
    out->buffer.emplace(out->fd);
    out->stream.emplace(&*out->buffer);
    stream = &*out->stream;
    outputs.push_back(std::move(out));
    return "";
}

std::string staged_outputs::commit(const std::string& text, const std::string& text_what) {
    bool export_to_standard_output = false;
    for (const auto& out : outputs) {
        out->stream->flush();
        if (!out->buffer->flush_all()) {
            return cannot_write(out->target, out->buffer->error());
        }
        if (!out->temporary.empty() && ::close(std::exchange(out->fd, -1)) != 0) {
            return cannot_write(out->target, errno);
        }
        export_to_standard_output = export_to_standard_output || out->target.file == "-";
    }
    // Room in every target rewritten in place, before any output is put anywhere.
    for (const auto& out : outputs) {
        if (!out->reserve()) {
            return cannot_write(out->target, errno);
        }
    }
    for (const auto& out : outputs) { // devices, pipes and rewrites, which cannot be undone
        if (!out->copy_out()) {
            return cannot_write(out->target, errno);
        }
    }
    for (const auto& out : outputs) {
        if (out->target.file == "-" && !copy_file(out->fd, STDOUT_FILENO)) {
            return cannot_write(out->target, errno);
        }
    }
    if (std::string problem = export_to_standard_output ? "" : write_text(text, text_what);
        !problem.empty()) {
        return problem;
    }
    // Last, as what is least likely to fail: the temporary files are already in their folders.
    for (const auto& out : outputs) {
        if (!out->temporary.empty()) {
            if (::rename(out->temporary.c_str(), out->place.c_str()) != 0) {
                return cannot_write(out->target, errno);
            }
            out->committed = true;
            forget_temporary(std::exchange(out->slot, nullptr));
        }
    }
    return "";
}

} // namespace spread
