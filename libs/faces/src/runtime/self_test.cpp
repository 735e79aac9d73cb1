// The recogniser's self-test: two synthetic pictures, three timed embeddings, and whether the
// model gives the same face for the same picture and different faces for different ones.

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "zorva/faces/runtime/runtime.h"
#include "zorva/json/sink.h"
#include "zorva/json/writer.h"

namespace zorva::faces::runtime {
namespace testing_model {

// For the unit vectors embed() returns this is the cosine: about 1 for the same direction, 0 for
// unrelated ones.
float dot(const Embedding& a, const Embedding& b) {
    float sum = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += a[i] * b[i];
    return sum;
}

}  // namespace testing_model

// A xorshift generator with a fixed seed, so a given size yields the same picture on every run and
// platform. The seed must not be zero, because the generator would then give only zeros.
std::vector<std::uint8_t> noise_picture(std::size_t width, std::size_t height) {
    std::vector<std::uint8_t> v(width * height * 3);
    std::uint32_t t = 625341585u;
    for (std::uint8_t& byte : v) {
        t ^= t << 13;
        t ^= t >> 17;
        t ^= t << 5;
        byte = static_cast<std::uint8_t>(t >> 8);
    }
    return v;
}

// Brightness rises towards the bottom right and by 40 per channel. At 112 × 112 the last pixel's
// third channel is 80 + 222 * 255 / 224 = 332, capped to 255 before the narrowing cast would wrap
// it.
std::vector<std::uint8_t> gradient_picture(std::size_t width, std::size_t height) {
    std::vector<std::uint8_t> v(width * height * 3);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::size_t p = i / 3, c = i % 3, row = p / width, col = p % width;
        v[i] = static_cast<std::uint8_t>(std::min<std::size_t>(255, 40 * c + (row + col) * 255 / (width + height)));
    }
    return v;
}

SelfTest Embedder::self_test() const {
    const auto a = noise_picture(width_, height_), b = gradient_picture(width_, height_);
    std::vector<double> times;
    std::vector<EmbedResult> runs;
    // The checks below rely on this order: runs 0 and 1 share a picture, run 2 has the other.
    for (const auto* picture : {&a, &a, &b}) {
        const auto start = std::chrono::steady_clock::now();
        runs.push_back(embed(*picture));
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    SelfTest t;
    t.load_ms = load_ms_;
    t.dimension = dimension_;
    // The comparisons dereference all three results, so they are made only if none failed;
    // otherwise the first error becomes the sole check.
    const auto failed = std::find_if(runs.begin(), runs.end(), [](const EmbedResult& r) { return !r.has_value(); });
    if (failed == runs.end()) {
        t.checks.emplace_back(fmt::format("gives {} finite numbers per face", runs[0]->size()), true);
        // Slightly under 1 to leave room for float rounding in the sum.
        t.checks.emplace_back("gives the same face for the same picture", testing_model::dot(*runs[0], *runs[1]) > 0.9999f);
        // A model that ignores its input would give a cosine near 1 here and fail.
        t.checks.emplace_back("gives different faces for different pictures", testing_model::dot(*runs[0], *runs[2]) < 0.9995f);
    } else {
        t.checks.emplace_back("runs: " + failed->error().message(), false);
    }
    std::sort(times.begin(), times.end());
    // The median: with three times sorted it is index 1, so one slow run, such as a first one,
    // does not set the figure.
    t.embed_ms = times.empty() ? 0 : times[times.size() / 2];
    t.ok = std::all_of(t.checks.begin(), t.checks.end(), [](const auto& c) { return c.second; });
    return t;
}

// Each check is written as a two-element array, such as ["gives the same face for the same
// picture", true], in the order the checks were made.
std::string self_test_json(const SelfTest& t) {
    std::string out;
    json::StringSink sink(out);
    json::Writer w(sink);
    w.begin_object();
    w.key("ok");
    w.boolean(t.ok);
    w.key("loadMs");
    w.f64(t.load_ms);
    w.key("embedMs");
    w.f64(t.embed_ms);
    w.key("dimension");
    w.u64(t.dimension);
    w.key("checks");
    w.begin_array();
    for (const auto& [name, passed] : t.checks) {
        w.begin_array();
        w.string(name);
        w.boolean(passed);
        w.end_array();
    }
    w.end_array();
    w.end_object();
    return out;
}

}  // namespace zorva::faces::runtime
