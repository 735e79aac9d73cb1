// The face networks on the CPU beside PyTorch, and the matrix product beside numpy:
//   RunOne/<net>        run_one of one input on one thread; counters ms, torch_ms (PyTorch,
//                       eval and no_grad, torch.set_num_threads(1)) and over_torch (target <= 2)
//   EightThreads/<net>  8 threads each running the network (one Net shared) on its own input;
//                       counters per_s, torch_per_s (PyTorch batches of 8 under
//                       torch.set_num_threads(8)) and of_torch (target >= 0.7)
//   Sgemm/<m>x<k>x<n>   base::sgemm at the networks' shapes; counters gflops, numpy_gflops
// The networks are make_nets.py's: a 640 x 640 YuNet-shaped detector and a 112 x 112 residual
// recogniser of dimension 512, written into a scratch folder when the program starts; the peers
// run there too (bench/faces_net_peer.py), in the same run. Without python3-torch (installed by
// scripts/install-deps --bench) the PyTorch counters are missing and the program says why.
//
//   taskset -c 0-7 build/libs/faces/bench_faces_net
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "program_output.h"
#include "scratch_dir.h"
#include "zorva/base/sgemm.h"
#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/net.h"

namespace {

using namespace zorva::faces;

// Measures the networks and the matrix product, each beside a Python peer. The registered constant
// enters the benchmarks before main, passing RunOne and EightThreads a position in models(). The
// first of these to run builds both networks there and has PyTorch timed on the same files, so
// later calls find the nets and the peer's times ready. Sgemm needs no network and asks numpy
// after its own loop. A peer that fails costs its counters, while a network that cannot be made
// skips its benchmarks.
const std::string SOURCE = ZORVA_SOURCE_DIR;

// An empty net means that a step of making it failed, and the benchmarks then skip. Empty torch
// times mean that the peer gave no result; our own counters are still reported.
struct Model {
    std::string name, file;
    std::vector<std::string> args;  // of make_nets.py
    std::vector<std::size_t> input;
    std::optional<net::Net> net;
    std::optional<double> torch_ms, torch_batch8_ms;
};

bench::ScratchDir& scratch() {
    static bench::ScratchDir d("bench-faces-net");
    return d;
}

// A peer's standard output and error; it runs on the processors this program may use.
std::string output_of(const std::vector<std::string>& argv, int* status = nullptr) {
    return bench::program_output(scratch().path() / "peer.log", argv, status);
}

std::vector<Model>& models() {
    // Built at the first call, which comes from a benchmark body before its loop, so neither the
    // scripts nor the PyTorch timing fall into a measured time. A run filtered to Sgemm never
    // builds the networks.
    static std::vector<Model> all = [] {
        std::vector<Model> m;
        // The order matters: registered passes 0 for the detector and 1 for the recogniser, and
        // its list of names must follow the same order. The file path is filled in by the loop
        // below.
        m.push_back({"detector640", "", {"detector", "640"}, {1, 3, 640, 640}, {}, {}, {}});
        m.push_back({"recogniser112", "", {"recogniser", "512"}, {1, 3, 112, 112}, {}, {}, {}});
        // Keeps the message about a missing peer to one, instead of one for each network.
        bool torch_missing_said = false;
        for (Model& x : m) {
            x.file = (scratch().path() / (x.name + ".onnx")).string();
            std::vector<std::string> argv{"/usr/bin/python3", SOURCE + "/libs/faces/tests/onnx/make_nets.py", x.file};
            argv.insert(argv.end(), x.args.begin(), x.args.end());
            int status = 0;
            const std::string made = output_of(argv, &status);
            if (status != 0) {
                std::fprintf(stderr, "make_nets.py failed (python3 with python3-onnx and numpy): %s\n", made.c_str());
                // Goes on to the next network, so one failure leaves the other usable. The entry
                // stays in the list without a net, which keeps the positions right.
                continue;
            }
            std::ifstream in(x.file, std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto g = graph::load(bytes);
            if (!g) continue;
            auto n = net::Net::make(std::move(*g));
            if (!n) continue;
            x.net.emplace(std::move(*n));
            const std::string peer =
                output_of({"/usr/bin/python3", SOURCE + "/bench/faces_net_peer.py", "torch", x.file, "15"}, &status);
            // The first line holds the result. Parsing without exceptions turns other text into a
            // discarded value, which then counts as a peer that did not run.
            const auto j = nlohmann::json::parse(peer.substr(0, peer.find('\n')), nullptr, false);
            if (status == 0 && j.is_object() && j.contains("one_thread_ms")) {
                x.torch_ms = j["one_thread_ms"].get<double>();
                x.torch_batch8_ms = j["batch8_ms"].get<double>();
            } else if (!torch_missing_said) {
                torch_missing_said = true;
                std::fprintf(stderr, "the PyTorch peer did not run, its counters are missing: %s\n", peer.c_str());
            }
        }
        return m;
    }();
    return all;
}

// Fills a tensor with values from -1 to 1. The same shape and seed give the same input again.
net::Tensor input(const std::vector<std::size_t>& shape, unsigned seed) {
    std::size_t n = 1;
    // The element count must be the product of the shape for the tensor to be made: 1 x 3 x 112 x
    // 112 gives 37,632 values.
    for (const auto d : shape) n *= d;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& f : v) f = u(rng);
    return std::move(*net::Tensor::make(shape, std::move(v)));
}

double ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void RunOne(benchmark::State& state, std::size_t which) {
    Model& m = models()[which];
    if (!m.net) return state.SkipWithError("the network could not be made");
    const net::Tensor x = input(m.input, 1);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // run_one takes its input as a temporary, so x is cloned on each pass to stay usable. The
        // clone is made after the clock starts and is part of ms.
        auto y = m.net->run_one(x.clone());
        total += ms_between(start, std::chrono::steady_clock::now());
        if (!y) return state.SkipWithError(y.error().message().c_str());
        benchmark::DoNotOptimize(y->front().second.data().data());
    }
    const double ms = total / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms"] = ms;
    if (m.torch_ms) {
        state.counters["torch_ms"] = *m.torch_ms;
        // Above 1 we are slower: 30 ms against PyTorch's 20 ms gives 1.5.
        state.counters["over_torch"] = ms / *m.torch_ms;
    }
}

