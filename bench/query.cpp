// Filtering and sorting a library of 500,000 photos on one core: a text search, a
// rating filter, a keyword filter and a smart album of five rules, each followed by the
// default sort (newest capture first). The filter_and_sort cases time one whole query
// through the catalog, as the browser runs it; the filter_only cases time the matching
// alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/catalog/rules/evaluate.h"

namespace {

namespace zm = zorva::catalog::model;
namespace zq = zorva::catalog::query;
namespace zr = zorva::catalog::rules;
namespace zc = zorva::catalog;
namespace zo = zorva::catalog::ops;

constexpr std::size_t PHOTOS = 500'000;

// A library without albums or stacks: every rule here reads the photo alone.
class NoAlbums : public zq::CatalogContext {
public:
    const zm::Album* album(zm::AlbumId) const override { return nullptr; }
    bool album_contains(zm::AlbumId, const zm::Photo&) const override { return false; }
    bool album_reaches(zm::AlbumId, zm::AlbumId) const override { return false; }
    bool in_stack(zm::PhotoId) const override { return false; }
    std::optional<zm::ColorLabel> label_from_name(std::string_view) const override { return std::nullopt; }
    std::optional<std::string_view> label_name(zm::ColorLabel) const override { return std::nullopt; }
};

const std::vector<zm::Photo>& library() {
    static const std::vector<zm::Photo> photos = [] {
        static constexpr std::array<const char*, 6> CAMERAS{"Canon EOS R5", "Sony ILCE-7M4", "NIKON Z 8",
                                                            "FUJIFILM X-T5", "Canon EOS 5D Mark IV", "iPhone 15 Pro"};
        static constexpr std::array<const char*, 5> LENSES{"RF 24-70mm F2.8 L IS USM", "FE 85mm F1.8",
                                                           "NIKKOR Z 24-120mm f/4 S", "XF33mmF1.4 R LM WR", ""};
        static constexpr std::array<const char*, 12> KEYWORDS{
            "Travel|Spain", "Travel|France", "Travel|Japan", "Family", "Dogs", "Cats", "Beach",
            "Mountains",    "Birthday",      "City|Night",   "Food", "Portrait"};
        static constexpr std::array<const char*, 4> TITLES{"", "Sunset at the beach", "Old town", "Morning hike"};
        std::mt19937_64 rng(42);
        std::vector<zm::Photo> out;
        out.reserve(PHOTOS);
        char text[64];
        for (std::size_t i = 0; i < PHOTOS; ++i) {
            std::snprintf(text, sizeof text, "IMG_%06zu.CR3", i);
            const std::string name = text;
            const auto day = rng() % 3650;  // ten years of captures
            std::snprintf(text, sizeof text, "%04llu-%02llu-%02lluT%02llu:%02llu:%02llu",
                          static_cast<unsigned long long>(2015 + day / 365),
                          static_cast<unsigned long long>(1 + day % 365 / 31 % 12),
                          static_cast<unsigned long long>(1 + day % 28), static_cast<unsigned long long>(rng() % 24),
                          static_cast<unsigned long long>(rng() % 60), static_cast<unsigned long long>(rng() % 60));
            zm::Photo p = zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file("/Users/ann/Pictures/2024/" + name),
                                            name, "CR3", 8192, 5464, "2025-01-01T00:00:00");
            p.kind = zm::MediaKind::Raw;
            p.captured = text;
            p.rating = static_cast<std::uint8_t>(rng() % 6);
            p.meta.camera = CAMERAS[rng() % CAMERAS.size()];
            p.meta.lens = LENSES[rng() % LENSES.size()];
            p.meta.title = TITLES[rng() % TITLES.size()];
            p.meta.iso = static_cast<std::uint32_t>(100u << (rng() % 7));
            p.meta.aperture = 1.4f * static_cast<float>(1 + rng() % 8);
            p.meta.focal_mm = static_cast<float>(24 + rng() % 100);
            p.meta.shutter = "1/250";
            for (int k = 0; k < 3; ++k) p.meta.keywords.emplace_back(KEYWORDS[rng() % KEYWORDS.size()]);
            out.push_back(std::move(p));
        }
        return out;
    }();
    return photos;
}

// The same library in a catalog, each photo added by its own edit.
const zc::Catalog& catalog() {
    static const std::unique_ptr<zc::Catalog> catalog = [] {
        auto c = std::make_unique<zc::Catalog>();
        for (const auto& p : library()) (void)c->apply(zo::AddPhoto{p});
        return c;
    }();
    return *catalog;
}

// What the browser runs: the catalog's own query, filter and default sort together.
void filter_and_sort(benchmark::State& state, zq::Filter filter) {
    const auto& c = catalog();
    const zq::Sort sort;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto ids = c.query(filter, sort);
        shown = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["shown"] = static_cast<double>(shown);
}

// The matching alone, over records side by side in one array, to tell matching from
// sorting and from the catalog's own layout.
void filter_only(benchmark::State& state, zq::Filter filter) {
    const auto& photos = library();
    const NoAlbums catalog;
    std::vector<const zm::Photo*> shown;
    shown.reserve(photos.size());
    for (auto _ : state) {
        shown.clear();
        const auto prepared = filter.prepare();
        for (const auto& p : photos)
            if (filter.matches_in(p, catalog, prepared)) shown.push_back(&p);
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["shown"] = static_cast<double>(shown.size());
}

zq::Filter text_search() {
    zq::Filter f;
    f.text = "beach eos";
    return f;
}

zq::Filter rating() {
    zq::Filter f;
    f.rating = 4;
    return f;
}

zq::Filter keyword() {
    zq::Filter f;
    f.keyword = "travel";
    return f;
}

zq::Filter smart_album() {
    using zr::Rule;
    zq::Filter f;
    f.rule_set = zr::RuleSet{zr::Match::All,
                             {Rule::field_of("rating", "gte", 2), Rule::field_of("keywords", "is", "spain"),
                              Rule::field_of("camera", "contains", "canon"), Rule::field_of("iso", "lte", 1600),
                              Rule::field_of("captureDate", "inLast", nlohmann::json{{"n", 5}, {"unit", "years"}})}};
    return f;
}

zq::Filter words() {
    zq::Filter f;
    f.text = "rating:>2 kw:family iso:<800";
    return f;
}

}  // namespace

BENCHMARK_CAPTURE(filter_and_sort, text_search, text_search())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_and_sort, rating, rating())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_and_sort, keyword, keyword())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_and_sort, smart_album_5_rules, smart_album())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_and_sort, search_words, words())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_and_sort, everything, zq::Filter{})->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(filter_only, text_search, text_search())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_only, rating, rating())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_only, keyword, keyword())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_only, smart_album_5_rules, smart_album())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_only, search_words, words())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filter_only, everything, zq::Filter{})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
