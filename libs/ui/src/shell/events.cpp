/*
 * Carries input from GLFW to the GUI toolkit in two steps. The callbacks write to the current
 * window's state: its facts at once, input as pending events in the order it came. At each frame
 * feed() turns the frame's events into the toolkit's key, button and wheel state, holding back the
 * release of a quick press until the next frame. Clipboard calls and pointer shapes go the other
 * way, from the toolkit to GLFW. Without a current window the callbacks record no input.
 */
#include "zorva/ui/shell/shell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "shell/window_state.h"
#include "zorva/base/unicode.h"

// The window's events and keys: GLFW's callbacks, the frame's events given to the GUI, the
// clipboard and the pointer's shape.
namespace zorva::ui::shell {
namespace {

Modifiers modifiers_of(int mods) {
    Modifiers m;
    m.alt = mods & GLFW_MOD_ALT;
    m.ctrl = mods & GLFW_MOD_CONTROL;
    m.shift = mods & GLFW_MOD_SHIFT;
    m.super = mods & GLFW_MOD_SUPER;
    // Command is the modifier that shortcuts and zooming test; here it follows Ctrl.
    m.command = m.ctrl;
    return m;
}

}  // namespace

// The main window's state as its events report it.
void size_callback(GLFWwindow*, int width, int height) {
    if (!current) return;
    current->facts.width = width;
    current->facts.height = height;
    // What is remembered about the monitors may no longer fit once the window has changed its size
    // or place.
    current->monitors.forget();
}

void framebuffer_size_callback(GLFWwindow*, int width, int height) {
    if (!current) return;
    current->facts.framebuffer_width = width;
    current->facts.framebuffer_height = height;
}

void position_callback(GLFWwindow*, int x, int y) {
    if (!current) return;
    current->facts.x = x;
    current->facts.y = y;
    current->monitors.forget();
}

// X tells of focus moving in or out, but the window counts as focused only when it holds the
// input focus itself (not through the pointer), so the answer is asked for on each change.
void focus_callback(GLFWwindow* window, int) {
    if (current) current->facts.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE;
}

void maximize_callback(GLFWwindow*, int maximized) {
    if (current) current->facts.maximized = maximized == GLFW_TRUE;
}

void iconify_callback(GLFWwindow*, int iconified) {
    if (current) current->facts.iconified = iconified == GLFW_TRUE;
}

void monitor_callback(GLFWmonitor*, int) {
    if (current) current->monitors.forget();
}

// The key the layout puts there, from its unshifted character, so that a layout's letters and
// signs run their own shortcuts.
void key_callback(GLFWwindow*, int key, int scancode, int action, int mods) {
    // A key GLFW can't name has no number to index the key state with. Below, a repeat counts as
    // pressed too, with its own flag.
    if (!current || key == GLFW_KEY_UNKNOWN) return;
    current->pending.push_back(Key{key, action != GLFW_RELEASE, action == GLFW_REPEAT, modifiers_of(mods),
                                   layout_key(key, glfwGetKeyName(key, scancode))});
}

void char_callback(GLFWwindow*, unsigned codepoint) {
    // Surrogates and values past the end of Unicode have no valid UTF-8 form.
    if (!current || codepoint > 0x10ffff || (codepoint >= 0xd800 && codepoint <= 0xdfff)) return;
    std::string text;
    base::append_utf8(text, static_cast<char32_t>(codepoint));
    current->pending.push_back(Text{std::move(text)});
}

void cursor_callback(GLFWwindow* w, double x, double y) {
    if (!current) return;
    if (const auto held = current->moving) {
        // The window moves under the pointer, which stays where it held the window.
        int wx = 0, wy = 0;
        glfwGetWindowPos(w, &wx, &wy);
        current->ask_facts = true;
        // Moves the window by as much as the pointer has strayed from where it took hold. Held at
        // (40, 10) and now at (45, 12), a window at (100, 100) goes to (105, 102), which puts the
        // pointer back at its hold. The GUI gets no pointer event meanwhile.
        glfwSetWindowPos(w, wx + static_cast<int>(std::lround(x - held->first)),
                         wy + static_cast<int>(std::lround(y - held->second)));
        return;
    }
    // The GUI works in zoomed points: pixel 300 at zoom 1.5 is point 200. The place is kept
    // because button events come without one.
    current->cursor_x = static_cast<float>(x) / current->zoom;
    current->cursor_y = static_cast<float>(y) / current->zoom;
    current->pending.push_back(PointerMoved{current->cursor_x, current->cursor_y});
}

void button_callback(GLFWwindow*, int button, int action, int mods) {
    if (!current) return;
    Button b = button == GLFW_MOUSE_BUTTON_RIGHT ? Button::secondary
               : button == GLFW_MOUSE_BUTTON_MIDDLE ? Button::middle
                                                    : Button::primary;
    // Extra buttons were given the primary's name above, so they must leave here, before they can
    // end a move or be passed on as a click.
    if (button > GLFW_MOUSE_BUTTON_MIDDLE) return;
    // Letting go of the primary button ends a window move.
    if (b == Button::primary && action == GLFW_RELEASE) current->moving.reset();
    current->pending.push_back(PointerButton{current->cursor_x, current->cursor_y, b, action == GLFW_PRESS, modifiers_of(mods)});
}

void scroll_callback(GLFWwindow* w, double dx, double dy) {
    if (!current) return;
    // GLFW's scroll callback brings no modifiers, so the keys are asked directly.
    int mods = 0;
    if (glfwGetKey(w, GLFW_KEY_LEFT_CONTROL) || glfwGetKey(w, GLFW_KEY_RIGHT_CONTROL)) mods |= GLFW_MOD_CONTROL;
    if (glfwGetKey(w, GLFW_KEY_LEFT_SHIFT) || glfwGetKey(w, GLFW_KEY_RIGHT_SHIFT)) mods |= GLFW_MOD_SHIFT;
    if (glfwGetKey(w, GLFW_KEY_LEFT_ALT) || glfwGetKey(w, GLFW_KEY_RIGHT_ALT)) mods |= GLFW_MOD_ALT;
    current->pending.push_back(wheel_event(static_cast<float>(dx), static_cast<float>(dy), modifiers_of(mods),
                                           current->line_points, current->zoom_speed));
}

void drop_callback(GLFWwindow*, int count, const char** paths) {
    if (!current) return;
    // The paths are copied because GLFW frees them once the callback returns.
    for (int i = 0; i < count; ++i)
        if (paths[i]) current->dropped.emplace_back(paths[i]);
}

void close_callback(GLFWwindow* w) {
    // The flag is taken back so that the window stays open; the request is noted for the program
    // to decide on.
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    if (current) current->close_requested = true;
}

void refresh_callback(GLFWwindow*) {
    // The window's pixels are lost (uncovered, say): the next frame draws them again.
    if (current) current->drawn.forget();
    repaint_wanted = true;
}

namespace {

void set_modifiers(ImGuiIO& io, const Modifiers& m) {
    io.KeyCtrl = m.ctrl;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
}

// Read from the toolkit's key state, which feed() indexes by GLFW key number, so releases must be
// applied before this is called.
Modifiers held_modifiers(const ImGuiIO& io) {
    Modifiers m;
    m.ctrl = m.command = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    m.shift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    m.alt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    m.super = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
    return m;
}

// A shortcut key pressed with Ctrl for this frame, released in the next.
void press_shortcut(Window& w, ImGuiIO& io, int key) {
    io.KeysDown[key] = true;
    // Ctrl is set without its key being down, so the modifiers are settled in the next frame or it
    // would seem held on.
    io.KeyCtrl = true;
    w.release_next.push_back(key);
    w.settle_modifiers = true;
}

}  // namespace

// The frame's events, as the GUI toolkit of this version takes them. Modifiers come with the
// events; after a release they settle to the modifier keys held.
void feed(Window& w, ImGuiIO& io, const std::vector<Event>& events) {
    // Wheel movement adds up within a frame, so it starts from zero.
    io.MouseWheel = io.MouseWheelH = 0;
    // Releases held back from the last frame come before the new events, so that they can't undo a
    // press made in this one.
    for (int key : std::exchange(w.release_next, {})) io.KeysDown[key] = false;
    for (std::size_t k = 0; k < w.buttons_release_next.size(); ++k)
        if (std::exchange(w.buttons_release_next[k], false)) io.MouseDown[k] = false;
    std::array<bool, 3> buttons_pressed_now{};
    // Comes after the releases above, or a modifier key just let go would still count as held.
    if (std::exchange(w.settle_modifiers, false)) set_modifiers(io, held_modifiers(io));
    // Pasted text lasts for the frame it came with; after that the clipboard is read again.
    w.paste_text.reset();
    std::vector<int> pressed_now;
    for (const auto& e : events) {
        if (const auto* m = std::get_if<PointerMoved>(&e)) {
            io.MousePos = {m->x, m->y};
        } else if (const auto* b = std::get_if<PointerButton>(&e)) {
            io.MousePos = {b->x, b->y};
            // The toolkit's order is left, right, middle.
            const std::size_t k = b->button == Button::primary ? 0 : b->button == Button::secondary ? 1 : 2;
            if (b->pressed) {
                io.MouseDown[k] = true;
                buttons_pressed_now[k] = true;
                // A second press in the same frame cancels the release held back by the first tap,
                // so the button stays down.
                w.buttons_release_next[k] = false;
            } else if (buttons_pressed_now[k]) {
                w.buttons_release_next[k] = true;  // a tap: down for this frame, up in the next
            } else {
                io.MouseDown[k] = false;
            }
            set_modifiers(io, b->modifiers);
            if (!b->pressed) w.settle_modifiers = true;
        } else if (const auto* wheel = std::get_if<MouseWheel>(&e)) {
            // The event is in points and the toolkit wants lines: one line at 40 points arrives as
            // 40 and becomes 1 again.
            io.MouseWheelH += wheel->dx / w.line_points;
            io.MouseWheel += wheel->dy / w.line_points;
        } else if (const auto* k = std::get_if<Key>(&e)) {
            set_modifiers(io, k->modifiers);
            // The toolkit's key array has 512 places. The modifiers of such a key have been taken
            // already.
            if (k->key < 0 || k->key >= 512) continue;
            if (k->pressed) {
                io.KeysDown[k->key] = true;
                pressed_now.push_back(k->key);
            } else {
                // Pressed and released within one frame: the toolkit looks only once a frame and
                // would miss the key, so it stays down until the next.
                if (std::ranges::find(pressed_now, k->key) != pressed_now.end())
                    w.release_next.push_back(k->key);
                else
                    io.KeysDown[k->key] = false;
                w.settle_modifiers = true;
            }
        } else if (const auto* t = std::get_if<Text>(&e)) {
            io.AddInputCharactersUTF8(t->text.c_str());
        } else if (std::holds_alternative<Copy>(e)) {
            press_shortcut(w, io, GLFW_KEY_C);
        } else if (std::holds_alternative<Cut>(e)) {
            press_shortcut(w, io, GLFW_KEY_X);
        } else if (const auto* p = std::get_if<Paste>(&e)) {
            // Stored before the shortcut is pressed, as the toolkit answers Ctrl+V by calling
            // get_clipboard(), which prefers this text.
            w.paste_text = p->text;
            press_shortcut(w, io, GLFW_KEY_V);
        } else if (const auto* m = std::get_if<ModifiersChanged>(&e)) {
            set_modifiers(io, m->modifiers);
        }
    }
}

const char* get_clipboard(void*) {
    if (!current) return "";
    if (current->paste_text) return current->paste_text->c_str();
    const char* text = current->handle ? glfwGetClipboardString(current->handle) : nullptr;
    // Copied into the window because GLFW's string lasts only until the next clipboard call, while
    // the toolkit reads the returned pointer after this returns. No text or a failed read gives an
    // empty string.
    current->clipboard = text ? text : "";
    return current->clipboard.c_str();
}

void set_clipboard(void*, const char* text) {
    if (!current) return;
    // Kept apart from the system clipboard, so last_copied() can answer even when there is no
    // window handle.
    current->copied = text ? text : "";
    if (current->handle) glfwSetClipboardString(current->handle, current->copied->c_str());
}

// Tells the toolkit where in its key array each key it knows is found. The places are GLFW's own
// key numbers, which lets feed() store keys without translating them.
void map_keys(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
    io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
    io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
    io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
    io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

// The toolkit's own pointer shape as one of the window's.
Cursor cursor_of(ImGuiMouseCursor cursor) {
    switch (cursor) {
        case ImGuiMouseCursor_None: return Cursor::hidden;
        case ImGuiMouseCursor_TextInput: return Cursor::text;
        case ImGuiMouseCursor_ResizeNS: return Cursor::resize_vertical;
        case ImGuiMouseCursor_ResizeEW: return Cursor::resize_horizontal;
        case ImGuiMouseCursor_Hand: return Cursor::hand;
        case cursors::CROSSHAIR: return Cursor::crosshair;
        default: return Cursor::arrow;
    }
}

// The pointer shape asked for this frame; a hidden pointer is the window's input mode.
void show_cursor(Window& w, Cursor wanted) {
    // Only a change reaches GLFW.
    if (wanted == w.shown_cursor) return;
    if (wanted == Cursor::hidden) {
        glfwSetInputMode(w.handle, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        w.shown_cursor = wanted;
        return;
    }
    // A hidden pointer stays hidden whatever its shape, so the input mode has to go back to normal
    // first.
    if (w.shown_cursor == Cursor::hidden) glfwSetInputMode(w.handle, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    // Indexed by the Cursor value, so the order must match that enum's. Hidden has no entry and
    // has returned above.
    static constexpr int SHAPES[] = {GLFW_ARROW_CURSOR, GLFW_IBEAM_CURSOR,   GLFW_CROSSHAIR_CURSOR,
                                     GLFW_HAND_CURSOR,  GLFW_HRESIZE_CURSOR, GLFW_VRESIZE_CURSOR};
    const auto index = static_cast<std::size_t>(wanted);
    auto& cursor = w.cursors[index];
    // Each shape is made on first use and kept for later changes.
    if (!cursor) cursor = glfwCreateStandardCursor(SHAPES[index]);
    glfwSetCursor(w.handle, cursor);
    w.shown_cursor = wanted;
}

// Plays Ctrl+V as a press and a release. Both land in one frame, so feed() holds the release back
// and the toolkit sees the key down; the repaint makes sure that frame comes.
void paste_from_clipboard() {
    if (!current) return;
    Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    current->pending.push_back(Key{GLFW_KEY_V, true, false, ctrl});
    current->pending.push_back(Key{GLFW_KEY_V, false, false, ctrl});
    request_repaint();
}

std::optional<std::string> last_copied() { return current ? current->copied : std::nullopt; }

Event wheel_event(float dx, float dy, Modifiers modifiers, float line_points, float zoom_speed) {
    const float x = dx * line_points, y = dy * line_points;
    // The exponent makes steps multiply: with 40 points a line and a speed of 0.005, one line up
    // zooms by exp(0.2) = 1.22 and one down by 0.82, which together give 1 again.
    if (modifiers.command) return Zoom{std::exp(zoom_speed * (x + y))};
    return MouseWheel{x, y, modifiers, WheelLines{dx, dy}};
}

void set_input_options(float line_scroll_points, float zoom_speed) {
    // Written as a negated comparison so that NaN is refused along with zero and negatives; feed()
    // divides by the line height.
    if (!current || !(line_scroll_points > 0) || !std::isfinite(zoom_speed)) return;
    current->line_points = line_scroll_points;
    current->zoom_speed = zoom_speed;
}

void set_cursor(Cursor cursor) {
    if (current) current->asked_cursor = cursor;
}
}  // namespace zorva::ui::shell