void EightThreads(benchmark::State& state, std::size_t which) {
    Model& m = models()[which];
    if (!m.net) return state.SkipWithError("the network could not be made");
    constexpr int THREADS = 8;
    std::vector<net::Tensor> inputs;
    // Seeds 10 to 17 give each thread an input of its own.
    for (int t = 0; t < THREADS; ++t) inputs.push_back(input(m.input, 10 + t));
    // Runs per thread in one pass, from the registered argument: with 4, a pass makes 32 runs.
    const int each = static_cast<int>(state.range(0));
    double runs = 0, total = 0;
    for (auto _ : state) {
        // The clock covers starting and joining the threads too; several runs per thread make that
        // cost weigh less.
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        // Atomic because all the threads may add to it. They hold it by reference, so they must be
        // joined before it is read or goes out of scope; t is captured by value because the loop
        // goes on changing it.
        std::atomic<int> failed = 0;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                for (int k = 0; k < each; ++k)
                    if (!m.net->run_one(inputs[static_cast<std::size_t>(t)].clone())) ++failed;
            });
        for (auto& t : threads) t.join();
        total += ms_between(start, std::chrono::steady_clock::now());
        if (failed) return state.SkipWithError("a run failed");
        runs += THREADS * each;
    }
    // The total is in milliseconds: 32 runs in 400 ms make 80 per second.
    const double per_s = runs / (total * 1e-3);
    state.counters["per_s"] = per_s;
    if (m.torch_batch8_ms) {
        // PyTorch's time is for a whole batch of 8, so 100 ms per batch is 80 inputs per second.
        // Here a larger ratio is better, unlike over_torch.
        const double torch_per_s = 8.0 / (*m.torch_batch8_ms * 1e-3);
        state.counters["torch_per_s"] = torch_per_s;
        state.counters["of_torch"] = per_s / torch_per_s;
    }
}

// Sizes of one product: an m x k matrix times a k x n matrix gives an m x n one.
struct Shape {
    std::size_t m, k, n;
};

// The products of the networks: pointwise convolutions over whole planes, the column
// products of 3 x 3 convolutions in chunks of 256 positions, and the recogniser's Gemv.
const Shape SHAPES[] = {{64, 64, 6400}, {64, 576, 256}, {128, 1152, 256}, {512, 4608, 256}, {1, 25088, 512}};

void Sgemm(benchmark::State& state, Shape s) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> a(s.m * s.k), b(s.k * s.n), c(s.m * s.n);
    for (float& v : a) v = u(rng);
    for (float& v : b) v = u(rng);
    for (auto _ : state) {
        // The last number of each view equals its column count, so rows lie next to each other
        // without gaps. The factor 0 for c makes each pass overwrite the result instead of adding
        // to the previous one.
        if (!zorva::base::sgemm(1.0f, {a, s.m, s.k, s.k}, {b, s.k, s.n, s.n}, 0.0f, {c, s.m, s.n, s.n}))
            return state.SkipWithError("sgemm refused");
        benchmark::DoNotOptimize(c.data());
    }
    // Each of the m * k * n steps is one multiplication and one addition, hence the 2. For 64 x 64
    // x 6400 that is 52,428,800 operations, or about 0.052 billion, per pass; kIsRate divides the
    // sum over all passes by the measured time.
    state.counters["gflops"] = benchmark::Counter(2.0 * double(s.m * s.k * s.n) * double(state.iterations()) * 1e-9,
                                                  benchmark::Counter::kIsRate);
    const std::string peer = output_of({"/usr/bin/python3", SOURCE + "/bench/faces_net_peer.py", "matmul",
                                        std::to_string(s.m), std::to_string(s.k), std::to_string(s.n), "50"});
    const auto j = nlohmann::json::parse(peer.substr(0, peer.find('\n')), nullptr, false);
    // Without a readable result the numpy counter is left out, and ours stands alone.
    if (j.is_object() && j.contains("gflops")) state.counters["numpy_gflops"] = j["gflops"].get<double>();
}

// The value itself does not matter: its initialiser runs before main and so registers the
// benchmarks in time for BENCHMARK_MAIN to find them.
const bool registered = [] {
    const char* names[] = {"detector640", "recogniser112"};
    for (std::size_t i = 0; i < 2; ++i) {
        benchmark::RegisterBenchmark((std::string("RunOne/") + names[i]).c_str(), RunOne, i)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3);
        // Real time is used because the work happens in other threads, which the CPU time of the
        // calling thread would miss.
        benchmark::RegisterBenchmark((std::string("EightThreads/") + names[i]).c_str(), EightThreads, i)
            ->Arg(4)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(5);
    }
    // The sizes become part of the name, such as Sgemm/64x64x6400, so a filter can pick a single
    // shape.
    for (const Shape& s : SHAPES)
        benchmark::RegisterBenchmark(
            ("Sgemm/" + std::to_string(s.m) + "x" + std::to_string(s.k) + "x" + std::to_string(s.n)).c_str(), Sgemm, s)
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
