/*
 * Translates pointer and widget requests into synthetic shell events appended to `app.synthetic`,
 * and supplies the parameter readers the other control code uses. Widget methods look up a
 * rectangle in `app.widget_rects`, work out a point in it and then share the click and drag
 * builders with the plain coordinate methods. Event order in the queue matters: a move comes
 * before the press it positions, and each press is followed by its release. Requests that queue
 * events also ask for a repaint.
 */
#include "control_input.h"

#include <cmath>

#include <fmt/format.h>

#include "zorva/ui/app.h"
#include "zorva/ui/shell.h"

namespace zorva::ui::control {

namespace {

using nlohmann::json;

// A value of the wrong type is treated like a missing one, so "x": "12" gives the fallback and no
// error.
float number(const json& params, std::string_view key, float fallback) {
    const json& value = param(params, key);
    return value.is_number() ? static_cast<float>(value.get<double>()) : fallback;
}

// Only the exact string "right" selects the secondary button; other values, including unknown
// names, mean primary.
shell::Button button_of(const json& params) {
    const json& value = param(params, "button");
    return value.is_string() && value.get_ref<const std::string&>() == "right" ? shell::Button::secondary
                                                                                : shell::Button::primary;
}

// A count of 2 queues five events: one move, then press, release, press, release. A count of 0
// queues the move alone.
void push_clicks(ZorvaApp& app, float x, float y, std::uint64_t count, shell::Button button, shell::Modifiers mods) {
    app.synthetic.push_back(shell::PointerMoved{x, y});
    for (std::uint64_t i = 0; i < count; ++i) {
        app.synthetic.push_back(shell::PointerButton{x, y, button, true, mods});
        app.synthetic.push_back(shell::PointerButton{x, y, button, false, mods});
    }
}

}  // namespace

// Returns a reference into `params`, so the caller must keep `params` alive while using it. An
// absent key, an explicit null and a `params` that is no object all read as null, which lets
// callers chain lookups without testing each level.
const json& param(const json& params, std::string_view key) {
    // Static, because the reference handed out must outlive the call.
    static const json absent;
    if (!params.is_object()) return absent;
    auto it = params.find(key);
    return it == params.end() ? absent : *it;
}

shell::Modifiers modifiers(const json& params) {
    // Held means exactly JSON true; 1 and "true" do not count.
    const auto held = [&](std::string_view key) { return param(params, key) == json(true); };
    shell::Modifiers out;
    out.alt = held("alt");
    out.ctrl = held("ctrl");
    out.shift = held("shift");
    // The shortcut modifier; on Linux it is Ctrl.
    out.command = held("cmd");
    if (out.command) out.ctrl = true;
    return out;
}

json rect_json(const NamedRect& rect) {
    // JSON has no form for NaN or infinity, so such a coordinate becomes null and the array keeps
    // its four entries.
    const auto finite = [](float v) { return std::isfinite(v) ? json(v) : json(nullptr); };
    return json::array({finite(rect.x), finite(rect.y), finite(rect.width), finite(rect.height)});
}

// Queues a move to the start, a primary press, the interpolated moves and a release at the end
// point: steps + 3 events for one step or more.
void push_drag(ZorvaApp& app, std::uint64_t steps, shell::Modifiers mods, float x0, float y0, float x1, float y1) {
    // Zero steps would leave out the move to the end point and divide nothing, so at least one
    // step is made.
    const std::uint64_t m = std::max<std::uint64_t>(steps, 1);
    app.synthetic.push_back(shell::PointerMoved{x0, y0});
    app.synthetic.push_back(shell::PointerButton{x0, y0, shell::Button::primary, true, mods});
    for (std::uint64_t i = 1; i <= m; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(m);
        // From x 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100. The last one takes the
        // end point itself, so float rounding cannot make it differ from where the button is
        // released.
        app.synthetic.push_back(shell::PointerMoved{i == m ? x1 : x0 + (x1 - x0) * t, i == m ? y1 : y0 + (y1 - y0) * t});
    }
    app.synthetic.push_back(shell::PointerButton{x1, y1, shell::Button::primary, false, mods});
}

// Returns an empty optional for a method it does not know, so that `handle` can go on matching;
// errors in a known method come back as a filled `err` reply.
std::optional<json> handle_input(ZorvaApp& app, std::string_view method, const json& params) {
    const auto queued = [](json result) {
        shell::request_repaint();
        return ok(std::move(result));
    };
    if (method == "ui.widgets") {
        const json& filter = param(params, "filter");
        // Without a filter this is an empty string, which `find` locates in each name, so the
        // whole list is returned. The match is a case-sensitive substring search.
        const std::string wanted = filter.is_string() ? filter.get<std::string>() : std::string();
        json out = json::array();
        for (const auto& rect : app.widget_rects)
            if (rect.name.find(wanted) != std::string::npos) out.push_back({{"id", rect.name}, {"rect", rect_json(rect)}});
        return ok(std::move(out));
    }
    if (method == "ui.move") {
        app.synthetic.push_back(shell::PointerMoved{number(params, "x", 0), number(params, "y", 0)});
        return queued(nullptr);
    }
    if (method == "ui.click") {
        // Checked before anything is queued, so a refused count leaves no stray move behind.
        auto count = bounded(params, "count", 1, 10);
        if (!count) return err(count.error());
        push_clicks(app, number(params, "x", 0), number(params, "y", 0), *count, button_of(params), modifiers(params));
        return queued(nullptr);
    }
    if (method == "ui.drag") {
        auto steps = bounded(params, "steps", 10, 1000);
        if (!steps) return err(steps.error());
        push_drag(app, *steps, modifiers(params), number(params, "x", 0), number(params, "y", 0),
                  number(params, "toX", 0), number(params, "toY", 0));
        return queued(nullptr);
    }
    if (method == "ui.scroll") {
        app.synthetic.push_back(shell::MouseWheel{number(params, "dx", 0), number(params, "dy", 0), modifiers(params)});
        return queued(nullptr);
    }
    if (method == "ui.hoverWidget" || method == "ui.clickWidget" || method == "ui.dragWidget") {
        const json& id = param(params, "id");
        if (!id.is_string()) return err("missing `id`");
        const auto& name = id.get_ref<const std::string&>();
        // Searched from the back: when a name occurs more than once, the entry added last is used.
        auto hit = std::find_if(app.widget_rects.rbegin(), app.widget_rects.rend(),
                                [&](const auto& rect) { return rect.name == name; });
        if (hit == app.widget_rects.rend()) return err(fmt::format("no widget `{}` on screen (see ui.widgets)", name));
        // `fx` and `fy` are fractions of the widget's size, with the centre as default: x 100,
        // width 40 and fx 0.25 give 110. They are not clamped, so 1.5 aims past the right edge.
        const float x = hit->x + hit->width * number(params, "fx", 0.5f);
        const float y = hit->y + hit->height * number(params, "fy", 0.5f);
        if (method == "ui.hoverWidget") {
            app.synthetic.push_back(shell::PointerMoved{x, y});
        } else if (method == "ui.clickWidget") {
            auto count = bounded(params, "count", 1, 10);
            if (!count) return err(count.error());
            push_clicks(app, x, y, *count, button_of(params), modifiers(params));
        } else {
            auto steps = bounded(params, "steps", 10, 1000);
            if (!steps) return err(steps.error());
            const json& to_x = param(params, "toX");
            const json& to_y = param(params, "toY");
            // An absolute `toX` wins over the relative `dx`, and each axis decides for itself.
            // From x 120, dx 30 ends at 150, while toX 200 ends at 200 whatever dx says.
            const float end_x = to_x.is_number() ? static_cast<float>(to_x.get<double>()) : x + number(params, "dx", 0);
            const float end_y = to_y.is_number() ? static_cast<float>(to_y.get<double>()) : y + number(params, "dy", 0);
            push_drag(app, *steps, modifiers(params), x, y, end_x, end_y);
        }
        return queued({{"rect", rect_json(*hit)}});
    }
    return std::nullopt;
}

}  // namespace zorva::ui::control
