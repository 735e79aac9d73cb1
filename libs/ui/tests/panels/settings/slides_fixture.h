#pragma once
// The settings window's Slideshow tab drawn alone in a tall window, with the commands it sent
// recorded, over an in-memory demo library or a library on disk; and the gestures its tests
// use: presses held over frames, typing, keys and the colour picker.

#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "panels/settings/tabs_fixture.h"
#include "shared_tools.h"
#include "zorva/engine/library/prefs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

namespace zorva::ui::testing_support {

inline constexpr float SLIDES_HEIGHT = 7000;

// What a case does to its widget: a click, black picked in its colour picker, a press at the
// start or the end of its track, or a text typed and Enter.
enum class SlideAct { Click, PickBlack, TrackStart, TrackEnd, Type };

struct Slides : SettingsTabs {
    explicit Slides(ZorvaApp given = demo_app()) : SettingsTabs("slideshow", std::move(given), true, SLIDES_HEIGHT) {
        // The keys a text field reads from the toolkit, as the window shell maps them.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        ImGui::GetIO().KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    }

    engine::Session& session() { return app.session(); }
    std::vector<catalog::model::PhotoId> photo_ids() const {
        std::vector<catalog::model::PhotoId> ids;
        for (const auto& [id, photo] : app.session().library.catalog.photos()) ids.push_back(id);
        return ids;
    }
    // Frames apart, so that two presses never make a double click.
    void pause(int frames = 30) {
        for (int i = 0; i < frames; ++i) frame();
    }
    kit::Pos2 centre(std::string_view name) const {
        const auto* w = find(name);
        EXPECT_TRUE(w) << name << " is not drawn";
        return w ? w->rect.center() : kit::Pos2{-1, -1};
    }
    // The point `share` (0 … 1) of the way along the slider's track.
    kit::Pos2 along(std::string_view name, float share) const {
        const auto* w = find(name);
        EXPECT_TRUE(w) << name << " is not drawn";
        if (!w) return {-1, -1};
        constexpr float KNOB = 6;
        return {w->rect.min.x + KNOB + share * (w->rect.width() - 2 * KNOB), w->rect.center().y};
    }
    void press(kit::Pos2 at) {
        frame({shell::PointerMoved{at.x, at.y}});
        frame({shell::PointerButton{at.x, at.y, shell::Button::primary, true, {}}});
    }
    void move(kit::Pos2 at) { frame({shell::PointerMoved{at.x, at.y}}); }
    void release(kit::Pos2 at) {
        frame({shell::PointerButton{at.x, at.y, shell::Button::primary, false, {}}});
        frame();
    }
    // A key pressed in one frame and let go in the next, for the shell and the toolkit;
    // `held` looks at the frame of the press.
    void key(int glfw_key, shell::Modifiers m = {}, const std::function<void()>& held = {}) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[glfw_key] = true;
        frame({shell::Key{glfw_key, true, false, m, std::nullopt}});
        if (held) held();
        io.KeysDown[glfw_key] = false;
        frame({shell::Key{glfw_key, false, false, m, std::nullopt}});
    }
    // The text of the field registered as `name`.
    std::optional<std::string> field_text(std::string_view name) const {
        const auto* at = find(name);
        if (!at) return std::nullopt;
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::TextInput && w.rect.min.x == at->rect.min.x && w.rect.min.y == at->rect.min.y)
                return w.value.value_or("");
        return std::nullopt;
    }
    // Clicks the text field and types `text` at its end (the caller empties a stored text
    // it wants replaced).
    void type_into(std::string_view name, const std::string& text) {
        pause(30);
        ASSERT_TRUE(click(name));
        frame({shell::Text{text}});
    }
    // Opens the colour button's picker and drags its square to the lower left: black.
    void pick_black(std::string_view name) {
        pause(30);
        ASSERT_TRUE(click(name));
        frame();
        std::optional<kit::Pos2> square;
        for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
            if (popup.Window) square = kit::Pos2{popup.Window->Pos.x + 30, popup.Window->Pos.y + 30};
        ASSERT_TRUE(square) << "no colour picker opened for " << name;
        press(*square);
        for (int i = 1; i <= 10; ++i) move({square->x - 100.0f * i, square->y + 100.0f * i});
        release({square->x - 1000, square->y + 1000});
        key(GLFW_KEY_ESCAPE);
    }
    bool drawn(std::string_view name) const { return find(name) != nullptr; }
    void act(const std::string& widget, SlideAct a, const std::string& typed = {}) {
        switch (a) {
            case SlideAct::Click: ASSERT_TRUE(click(widget)); break;
            case SlideAct::PickBlack: pick_black(widget); break;
            case SlideAct::TrackStart: click_at(track_start(widget)); break;
            case SlideAct::TrackEnd: click_at(track_end(widget)); break;
            case SlideAct::Type:
                type_into(widget, typed);
                key(GLFW_KEY_ENTER);
                frame();
                break;
        }
    }
    // What the slider `name` shows ("22.5 %"), empty when it is not drawn.
    std::string shows(std::string_view name) const {
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::Slider && w.label == name) return w.value.value_or("");
        return {};
    }
    // The ends of a slider's track: pressed there, it takes its minimum or maximum.
    kit::Pos2 track_start(std::string_view name) const {
        const auto* w = find(name);
        EXPECT_TRUE(w) << name << " is not drawn";
        return w ? kit::Pos2{w->rect.min.x + 1, w->rect.center().y} : kit::Pos2{-1, -1};
    }
    kit::Pos2 track_end(std::string_view name) const {
        const auto* w = find(name);
        EXPECT_TRUE(w) << name << " is not drawn";
        return w ? kit::Pos2{w->rect.max.x - 1, w->rect.center().y} : kit::Pos2{-1, -1};
    }
    // A press and release at `at`, apart from any earlier press.
    void click_at(kit::Pos2 at) {
        pause(30);
        press(at);
        release(at);
    }
};

// What a case sent: nothing when `wanted` is none; else only `command`, once, with `wanted` (a
// colour picker may answer more than once on its way to black: the last is what stays).
inline void expect_sent(const std::vector<Sent>& sent, std::string_view command, const std::optional<nlohmann::json>& wanted,
                        SlideAct act) {
    if (!wanted) {
        EXPECT_TRUE(sent.empty()) << zorva::json::dump_text(sent.front().params);
        return;
    }
    ASSERT_FALSE(sent.empty());
    for (const Sent& s : sent) EXPECT_EQ(s.id, command);
    EXPECT_EQ(sent.back().params, *wanted);
    if (act != SlideAct::PickBlack) EXPECT_EQ(sent.size(), 1u);
}

inline std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The tab over an empty library in a folder of its own, with one photo added.
struct SlidesOnDisk {
    zorva_test::TempDir dir;
    std::filesystem::path folder = dir / "Library";
    std::filesystem::path prefs = folder / std::string(engine::library::PREFS_FILE);
    std::unique_ptr<Slides> tab;

    SlidesOnDisk() {
        engine::Session s;
        EXPECT_TRUE(engine::LibraryFiles{s}.open_library(folder, false));
        tab = std::make_unique<Slides>(ZorvaApp(std::move(s), Services{}));
    }
    Slides& t() { return *tab; }
    std::string bytes() const { return file_text(prefs); }
};

}  // namespace zorva::ui::testing_support
