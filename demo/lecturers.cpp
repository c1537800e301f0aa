// The lecturer table, the key listing and the year report.
// SPDX-License-Identifier: MIT
#include "lecturers.h"

#include <iostream>
#include <string>
#include <utility>

void init_map(lecturer_map& map) {
    std::cout << "Hello from your past and current lecturers!" << std::endl;
    map.insert({"Jorl", 2019});
    map.insert({"Belvo", 2019});
    map.insert({"Rombek", 2020});
    map.insert({"Kavud", 2020});
    map.insert({"Wendolo", 2021});
    map.insert({"Treman", 2021});
    map.debug();
    map.rehash(5);
    map.debug();
}

// The names arrive by value, as the demo's callers hand over copies of what was typed.
void print_difference(lecturer_map& map,
                      std::string first,    // NOLINT(performance-unnecessary-value-param)
                      std::string second) { // NOLINT(performance-unnecessary-value-param)
    const int first_year = map.at(first);
    const int second_year = map.at(second);
    // Widened so that no pair of int years can overflow the difference.
    const long long difference = static_cast<long long>(second_year) - first_year;
    if (difference > 0) {
        std::cout << first << " lectured first and " << difference << " year(s) later, " << second
                  << " lectured" << std::endl;
    } else if (difference < 0) {
        std::cout << second << " lectured first and " << -difference << " year(s) later, " << first
                  << " lectured" << std::endl;
    } else {
        std::cout << first << " and " << second << " lectured the same year, " << first_year
                  << std::endl;
    }
}
