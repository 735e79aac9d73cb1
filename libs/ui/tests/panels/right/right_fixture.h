#pragma once
// The tools panel drawn alone in its 270-point column over a session of photos the test makes,
// frame by frame as the shell runs them: a pass that asks to be discarded is drawn again at
// once without its discrete events. Every command is recorded; scripted input aims at the
// registered widgets.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/gui_input.h"
#include "fixtures/sent.h"
#include "fixtures/shared_glyphs.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::testing_support::right_panel {

namespace zm = catalog::model;
using nlohmann::json;

inline zm::Photo jpeg_photo(std::uint64_t id) {
    const std::string path = std::string(ZORVA_SOURCE_DIR) + "/tests/data/exif-samples/jpg/Canon_40D.jpg";
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path), std::to_string(id) + ".jpg", "JPG", 600, 400,
                             "2026-01-02T03:04:05");
}

// A session of `count` photos, the first active and selected when `active`.
inline engine::Session session_of(std::size_t count, bool active = true) {
    engine::Session s;
    for (std::size_t i = 0; i < count; ++i) (void)s.library.catalog.apply(catalog::ops::AddPhoto{jpeg_photo(i + 1)});
    if (count > 0 && active) {
        s.library.view.active = zm::PhotoId{1};
        s.library.view.selection = {zm::PhotoId{1}};
    }
    return s;
}

// A GUI context of its own for the panel's life: made first, ended last.
class OwnGui {
public:
    OwnGui(float width, float height) : context_(ImGui::CreateContext()) {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {width, height};
    }
    ~OwnGui() { ImGui::DestroyContext(context_); }
    OwnGui(const OwnGui&) = delete;
    OwnGui& operator=(const OwnGui&) = delete;

private:
    ImGuiContext* context_;
};

class Panel {
public:
    explicit Panel(engine::Session session, float height = 900, float width = 270)
        : gui_(width, height), size_{width, height}, app(std::move(session), Services{}) {
        app.set_fonts(app_fonts());
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.push_back({std::string(id), params}); });
        draw = [this](kit::Ui& ui) { panels::right::show(app, ui); };
    }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // One frame: a pass, and its repeat when it asked to be discarded.
    void frame(std::vector<shell::Event> events = {}) {
        shell::Frame f;
        time_ += 1.0 / 60;
        f.time = time_;
        f.events = std::move(events);
        pass(f);
        if (shell::begin_repeat(f)) {
            ++repeats;
            pass(f);
        }
    }
    void frames(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) frame();
    }

    const widgets::RegistryEntry& widget(std::string_view name) const {
        const widgets::RegistryEntry* w = widgets::find(registry, name);
        if (!w) throw std::runtime_error("no widget " + std::string(name));
        return *w;
    }
    bool has(std::string_view name) const { return widgets::find(registry, name) != nullptr; }
    // The texts of the labels the last frame listed, in drawing order.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::Label) out.push_back(w.label);
        return out;
    }
    bool shows_label(std::string_view text) const {
        for (const auto& l : labels())
            if (l == text) return true;
        return false;
    }
    // The entry of the accessibility list with `role` and `label`.
    const kit::WidgetInfo* listed(kit::Role role, std::string_view label) const {
        for (const auto& w : app.kit().widgets())
            if (w.role == role && w.label == label) return &w;
        return nullptr;
    }
    // The pointer over `name` in a frame, then pressed and let go in the next.
    void press(std::string_view name) {
        const kit::Pos2 c = widget(name).rect.center();
        frame({shell::PointerMoved{c.x, c.y}});
        frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
               shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    }
    // The same and a frame after, which shows what the click changed.
    void click(std::string_view name) {
        press(name);
        frame();
    }
    std::vector<std::string> sent_ids() const {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.id);
        return out;
    }
    const develop::settings::DevelopSettings& stored() const { return **engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{1}); }

private:
    void pass(shell::Frame& f) {
        feed_gui_pointer_and_text(f.events);
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        // The keys the toolkit's text edits read: down for the frame they are pressed in.
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
        for (int key : std::exchange(release_next_, {})) io.KeysDown[key] = false;
        for (const auto& e : f.events)
            if (const auto* k = std::get_if<shell::Key>(&e); k && k->pressed && k->key >= 0 && k->key < 512) {
                io.KeysDown[k->key] = true;
                release_next_.push_back(k->key);
            }
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        ImGui::NewFrame();
        app.kit().begin_frame(f.events, f.time);
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({size_.x, size_.y});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        // Fixed, as the program's dock area is: a press on the body does not start moving it,
        // which would keep the pointer on it under the windows above.
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
        ImGui::PopStyleVar();
        kit::Ui ui(app.kit(), kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{{0, 0}, {size_.x, size_.y}},
                   kit::Id::of("panel"));
        draw(ui);
        ImGui::End();
        registry = widgets::take_registry(app.kit());
        if (auto reason = app.kit().take_discard()) shell::request_discard(f, std::move(*reason));
        app.kit().end_frame();
        if (f.discard) {
            ImGui::EndFrame();
        } else {
            ImGui::Render();
        }
    }

    OwnGui gui_;
    std::vector<int> release_next_;
    ImVec2 size_;
    double time_ = 0;

public:
    ZorvaApp app;
    std::vector<Sent> sent;
    std::function<void(kit::Ui&)> draw;
    widgets::Registry registry;
    std::size_t repeats = 0;  // passes drawn again after a discard
};

}  // namespace zorva::ui::testing_support::right_panel
