// Reading hashmap_spread's inputs into key lines, and showing file names safely in messages.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_INPUT_H
#define HASHMAP_SPREAD_INPUT_H

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

// What goes wrong while running, said in one line without the program's name.
class failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The length of the UTF-8 sequence that starts at `at` (shortest form, no surrogates, at most
// U+10FFFF), or 0 if the bytes there are not one.
std::size_t utf8_sequence(std::string_view text, std::size_t at);

// A file name as messages show it: quoted, with control bytes (the C1 controls U+0080 to U+009F
// too, byte by byte) and bytes that are not UTF-8 escaped (\n, \t, \x1b, \xc2\x9b), so that a
// message stays one line and cannot drive a terminal; "standard input" for "-".
std::string shown_name(const std::string& file);
// The same without the quotes, as line errors begin: "keys.txt:4: ...".
std::string escaped_name(const std::string& file);
// Any text escaped as names are, "-" too.
std::string escaped(std::string_view text);

// Text for a terminal: every byte as it is but control bytes other than the line end and bytes
// that are not UTF-8, which are escaped as in names, so that keys cannot drive the terminal.
std::string terminal_safe(std::string_view text);

// Whether an input looks like a binary file rather than lines of text: it holds a NUL byte, or
// most of its bytes are control bytes or not UTF-8. Empty if it does not; else why it does.
std::string binary_reason(std::string_view bytes);

// Told how far reading has come, for a progress line: the input's name as messages show it,
// and the bytes read of its size (0 where that is not known beforehand, as for a pipe).
using reading_meter =
    std::function<void(const std::string& name, std::size_t done, std::size_t whole)>;

// One input, whole. Throws failure naming the file and the system's reason.
std::string read_input(const std::string& file, const reading_meter& meter = {});

// The keys of a set of inputs: each line is one, its end "\n" or "\r\n"; empty lines are skipped.
struct key_lines {
    std::vector<std::string> inputs;    // the bytes the keys point into
    std::vector<std::string> names;     // each input's name, as given ("-" for standard input)
    std::vector<std::string_view> keys; // every non-empty line, in order
    std::vector<std::size_t> input_of;  // for each key, its input
    std::vector<std::size_t> line_of;   // for each key, its line number in that input
    std::size_t lines = 0;              // lines read, empty ones included
    std::vector<std::string> notes;     // about inputs that look binary, one line each
};

// Reads the named inputs (standard input for none); throws failure.
key_lines read_keys(const std::vector<std::string>& files, const reading_meter& meter = {});

} // namespace spread

#endif // HASHMAP_SPREAD_INPUT_H
