/*
 * Test support that builds a session of generated photos, wraps it in a running app and lets a
 * test act on it by widget name or label. Names are looked up in the app's registry and labels in
 * the toolkit's widget list; the rectangle found becomes pointer events at its centre, passed
 * through one shared frame function. Commands the app reports come back through a callback into a
 * list that tests compare with expected entries. Lookups reflect what the app last registered, so
 * a change in the session or state needs another frame before its widgets can be found.
 */
#pragma once
// An application over a small library drawn frame by frame in a GUI context without a
// window, with the commands it runs recorded and input aimed at the widgets it registers.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gui_frames.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app.h"
#include "zorva/ui/state.h"
#include "shared_glyphs.h"

namespace zorva::ui::testing_support {

struct Sent {
    std::string id;
    nlohmann::json params;
    bool operator==(const Sent&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print entries when a
// comparison fails.
inline void PrintTo(const Sent& s, std::ostream* os) { *os << s.id << ' ' << s.params.dump(); }

inline catalog::model::Photo bar_photo(std::uint64_t id) {
    auto p = catalog::model::Photo::create(catalog::model::PhotoId{id},
                                           catalog::model::Source::file("/nowhere/" + std::to_string(id) + ".jpg"),
                                           std::to_string(id) + ".jpg", "JPG", 600, 400, "2026-01-02T03:04:05");
    // Six consecutive ids share a capture day: ids 1 to 6 give 2026-03-01, id 7 gives 2026-03-02.
    // Ids from 1 to 186 stay within March's 31 days.
    p.captured = fmt::format("2026-03-{:02}T10:00:00", 1 + (id - 1) / 6);
    return p;
}

inline engine::Session bar_session(std::uint64_t photos, const std::function<void(catalog::model::Photo&)>& tweak = {}) {
    engine::Session s;
    for (std::uint64_t id = 1; id <= photos; ++id) {
        auto p = bar_photo(id);
        // The tweak must run before the photo is copied into the operation below.
        if (tweak) tweak(p);
        (void)s.catalog.apply(catalog::ops::AddPhoto{p});
    }
    // Photos of one day carry equal capture times, so this key alone does not order them among
    // themselves.
    s.view.sort.key = catalog::query::SortKey::CaptureDate;
    s.view.sort.ascending = true;
    return s;
}

class BarsFixture {
public:
    explicit BarsFixture(engine::Session session, float width = 1300, float height = 800)
        : gui_(width, height), app(std::move(session), Services{}) {
        app.fonts = app_fonts();
        app.state.view = state::ViewMode::PhotoGrid;
        app.state.thumb_size = 160;
        // The callback holds this fixture's address, so the fixture must stay where it was
        // constructed.
        app.on_command = [this](std::string_view id, const nlohmann::json& params) {
            sent.push_back({std::string(id), params});
        };
        frame();
        frame();
        // Commands run while the first two frames settle are dropped, so a test starts with an
        // empty record.
        sent.clear();
    }

    // The toolkit's own widgets (text edits, sub-menus) read the GUI context's input: it gets
    // the frame's pointer and text too, the buttons as they stand at the frame's end.
    void frame(std::vector<shell::Event> events = {}) {
        time_ += 1.0 / 60;
        ImGuiIO& io = ImGui::GetIO();
        for (const auto& e : events) {
            if (const auto* m = std::get_if<shell::PointerMoved>(&e)) io.MousePos = {m->x, m->y};
            if (const auto* b = std::get_if<shell::PointerButton>(&e)) {
                io.MousePos = {b->x, b->y};
                // Primary maps to index 0, secondary to 1 and any other button to 2. A later event
                // for the same button overwrites an earlier one.
                io.MouseDown[b->button == shell::Button::primary ? 0 : b->button == shell::Button::secondary ? 1 : 2] =
                    b->pressed;
            }
            if (const auto* t = std::get_if<shell::Text>(&e)) io.AddInputCharactersUTF8(t->text.c_str());
        }
        // The events are moved away here, so the loop that mirrors them into the GUI context has
        // to come first.
        gui_.frame(app, time_, std::move(events));
    }
    // A click over two frames, so that the toolkit's own widgets see the press.
    void press_then_release(const std::string& name) {
        const NamedRect w = widget(name);
        // The centre is fixed before the press, so the release lands on the same point even if the
        // press changes the layout.
        const float x = w.x + w.width / 2, y = w.y + w.height / 2;
        frame({shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::primary, true, {}}});
        frame({shell::PointerButton{x, y, shell::Button::primary, false, {}}});
    }
    // Draws nothing; the next frame sees the jump plus its own sixtieth of a second.
    void wait(double seconds) { time_ += seconds; }

    // Returns the first match and throws if there is none, which fails the test at once. The
    // reference points into the registry, so copy it before drawing another frame.
    const NamedRect& widget(const std::string& name) const {
        for (const auto& w : app.widget_registry)
            if (w.name == name) return w;
        throw std::runtime_error("no widget " + name);
    }
    bool has(const std::string& name) const {
        return std::any_of(app.widget_registry.begin(), app.widget_registry.end(),
                           [&](const NamedRect& w) { return w.name == name; });
    }
    // The toolkit's record of the widget drawn at the registered widget's place.
    const kit::WidgetInfo* info(const std::string& name) const {
        // Matches left, top and width to within half a pixel, ignoring height; null means the
        // toolkit drew nothing there.
        const NamedRect& w = widget(name);
        for (const auto& i : app.kit->widgets())
            if (std::abs(i.rect.min.x - w.x) < 0.5f && std::abs(i.rect.min.y - w.y) < 0.5f &&
                std::abs(i.rect.width() - w.width) < 0.5f)
                return &i;
        return nullptr;
    }
    const kit::WidgetInfo* labelled(std::string_view label) const {
        for (const auto& i : app.kit->widgets())
            if (i.label == label) return &i;
        return nullptr;
    }

    // Press and release share one frame, so the GUI context's button state ends up released; use
    // press_then_release for widgets that read that state.
    void click_at(float x, float y, shell::Button button = shell::Button::primary) {
        frame({shell::PointerMoved{x, y}, shell::PointerButton{x, y, button, true, {}},
               shell::PointerButton{x, y, button, false, {}}});
    }
    void click(const std::string& name, shell::Button button = shell::Button::primary) {
        const NamedRect w = widget(name);
        click_at(w.x + w.width / 2, w.y + w.height / 2, button);
    }
    // Clicks the widget the toolkit drew under `label`.
    void click_label(std::string_view label) {
        const kit::WidgetInfo* w = labelled(label);
        if (!w) throw std::runtime_error("no widget labelled " + std::string(label));
        const kit::Rect r = w->rect;
        click_at(r.center().x, r.center().y);
    }
    void hover(const std::string& name) {
        const NamedRect w = widget(name);
        frame({shell::PointerMoved{w.x + w.width / 2, w.y + w.height / 2}});
    }
    // Copies the matching commands in the order they were sent; empty if none ran.
    std::vector<Sent> sent_of(std::string_view id) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.id == id) out.push_back(s);
        return out;
    }

private:
    // Declared before the app so that it is constructed first and destroyed last.
    Gui gui_;
    double time_ = 0;

public:
    ZorvaApp app;
    std::vector<Sent> sent;
};

}  // namespace zorva::ui::testing_support
