// Uses the installed or embedded library: include, insert, look up, rehash and dump.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include <sstream>
#include <string>

int main() {
    HashMap<std::string, int> map;
    map.insert({"one", 1});
    map.insert({"two", 2});
    map.rehash(3);
    std::ostringstream dump;
    map.debug(dump);
    const bool ok = map.size() == 2 && map.at("two") == 2 && map.bucket_count() == 3 &&
                    dump.str().find("Buckets: 3") != std::string::npos;
    return ok ? 0 : 1;
}
