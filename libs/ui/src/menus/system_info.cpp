/*
 * Collects facts about the build, processors, GPU, photo library and frame timing as label and
 * value rows, and answers the commands for system information and release notes. One function
 * gathers the rows from the session, the GPU layer, the settings and the performance figures
 * passed in; its helpers only turn values into text. The system information command returns those
 * rows as JSON and hands the same rows to a dialog unless asked not to. The release notes command
 * opens its dialog and returns the text.
 */
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/base/processors.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/gpu/gpu.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;

#if defined(__linux__)
// Fixed when the program is compiled: this and BUILD_CPU name the target of the build, not the
// machine it runs on. An x86_64 build run through translation on an ARM machine still reports
// x86_64.
constexpr std::string_view BUILD_OS = "linux";
#elif defined(__APPLE__)
constexpr std::string_view BUILD_OS = "macos";
#else
constexpr std::string_view BUILD_OS = "unknown";
#endif
#if defined(__x86_64__)
constexpr std::string_view BUILD_CPU = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view BUILD_CPU = "aarch64";
#else
constexpr std::string_view BUILD_CPU = "unknown";
#endif

// Not looked up in the catalogs: the sentence must read the same whatever a
// translator did.
constexpr std::array<std::string_view, i18n::Locale::COUNT> NO_GPU = {
    "none (CPU rendering): {}",
    "无（CPU 渲染）：{}",
    "無（使用 CPU 算繪）：{}",
    "なし（CPU描画）：{}",
    "nenhum (renderização na CPU): {}",
    "ninguna (renderizado por CPU): {}",
    "keine (CPU-Rendering): {}",
    "нет (рендеринг на CPU): {}",
    "aucun (rendu sur le processeur) : {}",
    "немає (рендеринг на ЦП): {}",
    "brak (renderowanie na CPU): {}",
    "žádné (vykreslování na CPU): {}",
    "nessuna (rendering sulla CPU): {}",
    "არცერთი (რენდერი CPU-ზე): {}",
};

// Release notes, newest first.
constexpr std::string_view RELEASE_NOTES = R"(# What's New in Kelvara Zorva

## 2026-12-01

### Library
- Albums, folders and smart albums in the sidebar, with photos dragged onto them.

### Develop
- Raw photos developed on every processor thread, with a quick picture first.
)";

// The report's member as JSON text; the count the catalog holds where the report has none
// ("library.info" answers nothing yet, and "null" told the user nothing).
std::string member_text(const json& info, std::string_view key, std::size_t counted) {
    // When the "library.info" call fails, the caller passes JSON null, which is not an object, so
    // the catalog's count is shown: 12 photos give "12".
    if (info.is_object())
        if (const auto found = info.find(key); found != info.end()) return zorva::json::dump_text(*found);
    return std::to_string(counted);
}

// Prefers "dir" to "path" and skips a member that is not a string. With neither, it gives nullopt
// and the caller leaves the row out.
std::optional<std::string> library_row(const json& info) {
    if (!info.is_object()) return std::nullopt;
    for (const auto* key : {"dir", "path"})
        if (const auto found = info.find(key); found != info.end() && found->is_string())
            return found->get<std::string>();
    return std::nullopt;
}

}  // namespace

// An adapter name wins over any reason, so the caller must pass one only when the GPU is usable.
std::string gpu_row(i18n::Locale language, const std::optional<std::string>& adapter,
                    const std::optional<std::string>& reason) {
    if (adapter) return *adapter;
    if (!reason) return "none (CPU rendering)";
    // NO_GPU is indexed by the locale's number, so its entries must stay in the enum's order. The
    // format is picked at run time, which means a malformed placeholder in a sentence would throw
    // here instead of failing the build.
    return fmt::format(fmt::runtime(NO_GPU[static_cast<std::size_t>(language)]), *reason);
}

// The order of the tests decides the text: a setting that is off hides everything else, and a GPU
// still starting is reported before any reason. Setting on, ready, not usable and reason "x" gives
// "off: x (the setting is on)".
std::string gpu_rendering_row(bool setting, bool ready, bool usable, const std::optional<std::string>& reason) {
    if (!setting) return "off";
    if (usable) return "on";
    // What the GPU row names is why the CPU renders: "no GPU found" beside the adapter it
    // skipped read as a contradiction.
    if (!ready) return "off: the GPU is still starting (the setting is on)";
    return fmt::format("off: {} (the setting is on)", reason.value_or("no GPU found"));
}

