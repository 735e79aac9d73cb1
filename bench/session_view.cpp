// The browser's visible list of a library of 500,000 photos, filtered to a rating of at
// least 3 and sorted by capture date (newest first): asked again after one rating change,
// as the grid does after each edit, next to the full Catalog::query that computing it
// from scratch costs, in the same run. The ratio counter is the first over the second,
// in per cent, from the medians of both, timed in the thread's processor time.

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "timing.h"
#include "zorva/engine/session.h"

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::Session;

constexpr std::uint64_t PHOTOS = 500'000;

zm::Photo photo(std::uint64_t id, std::mt19937_64& rng) {
    const std::string name = "DSC" + std::to_string(10000 + id % 90000) + ".ARW";
    auto p = zm::Photo::create(zm::PhotoId{id},
                               zm::Source::file("/Users/ann/Pictures/2024/" + std::to_string(id % 400) + "/" + name),
                               name, "ARW", 7008, 4672, "2025-01-02T10:00:00");
    p.kind = zm::MediaKind::Raw;
    p.captured = "2024-0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + "T1" +
                 std::to_string(rng() % 10) + ":" + std::to_string(10 + rng() % 50) + ":00";
    p.rating = static_cast<std::uint8_t>(rng() % 6);
    p.meta.camera = "Sony ILCE-7M4";
    return p;
}

Session& session() {
    static std::unique_ptr<Session> s = [] {
        auto made = std::make_unique<Session>();
        std::mt19937_64 rng(1);
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) (void)made->library.catalog.apply(zo::AddPhoto{photo(id, rng)});
        made->library.view.filter.rating = 3;  // at least 3; the default sort is newest capture first
        made->visible();
        return made;
    }();
    return *s;
}

void change_one_rating(Session& s, std::mt19937_64& rng) {
    (void)s.library.catalog.apply(zo::SetRating{zm::PhotoId{1 + rng() % PHOTOS}, static_cast<std::uint8_t>(rng() % 6)});
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

double median(const std::vector<double>& v) { return quantile(v, 0.5); }

void BM_FullQuery(benchmark::State& state) {
    Session& s = session();
    std::size_t found = 0;
    for (auto _ : state) {
        auto ids = s.library.catalog.query(s.library.view.filter, s.library.view.sort);
        found = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    state.counters["photos"] = static_cast<double>(s.library.catalog.photos().size());
    state.counters["found"] = static_cast<double>(found);
}

void BM_VisibleAfterOneRatingChange(benchmark::State& state) {
    Session& s = session();
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        change_one_rating(s, rng);
        state.SetIterationTime(bench::seconds_of(true, [&] { benchmark::DoNotOptimize(s.visible().data()); }));
    }
}

void BM_VisibleUnchanged(benchmark::State& state) {
    Session& s = session();
    s.visible();
    for (auto _ : state) benchmark::DoNotOptimize(s.visible().data());
}

// Both in one run: medians of 15 full queries and of 300 lists after a rating change.
void BM_VisibleVersusFullQuery(benchmark::State& state) {
    Session& s = session();
    std::mt19937_64 rng(3);
    std::vector<double> full, visible;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i)
            full.push_back(bench::seconds_of(true, [&] {
                benchmark::DoNotOptimize(s.library.catalog.query(s.library.view.filter, s.library.view.sort));
            }));
        for (int i = 0; i < 300; ++i) {
            change_one_rating(s, rng);
            visible.push_back(bench::seconds_of(true, [&] { benchmark::DoNotOptimize(s.visible().data()); }));
        }
    }
    state.counters["full_query_ms"] = median(full) * 1e3;
    state.counters["visible_ms"] = median(visible) * 1e3;
    state.counters["visible_p90_ms"] = quantile(visible, 0.9) * 1e3;
    state.counters["visible_max_ms"] = quantile(visible, 1.0) * 1e3;
    state.counters["ratio_percent"] = 100.0 * median(visible) / median(full);
}

BENCHMARK(BM_FullQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleAfterOneRatingChange)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisibleVersusFullQuery)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
