// Applying a read catalog of 100,000 photos to an empty library in memory (apply_prepared,
// with a photo import report made by hand that imported none of them), next to
// Session::commit of a prebuilt batch of the same 100,000 "addPhoto" operations. Each round
// times both back to back on fresh sessions, so the ratio compares rounds under one load.
//
//   empty      no develop settings and no XMP packets: apply_ms, commit_ms, apply_over_commit
//              (target: at most 1.5)
//   settings   a Lua settings text and an XMP packet per photo: apply_ms, photos_per_s, and the
//              stages timed on their own over the same photos: xmp_ms (parse_sidecar and
//              merge_into), lua_ms (the develop conversion), ops_ms (the rest: matching,
//              records, the operations and their commit)
//   ahead      the same photos with their develop settings and XMP packets worked out before, as the
//              import job does on its own thread (lightroom_ahead.h): ahead_ms (that work, on the
//              parallel pool), apply_ms (what is left for the session's thread), photos_per_s
//
// The application runs on the session's thread with no progress, so its time is a pause of
// the user interface.
//
//   build/libs/engine/bench_lightroom_apply

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/migrate/lightroom_ahead.h"
#include "zorva/engine/migrate/lightroom_apply.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/migrate/lightroom_develop.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sidecar_read.h"

namespace {

namespace lc = zorva::engine::lightroom_catalog;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::Session;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t PHOTOS = 100'000;
constexpr std::string_view CATALOG = "/Volumes/Photos/Main.lrcat";

const std::string LUA =
    "s = { Exposure2012 = 0.35, Contrast2012 = -999999, Highlights2012 = -40, Shadows2012 = 25, "
    "WhiteBalance = \"As Shot\", CropLeft = 0.1, CropTop = 0.05, CropRight = 0.9, CropBottom = 0.95, CropAngle = 2.5, "
    "ToneCurvePV2012 = { 0, 0, 64, 60, 192, 200, 255, 255, }, }";

std::string packet(std::int64_t n) {
    return fmt::format(
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
        R"(xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/" xmp:Rating="{}" crs:Vibrance="+12">)"
        R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Photo {}</rdf:li></rdf:Alt></dc:title>)"
        R"(<dc:subject><rdf:Bag><rdf:li>Trip</rdf:li><rdf:li>Day {}</rdf:li></rdf:Bag></dc:subject>)"
        R"(</rdf:Description></rdf:RDF></x:xmpmeta>)",
        n % 6, n, n % 30);
}

lc::CatalogImport make_import(bool settings) {
    lc::CatalogImport import;
    import.catalog_path = std::string(CATALOG);
    import.photos.reserve(PHOTOS);
    for (std::int64_t n = 1; n <= PHOTOS; ++n) {
        lc::CatalogPhoto p;
        p.id_local = n;
        p.id_global = fmt::format("5D1C{:08X}-0000-4000-8000-{:012}", n, n);
        p.original_path = fmt::format("/Volumes/Photos/2024/{:02}/IMG_{:06}.JPG", n % 12 + 1, n);
        p.original_access = lc::OriginalAccess::opened();
        p.image = zorva::foreign::catalog_rows::CatalogRow::of({{"id_local", n},
                                      {"rootFile", n},
                                      {"id_global", p.id_global},
                                      {"captureTime", "2024-06-01T10:00:00"},
                                      {"colorLabels", n % 3 == 0 ? "Red" : ""},
                                      {"fileFormat", "JPG"},
                                      {"fileWidth", std::int64_t{6000}},
                                      {"fileHeight", std::int64_t{4000}},
                                      {"orientation", n % 4 == 0 ? "BC" : "AB"},
                                      {"pick", std::int64_t{n % 5 == 0}},
                                      {"rating", n % 6}});
        if (settings) {
            p.develop_settings = LUA;
            p.xmp = packet(n);
        }
        import.photos.push_back(std::move(p));
    }
    return import;
}

