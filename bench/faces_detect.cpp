// The face detector on a 4000 x 3000 picture with a 640 detector of make_nets.py, split into
// its parts, on one thread:
//   Resize    letterbox (the separable resize into the network's input); counters ms,
//             opencv_ms (cv2.resize with INTER_AREA to the same size, cv2.setNumThreads(1),
//             run by bench/faces_detect_peer.py after the timing, in the same run), over_opencv
//             (target <= 2) and opencv_all_ms (OpenCV with its own threads, for reference)
//   Network   the network's run on that input
//   Decode    its outputs into faces (score 0.5, overlap 0.3)
//   Detect    the whole detection
//
//   taskset -c 0 build/libs/faces/bench_faces_detect
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "program_output.h"
#include "scratch_dir.h"
#include "zorva/faces/yunet/yunet.h"

namespace {

using namespace zorva::faces;

// Times the detector stage by stage, all on one picture held in one Setup. The first benchmark to
// run calls setup(), which writes a model with a Python script, loads it, and makes the picture,
// both in memory and as a file for the OpenCV peer. Resize times the letterbox and then runs the
// peer. Network and Decode prepare the stage before theirs once, outside the loop, so that their
// timings leave it out. Detect starts from the picture again on each pass. If the detector could
// not be made, each benchmark skips with the stored problem.
const std::string SOURCE = ZORVA_SOURCE_DIR;
constexpr std::size_t WIDTH = 4000, HEIGHT = 3000;

bench::ScratchDir& scratch() {
    static bench::ScratchDir d("bench-faces-detect");
    return d;
}

std::string output_of(const std::vector<std::string>& argv, int& status) {
    return bench::program_output(scratch().path() / "peer.log", argv, &status);
}

// An empty detector means the setup failed, and problem then says why; picture and picture_file
// are filled after the detector is in place. Benchmarks must test detector before they use the
// rest.
struct Setup {
    std::optional<yunet::Detector> detector;
    std::vector<std::uint8_t> picture;
    std::string picture_file;
    std::string problem;
};

// Smooth shapes with noise: a photo's statistics matter little to a resize, but the decode
// sees varied scores.
std::vector<std::uint8_t> picture() {
    std::vector<std::uint8_t> v(WIDTH * HEIGHT * 3);
    // The fixed seed gives every run of the program the same picture, so timings can be compared
    // from run to run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (std::size_t y = 0; y < HEIGHT; ++y)
        for (std::size_t x = 0; x < WIDTH; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                // Each channel gets its own slope. At x = 160, y = 80, c = 1 this is 160 * 2 / 16
                // + 80 / 9 = 20 + 8 = 28, and 56 after the offset. The base lies in 28..227, so
                // noise of up to 20 either way stays within 8..247 and the clamp does not flatten
                // anything.
                const int base = int((x * (c + 1) / 16 + y / (8 + c)) % 200) + 28;
                v[(y * WIDTH + x) * 3 + c] = static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0, 255));
            }
    return v;
}

Setup& setup() {
    // The lambda runs once, at the first call. A failure is kept as well: later calls return the
    // same Setup with its problem and do not run the script again.
    static Setup s = [] {
        Setup s;
        const std::string model = (scratch().path() / "detector640.onnx").string();
        int status = 0;
        const std::string made = output_of({"/usr/bin/python3", SOURCE + "/libs/faces/tests/onnx/make_nets.py", model, "detector",
                                            "640", "--input-gain", "0.0078125", "--head-bias", "1"},
                                           status);
        if (status != 0) {
            s.problem = "make_nets.py failed (python3 with python3-onnx and numpy): " + made;
            return s;
        }
        std::ifstream in(model, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto d = yunet::Detector::make(bytes);
        if (!d) {
            s.problem = d.error().message();
            return s;
        }
        s.detector.emplace(std::move(*d));
        s.picture = picture();
        s.picture_file = (scratch().path() / "picture.rgb").string();
        // The stream is a temporary, closed at the end of this statement, so the whole picture is
        // in the file before a peer opens it.
        std::ofstream(s.picture_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.picture.data()), static_cast<std::streamsize>(s.picture.size()));
        return s;
    }();
    return s;
}

