// The Rename Person plan, which the dialog makes again whenever the library or a typed name
// changes, over a 100,000-photo library in which 20,000 photos show two named faces each
// (2,000 people):
//
//   plan_rename   a name no one has yet: every face's name trimmed and lower-cased
//   plan_merge    another person's name, typed in capitals
//
//   build/libs/ui/bench_person_rename
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/ui/panels/dialogs/person_rename.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;

constexpr std::uint64_t PHOTOS = 100'000;
constexpr std::uint64_t WITH_FACES = 20'000;
constexpr std::uint64_t PEOPLE = 2'000;

std::string person(std::uint64_t n) { return fmt::format("Person {} Müller", n % PEOPLE); }

const catalog::Catalog& library() {
    static const catalog::Catalog built = [] {
        catalog::Catalog c;
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(fmt::format("/bench/{}/{}.jpg", id % 40, id)),
                                       fmt::format("{}.jpg", id), "JPG", 6000, 4000, "2026-01-02T03:04:05");
            if (id <= WITH_FACES)
                for (std::uint64_t k = 0; k < 2; ++k)
                    p.meta.regions.push_back({{0.1, 0.1, 0.3, 0.3}, meta::RegionKind::face(), person(id * 2 + k), std::nullopt});
            (void)c.apply(catalog::ops::AddPhoto{std::move(p)});
        }
        return c;
    }();
    return built;
}

void plan_rename(benchmark::State& state) {
    const auto& c = library();
    for (auto _ : state) benchmark::DoNotOptimize(ui::panels::dialogs::person_rename_plan(c, person(7), "Someone New"));
}
BENCHMARK(plan_rename)->Unit(benchmark::kMillisecond);

void plan_merge(benchmark::State& state) {
    const auto& c = library();
    for (auto _ : state) benchmark::DoNotOptimize(ui::panels::dialogs::person_rename_plan(c, person(7), "PERSON 8 MÜLLER"));
}
BENCHMARK(plan_merge)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
