/*
 * Builds a session around one photo, hands it to the app and plays input to it frame by frame.
 * Every gesture helper ends in frame(), which moves a simulated clock on and passes the events to
 * the GUI. Commands the app sends meanwhile reach one shared list through a callback, and tests
 * read that list whole or by id. Positions for the next gesture come from what the app has already
 * drawn, so after a state change a frame must run before they are asked for.
 */
#pragma once
// The application's loupe with one photo, drawn in a GUI context without a window and driven
// by synthetic pointer and key input, with every command it sends recorded.

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui_frames.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app.h"
#include "zorva/ui/panels/detail_geometry.h"
#include "zorva/ui/state.h"
#include "shared_glyphs.h"

namespace zorva::ui::testing_support {

struct SentCommand {
    std::string id;
    nlohmann::json params;
};

inline shell::Modifiers with_shift() {
    shell::Modifiers m;
    m.shift = true;
    return m;
}
inline shell::Modifiers with_command() {
    shell::Modifiers m;
    // Both flags are set, so code that looks at either one sees the key held.
    m.ctrl = m.command = true;
    return m;
}

class LoupeFrames {
public:
    // Photo 1 of w × h pixels (its file is nowhere: renders fail, commands that need no
    // pixels work) with `settings`, active, in the loupe with `panel` open; `edit` changes the
    // record before it is added.
    explicit LoupeFrames(develop::settings::DevelopSettings settings = {}, state::RightPanel panel = state::RightPanel::Crop,
                         std::uint32_t w = 600, std::uint32_t h = 400,
                         const std::function<void(catalog::model::Photo&)>& edit = {})
        : app([&] {
              engine::Session s;
              auto p = catalog::model::Photo::create(catalog::model::PhotoId{1}, catalog::model::Source::file("/nowhere/1.jpg"),
                                                     "1.jpg", "JPG", w, h, "2026-01-02T03:04:05");
              p.develop = catalog::model::SharedSettings(std::move(settings));
              // Runs after the settings are in place, so it can still replace them, and before the
              // photo enters the catalog. An empty function is skipped.
              if (edit) edit(p);
              (void)s.catalog.apply(catalog::ops::AddPhoto{p});
              s.view.active = catalog::model::PhotoId{1};
              s.view.selection = {catalog::model::PhotoId{1}};
              return ZorvaApp(std::move(s), Services{});
          }()) {
        app.fonts = app_fonts();
        app.state.view = state::ViewMode::Detail;
        app.state.right = panel;
        app.state.filmstrip = false;
        app.state.navigator = false;
        // The callback holds `this`, so the object must stay where it was built: a copied or moved
        // one would still record into the first.
        app.on_command = [this](std::string_view id, const nlohmann::json& params) {
            sent.push_back({std::string(id), params});
        };
        // The opening frames give the app its layout, which map() and widget() read. What it sends
        // while settling is dropped, so a test starts from an empty list.
        frame();
        frame();
        sent.clear();
    }

    void frame(std::vector<shell::Event> events = {}) {
        time_ += 1.0 / 60;
        gui_.frame(app, time_, std::move(events));
    }
    // Draws nothing: the time shows at the next frame, so wait(0.5) puts that frame about 0.517 s
    // after the last one.
    void wait(double seconds) { time_ += seconds; }

    // Pointer gestures in points; each step is a frame.
    void press(kit::Pos2 p, shell::Modifiers m = {}) {
        frame({shell::PointerMoved{p.x, p.y}, shell::PointerButton{p.x, p.y, shell::Button::primary, true, m}});
    }
    void move(kit::Pos2 p) { frame({shell::PointerMoved{p.x, p.y}}); }
    void release(kit::Pos2 p, shell::Modifiers m = {}) {
        frame({shell::PointerMoved{p.x, p.y}, shell::PointerButton{p.x, p.y, shell::Button::primary, false, m}});
    }
    // From x 100 to 400 in three steps the pointer is pressed at 100, moves to 200, 300 and 400,
    // and is released at 400, over five frames. The modifiers go with the press and the release,
    // not with the moves.
    void drag(kit::Pos2 from, kit::Pos2 to, shell::Modifiers m = {}, int steps = 3) {
        press(from, m);
        for (int i = 1; i <= steps; ++i)
            move({from.x + (to.x - from.x) * static_cast<float>(i) / static_cast<float>(steps),
                  from.y + (to.y - from.y) * static_cast<float>(i) / static_cast<float>(steps)});
        release(to, m);
    }
    // Press and release share one frame, unlike press() followed by release(), which takes two.
    void click(kit::Pos2 p, shell::Modifiers m = {}) {
        frame({shell::PointerMoved{p.x, p.y}, shell::PointerButton{p.x, p.y, shell::Button::primary, true, m},
               shell::PointerButton{p.x, p.y, shell::Button::primary, false, m}});
    }
    void key(int glfw_key, shell::Modifiers m = {}) {
        frame({shell::Key{glfw_key, true, false, m}, shell::Key{glfw_key, false, false, m}});
    }

    std::optional<NamedRect> widget(const std::string& name) const {
        for (const auto& w : app.widget_registry)
            if (w.name == name) return w;
        return std::nullopt;
    }
    // Throws on an unknown name, so the test stops there instead of clicking at a made-up place.
    kit::Pos2 centre_of(const std::string& name) const {
        const auto w = widget(name);
        if (!w) throw std::runtime_error("no widget " + name);
        return {w->x + w->width / 2, w->y + w->height / 2};
    }
    // The loupe's mapping of this frame.
    panels::detail::CanvasMap map() const {
        const auto photo = app.session.catalog.photo(catalog::model::PhotoId{1});
        // Fullscreen overrides the open Crop panel here.
        const bool crop_mode = app.state.right == state::RightPanel::Crop && !app.state.fullscreen;
        // Needs a drawn frame: the rectangle is read without a check.
        const auto& r = *app.image_rect;
        return panels::detail::CanvasMap::make(panels::detail::frame_of(*photo, *photo->develop, !crop_mode),
                                               kit::Rect::from_min_size({r.x, r.y}, {r.width, r.height}));
    }
    kit::Pos2 screen(double x, double y) const { return map().screen(x, y); }
    const develop::settings::DevelopSettings& settings() const {
        return *app.session.catalog.photo(catalog::model::PhotoId{1})->develop;
    }

    std::vector<SentCommand> sent_as(std::string_view id) const {
        std::vector<SentCommand> out;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(out), [&](const SentCommand& c) { return c.id == id; });
        return out;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& c : sent) out.push_back(c.id);
        return out;
    }

    ZorvaApp app;
    std::vector<SentCommand> sent;

private:
    Gui gui_{1200, 800};
    double time_ = 0;
};

}  // namespace zorva::ui::testing_support
