// One text request of the segmentation model at its full sizes on random weights: the text
// encoder, the detector's forward pass and the merge into one mask, beside a PyTorch
// transcription of the same network (bench/sam3_text_peer.py, run once at start with the same
// thread count; it prints its threads, times and peak).
//   Features     the detector's neck and token features of a random (1, 1024, 72, 72) map;
//                the run stops with an error unless the levels are 288, 144 and 72 square,
//                with 5,184 tokens and side 72 (counter torch_ms: the peer's one run)
//   TextRequest  one prompt of three words over those features (target: at most 1.25 times
//                PyTorch's time, counter of_torch = ours ÷ PyTorch's); peak_mib is the
//                resident memory the request adds at its peak over the weights and features,
//                torch_peak_mib the peer's
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "python_peer.h"
#include "random_weights.h"
#include "zorva/base/parallel.h"
#include "zorva/segment/detector.h"

namespace {

using zorva::tensor::Tensor;
namespace detector = zorva::segment::detector;

constexpr int REPEATS = 3;
const std::string PEER = std::string(ZORVA_SOURCE_DIR) + "/bench/sam3_text_peer.py";

// The peer's figures by "kind name" ("time request", "peak_mib request"), from one run.
const std::map<std::string, double>& peer() {
    static const std::map<std::string, double> figures = bench::threaded_peer(PEER, REPEATS);
    return figures;
}

double peer_figure(const std::string& key) { return bench::figure(peer(), key); }

using bench::reset_peak;
using bench::status_kib;

struct Model {
    detector::Detector detector;
    Tensor backbone;
};

const Model* model() {
    static const std::unique_ptr<Model> m = []() -> std::unique_ptr<Model> {
        const zorva::tensor::WeightView view(std::make_shared<bench::RandomSource>(), zorva::tensor::DType::F32, {});
        auto d = detector::Detector::create(view);
        if (!d) {
            std::fprintf(stderr, "detector: %s\n", d.error().text().c_str());
            return nullptr;
        }
        return std::make_unique<Model>(Model{std::move(*d), bench::random_tensor({1, 1024, 72, 72}, 1.0f, 7)});
    }();
    return m.get();
}

bool standard_sizes(const detector::Features& f) {
    return f.levels.size() == 3 && f.levels[0].dim(2) == 288 && f.levels[0].dim(3) == 288 && f.levels[1].dim(2) == 144 &&
           f.levels[2].dim(2) == 72 && f.src.dim(1) == 5184 && f.pos.dim(1) == 5184 && f.size == 72;
}

void Features(benchmark::State& state) {
    peer();
    const Model* m = model();
    if (!m) return state.SkipWithError("the detector could not be built");
    for (auto _ : state) {
        auto f = m->detector.features(m->backbone);
        if (!f) return state.SkipWithError(f.error().text().c_str());
        if (!standard_sizes(*f)) return state.SkipWithError("the features have other sizes");
        benchmark::DoNotOptimize(f->src.base());
    }
    if (const double t = peer_figure("time features"); t > 0) state.counters["torch_ms"] = t * 1e3;
}
BENCHMARK(Features)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void TextRequest(benchmark::State& state) {
    peer();
    const Model* m = model();
    if (!m) return state.SkipWithError("the detector could not be built");
    auto features = m->detector.features(m->backbone);
    if (!features) return state.SkipWithError(features.error().text().c_str());
    const std::vector<std::uint32_t> ids = [] {
        std::vector<std::uint32_t> v{49406, 518, 1746, 1615, 49407};
        v.resize(32, 49407);
        return v;
    }();
    std::vector<bool> mask(32, false);
    std::fill(mask.begin(), mask.begin() + 5, true);
    const auto request = [&]() -> std::expected<std::size_t, zorva::segment::Error> {
        auto out = m->detector.predict(*features, ids, mask);
        if (!out) return std::unexpected(out.error());
        auto merged = detector::merge(std::move(*out), 0.5f);
        return merged ? merged->first.size() : 0;
    };
    if (auto warm = request(); !warm) return state.SkipWithError(warm.error().text().c_str());
    reset_peak();
    const std::size_t before = status_kib("VmRSS");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto r = request();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r) return state.SkipWithError(r.error().text().c_str());
        benchmark::DoNotOptimize(*r);
    }
    state.counters["peak_mib"] = double(status_kib("VmHWM") - std::min(before, status_kib("VmHWM"))) / 1024.0;
    const double ours = seconds / double(state.iterations());
    if (const double t = peer_figure("time request"); t > 0) {
        state.counters["torch_ms"] = t * 1e3;
        state.counters["of_torch"] = ours / t;
    }
    if (const double p = peer_figure("peak_mib request"); p > 0) state.counters["torch_peak_mib"] = p;
}
BENCHMARK(TextRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
