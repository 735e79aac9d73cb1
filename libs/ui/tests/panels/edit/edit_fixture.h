#pragma once
// The Edit panel drawn alone in a 270-point column over a session of photos the test makes,
// with every command the panel runs recorded and scripted input aimed at its widgets.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/gui_input.h"
#include "fixtures/sent.h"
#include "fixtures/shared_glyphs.h"
#include "zorva/catalog/catalog.h"
#include "zorva/develop/control_keys.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::testing_support::edit_panel {

namespace zm = catalog::model;
using nlohmann::json;

// The kinds of photo the panel tells apart.
enum class Kind { Jpeg, RawAbsoluteWb, RawRelativeWb, PreviewOnly, RawWithLens };

inline zm::Photo photo_of(std::uint64_t id, Kind kind) {
    const bool raw = kind != Kind::Jpeg;
    // A format with a fitted camera look and no camera white-balance data reads relative.
    const char* format = kind == Kind::RawRelativeWb ? "RAF" : raw ? "DNG" : "JPG";
    const std::string name = std::to_string(id) + (raw ? (kind == Kind::RawRelativeWb ? ".raf" : ".dng") : ".jpg");
    const std::string path = kind == Kind::Jpeg
                                 ? std::string(ZORVA_SOURCE_DIR) + "/tests/data/exif-samples/jpg/Canon_40D.jpg"
                                 : "/nowhere/" + name;
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path), name, format, 600, 400, "2026-01-02T03:04:05");
    if (raw) {
        p.kind = zm::MediaKind::Raw;
        p.as_shot_wb = *zm::finite_pair(5100.0, 7.0, "white balance");
    }
    if (kind == Kind::RawRelativeWb) p.meta.camera = "FUJIFILM X-T5";
    if (kind == Kind::PreviewOnly) p.set_preview_only("Sony ARW 4.0 (lossless compressed)");
    if (kind == Kind::RawWithLens) p.embedded_lens = zm::Shared<develop::settings::EmbeddedLens>(develop::settings::EmbeddedLens{});
    return p;
}

class EditPanel {
public:
    explicit EditPanel(std::vector<Kind> kinds = {Kind::Jpeg}, float height = 2600)
        : EditPanel(session_of(kinds), Services{}, height) {}
    // Over a session of the test's own (a library on disk) and the platform services given.
    EditPanel(engine::Session session, Services services, float height = 2600)
        : alone_(270, height), app(std::move(session), std::move(services)) {
        if (const auto active = app.session().library.view.active) photo = *active;
        app.set_fonts(app_fonts());
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.push_back({std::string(id), params}); });
        app.state().open_sections = {"light"};
        frame();
        sent.clear();
    }

    static engine::Session session_of(const std::vector<Kind>& kinds) {
        engine::Session s;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            (void)s.library.catalog.apply(catalog::ops::AddPhoto{photo_of(i + 1, kinds[i])});
        if (!kinds.empty()) {
            s.library.view.active = zm::PhotoId{1};
            s.library.view.selection = {zm::PhotoId{1}};
        }
        return s;
    }

    zm::PhotoId photo{1};

    // The GUI context gets the pointer and text too, and the keys its text edits read.
    void frame(std::vector<shell::Event> events = {}) {
        feed_gui_pointer_and_text(events);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
        for (int key : std::exchange(release_next_, {})) io.KeysDown[key] = false;
        // As the application's frame: what the panels set last frame is what the canvas shows.
        app.panel_state().loupe.hover_preview = std::exchange(app.panel_state().loupe.hover_preview_next, std::nullopt);
        for (const auto& e : events) {
            // A key pressed in a frame is down for that frame, up in the next.
            if (const auto* k = std::get_if<shell::Key>(&e); k && k->pressed && k->key >= 0 && k->key < 512) {
                io.KeysDown[k->key] = true;
                release_next_.push_back(k->key);
            }
        }
        alone_.frame(
            app,
            [&](kit::Ui& ui) {
                if (custom_) return custom_(ui);
                if (!only_) return panels::edit::show(app, ui, photo);
                const auto settings = engine::DevelopReads{app.session()}.develop_of(photo);
                panels::edit::control(app, ui, **settings, *only_, true);
            },
            std::move(events));
    }
    // The frames draw the one slider of `key` in place of the panel.
    void draw_only(std::string key) { only_ = std::move(key); }
    // The frames draw `draw` in place of the panel.
    void draw_with(std::function<void(kit::Ui&)> draw) { custom_ = std::move(draw); }
    // Frames until the pointer has settled (hover states that react a frame late).
    void frames(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) frame();
    }

    const widgets::RegistryEntry& widget(std::string_view name) const {
        const widgets::RegistryEntry* w = alone_.find(name);
        if (!w) throw std::runtime_error("no widget " + std::string(name));
        return *w;
    }
    bool has(std::string_view name) const { return alone_.find(name) != nullptr; }
    // Every registered name starting with `prefix`, in drawing order.
    std::vector<std::string> names(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& e : alone_.registry)
            if (e.name.starts_with(prefix)) out.push_back(e.name);
        return out;
    }
    void click(std::string_view name, shell::Button button = shell::Button::primary, shell::Modifiers m = {}) {
        const kit::Pos2 c = widget(name).rect.center();
        frame({shell::PointerMoved{c.x, c.y}});
        frame({shell::ModifiersChanged{m}, shell::PointerButton{c.x, c.y, button, true, m},
               shell::PointerButton{c.x, c.y, button, false, m}});
        frame({shell::ModifiersChanged{{}}});
    }

    const develop::settings::DevelopSettings& stored() const { return **engine::DevelopReads{app.session()}.develop_of(photo); }
    // The photo's own document, the default one when it has none.
    develop::settings::DevelopSettings doc() const {
        const auto own = engine::DevelopReads{app.session()}.develop_of(photo);
        return own ? **own : develop::settings::DevelopSettings{};
    }
    // The photo's profile set in one step, then two frames; nothing recorded of it.
    void set_profile(std::string id, double amount = 100) {
        auto d = doc();
        d.profile.id = std::move(id);
        d.profile.amount = amount;
        ASSERT_TRUE(engine::DevelopEdits{app.session()}.set_develop(photo, d, "Profile"));
        frames(2);
        sent.clear();
    }
    // An imported LUT profile in the library's list (its file is not read here).
    void add_lut(std::string id, std::string name, std::string group) {
        app.session().library.prefs.lut_profiles.push_back({std::move(id), std::move(name), std::move(group), "/x.cube"});
    }
    std::vector<std::string> undo_labels() const {
        std::vector<std::string> out;
        for (const auto& step : app.session().library.stacks.undo) out.push_back(step.label);
        return out;
    }
    std::vector<std::string> sent_ids() const {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.id);
        return out;
    }

    Alone alone_;
    std::optional<std::string> only_;
    std::function<void(kit::Ui&)> custom_;
    std::vector<int> release_next_;
    ZorvaApp app;
    std::vector<Sent> sent;
};

}  // namespace zorva::ui::testing_support::edit_panel
