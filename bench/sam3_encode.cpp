// The segmentation model at its full sizes from a weights file of random values that the run
// writes (about 3.4 GB, in a scratch folder deleted when the run ends; the run stops at start
// when the temporary folder has less than 15 GB free), beside a PyTorch transcription of the
// image backbone (bench/sam3_encode_peer.py, run once at start with the same thread count).
//   Encode       one 1008 × 1008 photo through the backbone (target: at most 1.2 times
//                PyTorch's time, counter of_torch = ours ÷ PyTorch's); peak_mib is the resident
//                memory the encoding adds at its peak over the loaded model, torch_peak_mib the
//                peer's
//   ClickRequest one click on the encoded photo (the tracker features computed before, their
//                time in the counter features_ms; the click path's load in load_ms)
//   TextRequest  one word on the encoded photo (the detector features computed before, with
//                the text path's load: first_ms)
#include <benchmark/benchmark.h>

#include <sys/statvfs.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "python_peer.h"
#include "scratch_dir.h"
#include "zorva/base/parallel.h"
#include "zorva/segment/sam3.h"

namespace {

using zorva::tensor::Shape;
using zorva::tensor::Tensor;
namespace segment = zorva::segment;

constexpr int REPEATS = 2;
const std::string PEER = std::string(ZORVA_SOURCE_DIR) + "/bench/sam3_encode_peer.py";
constexpr std::uint64_t FREE_NEEDED = 15ull << 30;

const std::map<std::string, double>& peer() {
    static const std::map<std::string, double> figures = bench::threaded_peer(PEER, REPEATS);
    return figures;
}

double peer_figure(const std::string& key) { return bench::figure(peer(), key); }

using bench::reset_peak;
using bench::status_kib;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Answers every weight the model asks for, noting its name and shape.
class Names final : public zorva::tensor::WeightSource {
public:
    bool contains_tensor(std::string_view) const override { return true; }
    std::expected<Tensor, zorva::tensor::Error> get(const Shape& shape, std::string_view name, zorva::tensor::Init,
                                                    zorva::tensor::DType, zorva::tensor::Device device) const override {
        asked.emplace_back(std::string(name), shape);
        return Tensor::full(0.0f, {1}, device).broadcast_as(shape);
    }
    std::expected<Tensor, zorva::tensor::Error> get_unchecked(std::string_view, zorva::tensor::DType,
                                                              zorva::tensor::Device) const override {
        return std::unexpected(zorva::tensor::message("no shape"));
    }
    mutable std::vector<std::pair<std::string, Shape>> asked;
};

// Every weight of the model at random: matrices and kernels within ±1 ÷ √inputs, norm scales
// near 1, everything else within ±0.1; and a vocabulary where "sky" is one token.
bool write_model(const std::filesystem::path& folder) {
    auto names = std::make_shared<Names>();
    auto m = segment::Sam3::with_source({}, names, zorva::tensor::Device::cpu());
    if (!m) return false;
    (void)m->detector_parts();  // the tokenizer fails without a folder; the detector is noted
    if (!m->tracker_parts()) return false;

    std::string header = "{";
    std::uint64_t at = 0;
    for (const auto& [name, shape] : names->asked) {
        const std::uint64_t bytes = zorva::tensor::element_count(shape) * 4;
        header += (header.size() > 1 ? ",\"" : "\"") + name + "\":{\"dtype\":\"F32\",\"shape\":[";
        for (std::size_t i = 0; i < shape.size(); ++i) header += (i ? "," : "") + std::to_string(shape[i]);
        header += "],\"data_offsets\":[" + std::to_string(at) + "," + std::to_string(at + bytes) + "]}";
        at += bytes;
    }
    header += "}";
    std::ofstream out(folder / "model.safetensors", std::ios::binary);
    const std::uint64_t length = header.size();
    out.write(reinterpret_cast<const char*>(&length), 8);
    out << header;
    std::uint32_t state = 2463534242u;
    std::vector<float> values;
    for (const auto& [name, shape] : names->asked) {
        const std::size_t n = zorva::tensor::element_count(shape);
        const bool matrix = shape.size() >= 2;
        const std::size_t inputs = matrix ? n / shape[0] : 1;
        const float scale = matrix ? 1.0f / std::sqrt(float(inputs)) : 0.1f;
        const float offset = !matrix && name.find("norm") != std::string::npos && name.ends_with(".weight") ? 1.0f : 0.0f;
        values.resize(n);
        for (float& v : values) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            v = offset + scale * (float(state) * (2.0f / 4294967296.0f) - 1.0f);
        }
        out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(n * 4));
    }
    std::ofstream(folder / "vocab.json") << R"({"sky</w>": 320})";
    std::ofstream(folder / "merges.txt") << "#version: 0.2\ns k\nsk y</w>\n";
    return bool(out);
}

