// The search for missing photos' files. By name: 10,000 missing photos looked for in a tree of
// 100,000 files in 1,000 folders, beside walk::walk of the same tree with the same file test,
// the least such a search costs (target: within 1.3x). By content: hashing a 1 GiB file in
// 1 MiB blocks beside base::hash_bytes of the same bytes held in memory (target: within 1.2x);
// and the peak memory of hashing a 4 GiB sparse file, in a process of its own (target: below
// 64 MiB), reported as the counter "peak_rss_MiB".

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "zorva/base/siphash.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/import/move.h"
#include "zorva/engine/files/missing.h"
#include "zorva/engine/files/walk.h"

namespace {

namespace fs = std::filesystem;
namespace walk = zorva::engine::walk;
namespace search = zorva::engine::missing;

constexpr int FOLDERS = 1'000;
constexpr int FILES_PER_FOLDER = 100;
constexpr int MISSING = 10'000;
constexpr std::uint64_t ONE_GIB = std::uint64_t{1} << 30;

std::string photo_name(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%06d.CR3", n);
    return name;
}

// 1,000 day folders of 100 one-byte photos each.
const bench::ScratchDir& tree() {
    static const bench::ScratchDir* made = [] {
        auto* dir = new bench::ScratchDir("zorva-bench-find-missing");
        for (int f = 0; f < FOLDERS; ++f) {
            const fs::path folder = *dir / ("shoot-" + std::to_string(f / 100)) / ("day-" + std::to_string(f % 100));
            fs::create_directories(folder);
            for (int i = 0; i < FILES_PER_FOLDER; ++i) {
                std::FILE* out = std::fopen((folder / photo_name(f * FILES_PER_FOLDER + i)).c_str(), "w");
                if (!out || std::fputc('x', out) == EOF) std::abort();
                std::fclose(out);
            }
        }
        dir->stop_above(1 << 20);
        return dir;
    }();
    return *made;
}

// Every tenth file of the tree, recorded at a place where it is no longer.
std::vector<search::Candidate> missing_photos() {
    std::vector<search::Candidate> out;
    for (int n = 0; n < MISSING; ++n)
        out.push_back({"/gone/card/DCIM/" + photo_name(n * 10), std::nullopt, zorva::catalog::model::PhotoId{std::uint64_t(n + 1)}, 1});
    return out;
}

void plan_by_name(benchmark::State& state) {
    const fs::path root = tree().path();
    const auto candidates = missing_photos();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto plan = search::plan_find_missing(candidates, root);
        if (!plan) state.SkipWithError(plan.error().message.c_str());
        found = plan ? plan->found.size() : 0;
        benchmark::DoNotOptimize(plan);
    }
    state.counters["found"] = static_cast<double>(found);
}

void walk_peer(benchmark::State& state) {
    const fs::path root = tree().path();
    std::size_t files = 0;
    for (auto _ : state) {
        const auto walked = walk::walk(root, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {},
                                       [](const fs::path& p) { return zorva::engine::import::is_supported(p); });
        files = walked.files.size();
        benchmark::DoNotOptimize(walked.files.data());
    }
    state.counters["files"] = static_cast<double>(files);
}

// A 1 GiB file of varied bytes, and the same bytes in memory.
struct Gib {
    bench::ScratchDir dir{"zorva-bench-hash"};
    fs::path file = dir / "big.bin";
    std::string bytes;
    Gib() {
        bytes.resize(ONE_GIB);
        std::uint64_t x = 0x9e3779b97f4a7c15;
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::memcpy(bytes.data() + i, &x, 8);
        }
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) std::abort();
        std::fclose(out);
        dir.stop_above(ONE_GIB + (1 << 20));
    }
};

Gib& gib() {
    static Gib* made = new Gib;
    return *made;
}

void hash_file_blocks(benchmark::State& state) {
    const auto& g = gib();
    for (auto _ : state) {
        const auto hash = zorva::engine::import_move::hash_file(g.file);
        if (!hash) state.SkipWithError("the file could not be read");
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ONE_GIB));
}

void hash_bytes_in_memory(benchmark::State& state) {
    const auto& g = gib();
    for (auto _ : state) benchmark::DoNotOptimize(zorva::base::hash_bytes(g.bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ONE_GIB));
}

std::string self_path;

// This program run again to hash one file and nothing else; its peak resident memory, which
// the new program reads from its own status (the count the system keeps across the start of
// a program would include this process's own memory).
void sparse_4gib_peak_rss(benchmark::State& state) {
    bench::ScratchDir dir("zorva-bench-sparse");
    const fs::path file = dir / "sparse.bin";
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(4 * ONE_GIB)) != 0) std::abort();
    ::close(fd);
    long peak_kib = 0;
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) std::abort();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::execl(self_path.c_str(), self_path.c_str(), "--hash-only", file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char text[64] = {};
        const ssize_t n = ::read(out[0], text, sizeof text - 1);
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the hashing process failed");
        peak_kib = std::max(peak_kib, std::atol(text));
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

// The peak resident memory of this process so far, in KiB.
long own_peak_kib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    std::fclose(status);
    return kib;
}

}  // namespace

BENCHMARK(plan_by_name)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(walk_peer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(hash_file_blocks)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(hash_bytes_in_memory)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(sparse_4gib_peak_rss)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hash-only") == 0) {
        if (!zorva::engine::import_move::hash_file(argv[2])) return 1;
        std::printf("%ld\n", own_peak_kib());
        return 0;
    }
    self_path = fs::read_symlink("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
