// hashmap_spread end to end on a file of distinct keys at load factor 1, beside its two main
// costs alone: reading and splitting the file, and filling a pre-sized HashMap with the keys.
//
//   hashmap_spread_bench [--keys=1000000] [benchmark flags]
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "spread.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ; // NOLINT(readability-redundant-declaration)

namespace {

std::size_t key_count = 1000000;
std::string key_file;

// Distinct words of 8 to 24 letters, one per line, from a fixed seed.
void write_keys() {
    key_file = "/tmp/hashmap_spread_bench_" + std::to_string(getpid()) + ".txt";
    std::ofstream out(key_file, std::ios::binary);
    std::mt19937_64 random(1);
    for (std::size_t n = 0; n < key_count; ++n) {
        std::string key = std::to_string(n); // distinct by construction
        while (key.size() < 8 + random() % 17) {
            key += static_cast<char>('a' + random() % 26);
        }
        out << key << '\n';
    }
}

void read_file(benchmark::State& state) {
    for (auto _ : state) {
        const spread::key_lines read = spread::read_keys({key_file});
        benchmark::DoNotOptimize(read.keys.size());
    }
}

void fill_presized_map(benchmark::State& state) {
    const spread::key_lines read = spread::read_keys({key_file});
    for (auto _ : state) {
        HashMap<std::string_view, std::size_t, std::hash<std::string_view>> map(read.keys.size());
        for (std::size_t n = 0; n < read.keys.size(); ++n) {
            map.insert({read.keys[n], read.line_of[n]});
        }
        benchmark::DoNotOptimize(map.size());
    }
}

// The program on the key file with `options`, its report thrown away.
void program_end_to_end(benchmark::State& state, std::vector<std::string> options) {
    std::string program = HASHMAP_SPREAD_PATH;
    std::vector<char*> argv{program.data(), key_file.data()};
    for (std::string& option : options) {
        argv.push_back(option.data());
    }
    argv.push_back(nullptr);
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("hashmap_spread failed");
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--keys=", 0) == 0) {
            key_count = std::stoull(argument.substr(7));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    write_keys();
    benchmark::RegisterBenchmark("spread/read_file", read_file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spread/fill_presized_map", fill_presized_map)
        ->Unit(benchmark::kMillisecond);
    // One report at load factor 1 under a good and a poor hasher, and a sweep of 100 counts.
    const std::string sweep =
        "--buckets=" + std::to_string(key_count) + ".." + std::to_string(key_count + 99);
    const std::pair<const char*, std::vector<std::string>> runs[] = {
        {"spread/program_end_to_end", {}},
        {"spread/program_end_to_end_hash_length", {"--hash=length"}},
        {"spread/program_sweep_100_counts", {sweep, "--summary"}},
    };
    for (const auto& [name, options] : runs) {
        benchmark::RegisterBenchmark(name, program_end_to_end, options)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        std::remove(key_file.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(key_file.c_str());
    return 0;
}
