// Typing "beach" into the search field, one key every few frames, over a library of 100,000
// or 500,000 photos (records the benchmark writes into the session's catalog, its query index built as
// an open builds it; the photos' files are missing, as the grid then only draws placeholders).
// The application runs on OpenGL (llvmpipe under Xvfb), 1920 × 1080, the photo grid showing.
//
// Counters, per key ("b", "be", ... "beach": the search text once the key is in):
// update_ms_<text> (the application's `logic` plus `ui` in the frame that took the key, where
// the filter runs) and worst_present_ms_<text> (the longest time from one frame's start to the
// next over the frames from that key to the next); update_p50_ms, update_p99_ms and
// present_p99_ms over every frame counted, shown (the photos the last search leaves) and
// warm_frames (the frames before the first key).
// Targets, those of the frame loop: update < 8 ms in every frame; presented < 16 ms.
//
// A photographer types into a window that has long been shown: before the first key the
// pointer moves over the grid, a cell's hover drawn each frame, until the window draws its
// frames in part (a window draws its first few drawn frames whole; idle frames draw nothing,
// so the first layout's frames alone would leave the first keys drawn whole), then rests
// off the cells for a few frames.
//
//   tests/support/with-xvfb -screen 0 1920x1080x24 -- build/libs/ui/bench_search_typing --benchmark_filter=/500000
//
// Nothing is written to disk but an empty temporary folder the photos' paths point into.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "ui_app_window.h"
#include "percentiles.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
namespace fs = std::filesystem;
namespace zm = catalog::model;

constexpr int WIDTH = 1920, HEIGHT = 1080;
constexpr std::size_t WARM = 20;      // frames before the pointer moves (fonts, first layout)
constexpr std::size_t HOVERS = 120;   // frames the pointer may move before the keys, at most
constexpr std::size_t REST = 6;       // frames from the pointer's rest to the first key
constexpr std::size_t PER_KEY = 8;    // frames from one key to the next
// Two cells of the grid's first row the pointer moves between, and a spot below the grid where
// it rests (nothing it hovers there draws between the keys).
constexpr std::array<ui::shell::PointerMoved, 2> OVER_CELLS{{{700, 260}, {960, 260}}};
constexpr ui::shell::PointerMoved AT_REST{960, 1070};
constexpr std::string_view TYPED = "beach";

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A photographer's mix: a few cameras and lenses, titles and keywords from short lists.
engine::Session library(const fs::path& folder, std::size_t photos) {
    static constexpr std::array<const char*, 6> CAMERAS{"Canon EOS R5", "Sony ILCE-7M4", "NIKON Z 8",
                                                        "FUJIFILM X-T5", "Canon EOS 5D Mark IV", "iPhone 15 Pro"};
    static constexpr std::array<const char*, 5> LENSES{"RF 24-70mm F2.8 L IS USM", "FE 85mm F1.8",
                                                       "NIKKOR Z 24-120mm f/4 S", "XF33mmF1.4 R LM WR", ""};
    static constexpr std::array<const char*, 12> KEYWORDS{"Travel|Spain", "Travel|France", "Travel|Japan", "Family",
                                                          "Dogs",         "Cats",          "Beach",        "Mountains",
                                                          "Birthday",     "City|Night",    "Food",         "Portrait"};
    static constexpr std::array<const char*, 4> TITLES{"", "Sunset at the beach", "Old town", "Morning hike"};
    std::mt19937_64 rng(42);
    engine::Session s = engine::Session().with_fs();
    for (std::size_t i = 1; i <= photos; ++i) {
        const std::string name = fmt::format("IMG_{:06}.CR3", i);
        const auto day = rng() % 3650;
        const std::string when = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", 2015 + day / 365, 1 + day % 365 / 31 % 12,
                                             1 + day % 28, rng() % 24, rng() % 60, rng() % 60);
        auto p = zm::Photo::create(zm::PhotoId{i}, zm::Source::file((folder / name).string()), name, "CR3", 8192, 5464, when);
        p.kind = zm::MediaKind::Raw;
        p.captured = when;
        p.rating = static_cast<std::uint8_t>(rng() % 6);
        p.meta.camera = CAMERAS[rng() % CAMERAS.size()];
        p.meta.lens = LENSES[rng() % LENSES.size()];
        p.meta.title = TITLES[rng() % TITLES.size()];
        p.meta.iso = static_cast<std::uint32_t>(100u << (rng() % 7));
        for (int k = 0; k < 3; ++k) p.meta.keywords.emplace_back(KEYWORDS[rng() % KEYWORDS.size()]);
        if (!s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)})) std::abort();
    }
    s.library.catalog.build_query_index();
    return s;
}

