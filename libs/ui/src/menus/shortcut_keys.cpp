// Which keys of the frame were pressed, and who owns the keyboard: the chord test and the
// ownership rule of the per-frame key handling.

#include <algorithm>

#include <imgui.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "zorva/ui/app/app.h"
#include "zorva/ui/docking/area.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/input.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/panels/detail/canvas_keys.h"

namespace zorva::ui::shortcuts {

namespace {

bool is_digit_key(int key) { return key >= GLFW_KEY_0 && key <= GLFW_KEY_9; }

// Compares the logical key first. With Shift held a digit key may yield a symbol, so Shift+6 is
// also accepted by the physical key. A Backspace chord is answered by Delete as well.
bool key_answers(const kit::KeyEvent& event, const Chord& chord) {
    if (event.logical == chord.key) return true;
    if (chord.shift && is_digit_key(chord.key) && event.key == chord.key) return true;
    return chord.key == GLFW_KEY_BACKSPACE && (event.logical == GLFW_KEY_DELETE || event.key == GLFW_KEY_DELETE);
}

// Alt and Shift must match exactly. A chord with Ctrl asks only that Ctrl is held and does not
// look at Command. Otherwise Command must match, and an extra Ctrl is tolerated only along with
// Command: Ctrl+D is no plain D, but Ctrl and Command with D answers Cmd+D.
bool modifiers_answer(const shell::Modifiers& held, const Chord& chord) {
    if (held.alt != chord.alt || held.shift != chord.shift) return false;
    if (chord.ctrl) return held.ctrl;
    return held.command == chord.command && (!held.ctrl || held.command);
}

bool is_arrow(int key) { return key == GLFW_KEY_LEFT || key == GLFW_KEY_RIGHT || key == GLFW_KEY_UP || key == GLFW_KEY_DOWN; }

// Tests the physical key of the frame's press events; releases don't count.
bool pressed_any(const kit::Input& input, bool (*which)(int)) {
    return std::ranges::any_of(input.key_events(), [&](const kit::KeyEvent& k) { return k.pressed && which(k.key); });
}

}  // namespace

bool matches(const kit::Input& input, const Chord& chord) {
    for (const auto& event : input.key_events())
        if (event.pressed && key_answers(event, chord) && modifiers_answer(event.modifiers, chord)) return true;
    // The clipboard's keys arrive as their own events here.
    const auto clipboard_key = [&](bool requested, int key) {
        if (!requested || chord.key != key) return false;
        shell::Modifiers held = input.modifiers();
        // If Command no longer shows as held, the request stands in for it. The whole set is
        // replaced, so a held Alt or Shift is dropped too and the event is tested as plain Cmd+C,
        // Cmd+X or Cmd+V.
        if (!held.command) held = shell::Modifiers{.command = true};
        return modifiers_answer(held, chord);
    };
    return clipboard_key(input.copy_requested(), GLFW_KEY_C) || clipboard_key(input.cut_requested(), GLFW_KEY_X) ||
           clipboard_key(input.pasted().has_value(), GLFW_KEY_V);
}

// True means that the keys of this frame belong to a widget and shortcuts must stay quiet. The
// tests run from the strongest claim to the weakest; several depend on which key was pressed, so a
// focused widget may still let other shortcuts through.
bool keyboard_owned(ZorvaApp& app, kit::Context& ctx) {
    const kit::Input& input = ctx.input();
    if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput) return true;
    // A photo's handle on the loupe moves by the arrows and is taken by Return or Space.
    if (canvas_keys::focus_on_handle(ctx))
        return pressed_any(input, [](int k) {
            return is_arrow(k) || k == GLFW_KEY_ENTER || k == GLFW_KEY_KP_ENTER || k == GLFW_KEY_SPACE;
        });
    const kit::Id focused = ctx.focused();
    // Focus left on a widget that is no longer drawn does not hold back shortcuts.
    if (!focused.is_none() && ctx.drawn_recently(focused)) {
        const auto& widgets = ctx.widgets();
        const auto info = std::ranges::find(widgets, focused, &kit::WidgetInfo::id);
        // A focused id missing from the widget list gets the Unknown role and can still be caught
        // by the docking test below.
        const kit::Role role = info == widgets.end() ? kit::Role::Unknown : info->role;
        // A text field takes every key; a slider's track only the arrows that move it.
        if (role == kit::Role::TextInput) return true;
        if (role == kit::Role::Slider) return pressed_any(input, is_arrow);
        if (docking::chrome_has_focus(app, ctx))
            return pressed_any(input, [](int k) {
                return is_arrow(k) || k == GLFW_KEY_ENTER || k == GLFW_KEY_KP_ENTER || k == GLFW_KEY_SPACE ||
                       k == GLFW_KEY_TAB || k == GLFW_KEY_ESCAPE;
            });
    }
    // Escape in a slider's value field only ends the edit.
    if (!pressed_any(input, [](int k) { return k == GLFW_KEY_ESCAPE; })) return false;
    // Looks for a value field by its name prefix in the registry, whether or not it has the focus.
    return std::ranges::any_of(app.control_state().widget_registry,
                               [](const NamedRect& r) { return std::string_view(r.name).starts_with("sliderField:"); });
}

// In the grid the plain bracket keys change the rating instead of the brush size. Returns the id
// to run, or nullopt when the press belongs to another command.
std::optional<std::string_view> grid_bracket_command(const Keymap& keymap, bool grid_view, std::string_view id,
                                                     const Chord& chord) {
    if (!grid_view) return id;
    // The full chord is compared, so a brush command moved to another key keeps its own meaning in
    // the grid.
    const bool larger = id == "brush.larger" && chord == Chord{.key = GLFW_KEY_RIGHT_BRACKET};
    const bool smaller = id == "brush.smaller" && chord == Chord{.key = GLFW_KEY_LEFT_BRACKET};
    if (!larger && !smaller) return id;
    // Another bindable command that the user put on the same bracket wins; without this test one
    // press would run both.
    for (const auto& [other, text] : keymap)
        if (other != id && bindable_index(other) && parse(text) == chord) return std::nullopt;
    return larger ? "photo.increaseRating" : "photo.decreaseRating";
}

}  // namespace zorva::ui::shortcuts
