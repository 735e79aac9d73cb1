#include "zorva/ui/app.h"

#include <algorithm>
#include <chrono>

#include <imgui.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/ui/control.h"
#include "zorva/ui/i18n.h"
#include "zorva/ui/import.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/theme.h"

namespace zorva::ui {

using i18n::tr;

ZorvaApp::ZorvaApp(engine::Session session_, Services services_)
    : session(std::move(session_)), services(std::move(services_)) {}

void ZorvaApp::with_control(control::QueueReceiver receiver) {
    control = std::make_shared<control::ControlLink>(control::ControlLink{std::move(receiver), {}});
}

void ZorvaApp::drain_control() {
    if (control) control::drain(*this, *control);
}

void ZorvaApp::raw_input_hook(shell::Frame& frame) {
    const auto alone = [](const shell::Event& event) {
        return std::holds_alternative<shell::PointerMoved>(event) || std::holds_alternative<shell::PointerButton>(event) ||
               std::holds_alternative<shell::MouseWheel>(event);
    };
    if (synthetic.empty()) return;
    if (alone(synthetic.front())) {
        if (const auto* button = std::get_if<shell::PointerButton>(&synthetic.front()))
            frame.events.push_back(shell::PointerMoved{button->x, button->y});
        frame.events.push_back(std::move(synthetic.front()));
        synthetic.pop_front();
    } else {
        while (!synthetic.empty() && !alone(synthetic.front())) {
            const auto* key = std::get_if<shell::Key>(&synthetic.front());
            const bool release = key && !key->pressed;
            frame.events.push_back(std::move(synthetic.front()));
            synthetic.pop_front();
            if (release) break;
        }
    }
    if (!synthetic.empty()) shell::request_repaint();
}

void ZorvaApp::logic(shell::Frame& frame) {
    const auto started = std::chrono::steady_clock::now();
    if (perf.last_time && frame.time > *perf.last_time)
        perf.fps = 0.9 * perf.fps + 0.1 * std::min(1.0 / (frame.time - *perf.last_time), 240.0);
    perf.last_time = frame.time;
    i18n::set_language(state.language);
    // Fonts first: the theme's text styles name their families.
    if (ImGui::GetCurrentContext()) {
        if (fonts->update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
        // Charcoal on the first frame; afterwards the theme the settings ask for, applied only
        // when it changes. This platform reports no light or dark appearance: "auto" is dark.
        const std::optional<theme::ThemeKind> in_force = theme::kind(*kit);
        const theme::ThemeKind wanted =
            in_force ? state::theme_kind_for(state.settings.appearance_mode, state.settings.dark_theme,
                                             state.settings.light_theme, false)
                     : theme::ThemeKind::Charcoal;
        if (in_force != wanted) theme::apply_kind(*kit, wanted);
    }
    drain_control();
    if (std::exchange(quit_requested, false) && panels::notices::may_close(*this)) shell::close();
    session.persist_if_dirty();
    perf.logic_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void ZorvaApp::open_paths(std::vector<std::string> paths) {
    if (paths.empty()) return;
    if (auto started = import::start_paths(*this, paths); !started)
        base::log::warn("zorva_ui", fmt::format("opening files: {}", started.error()));
}

std::expected<nlohmann::json, std::string> ZorvaApp::run_typed(std::string_view id, nlohmann::json params) {
    auto outcome = session.execute(id, std::move(params));
    if (!outcome) {
        status = outcome.error().message();
        return std::unexpected(status);
    }
    return std::move(*outcome);
}

std::expected<nlohmann::json, std::string> ZorvaApp::run(std::string_view id, nlohmann::json params) {
    return run_typed(id, std::move(params));
}

bool ZorvaApp::shutdown(std::chrono::milliseconds) { return true; }

void ZorvaApp::ui(shell::Frame& frame) {
    const auto started = std::chrono::steady_clock::now();
    draw(frame);
    perf.frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    perf.max_update_ms = std::max(perf.max_update_ms, perf.frame_ms + perf.logic_ms);
    if (auto text = shell::last_copied()) copied = std::move(text);
}

void ZorvaApp::draw(shell::Frame& frame) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##main", nullptr, flags);
    widget_rects.clear();
    const auto record = [this](std::string name) {
        const ImVec2 min = ImGui::GetItemRectMin(), size = ImGui::GetItemRectSize();
        widget_rects.push_back({std::move(name), min.x, min.y, size.x, size.y});
    };
    ImGui::TextUnformatted(tr("Kelvara Zorva").data());
    if (ImGui::Button(tr("Undo").data())) (void)run("edit.undo", nlohmann::json::object());
    record("edit.undo");
    ImGui::SameLine();
    if (ImGui::Button(tr("Redo").data())) (void)run("edit.redo", nlohmann::json::object());
    record("edit.redo");
    ImGui::Separator();
    if (library_problem) {
        ImGui::TextUnformatted(tr("The library couldn't be opened").data());
        // Texts of the user's and the system's own may hold characters not baked yet.
        kit::note_drawn(library_problem->path);
        kit::note_drawn(library_problem->error);
        if (!library_problem->path.empty()) ImGui::TextWrapped("%s", library_problem->path.c_str());
        ImGui::TextWrapped("%s", library_problem->error.c_str());
        if (!library_problem->pending_paths.empty())
            ImGui::Text("%s %zu", tr("Waiting to be imported:").data(), library_problem->pending_paths.size());
    } else {
        const bool on_disk = session.library && session.library->persistent;
        const std::string folder = on_disk ? session.library->folder.string() : std::string(tr("in memory"));
        kit::note_drawn(folder);
        ImGui::Text("%s %s", tr("Library:").data(), folder.c_str());
        ImGui::Text("%s %zu", tr("Photos:").data(), session.catalog.photos().size());
    }
    kit::note_drawn(status);
    if (!status.empty()) ImGui::TextWrapped("%s", status.c_str());
    if (!notices.empty()) {
        ImGui::Separator();
        std::optional<std::size_t> dismissed;
        for (std::size_t i = 0; i < notices.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            kit::note_drawn(notices[i]);
            ImGui::TextWrapped("%s", notices[i].c_str());
            if (ImGui::SmallButton(tr("Dismiss").data())) dismissed = i;
            ImGui::PopID();
        }
        if (dismissed) notices.erase(notices.begin() + static_cast<std::ptrdiff_t>(*dismissed));
    }
    (void)frame;
    ImGui::End();
}

namespace panels::notices {
bool may_close(ZorvaApp&) { return true; }
}  // namespace panels::notices

}  // namespace zorva::ui
