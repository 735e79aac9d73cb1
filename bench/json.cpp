// Parsing and mapping a large document of small records into typed structs, beside
// nlohmann::json::parse of the same bytes (which only builds a tree).

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "zorva/json/json.h"
#include "zorva/json/record_codec.h"  // the records below are this program's own

namespace bench_records {

// The mapping below has to stay in this namespace: argument-dependent lookup reaches it through
// the `Flag` inside `std::type_identity<Flag>`.
enum class Flag { None, Pick, Reject };
constexpr auto json_enum(std::type_identity<Flag>) {
    return std::array{zorva::json::name(Flag::None, "none"), zorva::json::name(Flag::Pick, "pick"),
                      zorva::json::name(Flag::Reject, "reject")};
}

struct Light {
    double exposure = 0, contrast = 0, highlights = 0, shadows = 0, whites = 0, blacks = 0;
};
// Pairs each key with a member pointer, which also carries the member's type. A member added to
// the struct takes no part in the document until it is listed here.
constexpr auto json_record(std::type_identity<Light>) {
    using zorva::json::field;
    return zorva::json::record("Light", field("exposure", &Light::exposure), field("contrast", &Light::contrast),
                               field("highlights", &Light::highlights), field("shadows", &Light::shadows),
                               field("whites", &Light::whites), field("blacks", &Light::blacks));
}

struct Spot {
    double x = 0, y = 0, radius = 0;
    std::uint32_t feather = 0;
};
constexpr auto json_record(std::type_identity<Spot>) {
    using zorva::json::field;
    return zorva::json::record("Spot", field("x", &Spot::x), field("y", &Spot::y), field("radius", &Spot::radius),
                               field("feather", &Spot::feather));
}

struct Photo {
    std::uint64_t id = 0;
    std::string path;
    std::string camera;
    std::uint32_t rating = 0;
    Flag flag = Flag::None;
    std::int64_t captured = 0;
    std::vector<std::string> keywords;
    Light light;
    std::vector<Spot> spots;
    std::string caption;
    // Empty means no latitude, which stays distinct from 0, a real one.
    std::optional<double> latitude;
    bool edited = false;
};
constexpr auto json_record(std::type_identity<Photo>) {
    using zorva::json::field;
    return zorva::json::record("Photo", field("id", &Photo::id), field("path", &Photo::path),
                               field("camera", &Photo::camera), field("rating", &Photo::rating),
                               field("flag", &Photo::flag), field("captured", &Photo::captured),
                               field("keywords", &Photo::keywords), field("light", &Photo::light),
                               field("spots", &Photo::spots), field("caption", &Photo::caption),
                               field("latitude", &Photo::latitude), field("edited", &Photo::edited));
}

}  // namespace bench_records

namespace {

using bench_records::Photo;

// Builds the text on the first call and returns the same string afterwards, so the three
// benchmarks work on identical bytes. Each calls it before its timed loop, which keeps generation
// out of the figures.
const std::string& document() {
    static const std::string text = [] {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::vector<Photo> photos(100000);
        for (std::size_t i = 0; i < photos.size(); ++i) {
            Photo& p = photos[i];
            // Drawn from the full 64-bit range, so most ids exceed 2^53 and would lose digits if
            // read through a double.
            p.id = rng();
            // For i = 31 this gives "2026-06-2/DSC010031.ARW": the day runs from 1 to 30 without
            // padding.
            p.path = "/Users/someone/Pictures/2026/2026-06-" + std::to_string(i % 30 + 1) + "/DSC0" +
                     std::to_string(10000 + i) + ".ARW";
            p.camera = "Sony ILCE-7RM5";
            p.rating = static_cast<std::uint32_t>(i % 6);
            // The divisor has to match the number of enumerators, so that the cast yields only
            // named values.
            p.flag = static_cast<bench_records::Flag>(i % 3);
            p.captured = 1780000000 + static_cast<std::int64_t>(i) * 37;
            p.keywords = {"travel", "mountains|alps", "people|family", "summer", "hike"};
            // Braces evaluate left to right, so the draws reach the fields in a fixed order:
            // exposure within ±1, the others within ±100.
            p.light = {unit(rng), unit(rng) * 100, unit(rng) * 100, unit(rng) * 100, unit(rng) * 100, unit(rng) * 100};
            for (int s = 0; s < 6; ++s) p.spots.push_back({unit(rng), unit(rng), unit(rng) * 0.05, 50});
            // The quotes need escaping in JSON and the accented letters take several bytes in
            // UTF-8, so captions are not plain runs of ASCII.
            p.caption = std::string(200 + i % 50, 'c') + " \"quoted\" caption with ünïcode";
            // Only odd photos draw a number here; changing the condition shifts every random value
            // after it.
            if (i % 2) p.latitude = unit(rng) * 90;
            p.edited = i % 4 == 0;
        }
        return zorva::json::to_text(photos);
    }();
    return text;
}

void ZorvaRecords(benchmark::State& state) {
    const std::string& text = document();
    zorva::json::TextReader reader;
    for (auto _ : state) {
        // The result is destroyed at the end of each round, so freeing the records is timed too,
        // as freeing the tree is in `NlohmannParse`.
        auto photos = reader.parse<std::vector<Photo>>(text);
        if (!photos) state.SkipWithError(photos.error().message().c_str());
        benchmark::DoNotOptimize(photos);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void NlohmannParse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ZorvaWriteCompact(benchmark::State& state) {
    const std::string& text = document();
    // Parsed once outside the loop, so only writing is timed.
    auto photos = zorva::json::from_text<std::vector<Photo>>(text).value();
    for (auto _ : state) {
        std::string out = zorva::json::to_text(photos);
        benchmark::DoNotOptimize(out);
    }
    // Counts the document's size, not `out.size()`; the two agree as long as the parsed photos
    // write back to the same bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

// Wall time is the basis of the byte rate here and in the two below.
BENCHMARK(ZorvaRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NlohmannParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZorvaWriteCompact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
