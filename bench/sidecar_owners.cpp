// Who owns a shared sidecar stem, asked for 100 photos of a 500,000-photo catalog: one walk
// over every photo's path. Its peer in the same run is the least such a walk can cost, one
// pass copying every photo's path into a reused buffer. Target: within 3x of the peer.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/sidecar_naming.h"

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;

constexpr std::size_t PHOTOS = 500'000;

// Raw files with a JPEG beside every tenth, in folders of 500 photos.
const zorva::catalog::Catalog& catalog() {
    static const std::unique_ptr<zorva::catalog::Catalog> made = [] {
        auto c = std::make_unique<zorva::catalog::Catalog>();
        char path[96];
        std::uint64_t id = 1;
        for (std::size_t i = 0; id <= PHOTOS; ++i) {
            for (const char* extension : {"CR3", "JPG"}) {
                if (extension[0] == 'J' && i % 10 != 0) continue;
                std::snprintf(path, sizeof path, "/Users/ann/Pictures/2024/%04zu/IMG_%06zu.%s", i / 500, i, extension);
                const std::string text = path;
                zm::Photo p = zm::Photo::create(zm::PhotoId{id++}, zm::Source::file(text),
                                                text.substr(text.rfind('/') + 1), extension, 8192, 5464,
                                                "2025-01-01T00:00:00");
                p.kind = extension[0] == 'C' ? zm::MediaKind::Raw : zm::MediaKind::Image;
                (void)c->apply(zo::AddPhoto{std::move(p)});
            }
        }
        return c;
    }();
    return *made;
}

std::vector<zm::PhotoId> asked() {
    std::vector<zm::PhotoId> ids;
    for (std::uint64_t i = 0; i < 100; ++i) ids.push_back(zm::PhotoId{1 + i * (PHOTOS / 100)});
    return ids;
}

void stem_owners_among(benchmark::State& state) {
    const auto& c = catalog();
    const auto ids = asked();
    std::size_t owners = 0;
    for (auto _ : state) {
        const auto found = zorva::engine::sidecar::StemOwners::among(c, ids);
        owners = found.size();
        benchmark::DoNotOptimize(&found);
    }
    state.counters["owners"] = static_cast<double>(owners);
}

void copy_every_path(benchmark::State& state) {
    const auto& c = catalog();
    std::string buffer;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& [id, photo] : c.photos()) {
            if (const auto* file = photo->source.as_file()) {
                buffer.assign(file->path);
                bytes += buffer.size();
                benchmark::DoNotOptimize(buffer.data());
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

BENCHMARK(copy_every_path)->Unit(benchmark::kMillisecond);
BENCHMARK(stem_owners_among)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
