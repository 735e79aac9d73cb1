// The keywording views over a 100,000-photo library with 20,000 listed keywords four levels
// deep, for a selection of 10,000 photos carrying 20 keywords each (the others carry two):
//
//   chips, grouped, ticks, offers   one computation each over the selection
//   lower_case_pass                 only lower-casing the selection's keyword texts, same run
//
// Target: chips, grouped, ticks and offers each take at most 3x the lower-casing pass.
//
//   build/libs/ui/bench_keywords
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/ui/panels/keywording.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;
namespace zo = catalog::ops;
namespace kwv = ui::keywording;

constexpr std::uint64_t PHOTOS = 100'000;
constexpr std::uint64_t SELECTED = 10'000;
constexpr std::uint64_t KEYWORDS = 20'000;
constexpr std::uint64_t PER_PHOTO = 20;

// Integer division nests the levels: n = 4321 gives "Region 2|Área 21|Place 216|Kw 4321". Over all
// n that makes 10 regions, 100 areas and 1,000 places, with 20 keywords in each place.
std::string keyword(std::uint64_t n) {
    return fmt::format("Region {}|Área {}|Place {}|Kw {}", n / 2000, n / 200, n / 20, n);
}

struct Bench {
    catalog::Catalog catalog;
    std::vector<zm::PhotoId> selection;
};

// Built on the first call and shared read-only. The benchmarks fetch it before their loops, so
// building is not timed.
const Bench& bench() {
    static const Bench built = [] {
        Bench b;
        for (std::uint64_t n = 0; n < KEYWORDS; ++n)
            (void)b.catalog.apply(zo::SetKeyword{keyword(n), catalog::keywords::KeywordInfo{}});
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(fmt::format("/bench/{}/{}.jpg", id % 40, id)),
                                       fmt::format("{}.jpg", id), "JPG", 6000, 4000, "2026-01-02T03:04:05");
            const std::uint64_t count = id <= SELECTED ? PER_PHOTO : 2;
            // Photo 1 gets keywords 7, 1004, 2001 and so on up to 18950. The offsets stay below
            // 20,000 (19 * 997 = 18,943), so no photo repeats a keyword. Within the selection a
            // keyword reaches at most 20 photos.
            for (std::uint64_t k = 0; k < count; ++k) p.meta.keywords.push_back(keyword((id * 7 + k * 997) % KEYWORDS));
            (void)b.catalog.apply(zo::AddPhoto{std::move(p)});
        }
        // Exactly the photos given `PER_PHOTO` keywords above, in ascending id order.
        for (std::uint64_t id = 1; id <= SELECTED; ++id) b.selection.push_back(zm::PhotoId{id});
        return b;
    }();
    return built;
}

// The baseline: one key for each of the selection's 200,000 keyword texts. Summing the sizes gives
// the loop a result that must be kept. The lookup is dereferenced directly, so `SELECTED` may not
// exceed `PHOTOS`.
void lower_case_pass(benchmark::State& state) {
    const auto& b = bench();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto id : b.selection)
            for (const auto& k : b.catalog.find_photo(id)->meta.keywords) bytes += catalog::keywords::key_of(k).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(lower_case_pass)->Unit(benchmark::kMillisecond);

void chips(benchmark::State& state) {
    const auto& b = bench();
    for (auto _ : state) benchmark::DoNotOptimize(kwv::chips(b.catalog, b.selection));
}
BENCHMARK(chips)->Unit(benchmark::kMillisecond);

void grouped(benchmark::State& state) {
    const auto& b = bench();
    // Computed before the loop, so the time covers the grouping alone.
    const auto chips = kwv::chips(b.catalog, b.selection);
    state.counters["chips"] = static_cast<double>(chips.size());
    for (auto _ : state) benchmark::DoNotOptimize(kwv::grouped(chips));
}
BENCHMARK(grouped)->Unit(benchmark::kMillisecond);

void ticks(benchmark::State& state) {
    const auto& b = bench();
    for (auto _ : state) benchmark::DoNotOptimize(kwv::Ticks::of(b.catalog, b.selection));
}
BENCHMARK(ticks)->Unit(benchmark::kMillisecond);

// Works from the catalog, two current keywords and a typed text, not from the selection. Ignoring
// case, "kw 123" occurs in 111 listed keywords: 123, 1230 to 1239 and 12300 to 12399.
void offers(benchmark::State& state) {
    const auto& b = bench();
    const std::vector<std::string> current = {keyword(1), keyword(2)};
    for (auto _ : state) benchmark::DoNotOptimize(kwv::offers(b.catalog, current, "kw 123"));
}
BENCHMARK(offers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
