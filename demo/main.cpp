// The console menu and the driver of the lecturer demo.
// SPDX-License-Identifier: MIT
#include "lecturers.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

// A name as it may be shown in a one-line error: every byte outside printable ASCII, and the
// backslash, is written as \xNN, so that whatever was typed can neither end the line nor reach
// the terminal as a control sequence.
std::string printable(const std::string& name) {
    constexpr std::string_view hex_digits = "0123456789abcdef";
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || c == '\\') {
            shown += "\\x";
            shown += hex_digits[byte >> 4U];
            shown += hex_digits[byte & 0xfU];
        } else {
            shown += c;
        }
    }
    return shown;
}

// Runs the lecturer demo. Returns 0 after the report line, or 1, having written one line to
// standard error and nothing more to standard output, when a name is missing or unknown.
int student_main() {
    std::cout
        << "This is student main. You can try using HashMap as a client by editing the code here!"
        << std::endl;
    lecturer_map map;
    init_map(map);
    const std::set<std::string> keys = find_keys(map);
    std::cout << "Find the difference in time between two lecturers! \n"
              << "Please enter two names from this list, separated by a space. Then hit ENTER\n"
              << std::endl;
    for (const std::string& key : keys) {
        std::cout << key << std::endl;
    }

    // Each name is checked as soon as it is read, so a wrong first name is reported at once,
    // not only after a second word arrives.
    const auto read_name = [&keys](std::string& name, const char* missing) {
        if (!(std::cin >> name)) {
            std::cerr << "hashmap_demo: input ended before " << missing << " was read" << std::endl;
            return false;
        }
        if (keys.find(name) == keys.end()) {
            std::cerr << "hashmap_demo: \"" << printable(name) << "\" is not in the lecturer table"
                      << std::endl;
            return false;
        }
        return true;
    };
    std::string first;
    std::string second;
    if (!read_name(first, "a name") || !read_name(second, "a second name")) {
        return 1;
    }
    print_difference(map, first, second);
    return 0;
}

} // namespace

int main() {
    std::cout
        << "Please enter a number and then hit ENTER\n1) Milestone 1 code\n2) Milestone 2 tests"
        << std::endl;
    int choice = 0;
    if (!(std::cin >> choice)) {
        choice = 0;
    }
    if (choice == 1) {
        return student_main();
    }
    if (choice == 2) {
        std::cout << ":P" << std::endl;
    } else {
        std::cout << "Please run your code again and hit 1 or 2 only!";
    }
    return 0;
}
