// The face embeddings file of a large library: 200,000 faces at dimension 512 (about 420 MB).
// Loading it whole, beside `cat file > /dev/null` reading the same bytes in the same run (the
// file is in the page cache for both: each first run warms it), and the save after 1,000 new
// faces, which must append exactly 1,000 records of 2,088 bytes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "zorva/engine/faces/index.h"

namespace {

namespace fi = zorva::engine::faces_index;
using zorva::catalog::model::PhotoId;

constexpr std::uint32_t DIM = 512;
constexpr std::uint64_t FACES = 200'000;
constexpr std::uint64_t NEW_FACES = 1'000;
constexpr std::uint64_t RECORD = 40 + 4 * DIM;
const std::string KEY = "arcface-r100@" + std::string(64, 'c');

zorva::geom::Rect box_of(std::uint64_t face) {
    const double at = static_cast<double>(face % 4) * 0.2;
    return {at, 0.1, at + 0.15, 0.3};
}

std::vector<float> embedding_of(std::uint64_t face) {
    std::vector<float> values(DIM);
    std::uint32_t x = static_cast<std::uint32_t>(face) * 2654435761u + 1;
    for (auto& v : values) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v = static_cast<float>(x % 20001) / 10000.0f - 1.0f;
    }
    return values;
}

struct Library {
    bench::ScratchDir dir{"zorva-bench-face-index"};
    std::filesystem::path file = dir / "face-embeddings-arcface-r100.bin";

    Library() {
        fi::Index index;
        index.reset(KEY, DIM, file);
        for (std::uint64_t face = 0; face < FACES; ++face) {
            const auto box = box_of(face);
            index.insert_with_view(PhotoId{1 + face / 4}, box, embedding_of(face), box);
        }
        if (!index.save()) std::abort();
        dir.stop_above(FACES * RECORD + 4096);
    }
};

const Library& library() {
    static const Library made;
    return made;
}

std::uint64_t size_of(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void load(benchmark::State& state) {
    const auto& lib = library();
    for (auto _ : state) {
        std::optional<fi::Index> index(std::in_place);
        index->reset(KEY, DIM, lib.file);
        if (index->size() != FACES) state.SkipWithError("the index did not load whole");
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size_of(lib.file)));
}

void cat_peer(benchmark::State& state) {
    const auto& lib = library();
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
            ::execlp("cat", "cat", lib.file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size_of(lib.file)));
}

// Each round loads the index, adds 1,000 faces of new photos, times the save and cuts the
// file back.
void save_new_faces(benchmark::State& state) {
    const auto& lib = library();
    const auto before = size_of(lib.file);
    std::vector<std::vector<float>> embeddings;
    for (std::uint64_t face = 0; face < NEW_FACES; ++face) embeddings.push_back(embedding_of(FACES + face));
    std::uint64_t appended = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<fi::Index> index(std::in_place);
        index->reset(KEY, DIM, lib.file);
        for (std::uint64_t face = 0; face < NEW_FACES; ++face) {
            const auto box = box_of(face);
            index->insert_with_view(PhotoId{1'000'000 + face}, box, embeddings[face], box);
        }
        state.ResumeTiming();
        if (!index->save()) state.SkipWithError("the save failed");
        state.PauseTiming();
        appended = size_of(lib.file) - before;
        if (appended != NEW_FACES * 2088) state.SkipWithError("the save did not append 1,000 records of 2,088 bytes");
        if (::truncate(lib.file.c_str(), static_cast<off_t>(before)) != 0) state.SkipWithError("truncate failed");
        index.reset();
        state.ResumeTiming();
    }
    state.counters["appended_bytes"] = static_cast<double>(appended);
}

}  // namespace

// The first run of each warms the page cache for the other.
BENCHMARK(load)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->UseRealTime();
BENCHMARK(cat_peer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->UseRealTime();
// Each round loads the whole index untimed: a few rounds.
BENCHMARK(save_new_faces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
