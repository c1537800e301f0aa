// SPDX-License-Identifier: MIT
#include "input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace spread {

// The length of the UTF-8 sequence at `at`, or 0 if the bytes there are not one.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
    // Bytes are compared as unsigned, since a signed char would make those from 0x80 up negative.
    // There is no bounds check here: `at` has to be a valid index, as the lead byte is read at
    // once.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The range allowed for the second byte, which some lead bytes narrow below.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    // 0xc0 and 0xc1 could only start overlong forms of ASCII, so they are refused. ASCII bytes get
    // 0 as well, and callers deal with them before they ask.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // F0 90 starts at U+10000, below which three bytes are enough, and F4 8F ends at U+10FFFF,
        // the last code point.
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the text is refused before
    // its second byte is read.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) {
            return 0;
        }
    }
    return length;
}

namespace {

// The length of the UTF-8 sequence at `at` if it is printable there: not one of the C1 controls
// U+0080 to U+009F (C2 80 to C2 9F), which a terminal takes as commands (U+009B opens a control
// sequence, as ESC [ does); else 0.
std::size_t printable_sequence(std::string_view text, std::size_t at) {
    const std::size_t length = utf8_sequence(text, at);
    const bool c1 = length == 2 && static_cast<unsigned char>(text[at]) == 0xc2 &&
                    static_cast<unsigned char>(text[at + 1]) < 0xa0;
    // With 0 the caller escapes C2 alone and then meets the second byte on its own, so U+0085
    // comes out as \xc2\x85.
    return c1 ? 0 : length;
}

// Appends `text` with control bytes (C1 controls too) and bytes that are not UTF-8 escaped, but
// for `kept`.
void append_escaped(std::string& shown, std::string_view text, char kept) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // A `kept` of NUL stands for keeping nothing, so a NUL byte in the text is still escaped.
        if ((byte >= 0x20 && byte < 0x7f) || (kept != '\0' && text[at] == kept)) {
            shown += static_cast<char>(byte);
            ++at;
        } else if (const std::size_t length = byte >= 0x80 ? printable_sequence(text, at) : 0) {
            shown.append(text, at, length);
            at += length;
        } else {
            constexpr std::string_view digits = "0123456789abcdef";
            switch (byte) {
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\t':
                shown += "\\t";
                break;
            default:
                shown += "\\x";
                // The high half of the byte, then the low: 0x1b gives '1' and 'b'.
                shown += digits[byte >> 4U];
                shown += digits[byte & 0xfU];
            }
            ++at;
        }
    }
}

} // namespace

// Newlines are escaped too, so the result stays on one line.
std::string escaped(std::string_view text) {
    std::string shown;
    append_escaped(shown, text, '\0');
    return shown;
}

std::string escaped_name(const std::string& file) {
    return file == "-" ? "standard input" : escaped(file);
}

std::string terminal_safe(std::string_view text) {
    std::string shown;
    // A lower bound, since an escape is longer than the byte it replaces.
    shown.reserve(text.size());
    // Newlines pass through, so text of several lines keeps its shape.
    append_escaped(shown, text, '\n');
    return shown;
}

std::string binary_reason(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) {
        return "it holds NUL bytes";
    }
    std::size_t odd = 0; // neither text in ASCII nor a UTF-8 sequence
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if ((byte >= 0x20 && byte < 0x7f) || byte == '\n' || byte == '\r' || byte == '\t') {
            ++at;
        } else if (const std::size_t length = byte >= 0x80 ? utf8_sequence(bytes, at) : 0) {
            // C1 controls count as text here, unlike in append_escaped, as they are valid UTF-8.
            at += length;
        } else {
            ++odd;
            ++at;
        }
    }
    // More than half must be odd: of 10 bytes, 5 still pass and 6 do not. Empty input gives "",
    // the answer for text.
    return odd > bytes.size() / 2 ? "most of its bytes are control bytes or not UTF-8" : "";
}

