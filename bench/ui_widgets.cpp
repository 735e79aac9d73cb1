// Building one frame of the develop panel's widgets on the CPU, against the toolkit's own
// widgets in the same run:
//
//   ours  122 sliders (every row of the control table), 200 text buttons and 83 icon buttons
//         through the kit, with the theme applied and the widget registry taken each frame;
//   peer  as many SliderFloat and Button calls of Dear ImGui, laid out the same way.
//
// Both run inside a toolkit frame without a window (NewFrame to EndFrame; nothing is
// rendered to pixels). Counters: µs per frame, the best run of each (other work on a shared
// machine only adds time), x_peer (ours over the peer; target at most 2) and allocations per
// frame (operator new calls after the first frames) of each.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "count_allocations.h"
#include "windowless_gui.h"
#include "zorva/develop/controls.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace {

using namespace zorva::ui;
using zorva::develop::controls::CONTROLS;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr float WIDTH = 1600, HEIGHT = 4000;
constexpr std::size_t COLUMNS = 4, TEXT_BUTTONS = 200;
constexpr float COLUMN_WIDTH = WIDTH / COLUMNS;
constexpr std::size_t ROWS = (CONTROLS.size() + COLUMNS - 1) / COLUMNS;

struct Labels {
    std::vector<std::string> buttons, keys;
    Labels() {
        for (std::size_t i = 0; i < TEXT_BUTTONS; ++i) {
            buttons.push_back("Button " + std::to_string(i));
            keys.push_back("b" + std::to_string(i));
        }
    }
};

void ours(kit::Context& ctx, const Labels& labels, std::vector<double>& values, double time) {
    ImGui::NewFrame();
    shell::Frame frame;
    frame.time = time;
    frame.width = static_cast<int>(WIDTH);
    frame.height = static_cast<int>(HEIGHT);
    ctx.run(frame, [&](kit::Ui& ui) {
        if (theme::kind(ctx) != theme::ThemeKind::Charcoal) theme::apply_kind(ctx, theme::ThemeKind::Charcoal);
        for (std::size_t c = 0; c < COLUMNS; ++c) {
            const kit::Rect column = kit::Rect::from_min_size({c * COLUMN_WIDTH, 0}, {COLUMN_WIDTH, ROWS * 50.0f});
            ui.child_at(column, kit::Direction::TopDown, [&](kit::Ui& col) {
                for (std::size_t i = c * ROWS; i < std::min(CONTROLS.size(), (c + 1) * ROWS); ++i) {
                    const widgets::SliderOut out = widgets::slider(col, CONTROLS[i], true, std::nullopt, values[i]);
                    if (out.changed) values[i] = *out.changed;
                }
            });
        }
        ui.horizontal_wrapped([&](kit::Ui& row) {
            for (std::size_t i = 0; i < TEXT_BUTTONS; ++i) widgets::text_button(row, labels.keys[i], labels.buttons[i], i % 7 == 0);
        });
        ui.horizontal_wrapped([&](kit::Ui& row) {
            for (std::size_t i = 0; i < icons::ICON_COUNT; ++i)
                widgets::icon_button(row, labels.keys[i], static_cast<icons::Icon>(i), false, true, "Crop", 28, 28);
        });
        benchmark::DoNotOptimize(widgets::take_registry(ctx));
    });
    ImGui::EndFrame();
}

void peer(const Labels& labels, std::vector<float>& values) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({WIDTH, HEIGHT});
    ImGui::Begin("##peer", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    for (std::size_t c = 0; c < COLUMNS; ++c) {
        for (std::size_t i = c * ROWS; i < std::min(CONTROLS.size(), (c + 1) * ROWS); ++i) {
            ImGui::SetCursorScreenPos({c * COLUMN_WIDTH + 24, static_cast<float>(i - c * ROWS) * 49.0f});
            ImGui::SetNextItemWidth(COLUMN_WIDTH - 46);
            const auto& spec = CONTROLS[i];
            ImGui::SliderFloat(spec.id.data(), &values[i], static_cast<float>(spec.min), static_cast<float>(spec.max), "%.2f");
        }
    }
    ImGui::SetCursorScreenPos({0, ROWS * 50.0f});
    float x = 0;
    const auto wrap = [&](float w) {
        if (x > 0 && x + w <= WIDTH) {
            ImGui::SameLine();
        } else {
            x = 0;
        }
        x += w + 8;
    };
    for (std::size_t i = 0; i < TEXT_BUTTONS; ++i) {
        wrap(ImGui::CalcTextSize(labels.buttons[i].c_str()).x + 16);
        ImGui::Button(labels.buttons[i].c_str());
    }
    x = 0;
    for (std::size_t i = 0; i < icons::ICON_COUNT; ++i) {
        wrap(28);
        ImGui::PushID(static_cast<int>(i));
        ImGui::Button("##icon", {28, 28});
        ImGui::PopID();
    }
    ImGui::End();
    ImGui::EndFrame();
}

void BM_widget_frame_vs_imgui(benchmark::State& state) {
    // Tall enough that nothing is clipped away.
    const zorva::bench::WindowlessGui gui(WIDTH, HEIGHT);
    i18n::set_language(i18n::Locale::English);
    kit::Context ctx;
    const Labels labels;
    std::vector<double> values;
    std::vector<float> peer_values;
    for (const auto& c : CONTROLS) {
        values.push_back(c.default_value);
        peer_values.push_back(static_cast<float>(c.default_value));
    }
    double time = 0;
    // Warm: the first frames grow the toolkit's buffers and fill the memory.
    for (int i = 0; i < 3; ++i) {
        ours(ctx, labels, values, time += 1.0 / 60);
        peer(labels, peer_values);
    }
    double best_ours = std::numeric_limits<double>::infinity(), best_peer = best_ours;
    std::size_t ours_allocations = 0, peer_allocations = 0;
    for (auto _ : state) {
        zorva_test::AllocationCount a;
        double t = seconds();
        ours(ctx, labels, values, time += 1.0 / 60);
        best_ours = std::min(best_ours, seconds() - t);
        ours_allocations = std::max(ours_allocations, a.count());

        zorva_test::AllocationCount b;
        t = seconds();
        peer(labels, peer_values);
        best_peer = std::min(best_peer, seconds() - t);
        peer_allocations = std::max(peer_allocations, b.count());
    }
    state.counters["ours_us"] = best_ours * 1e6;
    state.counters["imgui_us"] = best_peer * 1e6;
    state.counters["x_peer"] = best_ours / best_peer;
    state.counters["allocs_ours"] = static_cast<double>(ours_allocations);
    state.counters["allocs_imgui"] = static_cast<double>(peer_allocations);
}
BENCHMARK(BM_widget_frame_vs_imgui)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
