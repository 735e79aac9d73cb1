// "library.autoImportScan" on the UI thread, with a watched folder listed by the caller as
// 10,000, 100,000 and 1,000,000 entries, over a library of 100,000 photos: every file new
// (none ready yet), and every file ready with "start": false (the import parameters built,
// the files marked as handed out). Beside it, in the same run, the least such a scan must
// do: the catalog's paths and the listing's paths hashed into sets. The ratio counter is
// the command over that peer, from the medians of both, in the thread's processor time.

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "timing.h"
#include "zorva/engine/session.h"

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::Session;
using Json = nlohmann::json;

constexpr std::uint64_t PHOTOS = 100'000;
constexpr int ROUNDS = 7;

std::string watched_file(std::uint64_t i) { return "/media/ann/CARD/DCIM/100CANON/IMG_" + std::to_string(i) + ".CR3"; }

Session& session() {
    static std::unique_ptr<Session> s = [] {
        auto made = std::make_unique<Session>();
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            const std::string name = "DSC" + std::to_string(id) + ".ARW";
            (void)made->library.catalog.apply(zo::AddPhoto{zm::Photo::create(
                zm::PhotoId{id}, zm::Source::file("/home/ann/Pictures/2025/" + std::to_string(id % 300) + "/" + name),
                name, "ARW", 6000, 4000, "2025-01-02T10:00:00")});
        }
        // Any folder that exists will do: the scans are given their listing.
        (void)made->execute("library.autoImport", Json{{"folder", "/"}});
        return made;
    }();
    return *s;
}

Json listing_of(std::uint64_t entries) {
    Json listing = Json::array();
    for (std::uint64_t i = 0; i < entries; ++i) listing.push_back(Json::array({watched_file(i), 1'000'000 + i}));
    return listing;
}

// The peer: both path sets, as a scan needs them to tell new files from known ones.
void hash_paths(const Session& s, const Json& listing) {
    std::unordered_set<std::string_view> known;
    known.reserve(s.library.catalog.photos().size());
    for (const auto& [id, photo] : s.library.catalog.photos())
        if (const auto* file = photo->source.as_file()) known.insert(file->path);
    std::unordered_set<std::string> listed;
    listed.reserve(listing.size());
    for (const Json& entry : listing) listed.insert(entry[0].get<std::string>());
    benchmark::DoNotOptimize(known);
    benchmark::DoNotOptimize(listed);
}

enum class Ready { None, All };

void BM_AutoImportScan(benchmark::State& state, Ready ready) {
    Session& s = session();
    const auto entries = static_cast<std::uint64_t>(state.range(0));
    const Json listing = listing_of(entries);
    std::vector<double> scans, peers;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            // Not timed: the files seen before as the round needs them, and the parameters the
            // UI hands over (moved in, as the frame loop does).
            auto& pending = s.library.auto_import_scan.files;
            pending.clear();
            if (ready == Ready::All)
                for (std::uint64_t i = 0; i < entries; ++i)
                    pending[watched_file(i)] = zorva::engine::AutoImportFile{.size = 1'000'000 + i};
            Json params{{"listing", listing}};
            if (ready == Ready::All) params["start"] = false;
            scans.push_back(bench::seconds_of(true, [&] {
                auto answer = s.execute("library.autoImportScan", std::move(params));
                benchmark::DoNotOptimize(answer);
            }));
            peers.push_back(bench::seconds_of(true, [&] { hash_paths(s, listing); }));
        }
    }
    state.counters["scan_ms"] = bench::median(scans) * 1e3;
    state.counters["hash_sets_ms"] = bench::median(peers) * 1e3;
    state.counters["ratio"] = bench::median(scans) / bench::median(peers);
}

BENCHMARK_CAPTURE(BM_AutoImportScan, none_ready, Ready::None)
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AutoImportScan, all_ready_start_false, Ready::All)
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
