/*
 * Turns input requests into shell events and queues them in the inbox, which hands them out over
 * later frames. handle_input picks the branch by method name, reads parameters through small
 * helpers that fall back to defaults, and replies in JSON, or returns nothing when the name is not
 * one of its own. Widgets are aimed at by name through widget_registry, and photo gestures by
 * fractions of the image rectangle. Resizing and the zoom factor go straight to the shell. An ok
 * reply to queued input means it was queued, not that the interface has reacted.
 */
#include "control/input.h"

#include <cmath>
#include <string>

#include <imgui.h>

#include <fmt/format.h>

#include "zorva/ui/app/app.h"
#include "zorva/ui/app/headless.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/widgets/text_field.h"

namespace zorva::ui::control {

// handle passes its app straight to handle_input, so this constructor has to stay usable as an
// implicit conversion.
InputScope::InputScope(ZorvaApp& app)
    : control(app.control_state()), geometry(app.bridge().geometry()), kit(app.kit()) {}

namespace {

using nlohmann::json;

// A missing value or one of another type, such as the string "12", quietly gives the fallback.
float number(const json& params, std::string_view key, float fallback) {
    const json& value = param(params, key);
    return value.is_number() ? static_cast<float>(value.get<double>()) : fallback;
}

// Any value other than the exact string "right" means the primary button.
shell::Button button_of(const json& params) {
    const json& value = param(params, "button");
    return value.is_string() && value.get_ref<const std::string&>() == "right" ? shell::Button::secondary
                                                                                : shell::Button::primary;
}

// The events come a frame apart: each release carries its click's count, so that a loaded
// machine's slow frames neither drop a click nor split a double click.
void push_clicks(Inbox& inbox, float x, float y, std::uint64_t count, shell::Button button, shell::Modifiers mods) {
    // The pointer moves first, so the target is under it before the press. A count of 2 queues
    // five events: move, press, release with 1, press, release with 2. A count of 0 only moves.
    inbox.inject(shell::PointerMoved{x, y});
    for (std::uint64_t i = 0; i < count; ++i) {
        inbox.inject(shell::PointerButton{x, y, button, true, mods});
        inbox.inject(shell::PointerButton{x, y, button, false, mods, static_cast<int>(i + 1)});
    }
}

// ASCII lower case.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A key as a client names it: the shell's name in the case sent, else an alias.
std::optional<int> key_of(std::string_view name) {
    // The name is tried exactly as sent before the aliases, so an alias applies only where the
    // shell does not know the name. "ESC" folds to "esc" and gives Escape.
    if (auto key = shell::key_named(name)) return key;
    static constexpr std::pair<std::string_view, std::string_view> ALIASES[] = {
        {"/", "Slash"},     {"slash", "Slash"},   {"\\", "Backslash"}, {"backslash", "Backslash"},
        {"[", "OpenBracket"}, {"]", "CloseBracket"}, {"up", "Up"},       {"down", "Down"},
        {"left", "Left"},   {"right", "Right"},   {"esc", "Escape"},    {"escape", "Escape"},
        {"tab", "Tab"},     {"enter", "Enter"},   {"return", "Enter"},  {"space", "Space"},
        {"delete", "Backspace"}, {"backspace", "Backspace"},
    };
    const std::string folded = lower(name);
    for (const auto& [alias, key] : ALIASES)
        if (alias == folded) return shell::key_named(key);
    return std::nullopt;
}

// At most this many pointer events per "ui.pointer", as drags and clicks are bounded.
constexpr std::size_t MAX_POINTER_EVENTS = 1000;

// Plays a list of pointer events over the photo. Every path returns a value, an error or ok, and
// handle_input relies on that when it reads the reply without checking.
std::optional<json> pointer(const InputScope& scope, const json& params) {
    if (!scope.geometry.image_rect) return err("no image on screen (switch to Detail view)");
    const json& events = param(params, "events");
    if (!events.is_array()) return err("missing `events`");
    // The size is checked before the loop, so a list that is too long queues nothing at all.
    if (events.size() > MAX_POINTER_EVENTS)
        return err(fmt::format("`events` holds more than {} entries", MAX_POINTER_EVENTS));
    const NamedRect& photo = *scope.geometry.image_rect;
    const shell::Modifiers mods = modifiers(params);
    for (const json& event : events) {
        // Positions are fractions of the photo: with its left edge at 100 and a width of 800, x =
        // 0.25 gives 300. A missing coordinate means the middle, and values outside 0 to 1 are not
        // clamped.
        const float x = photo.x + photo.width * number(event, "x", 0.5f);
        const float y = photo.y + photo.height * number(event, "y", 0.5f);
        const json& kind = param(event, "kind");
        // A missing or unknown kind counts as a move.
        const std::string_view word = kind.is_string() ? std::string_view(kind.get_ref<const std::string&>()) : "move";
        if (word == "down") {
            scope.control.inbox.inject(shell::PointerMoved{x, y});
            scope.control.inbox.inject(shell::PointerButton{x, y, shell::Button::primary, true, mods});
        } else if (word == "up") {
            scope.control.inbox.inject(shell::PointerButton{x, y, shell::Button::primary, false, mods});
        } else {
            scope.control.inbox.inject(shell::PointerMoved{x, y});
        }
    }
    return ok({{"events", events.size()}});
}

std::optional<json> resize(const json& params) {
    // An absent side takes these defaults and not the current size: a width of 1200 alone asks for
    // 1200 by 1000.
    float size[2] = {1600, 1000};
    for (int i = 0; i < 2; ++i) {
        const std::string_view key = i == 0 ? "width" : "height";
        const json& value = param(params, key);
        if (value.is_null()) continue;
        if (!value.is_number()) return err(fmt::format("ui.resize: {} must be a number", key));
        size[i] = static_cast<float>(value.get<double>());
    }
    const float zoom = shell::zoom_factor();
    // The shell's own pixel ratio is preferred. Failing that, ImGui's framebuffer scale has the
    // zoom divided out, so a scale of 3 at zoom 1.5 gives 2. With no ImGui context it stays 1.
    float native = 1;
    if (auto known = shell::native_pixels_per_point())
        native = *known;
    else if (ImGui::GetCurrentContext())
        native = ImGui::GetIO().DisplayFramebufferScale.x / zoom;
    // The size is checked before it is applied, so a refused one leaves the window as it was.
    if (auto checked = headless::resized_viewport(size[0], size[1], native, zoom); !checked) return err(checked.error());
    shell::set_inner_size(size[0], size[1]);
    return ok(nullptr);
}

// Here an empty optional means success and a value is the error, unlike handle_input, where empty
// means the method is unknown.
std::optional<json> clipboard(const InputScope& scope, const json& params) {
    if (!ImGui::GetCurrentContext() || !ImGui::GetIO().WantTextInput)
        return err("ui.clipboard: no text field has the focus (click one first)");
    const json& action = param(params, "action");
    const std::string_view word = action.is_string() ? std::string_view(action.get_ref<const std::string&>()) : "";
    if (word == "copy") {
        scope.control.inbox.inject(shell::Copy{});
    } else if (word == "cut") {
        scope.control.inbox.inject(shell::Cut{});
    } else if (word == "paste") {
        const json& text = param(params, "text");
        if (text.is_string())
            scope.control.inbox.inject(shell::Paste{text.get<std::string>()});
        else
            shell::paste_from_clipboard();
    } else {
        return err("ui.clipboard: `action` is cut, copy or paste");
    }
    return std::nullopt;
}

// The two settings that name a program are typed by the user only: keys, text and pastes
// the channel sends while one of their fields has the keyboard are refused.
std::optional<std::string> program_field_refusal(const InputScope& scope, std::string_view method) {
    // Focus alone does not refuse the request; the field must also have been drawn recently, so
    // focus left on a field that is no longer shown does not block the keyboard.
    for (const auto& [field, setting] : {std::pair{"field:externalEditor", "externalEditor"},
                                         std::pair{"field:ostrelPath", "ostrelPath"}})
        if (const kit::Id id = text_field::field_id(field); scope.kit.focused() == id && scope.kit.drawn_recently(id))
            return fmt::format("{}: `settings.{}` can only be changed in the settings window", method, setting);
    return std::nullopt;
}

}  // namespace

const json& param(const json& params, std::string_view key) {
    // One static null stands for every absent value, so callers may keep the returned reference.
    // When the key is found, the reference points into params and lives only as long as that does.
    static const json absent;
    if (!params.is_object()) return absent;
    auto it = params.find(key);
    return it == params.end() ? absent : *it;
}

shell::Modifiers modifiers(const json& params) {
    // Only a JSON true holds a modifier down; 1 or "true" leaves it up.
    const auto held = [&](std::string_view key) { return param(params, key) == json(true); };
    shell::Modifiers out;
    out.alt = held("alt");
    out.shift = held("shift");
    out.super = held("super");
    // On Linux Ctrl is the shortcut modifier: the window reports the Ctrl key as both, and a
    // "ctrl" or "cmd" here is that key.
    out.ctrl = out.command = held("ctrl") || held("cmd");
    return out;
}

json rect_json(const NamedRect& rect) {
    // JSON has no infinity or NaN, so such a coordinate is sent as null.
    const auto finite = [](float v) { return std::isfinite(v) ? json(v) : json(nullptr); };
    return json::array({finite(rect.x), finite(rect.y), finite(rect.width), finite(rect.height)});
}

void push_drag(Inbox& inbox, std::uint64_t steps, shell::Modifiers mods, float x0, float y0, float x1, float y1) {
    // Zero steps still makes one move; otherwise the press and release would have no motion
    // between them.
    const std::uint64_t m = std::max<std::uint64_t>(steps, 1);
    inbox.inject(shell::PointerMoved{x0, y0});
    inbox.inject(shell::PointerButton{x0, y0, shell::Button::primary, true, mods});
    for (std::uint64_t i = 1; i <= m; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(m);
        // Four steps from x 0 to 100 visit 25, 50, 75 and 100. The last step uses the end point
        // itself, so rounding cannot put the final move and the release in different places.
        inbox.inject(shell::PointerMoved{i == m ? x1 : x0 + (x1 - x0) * t, i == m ? y1 : y0 + (y1 - y0) * t});
    }
    inbox.inject(shell::PointerButton{x1, y1, shell::Button::primary, false, mods});
}

// Returns an empty optional only for a method it does not know; refusals are values holding an
// error reply.
std::optional<json> handle_input(const InputScope& scope, std::string_view method, const json& params) {
    // Branches that queue events answer through this, so a frame is asked for to take them from
    // the inbox.
    const auto queued = [](json result) {
        shell::request_repaint();
        return ok(std::move(result));
    };
    if (method == "ui.widgets") {
        const json& filter = param(params, "filter");
        const std::string wanted = filter.is_string() ? filter.get<std::string>() : std::string();
        json out = json::array();
        // An empty filter is found in every name, so leaving it out lists all widgets. The match
        // is a case-sensitive substring.
        for (const auto& rect : scope.control.widget_registry)
            if (rect.name.find(wanted) != std::string::npos) out.push_back({{"id", rect.name}, {"rect", rect_json(rect)}});
        return ok(std::move(out));
    }
    if (method == "ui.move") {
        scope.control.inbox.inject(shell::PointerMoved{number(params, "x", 0), number(params, "y", 0)});
        return queued(nullptr);
    }
    if (method == "ui.click") {
        // The count is checked before anything is queued, so 11 is refused without even moving the
        // pointer.
        auto count = bounded(params, "count", 1, 10);
        if (!count) return err(count.error());
        push_clicks(scope.control.inbox, number(params, "x", 0), number(params, "y", 0), *count, button_of(params), modifiers(params));
        return queued(nullptr);
    }
    if (method == "ui.drag") {
        auto steps = bounded(params, "steps", 10, 1000);
        if (!steps) return err(steps.error());
        push_drag(scope.control.inbox, *steps, modifiers(params), number(params, "x", 0), number(params, "y", 0),
                  number(params, "toX", 0), number(params, "toY", 0));
        return queued(nullptr);
    }
    if (method == "ui.scroll") {
        scope.control.inbox.inject(shell::MouseWheel{number(params, "dx", 0), number(params, "dy", 0), modifiers(params)});
        return queued(nullptr);
    }
    if (method == "ui.hoverWidget" || method == "ui.clickWidget" || method == "ui.dragWidget") {
        const json& id = param(params, "id");
        if (!id.is_string()) return err("missing `id`");
        const auto& name = id.get_ref<const std::string&>();
        // The search runs from the back, so where a name is registered twice the later entry is
        // used.
        auto hit = std::find_if(scope.control.widget_registry.rbegin(), scope.control.widget_registry.rend(),
                                [&](const auto& rect) { return rect.name == name; });
        if (hit == scope.control.widget_registry.rend()) return err(fmt::format("no widget `{}` on screen (see ui.widgets)", name));
        // fx and fy are fractions of the widget: a left edge at 40 and a width of 120 give x = 100
        // by default.
        const float x = hit->x + hit->width * number(params, "fx", 0.5f);
        const float y = hit->y + hit->height * number(params, "fy", 0.5f);
        if (method == "ui.hoverWidget") {
            scope.control.inbox.inject(shell::PointerMoved{x, y});
        } else if (method == "ui.clickWidget") {
            auto count = bounded(params, "count", 1, 10);
            if (!count) return err(count.error());
            push_clicks(scope.control.inbox, x, y, *count, button_of(params), modifiers(params));
        } else {
            auto steps = bounded(params, "steps", 10, 1000);
            if (!steps) return err(steps.error());
            const json& to_x = param(params, "toX");
            const json& to_y = param(params, "toY");
            // Each axis is settled by itself, and an absolute target beats an offset. From x =
            // 100, a dx of 30 ends at 130, but a toX of 500 ends at 500 whatever dx says.
            const float end_x = to_x.is_number() ? static_cast<float>(to_x.get<double>()) : x + number(params, "dx", 0);
            const float end_y = to_y.is_number() ? static_cast<float>(to_y.get<double>()) : y + number(params, "dy", 0);
            push_drag(scope.control.inbox, *steps, modifiers(params), x, y, end_x, end_y);
        }
        // hit still points into the registry here, as the branches above change only the inbox.
        return queued({{"rect", rect_json(*hit)}});
    }
    if (method == "ui.pointer") {
        auto reply = pointer(scope, params);
        // An error reply queued nothing, so it asks for no repaint.
        if (reply->at("ok") == true) shell::request_repaint();
        return reply;
    }
    if (method == "ui.zoom") {
        // The NaN fallback makes a missing factor fail the test below, so it is refused and not
        // taken as 1.
        const float factor = number(params, "factor", std::nanf(""));
        if (!std::isfinite(factor) || factor <= 0)
            return err("ui.zoom: factor must be a finite positive number (1 = unchanged)");
        scope.control.inbox.inject(shell::Zoom{factor});
        return queued(nullptr);
    }
    if (method == "ui.zoomFactor") {
        const json& factor = param(params, "factor");
        // The range test is negated as a whole so that NaN, which fails every comparison, is
        // refused too.
        if (!factor.is_number() || !(factor.get<double>() >= 0.5 && factor.get<double>() <= 3))
            return err("ui.zoomFactor: factor must be a number from 0.5 to 3");
        shell::set_zoom_factor(static_cast<float>(factor.get<double>()));
        return queued(nullptr);
    }
    if (method == "ui.resize") return resize(params);
    // This runs before the three branches below, so a refused key, text or clipboard request
    // queues nothing.
    if (method == "ui.key" || method == "ui.text" || method == "ui.clipboard")
        if (auto refused = program_field_refusal(scope, method)) return err(*refused);
    if (method == "ui.key") {
        const json& name = param(params, "key");
        const auto key = name.is_string() ? key_of(name.get_ref<const std::string&>()) : std::nullopt;
        if (!key) return err("unknown or missing `key`");
        // "key" is the key the layout gives; "physical", where given, the key's place (its US
        // name), as a layout other than US reports a press.
        std::optional<int> logical;
        int physical = *key;
        if (const json& place = param(params, "physical"); !place.is_null()) {
            const auto named = place.is_string() ? key_of(place.get_ref<const std::string&>()) : std::nullopt;
            if (!named) return err("unknown `physical` key");
            physical = *named;
            // logical is set only when the two differ. `key` A with `physical` Q, as on a French
            // layout, sends place Q with logical A; the same key in both leaves logical empty.
            if (physical != *key) logical = *key;
        }
        const shell::Modifiers mods = modifiers(params);
        // Press and release carry the same modifiers. next_batch ends a batch at the release, so
        // the key of a following request arrives in a later frame.
        scope.control.inbox.inject(shell::Key{physical, true, false, mods, logical});
        scope.control.inbox.inject(shell::Key{physical, false, false, mods, logical});
        return queued(nullptr);
    }
    if (method == "ui.text") {
        const json& text = param(params, "text");
        scope.control.inbox.inject(shell::Text{text.is_string() ? text.get<std::string>() : std::string()});
        return queued(nullptr);
    }
    if (method == "ui.clipboard") {
        // A value here is an error reply and goes back without a repaint.
        if (auto refused = clipboard(scope, params)) return refused;
        return queued(nullptr);
    }
    return std::nullopt;
}

}  // namespace zorva::ui::control
