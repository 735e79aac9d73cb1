// Presets added to a session's list: 10,000 into a list holding 10,000 of the user's, and
// 20,000 into 20,000, in the same run. Every new preset shares its name and group with one
// already there (so its settings are compared once) and has a blank id (so one is made).
// Target: the second at most 2.5x the first, the id set and the (name, group) index keeping
// the work linear.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/presets/develop_presets.h"

namespace {

using zorva::engine::DevelopPresets;

using zorva::develop::presets::Preset;

std::vector<Preset> made(int count, double exposure) {
    std::vector<Preset> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.push_back({"", "Preset " + std::to_string(i), "Group " + std::to_string(i % 50),
                       nlohmann::json{{"light", {{"exposure", exposure}, {"contrast", i % 100}}}}, false, false});
    return out;
}

void BM_AddPresets(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    zorva::engine::Session base;
    DevelopPresets{base}.add_presets(made(count, 0.5));
    const auto held = base.library.presets.presets;
    const auto incoming = made(count, 1.0);
    // Made and dropped while the clock stops.
    std::optional<zorva::engine::Session> s;
    std::vector<std::string> ids;
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        ids.clear();
        s.emplace();
        s->library.presets.presets = held;
        auto batch = incoming;
        state.ResumeTiming();
        ids = DevelopPresets{*s}.add_presets(std::move(batch));
        benchmark::DoNotOptimize(ids.data());
        state.PauseTiming();
        if (ids.size() != static_cast<std::size_t>(count)) state.SkipWithError("presets were dropped");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddPresets)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
