// "faces.models.inspect" of a 512 MiB model file beside sha256sum of the same file. One run:
//   bench_face_model_inspect --benchmark_counters_tabular=true
// The file is written once (a byte pattern, so no graph is found in it) and read from the page
// cache by both; the inspection hashes it whole and then probes it for a graph, which stops at
// the first bytes that are no model. Needs sha256sum.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "scratch_dir.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t FILE_BYTES = 512ull << 20;

const fs::path& model_file() {
    static const bench::ScratchDir dir("bench-face-model-inspect");
    static const fs::path path = [] {
        const fs::path p = dir / "model.onnx";
        std::string block(1 << 20, '\0');
        std::ofstream out(p, std::ios::binary);
        for (std::uint64_t mib = 0; mib < FILE_BYTES >> 20; ++mib) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>((i * 131 + mib * 17 + i / 509) & 0xFF);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        return p;
    }();
    return path;
}

void inspect_ours(benchmark::State& state) {
    const fs::path& file = model_file();
    zorva::engine::Session session;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto r = session.execute("faces.models.inspect", {{"path", file.string()}});
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!r) state.SkipWithError(r.error().message().c_str());
        else if ((*r)["sizeBytes"] != FILE_BYTES) state.SkipWithError("the file was not read whole");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(FILE_BYTES * state.iterations()));
}

void sha256_sha256sum(benchmark::State& state) {
    const std::string command = "sha256sum '" + model_file().string() + "' > /dev/null";
    for (auto _ : state) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sha256sum failed (is coreutils installed?)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(FILE_BYTES * state.iterations()));
}

}  // namespace

// A first digest brings the file into the page cache for both.
BENCHMARK(sha256_sha256sum)->Name("warm_up")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(sha256_sha256sum)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(inspect_ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_MAIN();
