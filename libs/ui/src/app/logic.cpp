// The per-frame logic: fonts and theme, control requests, engine settings, the display
// profile, polls, the engine's persistence notices, screenshots and dropped files.

#include <chrono>
#include <filesystem>

#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/segmentation.h"
#include "zorva/base/log.h"
#include "zorva/base/trim.h"
#include "zorva/engine/render/display.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/gpu/gpu.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/tasks/sync.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/tasks/auto_import.h"
#include "zorva/ui/tasks/focus_scan.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/pumps.h"
#include "zorva/ui/panels/slideshow/slideshow.h"
#include "zorva/ui/tasks/recheck.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/engine/files/sidecars.h"

namespace zorva::ui {

namespace {

using nlohmann::json;
using i18n::tr;

constexpr std::string_view TARGET = "zorva_ui";

// "{} change{} saved in memory but not written to disk: {} — Kelvara Zorva will retry".
std::string unsaved_text(std::size_t count, std::string_view error) {
    return fmt::format("{} change{} saved in memory but not written to disk: {} \u2014 Kelvara Zorva will retry", count,
                       count == 1 ? "" : "s", error);
}

std::string sidecars_text(std::size_t count) {
    return fmt::format(
        "The XMP sidecars of {} photos couldn't be written (is their folder offline?). Kelvara Zorva keeps trying.",
        count);
}

theme::ThemeKind wanted_theme(const state::AppSettings& settings, std::optional<bool> system_dark) {
    return state::theme_kind_for(settings.appearance_mode, settings.dark_theme, settings.light_theme,
                                 !system_dark.value_or(true));
}

}  // namespace

void ZorvaApp::raw_input_hook(shell::Frame& frame) {
    // Ctrl-click is a secondary click (where Ctrl is not the command key).
    for (auto& event : frame.events) {
        auto* button = std::get_if<shell::PointerButton>(&event);
        if (!button || button->button != shell::Button::primary) continue;
        if (button->pressed && button->modifiers.ctrl && !button->modifiers.command) {
            button->button = shell::Button::secondary;
            secondary_held_ = true;
        } else if (!button->pressed && secondary_held_) {
            button->button = shell::Button::secondary;
            secondary_held_ = false;
        }
    }
    if (std::exchange(reset_modifiers_, false) && synthetic_modifiers_ != shell::Modifiers{}) {
        synthetic_modifiers_ = {};
        frame.events.push_back(shell::ModifiersChanged{});
    }
    std::vector<shell::Event> batch = control_.inbox.next_batch();
    if (batch.empty()) return;
    if (const auto* button = std::get_if<shell::PointerButton>(&batch.front()))
        frame.events.push_back(shell::PointerMoved{button->x, button->y});
    else if (const auto* moved = std::get_if<shell::PointerMoved>(&batch.front()))
        frame.events.push_back(shell::PointerMoved{moved->x, moved->y});
    for (const auto& event : batch) {
        const shell::Modifiers* mods = nullptr;
        bool resets = false;
        if (const auto* button = std::get_if<shell::PointerButton>(&event)) {
            mods = &button->modifiers;
            resets = !button->pressed;
        } else if (const auto* key = std::get_if<shell::Key>(&event)) {
            mods = &key->modifiers;
            resets = true;
        }
        if (!mods) continue;
        if (*mods != synthetic_modifiers_) {
            synthetic_modifiers_ = *mods;
            frame.events.push_back(shell::ModifiersChanged{*mods});
        }
        reset_modifiers_ = resets;
        break;
    }
    for (auto& event : batch) frame.events.push_back(std::move(event));
}

void ZorvaApp::logic(shell::Frame& frame) {
    i18n::set_language(state().language);
    const double started = wall_ms_();
    input_time_ = frame.time;
    chrome_.monitor_points = {static_cast<float>(frame.monitor_width), static_cast<float>(frame.monitor_height)};
    if (panels_.library_problem && session().library.storage) panels_.library_problem.reset();
    frame_work(frame, started);
    perf().logic_ms = wall_ms_() - started;
}

void ZorvaApp::frame_work(shell::Frame& frame, double now_ms) {
    const bool gui = ImGui::GetCurrentContext() != nullptr;
    // 1. Fonts: installed on the first frame, ready from the next; again for a new language.
    if (gui) {
        if (!fonts_installed_) {
            if (fonts_->update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
            theme::apply_kind(*kit_, theme::ThemeKind::Charcoal);
            fonts_installed_ = true;
            fonts_language_ = i18n::language();
            shell::request_repaint();
        } else {
            if (fonts_->update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
            if (i18n::language() != fonts_language_)
                fonts_language_ = i18n::language();
            else
                fonts_ready_ = true;
        }
        // 2. Theme.
        std::optional<bool> system_dark;
        if (services().dark_appearance) system_dark = services().dark_appearance();
        const auto kind = wanted_theme(state().settings, system_dark);
        if (theme::kind(*kit_) != kind) theme::apply_kind(*kit_, kind);
    }
    // 3. Notices (the library's warnings and the GPU check) and the file dialogs' answers.
    panels::notices::logic(*this, panels_.gpu_check, panels_.gpu, pushed_gpu_);
    file_dialogs::poll(*this, *kit_);
    // 4. The first pass of the frame: frames per second and control requests.
    if (last_frame_time_) {
        const double dt = frame.time - *last_frame_time_;
        if (dt > 0) perf().fps = 0.9 * perf().fps + 0.1 * std::min(1.0 / dt, 240.0);
    }
    last_frame_time_ = frame.time;
    drain_control(now_ms);
    // 5.-6. Settings pushed into the engine on change.
    push_engine_settings();
    // 7. Display profile.
    apply_display_profile();
    if (state().settings.display_profile.empty() && services().screen_icc) {
        if (!bridge_.profile().screen_checked || !(frame.time >= *bridge_.profile().screen_checked && frame.time < *bridge_.profile().screen_checked + 1)) {
            bridge_.profile().screen_checked = frame.time;
            apply_screen_profile();
        }
    }
    // 8. Full screen.
    fullscreen_ = frame.fullscreen;
    if (auto wanted = std::exchange(state().runtime.window_fullscreen_request, std::nullopt)) {
        shell::set_fullscreen(*wanted);
        fullscreen_ = *wanted;
    }
    if (!control_.inbox.injected().empty()) shell::request_repaint();
    // 9. Polls: the import's scan, the failures services told late, the import's batches, the
    // folder synchronisation's scan and run, the Lightroom catalog import, the recheck of
    // preview-only raws, background tasks, then the render bridge collects its finished renders.
    import::poll_scan(*this);
    if (services().late_failures)
        for (auto& text : services().late_failures->take()) toast_error(std::move(text));
    import::tick(*this);
    sync::poll(*this, *kit_);
    sync::poll_run(*this, *kit_);
    lightroom_import::tick(*this);
    recheck::tick(*this);
    tasks::poll(*this, *kit_);
    // The segmenter's finished AI masks, before the drawing runs the detail pass they schedule.
    segmentation::poll(*this);
    if (gui) bridge_.renderer().poll(*kit_, session());
    // 10. The slideshow, with what was just collected.
    panels::slideshow::tick(*this, *kit_, input_time_);
    // 11. Changes the engine could not write.
    if (auto unsaved = engine::LibraryStatus{session()}.unsaved()) {
        if (!state().runtime.unsaved_warning) {
            state().runtime.unsaved_warning = true;
            toast_for(unsaved_text(unsaved->first, unsaved->second), 6.0);
        }
        shell::request_repaint_after(2.0);
    } else if (state().runtime.unsaved_warning) {
        state().runtime.unsaved_warning = false;
        toast_for(std::string(tr("Library saved")), panels::toast::SHORT_SECONDS);
    }
    // 13. Focus return: the reload of photos edited in another program waits for "photo.reload".
    state().runtime.had_focus = frame.focused;
    // 14. The automatic import's look at its folder.
    auto_import::tick(*this);
    import::watch_cards(*this);
    // 15. The sidecar writes finished since, and those waiting tried again at most every ten
    // seconds, on the writer's thread.
    engine::Sidecars{session()}.take();
    if (!session().library.waiting_sidecars.empty()) {
        auto& last = state().runtime.last_sidecar_retry;
        const double now = input_time();
        if (!last || now < *last || now - *last >= 10.0) {
            last = now;
            engine::Sidecars{session()}.retry_unsaved_in_background();
        }
    }
    const std::size_t waiting = session().library.waiting_sidecars.size();
    if (waiting > 0) {
        shell::request_repaint_after(10.0);
        if (state().runtime.sidecars_reported == 0) toast_for(sidecars_text(waiting), 8.0);
    } else if (state().runtime.sidecars_reported > 0) {
        toast_for(std::string(tr("Wrote the XMP sidecars that were waiting")), panels::toast::SHORT_SECONDS);
    }
    state().runtime.sidecars_reported = waiting;
    // 16. Persistence, the held model set-up, then the focus-point scan at the user's pace.
    engine::LibraryFiles{session()}.persist_if_dirty();
    model_setup::pump(*this);
    focus_scan::pump(session_, panels_.caches, frame);
    // 17. The face scan and AI Denoise, at the user's pace.
    panels::faces::pump(*this, *kit_, frame);
    panels::denoise::pump(*this, *kit_, frame);
    // 18. Screenshots.
    if (!control_.inbox.shots().empty()) take_screenshots(frame, now_ms);
    // 20. Files dropped on the window.
    std::vector<std::string> dropped;
    for (auto& path : frame.dropped)
        if (!path.empty()) dropped.push_back(std::move(path));
    frame.dropped.clear();
    if (!dropped.empty()) open_paths(std::move(dropped));
}

void ZorvaApp::drain_control(double now_ms) {
    if (auto* receiver = control_.inbox.receiver()) control::drain(*this, *receiver, now_ms);
}

void ZorvaApp::push_engine_settings() {
    if (!pushed_gpu_ || *pushed_gpu_ != state().settings.gpu) {
        pushed_gpu_ = state().settings.gpu;
        (void)session().execute("app.panel_state().gpu", json{{"enabled", state().settings.gpu}});
        // The device compiles its kernels ahead of the first render that wants it.
        if (state().settings.gpu) gpu::warm_up();
    }
    const std::uint32_t mb = state().settings.memory_mb;
    if ((seen_memory_mb_ && *seen_memory_mb_ != mb) || (!seen_memory_mb_ && mb != 0)) {
        const std::uint64_t n = mb != 0 ? mb : engine::memory::default_budget() >> 20;
        (void)session().execute("app.memoryBudget", json{{"mb", n}});
    }
    seen_memory_mb_ = mb;
}

void ZorvaApp::apply_display_profile() {
    const std::string& path = state().settings.display_profile;
    if (bridge_.profile().path && *bridge_.profile().path == path) return;
    auto loaded = engine::display::Display::load_opt(path);
    if (loaded) {
        bridge_.show_through(std::move(*loaded));
        bridge_.profile().error.reset();
    } else {
        bridge_.show_through(nullptr);
        base::log::warn(TARGET, fmt::format("display profile: {}", loaded.error().message));
        toast_error(fmt::format("{}: {}", tr("Display profile not used"), loaded.error().message));
        bridge_.profile().error = loaded.error().message;
    }
    bridge_.profile().path = path;
    bridge_.profile().screen_bytes.reset();
    bridge_.profile().screen_checked.reset();
}

void ZorvaApp::apply_screen_profile() {
    if (!services().screen_icc) return;
    auto bytes = services().screen_icc();
    if (bytes && bridge_.profile().screen_bytes && *bytes == *bridge_.profile().screen_bytes) return;
    if (bytes) {
        auto display = engine::display::Display::from_bytes("screen", *bytes);
        if (display) {
            bridge_.show_through(std::make_shared<const engine::display::Display>(std::move(*display)));
        } else {
            base::log::warn(TARGET, fmt::format("screen profile: {}", display.error().message));
            bridge_.show_through(nullptr);
        }
    } else {
        if (!bridge_.profile().screen_bytes) return;
        bridge_.show_through(nullptr);
    }
    bridge_.profile().screen_bytes = std::move(bytes);
}

std::expected<void, std::string> ZorvaApp::use_display_profile(std::string_view path) {
    auto loaded = engine::display::Display::load_opt(path);
    if (!loaded) return std::unexpected(std::move(loaded.error().message));
    bridge_.show_through(std::move(*loaded));
    state().settings.display_profile = std::string(base::trim(path));
    bridge_.profile().path = state().settings.display_profile;
    bridge_.profile().error.reset();
    // Forgotten, so the screen's profile is applied again even when it has not changed.
    bridge_.profile().screen_bytes.reset();
    bridge_.profile().screen_checked.reset();
    if (state().settings.display_profile.empty()) apply_screen_profile();
    return {};
}

void ZorvaApp::open_paths(std::vector<std::string> paths) {
    // No library to import into yet: they wait for one, or for the temporary session.
    if (panels_.library_problem && !panels_.library_problem->temporary_session) {
        auto& pending = panels_.library_problem->pending_paths;
        pending.insert(pending.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
        return;
    }
    std::vector<std::string> rest;
    bool face_model_seen = false;
    for (auto& path : paths) {
        std::string ext = std::filesystem::path(path).extension().string();
        for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == ".onnx") {
            // The first model file opens the face-model install dialog; a file it cannot read is said.
            if (!face_model_seen) {
                if (auto opened = panels::faces::open_dialog(*this, path); !opened)
                    toast_for(shown_failure("faces.models.inspect", json{{"path", path}}, CommandError(opened.error())),
                              panels::toast::SHORT_SECONDS);
            }
            face_model_seen = true;
            continue;
        }
        rest.push_back(std::move(path));
    }
    auto [presets, others] = split_presets(rest);
    if (!presets.empty()) run_for_user("file.importPresets", json{{"paths", presets}});
    if (others.empty()) return;
    if (lightroom_import::running(tasks_)) {
        toast_for(std::string(tr("Finish Lightroom catalog import before adding photos")), panels::toast::SHORT_SECONDS);
        return;
    }
    if (auto started = import::start_paths(*this, others); !started) toast_error(std::move(started.error()));
}

}  // namespace zorva::ui