const lc::CatalogImport& import_of(bool settings) {
    static const lc::CatalogImport plain = make_import(false);
    static const lc::CatalogImport full = make_import(true);
    return settings ? full : plain;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What the application adds to an empty library: one "addPhoto" per photo, built beforehand.
zo::Op prebuilt_batch(Session& s, const lc::CatalogImport& import) {
    zo::Batch batch;
    batch.ops.reserve(import.photos.size());
    for (const auto& p : import.photos) {
        auto record = zm::Photo::create(s.library.catalog.alloc_photo_id(), zm::Source::file(p.original_path),
                                        p.original_path.substr(p.original_path.rfind('/') + 1), "JPG", 6000, 4000,
                                        std::string(Session::FIXED_TIME));
        record.rating = static_cast<std::uint8_t>(p.id_local % 6);
        batch.ops.emplace_back(zo::AddPhoto{std::move(record)});
    }
    return zo::Op(std::move(batch));
}

double apply_once(const lc::CatalogImport& import, lc::Ahead ahead = {}) {
    Session s;
    lc::CatalogImport copy = import;
    lc::ApplyInput input;
    input.ahead = std::move(ahead);
    const auto start = Clock::now();
    auto applied = lc::apply_prepared(s, std::move(copy), std::move(input));
    const double ms = ms_since(start);
    if (!applied) throw std::runtime_error(applied.error().message());
    benchmark::DoNotOptimize(applied->report);
    return ms;
}

void BM_Empty(benchmark::State& state) {
    const auto& import = import_of(false);
    double apply_ms = 0, commit_ms = 0;
    for (auto _ : state) {
        apply_ms += apply_once(import);
        Session s;
        zo::Op batch = prebuilt_batch(s, import);
        const auto start = Clock::now();
        if (!s.commit("Add Photos", std::move(batch))) throw std::runtime_error("commit refused");
        const double ms = ms_since(start);
        commit_ms += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["apply_ms"] = apply_ms / rounds;
    state.counters["commit_ms"] = commit_ms / rounds;
    state.counters["apply_over_commit"] = apply_ms / commit_ms;
}

void BM_Settings(benchmark::State& state) {
    const auto& import = import_of(true);
    const zorva::foreign::crs::Target target{zorva::foreign::crs::Target::Kind::Rendered};
    const std::string clock(Session::FIXED_TIME);
    double apply_ms = 0, xmp_ms = 0, lua_ms = 0;
    for (auto _ : state) {
        const double ms = apply_once(import);
        apply_ms += ms;
        state.SetIterationTime(ms / 1000.0);

        std::vector<zm::Photo> records(import.photos.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            records[i] = zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file(import.photos[i].original_path), "x.JPG",
                                           "JPG", 6000, 4000, clock);
        auto start = Clock::now();
        for (std::size_t i = 0; i < records.size(); ++i) {
            auto data = zorva::engine::sidecar::parse_sidecar(import.photos[i].xmp, target);
            if (!data) throw std::runtime_error(data.error().message);
            if (data->develop) zorva::foreign::catalog_rows::strip_xmp_sentinels(data->develop->partial.get());
            zorva::engine::sidecar::merge_into(records[i], *data, clock);
        }
        xmp_ms += ms_since(start);
        std::vector<std::string> warnings;
        lc::UnmappedMap unmapped;
        start = Clock::now();
        for (std::size_t i = 0; i < records.size(); ++i)
            lc::convert_develop(records[i], import.photos[i], target, clock, warnings, unmapped);
        lua_ms += ms_since(start);
        if (!warnings.empty()) throw std::runtime_error(warnings.front());
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["apply_ms"] = apply_ms / rounds;
    state.counters["photos_per_s"] = static_cast<double>(PHOTOS) * rounds / (apply_ms / 1000.0);
    state.counters["xmp_ms"] = xmp_ms / rounds;
    state.counters["lua_ms"] = lua_ms / rounds;
    state.counters["ops_ms"] = (apply_ms - xmp_ms - lua_ms) / rounds;
}

void BM_Ahead(benchmark::State& state) {
    const auto& import = import_of(true);
    // Every record is made from its row: a rendered 6000 by 4000 photo.
    lc::Shapes shapes;
    for (const auto& p : import.photos)
        shapes.emplace(p.id_local, lc::RecordShape{{zorva::foreign::crs::Target::Kind::Rendered}, 1.5});
    const zorva::base::CancelFlag never{false};
    double ahead_ms = 0, apply_ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        lc::Ahead ahead = lc::work_ahead(import, shapes, never);
        ahead_ms += ms_since(start);
        if (ahead.size() != import.photos.size()) throw std::runtime_error("photos left out of the work ahead");
        const double ms = apply_once(import, std::move(ahead));
        apply_ms += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ahead_ms"] = ahead_ms / rounds;
    state.counters["apply_ms"] = apply_ms / rounds;
    state.counters["photos_per_s"] = static_cast<double>(PHOTOS) * rounds / (apply_ms / 1000.0);
}

BENCHMARK(BM_Empty)->Name("empty")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Settings)->Name("settings")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_Ahead)->Name("ahead")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
