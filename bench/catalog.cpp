// A library of 500,000 photos with typical records: the cost of single-photo edits
// (rating, flag, develop) through Catalog::apply, of a rating query over every photo,
// and the memory the catalog holds per photo.
//
// Per-edit medians come from timing each of 100,000 edits on its own; they are reported
// as counters (median_us, p99_us) beside Google Benchmark's own mean.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "zorva/catalog/catalog.h"

namespace {

namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;

constexpr std::uint64_t PHOTOS = 500'000;
constexpr std::size_t EDITS = 100'000;

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A photo as an import leaves it: file, size, dates, camera metadata, a few keywords,
// its own default develop document; some rated, flagged and labelled.
zm::Photo typical_photo(std::uint64_t id, std::mt19937_64& rng) {
    const std::string name = "DSC" + std::to_string(10000 + id % 90000) + ".ARW";
    const std::string folder = "/Users/ann/Pictures/2024/2024-0" + std::to_string(1 + id % 9) + "-" +
                               std::to_string(10 + id % 18);
    zm::Photo p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(folder + "/" + name), name, "ARW", 7008,
                                    4672, "2025-01-02T10:00:00");
    p.kind = zm::MediaKind::Raw;
    p.file_size = 48'000'000 + id % 1'000'000;
    p.captured = "2024-0" + std::to_string(1 + id % 9) + "-1" + std::to_string(id % 10) + "T1" +
                 std::to_string(id % 10) + ":2" + std::to_string(id % 10) + ":0" + std::to_string(id % 10);
    p.meta.camera = "Sony ILCE-7M4";
    p.meta.lens = "FE 24-70mm F2.8 GM II";
    p.meta.focal_mm = 35.0f;
    p.meta.aperture = 4.0f;
    p.meta.shutter = "1/250";
    p.meta.iso = 400;
    p.meta.keywords = {"Places|Europe|Paris", "Family"};
    p.rating = static_cast<std::uint8_t>(rng() % 6);
    p.flag = static_cast<zm::Flag>(rng() % 3);
    if (rng() % 4 == 0) p.label = static_cast<zm::ColorLabel>(rng() % 5);
    p.content_hash = "0123456789abcdef0123456789abcdef";
    return p;
}

struct Library {
    zc::Catalog catalog;
    std::size_t bytes_per_photo = 0;
};

Library& library() {
    static std::unique_ptr<Library> lib = [] {
        auto l = std::make_unique<Library>();
        std::mt19937_64 rng(1);
        const std::size_t before = resident_bytes();
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) (void)l->catalog.apply(zo::AddPhoto{typical_photo(id, rng)});
        l->bytes_per_photo = (resident_bytes() - before) / PHOTOS;
        return l;
    }();
    return *lib;
}

template <class MakeOp>
void time_edits(benchmark::State& state, MakeOp make_op) {
    zc::Catalog& c = library().catalog;
    std::mt19937_64 rng(2);
    std::vector<double> us;
    us.reserve(EDITS);
    for (auto _ : state) {
        us.clear();
        for (std::size_t i = 0; i < EDITS; ++i) {
            zo::Op op = make_op(zm::PhotoId{1 + rng() % PHOTOS}, rng);
            const auto t0 = std::chrono::steady_clock::now();
            auto inverse = c.apply(std::move(op));
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(inverse);
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["edits"] = static_cast<double>(EDITS);
}

void BM_ApplyRating(benchmark::State& state) {
    time_edits(state, [](zm::PhotoId id, std::mt19937_64& rng) -> zo::Op {
        return zo::SetRating{id, static_cast<std::uint8_t>(rng() % 6)};
    });
}

void BM_ApplyFlag(benchmark::State& state) {
    time_edits(state, [](zm::PhotoId id, std::mt19937_64& rng) -> zo::Op {
        return zo::SetFlag{id, static_cast<zm::Flag>(rng() % 3)};
    });
}

// A develop edit as the engine sends it: the settings and a history step sharing one
// document, in one batch.
void BM_ApplyDevelop(benchmark::State& state) {
    zm::DevelopSettings d;
    d.light.exposure = 0.5;
    const zm::SharedSettings doc(d);
    time_edits(state, [&](zm::PhotoId id, std::mt19937_64&) -> zo::Op {
        zo::Batch batch;
        batch.ops.emplace_back(zo::SetDevelop{id, doc, "Exposure", "2025-01-03T10:00:00"});
        batch.ops.emplace_back(zo::PushHistory{id, zm::HistoryStep{"Exposure", doc}});
        return batch;
    });
}

void BM_QueryRating(benchmark::State& state) {
    const zc::Catalog& c = library().catalog;
    zorva::catalog::query::Filter filter;
    filter.rating = 3;
    // Newest capture first, as the browser shows by default.
    const zorva::catalog::query::Sort by_capture;
    std::size_t found = 0;
    for (auto _ : state) {
        auto ids = c.query(filter, by_capture);
        found = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    state.counters["photos"] = static_cast<double>(c.photos().size());
    state.counters["found"] = static_cast<double>(found);
}

// The same filter in rating order: the sort reads only what the filter has already
// brought into the cache.
void BM_QueryRatingByRating(benchmark::State& state) {
    const zc::Catalog& c = library().catalog;
    zorva::catalog::query::Filter filter;
    filter.rating = 3;
    const auto by_rating = [](const zm::Photo& a, const zm::Photo& b) -> std::weak_ordering {
        return b.rating <=> a.rating;
    };
    for (auto _ : state) benchmark::DoNotOptimize(c.query(filter, by_rating));
}

void BM_CountRating(benchmark::State& state) {
    const zc::Catalog& c = library().catalog;
    zorva::catalog::query::Filter filter;
    filter.rating = 3;
    for (auto _ : state) benchmark::DoNotOptimize(c.count(filter));
}

void BM_MemoryPerPhoto(benchmark::State& state) {
    const Library& l = library();
    for (auto _ : state) benchmark::DoNotOptimize(l.catalog.photos().size());
    state.counters["bytes_per_photo"] = static_cast<double>(l.bytes_per_photo);
}

BENCHMARK(BM_MemoryPerPhoto)->Iterations(1);
BENCHMARK(BM_ApplyRating)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyFlag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyDevelop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryRating)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryRatingByRating)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountRating)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