// Returns nothing when the peer fails, after printing its output, so that a missing OpenCV costs
// some counters and not the benchmark.
std::optional<double> opencv_ms(std::size_t nw, std::size_t nh, int threads) {
    int status = 0;
    const std::string out = output_of({"/usr/bin/python3", SOURCE + "/bench/faces_detect_peer.py", setup().picture_file,
                                       std::to_string(WIDTH), std::to_string(HEIGHT), std::to_string(nw), std::to_string(nh),
                                       "30", std::to_string(threads)},
                                      status);
    // The result is read from the first line of the output. With exceptions turned off, text that
    // is no JSON gives a discarded value, which fails the is_object test below.
    const auto j = nlohmann::json::parse(out.substr(0, out.find('\n')), nullptr, false);
    if (status != 0 || !j.is_object() || !j.contains("ms")) {
        std::fprintf(stderr, "the OpenCV peer did not run (python3-opencv): %s\n", out.c_str());
        return std::nullopt;
    }
    return j["ms"].get<double>();
}

// Shared by Decode and Detect, so that both filter faces by the same limits.
const yunet::DetectParams PARAMS{200, 0.5f, 0.3f};

void Resize(benchmark::State& state) {
    Setup& s = setup();
    if (!s.detector) return state.SkipWithError(s.problem.c_str());
    std::size_t nw = 0, nh = 0;
    double total = 0;
    for (auto _ : state) {
        // The time is summed by hand because the ratio to OpenCV needs it as a plain number inside
        // this function.
        const auto start = std::chrono::steady_clock::now();
        auto boxed = yunet::letterbox(s.picture, WIDTH, HEIGHT, s.detector->side());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!boxed) return state.SkipWithError(boxed.error().message().c_str());
        benchmark::DoNotOptimize(boxed->input.data().data());
        // The peer must resize to the size of the scaled picture, not to the padded square. A
        // scale of 0.16 gives 640 x 480; rounding keeps a product such as 479.9999 from becoming
        // 479.
        nw = static_cast<std::size_t>(std::round(boxed->scale * float(WIDTH)));
        nh = static_cast<std::size_t>(std::round(boxed->scale * float(HEIGHT)));
    }
    // The max keeps the division valid if no iteration was run.
    const double ms = total / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms"] = ms;
    // The peer starts after the loop has ended, so its process does not add to our time. It runs
    // again each time the library calls this function with a new iteration count.
    if (const auto cv = opencv_ms(nw, nh, 1)) {
        state.counters["opencv_ms"] = *cv;
        state.counters["over_opencv"] = ms / *cv;
    }
    if (const auto cv = opencv_ms(nw, nh, 0)) state.counters["opencv_all_ms"] = *cv;
}

void Network(benchmark::State& state) {
    Setup& s = setup();
    if (!s.detector) return state.SkipWithError(s.problem.c_str());
    auto boxed = yunet::letterbox(s.picture, WIDTH, HEIGHT, s.detector->side());
    for (auto _ : state) {
        // The input is handed over as a temporary, so each pass gives away a clone and keeps the
        // original for the next. The copy is part of the measured time.
        auto y = s.detector->network().run(boxed->input.clone());
        if (!y) return state.SkipWithError(y.error().message().c_str());
        benchmark::DoNotOptimize(y->front().second.data().data());
    }
}

void Decode(benchmark::State& state) {
    Setup& s = setup();
    if (!s.detector) return state.SkipWithError(s.problem.c_str());
    auto boxed = yunet::letterbox(s.picture, WIDTH, HEIGHT, s.detector->side());
    auto y = s.detector->network().run(boxed->input.clone());
    if (!y) return state.SkipWithError(y.error().message().c_str());
    std::size_t faces = 0;
    for (auto _ : state) {
        // The scale has to be the one letterbox returned for this same input, since it ties the
        // network's square to the 4000 x 3000 picture.
        auto f = yunet::decode(*y, s.detector->side(), boxed->scale, WIDTH, HEIGHT, PARAMS);
        if (!f) return state.SkipWithError(f.error().message().c_str());
        faces = f->size();
        benchmark::DoNotOptimize(f->data());
    }
    // Shows how much the decode had to do: a time measured with no faces found would say little.
    state.counters["faces"] = double(faces);
}

void Detect(benchmark::State& state) {
    Setup& s = setup();
    if (!s.detector) return state.SkipWithError(s.problem.c_str());
    for (auto _ : state) {
        auto f = s.detector->detect(s.picture, WIDTH, HEIGHT, PARAMS);
        if (!f) return state.SkipWithError(f.error().message().c_str());
        benchmark::DoNotOptimize(f->data());
    }
}

// Resize is registered first, so in a full run it is the one that pays for setup(), before its
// timed loop begins.
BENCHMARK(Resize)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Network)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(Detect)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
