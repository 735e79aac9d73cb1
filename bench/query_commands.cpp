// "catalog.stats" on a library of 500,000 photos (a tenth edited, picks, rejects, deleted
// and local ones, keywords and capture dates), asked again unchanged and after one photo's
// rating changed (StatsAfterAnEdit), next to one bare pass that counts the same
// things with Photo::is_edited and builds the keyword counts and the date groups, in the
// same run. The ratio counter is the command over the bare pass, in per cent, from the
// medians of both, timed in the thread's processor time (both run on this thread alone).

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "timing.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/catalog/keywords/library.h"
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
    p.captured = "20" + std::to_string(10 + rng() % 15) + "-0" + std::to_string(1 + rng() % 9) + "-1" +
                 std::to_string(rng() % 10) + "T10:00:00";
    const auto roll = rng() % 100;
    p.flag = roll < 8 ? zm::Flag::Pick : roll < 12 ? zm::Flag::Reject : zm::Flag::None;
    p.deleted = rng() % 50 == 0;
    p.local = rng() % 40 == 0;
    p.meta.keywords = {"Places|Spot " + std::to_string(rng() % 300), "People|Ana"};
    if (rng() % 10 == 0) {
        auto doc = *p.develop;
        doc.light.exposure = 0.5;
        p.develop = zm::SharedSettings(doc);
    }
    return p;
}

Session& session() {
    static std::unique_ptr<Session> s = [] {
        auto made = std::make_unique<Session>();
        std::mt19937_64 rng(1);
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) (void)made->library.catalog.apply(zo::AddPhoto{photo(id, rng)});
        return made;
    }();
    return *s;
}

struct Counts {
    std::uint64_t photos = 0, edited = 0, picks = 0, rejects = 0, deleted = 0;
};

// What the command reports, without building its answer.
void bare_pass(const zorva::catalog::Catalog& catalog) {
    Counts n;
    for (const auto& [id, p] : catalog.photos()) {
        if (p->deleted) ++n.deleted;
        if (p->deleted || p->local) continue;
        ++n.photos;
        if (p->flag == zm::Flag::Pick) ++n.picks;
        if (p->flag == zm::Flag::Reject) ++n.rejects;
        if (p->is_edited()) ++n.edited;
    }
    benchmark::DoNotOptimize(n);
    auto keywords = zorva::catalog::keywords::keywords(catalog);
    auto dates = zorva::catalog::dates::date_groups(catalog);
    benchmark::DoNotOptimize(keywords);
    benchmark::DoNotOptimize(dates);
}

void BM_CatalogStats(benchmark::State& state) {
    Session& s = session();
    for (auto _ : state) {
        auto stats = s.execute("catalog.stats", nlohmann::json::object());
        benchmark::DoNotOptimize(stats);
    }
    state.counters["photos"] = static_cast<double>(PHOTOS);
}

// As the console asks while the user works: one photo changed before each question.
void BM_StatsAfterAnEdit(benchmark::State& state) {
    Session& s = session();
    std::uint64_t id = 1;
    for (auto _ : state) {
        state.PauseTiming();
        (void)s.library.catalog.apply(zo::SetRating{zm::PhotoId{id}, static_cast<std::uint8_t>(id % 6)});
        id = id % PHOTOS + 7919;
        state.ResumeTiming();
        auto stats = s.execute("catalog.stats", nlohmann::json::object());
        benchmark::DoNotOptimize(stats);
    }
}

void BM_BarePass(benchmark::State& state) {
    Session& s = session();
    for (auto _ : state) bare_pass(s.library.catalog);
}

// Both in one run, alternating: medians of 15 of each.
void BM_StatsVersusBarePass(benchmark::State& state) {
    Session& s = session();
    std::vector<double> stats, bare;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i) {
            stats.push_back(bench::seconds_of(true, [&] {
                auto answer = s.execute("catalog.stats", nlohmann::json::object());
                benchmark::DoNotOptimize(answer);
            }));
            bare.push_back(bench::seconds_of(true, [&] { bare_pass(s.library.catalog); }));
        }
    }
    state.counters["stats_ms"] = bench::median(stats) * 1e3;
    state.counters["bare_ms"] = bench::median(bare) * 1e3;
    state.counters["ratio_percent"] = 100.0 * bench::median(stats) / bench::median(bare);
}

BENCHMARK(BM_CatalogStats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsAfterAnEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsVersusBarePass)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