std::vector<std::pair<std::string, std::string>> system_info_rows(const ViewScope& scope, const FramePerf& perf) {
    auto info = scope.session.execute("library.info", json::object());
    // A failed call becomes JSON null instead of an error, so the other rows are still produced.
    const json library = info ? std::move(*info) : json(nullptr);
    // The processors this process may run on, which its workers are planned from.
    const auto threads = base::usable_processors();
    const bool ready = gpu::ready();
    // Availability is asked only once the GPU is ready. Both values are read once and shared, so
    // the GPU and GPU rendering rows describe the same moment.
    const bool usable = ready && gpu::available();
    const auto reason = gpu::unavailable_reason();
    const auto& settings = scope.state.settings;
    // These rows are always present and in this order. The memory budget is divided by 1048576
    // (1024 times 1024), so 536870912 reads "512 MB".
    std::vector<std::pair<std::string, std::string>> rows{
        {"Version", std::string(catalog::model::version_stamp())},
        {"System", fmt::format("{} ({})", BUILD_OS, BUILD_CPU)},
        {"CPU threads", std::to_string(threads)},
        {"GPU", gpu_row(i18n::language(), usable ? gpu::adapter_name() : std::nullopt, reason)},
        // The setting alone said "on" beside GPU "none": what renders is told.
        {"GPU rendering", gpu_rendering_row(settings.gpu, ready, usable, reason)},
        {"Memory budget", fmt::format("{:.0f} MB", static_cast<double>(engine::memory::default_budget()) / 1048576.0)},
        {"Preview size",
         settings.preview_limit == 0 ? std::string("automatic") : fmt::format("{} px", settings.preview_limit)},
        {"Photos", member_text(library, "photos", scope.session.library.catalog.photos().size())},
        {"Albums", member_text(library, "albums", scope.session.library.catalog.albums().size())},
    };
    // This row, the window renderer note and the GPU fallback appear only when there is something
    // to tell, so positions after the fixed rows vary; find a row by its label.
    if (auto dir = library_row(library)) rows.emplace_back("Library", std::move(*dir));
    if (auto note = shell::window_renderer_note()) rows.emplace_back("Window renderer", std::move(*note));
    rows.emplace_back("Frame time", fmt::format("{:.1f} ms ({:.0f} fps)", perf.frame_ms, perf.fps));
    rows.emplace_back("Frame update", fmt::format("{:.1f} ms (logic {:.1f} ms; slowest {:.0f} ms)", perf.update_ms,
                                                  perf.logic_ms, perf.max_update_ms));
    rows.emplace_back("Last loupe render", fmt::format("{:.0f} ms", scope.bridge.renderer().last_ms()));
    if (auto fallback = gpu::last_fallback()) rows.emplace_back("Last GPU fallback", std::move(*fallback));
    return rows;
}

// Gathers the rows once for both the answer and the dialog, so the two show the same figures.
Outcome arm::app_system_info(ZorvaApp& app, std::string_view, const json& params) {
    auto rows = system_info_rows(app, app.perf());
    json answered = json::array();
    // An array of label and value pairs keeps the display order; a single object keyed by label
    // would be sorted by nlohmann's default map.
    for (const auto& [label, value] : rows) answered.push_back({{"label", label}, {"value", value}});
    const auto& open = member(params, "open");
    // Only a boolean false keeps the dialog shut. A value of another type, such as the number 0,
    // opens it just as true does.
    if (!(open.is_boolean() && !open.get<bool>())) app.state().dialog = state::Dialog(state::dialogs::SystemInfo{rows});
    return answer(std::move(answered));
}
// Takes no notice of its parameters: each call opens the dialog and returns the whole text as
// Markdown.
Outcome arm::app_whats_new(const ViewScope& scope, std::string_view, const json&) {
    scope.state.dialog = state::Dialog(state::dialogs::WhatsNew{});
    return answer(json{{"text", RELEASE_NOTES}});
}

}  // namespace zorva::ui::menus