void BM_typing(benchmark::State& state) {
    std::string made = (fs::temp_directory_path() / "zorva-bench-typing-XXXXXX").string();
    if (!::mkdtemp(made.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path folder = made;
    for (auto _ : state) {
        ui::ZorvaApp app(library(folder, static_cast<std::size_t>(state.range(0))), ui::Services{});
        app.state().view = ui::state::ViewMode::PhotoGrid;
        std::vector<double> updates, presents;
        std::array<double, TYPED.size()> key_update{}, key_present{};
        std::optional<double> last_start;
        // The first key's frame: known once the window draws in part (or the moves ran out).
        std::optional<std::size_t> first_key;
        std::uint64_t presented = 0;
        const auto script = [&](ui::ZorvaApp& a, std::size_t frame, ui::testing::AppFrame& next) {
            const double now = seconds();
            next.time = static_cast<double>(frame) / 60;
            if (!first_key) {
                last_start = now;
                // Drawn since the last look, and only part of the window: the window draws in part.
                const auto figures = ui::shell::frame_figures();
                const bool drew_in_part = figures.presented > presented && figures.last_damage_share < 1;
                presented = figures.presented;
                if (frame >= WARM && (drew_in_part || frame >= WARM + HOVERS)) {
                    first_key = frame + REST;
                    next.events.push_back(AT_REST);
                } else if (frame >= WARM) {
                    next.events.push_back(OVER_CELLS[frame % 2]);
                }
                return true;
            }
            const std::size_t warm = *first_key;
            if (frame == warm - 2) a.chrome().focus_search = true;
            if (frame > warm) {
                const std::size_t key = (frame - warm - 1) / PER_KEY;
                const double present = last_start ? (now - *last_start) * 1e3 : 0;
                updates.push_back(a.perf().update_ms);
                presents.push_back(present);
                if ((frame - warm - 1) % PER_KEY == 0) key_update[key] = a.perf().update_ms;
                key_present[key] = std::max(key_present[key], present);
            }
            last_start = now;
            if (frame > warm + PER_KEY * TYPED.size()) return false;
            if (frame >= warm && (frame - warm) % PER_KEY == 0 && (frame - warm) / PER_KEY < TYPED.size())
                next.events.push_back(ui::shell::Text{std::string(1, TYPED[(frame - warm) / PER_KEY])});
            return true;
        };
        const auto ran = ui::testing::run_app(app, script, WIDTH, HEIGHT, ui::shell::Renderer::glow);
        const std::string typed = app.session().library.view.filter.text;
        const bool indexed = app.session().library.catalog.query_index_ready();
        const std::size_t shown = app.session().library.catalog.count(app.session().library.view.filter);
        (void)app.shutdown(std::chrono::seconds(10));
        if (!ran) {
            state.SkipWithError(ran.error().c_str());
            break;
        }
        if (typed != TYPED || !indexed) {
            state.SkipWithError(fmt::format("the search holds '{}'{}", typed, indexed ? "" : ", the index not ready").c_str());
            break;
        }
        for (std::size_t k = 0; k < TYPED.size(); ++k) {
            const std::string text(TYPED.substr(0, k + 1));
            state.counters["update_ms_" + text] = key_update[k];
            state.counters["worst_present_ms_" + text] = key_present[k];
        }
        state.counters["update_p50_ms"] = bench::p50_p99(updates).first;
        state.counters["update_p99_ms"] = bench::p50_p99(updates).second;
        state.counters["present_p99_ms"] = bench::p50_p99(presents).second;
        state.counters["shown"] = static_cast<double>(shown);
        state.counters["warm_frames"] = static_cast<double>(first_key.value_or(0));
    }
    std::error_code error;
    fs::remove_all(folder, error);
}
BENCHMARK(BM_typing)->Name("typing/beach")->Arg(100'000)->Arg(500'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