struct Loaded {
    bench::ScratchDir dir{"zorva-bench-sam3"};
    std::optional<segment::Sam3> model;
    std::optional<segment::Encoded> encoded;
    std::string error;
};

Loaded* loaded() {
    static const std::unique_ptr<Loaded> l = [] {
        auto l = std::make_unique<Loaded>();
        struct statvfs fs {};
        if (::statvfs(l->dir.path().c_str(), &fs) != 0 || std::uint64_t(fs.f_bavail) * fs.f_frsize < FREE_NEEDED) {
            l->error = "less than 15 GB free in the temporary folder";
            return l;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!write_model(l->dir.path())) {
            l->error = "the weights file could not be written";
            return l;
        }
        std::fprintf(stderr, "weights written in %.1f s\n", since(start));
        auto m = segment::Sam3::load(l->dir.path());
        if (!m) {
            l->error = m.error().text();
            return l;
        }
        l->model = std::move(*m);
        return l;
    }();
    return l.get();
}

void Encode(benchmark::State& state) {
    peer();
    Loaded* l = loaded();
    if (!l->model) return state.SkipWithError(l->error.c_str());
    const std::vector<std::uint8_t> photo = [] {
        std::vector<std::uint8_t> p(1500 * 1000 * 3);
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::uint8_t((i * 2654435761u) >> 24);
        return p;
    }();
    reset_peak();
    const std::size_t before = status_kib("VmRSS");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto e = l->model->encode(photo, 1500, 1000);
        seconds += since(start);
        if (!e) return state.SkipWithError(e.error().text().c_str());
        l->encoded = std::move(*e);
    }
    state.counters["peak_mib"] = double(status_kib("VmHWM") - std::min(before, status_kib("VmHWM"))) / 1024.0;
    const double ours = seconds / double(state.iterations());
    if (const double t = peer_figure("time encode"); t > 0) {
        state.counters["torch_ms"] = t * 1e3;
        state.counters["of_torch"] = ours / t;
    }
    if (const double p = peer_figure("peak_mib encode"); p > 0) state.counters["torch_peak_mib"] = p;
}
BENCHMARK(Encode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void ClickRequest(benchmark::State& state) {
    Loaded* l = loaded();
    if (!l->model || !l->encoded) return state.SkipWithError("no encoded photo");
    auto start = std::chrono::steady_clock::now();
    if (auto r = l->model->tracker_parts(); !r) return state.SkipWithError(r.error().text().c_str());
    state.counters["load_ms"] = since(start) * 1e3;
    start = std::chrono::steady_clock::now();
    if (auto r = l->model->prepare_clicks(*l->encoded); !r) return state.SkipWithError(r.error().text().c_str());
    state.counters["features_ms"] = since(start) * 1e3;
    const segment::tracker::Click click{0.4f, 0.6f, true};
    for (auto _ : state) {
        auto s = l->model->segment_clicks(*l->encoded, {&click, 1});
        if (!s) return state.SkipWithError(s.error().text().c_str());
        benchmark::DoNotOptimize(s->second);
    }
}
BENCHMARK(ClickRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void TextRequest(benchmark::State& state) {
    Loaded* l = loaded();
    if (!l->model || !l->encoded) return state.SkipWithError("no encoded photo");
    const auto start = std::chrono::steady_clock::now();
    if (auto r = l->model->segment_text(*l->encoded, "sky", 0.5f); !r)
        return state.SkipWithError(r.error().text().c_str());
    state.counters["first_ms"] = since(start) * 1e3;
    for (auto _ : state) {
        auto r = l->model->segment_text(*l->encoded, "sky", 0.5f);
        if (!r) return state.SkipWithError(r.error().text().c_str());
        benchmark::DoNotOptimize(r->has_value());
    }
}
BENCHMARK(TextRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