std::string shown_name(const std::string& file) {
    if (file == "-") {
        return escaped_name(file);
    }
    std::string shown(1, '\'');
    shown += escaped_name(file);
    shown += '\'';
    return shown;
}

namespace {

// Runs only for a file that read_input opened itself; for "-" the owner stays empty, so stdin is
// left open.
struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string read_input(const std::string& file, const reading_meter& meter) {
    std::unique_ptr<std::FILE, file_closer> owned;
    std::FILE* stream = stdin;
    if (file != "-") {
        owned.reset(std::fopen(file.c_str(), "rb"));
        if (!owned) {
            throw failure("cannot open " + shown_name(file) + ": " + std::strerror(errno));
        }
        stream = owned.get();
    }
    std::string bytes;
    std::size_t size = 0;
    // The size serves the meter alone. It stays 0, for unknown, when the stream is a pipe or a
    // terminal.
    if (struct stat status{};
        meter && ::fstat(::fileno(stream), &status) == 0 && S_ISREG(status.st_mode)) {
        size = static_cast<std::size_t>(status.st_size);
    }
    const std::string name = shown_name(file);
    constexpr std::size_t chunk = std::size_t{1} << 16U;
    for (;;) {
        const std::size_t had = bytes.size();
        // Grows the string by a whole chunk, reads straight into it and cuts it back to what
        // arrived, so no size is needed beforehand.
        bytes.resize(had + chunk);
        const std::size_t got = std::fread(&bytes[had], 1, chunk, stream);
        bytes.resize(had + got);
        if (meter) {
            // A file may grow while it is read, and the total must not fall below the count: 100
            // bytes expected and 150 read are reported as 150 of 150.
            meter(name, bytes.size(), size == 0 ? 0 : std::max(size, bytes.size()));
        }
        if (got < chunk) {
            break;
        }
    }
    // fread comes up short both at the end and on an error; only this test tells them apart.
    if (std::ferror(stream) != 0) {
        throw failure("cannot read " + shown_name(file) + ": " + std::strerror(errno));
    }
    return bytes;
}

// The keys are views into read.inputs, so they last only as long as those strings stay in place.
// Keys that occur more than once are all kept, in input order.
key_lines read_keys(const std::vector<std::string>& files, const reading_meter& meter) {
    key_lines read;
    const std::vector<std::string> named = files.empty() ? std::vector<std::string>{"-"} : files;
    read.inputs.reserve(named.size()); // the keys point into these strings: they must not move
    for (const std::string& file : named) {
        read.inputs.push_back(read_input(file, meter));
        read.names.push_back(file);
        if (const std::string why = binary_reason(read.inputs.back()); !why.empty()) {
            read.notes.push_back("note: " + (file == "-" ? escaped_name(file) : shown_name(file)) +
                                 " looks like a binary file, not lines of text (" + why +
                                 "); its lines are read as keys all the same");
        }
    }
    // Keys are taken only once every input has been read and stored.
    for (std::size_t input = 0; input < read.inputs.size(); ++input) {
        const std::string_view bytes = read.inputs[input];
        std::size_t line = 0;
        for (std::size_t start = 0; start < bytes.size();) {
            std::size_t end = bytes.find('\n', start);
            const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
            end = end == std::string_view::npos ? bytes.size() : end;
            // The test against start keeps an empty line from looking at the byte before it. Just
            // one '\r' is dropped.
            if (end > start && bytes[end - 1] == '\r') {
                --end;
            }
            // Empty lines are counted although they give no key, so line numbers match those of an
            // editor.
            ++line;
            if (end > start) {
                // These three lists grow together: one index gives a key, its input and its line.
                read.keys.push_back(bytes.substr(start, end - start));
                read.input_of.push_back(input);
                read.line_of.push_back(line);
            }
            start = next;
        }
        read.lines += line;
    }
    return read;
}

} // namespace spread
