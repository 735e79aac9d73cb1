// The per-frame key handling over the demo library: one frame's `shortcuts::handle` with
// every bindable command matched against five key events, under a keymap of 100 overrides:
//
//   frame_handling/commands  a letter, a digit, a held-down arrow, Ctrl with a letter and a
//                            key no command has (three commands run, answered at once, and
//                            the rating's toast)
//   frame_handling/idle      five presses of keys no command has: the matching alone
//
// Counters: p50_us, p99_us per frame.
// Target: p99 under 1 % of a 60 Hz frame (167 µs).
//
//   build/libs/ui/bench_shortcuts
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "fixtures/engine_answers.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
using nlohmann::json;

void frame_handling(benchmark::State& state, bool commands) {
    engine::Session session;
    engine::demo::load(session);
    ui::ZorvaApp app(std::move(session), ui::Services{});
    app.state().view = ui::state::ViewMode::Detail;
    ui::testing_support::answer_commands(app, [](std::string_view, const json&) -> std::optional<std::expected<json, ui::CommandError>> {
        return json::object();
    });
    // 100 overrides on commands without a default, on chords no default holds.
    const auto list = ui::shortcuts::bindable();
    std::size_t given = 0;
    for (std::size_t i = 0; i < list.size() && given < 100; ++i) {
        if (list[i].shortcut) continue;
        app.state().settings.keymap[std::string(list[i].id)] =
            fmt::format("Ctrl+Alt+{}F{}", given % 2 ? "Shift+" : "", 13 + given / 2 % 23);
        ++given;
    }
    const ui::shell::Modifiers none, ctrl{.ctrl = true, .command = true};
    const std::vector<ui::shell::Event> events =
        commands ? std::vector<ui::shell::Event>{ui::shell::Key{GLFW_KEY_G, true, false, none},
                                                 ui::shell::Key{GLFW_KEY_3, true, false, none},
                                                 ui::shell::Key{GLFW_KEY_RIGHT, true, true, none},
                                                 ui::shell::Key{GLFW_KEY_J, true, false, ctrl},
                                                 ui::shell::Key{GLFW_KEY_F24, true, false, none}}
                 : std::vector<ui::shell::Event>{ui::shell::Key{GLFW_KEY_F20, true, false, none},
                                                 ui::shell::Key{GLFW_KEY_F21, true, false, none},
                                                 ui::shell::Key{GLFW_KEY_F22, true, true, none},
                                                 ui::shell::Key{GLFW_KEY_F23, true, false, ctrl},
                                                 ui::shell::Key{GLFW_KEY_F24, true, false, none}};
    std::vector<double> us;
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 60;
        app.kit().begin_frame(events, time);
        const auto t0 = std::chrono::steady_clock::now();
        ui::shortcuts::handle(app, app.kit());
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        app.kit().end_frame();
    }
    std::ranges::sort(us);
    const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["bindable"] = static_cast<double>(list.size());
    state.counters["overrides"] = static_cast<double>(app.state().settings.keymap.size());
}

BENCHMARK_CAPTURE(frame_handling, commands, true)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame_handling, idle, false)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
