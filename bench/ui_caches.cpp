// The derived-data caches over a 100,000-photo catalog (400 folders, a day's group per 250
// photos, 2,000 keywords in two levels, a named face on every tenth photo, a plain and a
// smart album):
//
//   lookups_after_rating   one frame of every aspect-tested lookup (date groups, folder
//                          tree, keyword tree, person names, counts) after a rating edit;
//                          only the lookups are timed
//   full_recomputation     the same five values computed afresh, same run
//
// Target: the lookups take at most 1 % of the full recomputation.
//
//   build/libs/ui/bench_ui_caches
#include <benchmark/benchmark.h>

#include <chrono>

#include <fmt/format.h>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/ui/app/caches.h"
#include "zorva/ui/app/catalog_views.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;
namespace zo = catalog::ops;

constexpr std::uint64_t PHOTOS = 100'000;

const catalog::Catalog& library() {
    static const catalog::Catalog built = [] {
        catalog::Catalog c;
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            auto p = zm::Photo::create(zm::PhotoId{id},
                                       zm::Source::file(fmt::format("/bench/{:03}/{}/{}.jpg", id % 40, id % 10, id)),
                                       fmt::format("{}.jpg", id), "JPG", 6000, 4000, "2026-01-02T03:04:05");
            const std::uint64_t day = (id - 1) / 250;
            p.captured = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:00", 2000 + day / 336, 1 + day / 28 % 12,
                                     1 + day % 28, id / 60 % 24, id % 60);
            p.meta.camera = fmt::format("Camera {}", id % 12);
            p.meta.keywords = {fmt::format("place {}|spot {}", id % 50, id % 2000), fmt::format("theme {}", id % 7)};
            if (id % 10 == 0)
                p.meta.regions.push_back({{0.2, 0.2, 0.4, 0.4}, meta::RegionKind::face(),
                                          fmt::format("Person {}", id % 300), std::nullopt});
            p.flag = id % 17 == 0 ? zm::Flag::Pick : zm::Flag::None;
            (void)c.apply(zo::AddPhoto{std::move(p)});
        }
        zm::Album plain;
        plain.id = zm::AlbumId{1};
        plain.name = "Plain";
        for (std::uint64_t id = 1; id <= PHOTOS; id += 100) plain.photos.push_back(zm::PhotoId{id});
        (void)c.apply(zo::AddAlbum{plain});
        zm::Album smart;
        smart.id = zm::AlbumId{2};
        smart.name = "Rated";
        smart.smart.emplace().rating = 3;
        (void)c.apply(zo::AddAlbum{smart});
        return c;
    }();
    return built;
}

void lookups_after_rating(benchmark::State& state) {
    catalog::Catalog c = library();
    ui::Caches caches;
    std::uint64_t next = 1;
    const auto frame = [&] {
        benchmark::DoNotOptimize(caches.date_groups(c));
        benchmark::DoNotOptimize(caches.folder_tree(c));
        benchmark::DoNotOptimize(caches.keyword_tree(c));
        benchmark::DoNotOptimize(caches.person_names(c));
        benchmark::DoNotOptimize(caches.counts(c));
    };
    frame();  // filled once
    for (auto _ : state) {
        next = next * 6364136223846793005ULL + 1442695040888963407ULL;
        (void)c.apply(zo::SetRating{zm::PhotoId{1 + next % PHOTOS}, static_cast<std::uint8_t>(next % 6)});
        const auto started = std::chrono::steady_clock::now();
        frame();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(lookups_after_rating)->UseManualTime()->Unit(benchmark::kMicrosecond);

void full_recomputation(benchmark::State& state) {
    const catalog::Catalog& c = library();
    const ui::CatalogViews views;
    for (auto _ : state) {
        benchmark::DoNotOptimize(views.date_groups(c));
        benchmark::DoNotOptimize(views.folder_tree(c));
        benchmark::DoNotOptimize(views.keyword_tree(c));
        benchmark::DoNotOptimize(views.people(c));
        benchmark::DoNotOptimize(views.counts(c));
    }
}
BENCHMARK(full_recomputation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
