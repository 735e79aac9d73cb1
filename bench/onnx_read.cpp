// Reading a 256 MiB face model of 500 float initializers (written once into a scratch folder):
//   ProbeAndLoad  each iteration reads the file plainly (into a fresh buffer), probes it with
//                 probe_path and loads the read bytes with load, each timed on its own;
//                 counters: ms_read, ms_probe, ms_load (medians), probe_over_read (target
//                 <= 0.01) and load_over_read (target <= 1.5).
//   Probe         probe_path alone
//   Load          load alone, over bytes already in memory
//
//   build/libs/faces/bench_onnx_read --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "zorva/faces/graph/graph.h"
#include "zorva/faces/onnx/probe.h"

namespace {

// The builder writes this many nodes and weights, and BM_ProbeAndLoad checks the loaded graph
// against the same number.
constexpr std::size_t INITIALIZERS = 500;
constexpr std::uint64_t MODEL_BYTES = 256ull << 20;

// Emits seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// 0xAC 0x02. Zero still yields one byte.
void varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// The length precedes the payload, so a nested message must be complete before it is passed here.
// Wire type 2 marks length-delimited data: field 5 gets the key 5 * 8 + 2 = 42.
void bytes_field(std::string& out, std::uint32_t number, const std::string& payload) {
    varint(out, (number << 3) | 2);
    varint(out, payload.size());
    out += payload;
}

void varint_field(std::string& out, std::uint32_t number, std::uint64_t v) {
    varint(out, number << 3);
    varint(out, v);
}

// Builds from the inside out, dimensions first, because each enclosing message needs the finished
// size of its content.
std::string value_info(const std::string& name, std::initializer_list<std::uint64_t> dims) {
    std::string shape;
    for (const auto d : dims) {
        std::string dim;
        varint_field(dim, 1, d);
        bytes_field(shape, 1, dim);
    }
    std::string tensor;
    varint_field(tensor, 1, 1);
    bytes_field(tensor, 2, shape);
    std::string type;
    bytes_field(type, 1, tensor);
    std::string out;
    bytes_field(out, 1, name);
    bytes_field(out, 2, type);
    return out;
}

// A chain of Add nodes over x and the 500 weights, each weight about 512 KiB of floats.
std::string model_bytes() {
    // Both divisions round down: 268435456 / 500 / 4 gives 134217 floats, or 536868 bytes per
    // weight, so the weights total slightly under MODEL_BYTES.
    const std::uint64_t per = MODEL_BYTES / INITIALIZERS / 4;
    std::string graph;
    std::string data(per * 4, '\0');
    // Raw tensor data is little-endian, so the last byte of each group of four is the float's
    // highest: 0x3f000000.
    for (std::size_t k = 0; k < data.size(); k += 4) data[k + 3] = 0x3f;  // 0.5
    for (std::size_t k = 0; k < INITIALIZERS; ++k) {
        std::string node;
        // Node 0 adds x and w0 into a0, and node 499 adds a498 and w499 into y. Names must match
        // between nodes, weights and graph ends, or the chain breaks.
        bytes_field(node, 1, k == 0 ? "x" : "a" + std::to_string(k - 1));
        bytes_field(node, 1, "w" + std::to_string(k));
        bytes_field(node, 2, k + 1 == INITIALIZERS ? std::string("y") : "a" + std::to_string(k));
        bytes_field(node, 4, "Add");
        bytes_field(graph, 1, node);
    }
    for (std::size_t k = 0; k < INITIALIZERS; ++k) {
        std::string t;
        // The single dimension must agree with the raw data, which holds per * 4 bytes.
        varint_field(t, 1, per);
        varint_field(t, 2, 1);
        bytes_field(t, 8, "w" + std::to_string(k));
        bytes_field(t, 9, data);
        bytes_field(graph, 5, t);
    }
    bytes_field(graph, 11, value_info("x", {per}));
    bytes_field(graph, 12, value_info("y", {per}));
    std::string model;
    varint_field(model, 1, 8);
    bytes_field(model, 2, "bench");
    bytes_field(model, 7, graph);
    std::string opset;
    varint_field(opset, 2, 13);
    bytes_field(model, 8, opset);
    return model;
}

struct ModelFile {
    // Declared before path, whose initializer uses it.
    bench::ScratchDir dir{"zorva-bench-onnx"};
    std::filesystem::path path = dir / "model.onnx";
    ModelFile() {
        const std::string bytes = model_bytes();
        // The temporary stream is flushed and closed at the end of this statement, before the next
        // line runs.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The extra 1 MiB leaves room for names, keys and nodes beyond the weight data.
        dir.stop_above(MODEL_BYTES + (1 << 20));
    }
};

const ModelFile& model() {
    // Built on the first call and then shared by the benchmarks, which call this before their
    // timed loops.
    static const ModelFile file;
    return file;
}

std::vector<std::uint8_t> plain_read(const std::filesystem::path& path) {
    std::vector<std::uint8_t> out(std::filesystem::file_size(path));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    // A single read may return fewer bytes than asked for, so the loop continues from got. A
    // failed open skips it, and the size check below then aborts.
    while (fd >= 0 && got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    if (got != out.size()) std::abort();
    return out;
}

// Takes a copy, so the caller's order stays. The input must not be empty; with four values it
// returns the third smallest.
double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v[v.size() / 2];
}

template <class F>
double ms(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    // Objects local to f are destroyed before it returns, so their release counts in the time.
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ProbeAndLoad(benchmark::State& state) {
    const auto& file = model();
    std::vector<double> read, probe, load;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes;
        read.push_back(ms([&] { bytes = plain_read(file.path); }));
        probe.push_back(ms([&] {
            auto info = zorva::faces::onnx::probe_path(file.path);
            if (!info) std::abort();
            benchmark::DoNotOptimize(info);
        }));
        // Loads the bytes just read, so this step must follow the read and includes no file access
        // of its own for them.
        load.push_back(ms([&] {
            auto g = zorva::faces::graph::load(bytes);
            if (!g || g->weights.size() != INITIALIZERS) std::abort();
            benchmark::DoNotOptimize(g);
        }));
    }
    state.counters["ms_read"] = median(read);
    state.counters["ms_probe"] = median(probe);
    state.counters["ms_load"] = median(load);
    // A ratio of medians, not a median of ratios: medians of 40 ms read and 0.2 ms probe give
    // 0.005.
    state.counters["probe_over_read"] = median(probe) / median(read);
    state.counters["load_over_read"] = median(load) / median(read);
}
BENCHMARK(BM_ProbeAndLoad)->Unit(benchmark::kMillisecond);

void BM_Probe(benchmark::State& state) {
    const auto& file = model();
    for (auto _ : state) benchmark::DoNotOptimize(zorva::faces::onnx::probe_path(file.path));
}
BENCHMARK(BM_Probe)->Unit(benchmark::kMicrosecond);

void BM_Load(benchmark::State& state) {
    // Read once before the loop, so iterations share one buffer and exclude the file read.
    const auto bytes = plain_read(model().path);
    for (auto _ : state) benchmark::DoNotOptimize(zorva::faces::graph::load(bytes));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
