#pragma once
// The native window around the GUI: a GLFW window drawn by OpenGL 3 ("glow") or by the
// software painter (XPutImage), calling the application once per frame with that frame's
// input as one list of events. The GUI toolkit's own input backend is not used, so real
// and synthetic input take the same path. Command shortcuts use Ctrl here.

#include <any>
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/ui/paint/softpaint.h"

namespace zorva::ui::shell {

enum class Renderer { glow, software };

struct WindowOptions {
    std::string title = "Kelvara Zorva";
    std::string wm_class = "zorva";
    int width = 1600, height = 1000;  // inner size in points
    int min_width = 0, min_height = 0;
    bool maximized = false;
    bool visible = true;  // hidden windows draw all the same (tests)
    softpaint::ImageRgba icon;  // straight alpha; none when empty
    // Every frame drawn whole and swapped, every texture write made straight from the caller's
    // pixels: the plain drawing that frames drawn and presented in part are held to (tests
    // compare the two).
    bool whole_frames = false;
    // On a software OpenGL, given OpenGL's and the software painter's time for the damaged
    // part of the same frame (in milliseconds): whether the painter draws the window instead,
    // and why (the log and System Info say it). None: OpenGL stays, untimed.
    std::function<std::pair<bool, std::string>(double opengl_ms, double painter_ms)> software_rasteriser_choice;
};

struct Modifiers {
    bool alt = false, ctrl = false, shift = false;
    bool command = false;  // the shortcut modifier: Ctrl on Linux
    bool super = false;    // the Super (logo) key: what macOS's Control is in Linux shortcuts
    bool operator==(const Modifiers&) const = default;
};

enum class Button { primary, secondary, middle };

// The input events of a frame; positions in points from the top left of the content.
struct PointerMoved {
    float x, y;
};
struct PointerButton {
    float x, y;
    Button button;
    bool pressed;
    Modifiers modifiers;
    // On a release: the count of the click it ends, where the sender decided it (the control
    // channel, whose events come a frame apart whatever the frames' pace); 0: timed by the toolkit.
    int clicks = 0;
};
// A notched wheel's turn in lines, beside its points.
struct WheelLines {
    float x = 0, y = 0;
};
struct MouseWheel {
    float dx, dy;  // points
    Modifiers modifiers;
    std::optional<WheelLines> lines;  // none: measured in points (a trackpad)
};
struct Zoom {
    float factor;
};
struct Key {
    int key;  // the physical key: a GLFW key code (its place on a US keyboard), or one of `keys`
    bool pressed;
    bool repeat;
    Modifiers modifiers;
    // The key the keyboard layout puts there, unshifted ("Y" at the US Z on a German layout);
    // none: the same as `key`. GLFW_KEY_UNKNOWN for a character no key code names.
    std::optional<int> logical;
};
// The key the layout gives the event.
inline int logical_key(const Key& k) { return k.logical.value_or(k.key); }
struct Text {
    std::string text;
};
struct Copy {};
struct Cut {};
struct Paste {
    std::string text;
};
// The modifier keys held from here on in the frame.
struct ModifiersChanged {
    Modifiers modifiers;
};
// A touch or pen contact; `force` 0 … 1 where the device measures it. GLFW 3.3 reports no
// touches, so only synthetic input carries them here.
struct Touch {
    float x, y;
    std::optional<float> force;
};
// The window's picture asked for by `request_screenshot`, in the frame after the one it shows.
struct Screenshot {
    std::shared_ptr<const softpaint::ImageRgba> image;
    std::any user_data;
};
// Codes of keys GLFW does not name, above its last code.
namespace keys {
constexpr int F26 = 400;  // F26 to F35 follow on
constexpr int COPY = 410, CUT = 411, PASTE = 412, COLON = 413, PIPE = 414, QUESTIONMARK = 415, EXCLAMATIONMARK = 416,
              OPEN_CURLY_BRACKET = 417, CLOSE_CURLY_BRACKET = 418, PLUS = 419, BROWSER_BACK = 420;
}  // namespace keys

// Pointer shapes beyond the GUI toolkit's own, numbered after its last one.
namespace cursors {
constexpr int CROSSHAIR = 9;
}  // namespace cursors

// The key a name gives, case-sensitive: "Escape", "ArrowDown", "A", "F13", "OpenBracket", ...
std::optional<int> key_named(std::string_view name);
// The key of a one-character text ("[", "a", "7", "+"); none for any other text.
std::optional<int> key_of_character(std::string_view text);
// `Key::logical` for the physical `key` whose character the layout gives as `name` (none for
// a key without one: arrows, function keys): none when it is the key itself; the numeric
// keypad's Enter is Enter; a character no key names is GLFW_KEY_UNKNOWN, except on a letter's
// place, which keeps its letter (a Cyrillic or Greek layout's letters run the letters'
// shortcuts).
std::optional<int> layout_key(int key, const char* name);
// The key's own name as `key_named` reads it ("Down", not "ArrowDown"); none for a code
// without one.
std::optional<std::string_view> name_of_key(int key);

using Event = std::variant<PointerMoved, PointerButton, MouseWheel, Zoom, Key, Text, Copy, Cut, Paste, ModifiersChanged,
                           Screenshot, Touch>;

struct Frame {
    std::vector<Event> events;
    double time = 0;  // seconds since the window opened
    int width = 0, height = 0;  // inner size in points
    float pixels_per_point = 1;
    Renderer renderer = Renderer::glow;
    bool maximized = false, minimized = false, fullscreen = false;
    int monitor_width = 0, monitor_height = 0;  // points; 0 when not known
    bool focused = true;
    std::vector<std::string> dropped;  // files dropped on the window in this frame
    // This pass draws again a frame whose first pass was discarded.
    bool repeat = false;
    // Why this pass is to be discarded (`request_discard`); none: it is painted.
    std::optional<std::string> discard;
};

// From the UI thread inside App::ui: the pass being drawn is not painted; the shell draws the
// frame again at once, with the same pointer and held buttons but none of its discrete events
// (presses, keys, text, the wheel), so that what they did happens once. One repeat a frame: a
// request from the repeat is logged and ignored, so that nothing can keep a frame from ending.
void request_discard(Frame& frame, std::string reason);
// After a pass: when it asked to be discarded, `frame` becomes its repeat (its discrete events
// dropped) and true is answered.
bool begin_repeat(Frame& frame);

class App {
public:
    virtual ~App() = default;
    // Before the GUI sees the frame's events; may add its own.
    virtual void raw_input_hook(Frame&) {}
    // The work of a frame before drawing.
    virtual void logic(Frame&) = 0;
    // Draws with the GUI toolkit, inside its frame.
    virtual void ui(Frame&) = 0;
    // The frame was handed to the screen (buffers swapped, or the software picture put).
    virtual void presented() {}
    // The window's close button was pressed: true closes the window now; otherwise the
    // application closes it itself (close()) once it may.
    virtual bool close_requested() { return true; }
    // The window was asked to close. The shell closes it when this returns.
    virtual void on_exit() = 0;
    // Straight (not premultiplied) red, green, blue, alpha.
    virtual std::array<float, 4> clear_color() const { return {0, 0, 0, 1}; }
};

// Called once the window and the GUI context exist, before the first frame.
using Create = std::function<std::unique_ptr<App>()>;

// Opens the window and runs its frames until it closes. An error says why the window or its
// renderer could not start (nothing was drawn then).
std::expected<void, std::string> run(const WindowOptions& options, Renderer renderer, const Create& create);

// From any thread: draw a new frame soon.
void request_repaint();
// From the UI thread: draw a frame again after `seconds` even without input.
void request_repaint_after(double seconds);
// Frame passes finished since the process started.
std::uint64_t frame_passes();
// What the open window's frames put on screen since it opened: frames drawn and shown, the
// bytes presented (a whole swap counts the whole window), and the share of the window the
// last of them drew.
struct FrameFigures {
    std::uint64_t presented = 0;
    std::uint64_t presented_bytes = 0;
    double last_damage_share = 0;
};
FrameFigures frame_figures();
// How the open window draws and why, for the log and System Info; none without a window.
std::optional<std::string> window_renderer_note();
// The event of a wheel turned by `dx` × `dy` lines: a scroll of `line_points` per line, or
// with the shortcut modifier a zoom by exp(`zoom_speed` × the points).
Event wheel_event(float dx, float dy, Modifiers modifiers, float line_points, float zoom_speed);
// From the UI thread: the wheel's scroll distance per line, in points, and the zoom speed of
// the wheel with Ctrl held (that turns the wheel into zooming by exp(speed × points)).
void set_input_options(float line_scroll_points, float zoom_speed);
// From the UI thread between frames: the GUI's font atlas was rebuilt; its texture is
// uploaded again before the next frame draws.
void fonts_changed();
// From the UI thread: close the window after this frame.
void close();
// The GUI's zoom factor: a scale on every point, over the display's own. UI thread; 1 without
// a window, where setting it does nothing.
float zoom_factor();
void set_zoom_factor(float zoom);
// The display's pixels per point without the zoom factor; none without a window.
std::optional<float> native_pixels_per_point();
// From the UI thread: give the window's content this size in the GUI's points, after the frame.
void set_inner_size(float width, float height);
// From the UI thread: paste the system clipboard into the focused text field next frame.
void paste_from_clipboard();
// The text the GUI last put on the clipboard; none before it did.
std::optional<std::string> last_copied();
// From the UI thread: keep the next frame drawn (the software renderer keeps every one).
void capture_next_frame();
// The last kept frame as the window shows it; empty before one was kept.
softpaint::ImageRgba read_frame();
// The pixels the window shows now, as the window system holds them (what was presented, not
// what was drawn); empty when it cannot be read (no window, or not on screen).
softpaint::ImageRgba read_window_pixels();
// From the UI thread: read this frame back once drawn; it arrives as a `Screenshot` event
// carrying `user_data` in the next frame.
void request_screenshot(std::any user_data);
// The pointer's shapes the window can show (GLFW 3.3's standard ones), or none at all.
enum class Cursor : std::uint8_t { arrow, text, crosshair, hand, resize_horizontal, resize_vertical, hidden };
// From the UI thread: the pointer's shape for this frame, in place of the GUI toolkit's own.
void set_cursor(Cursor cursor);
// From the UI thread: the window's title; full screen on or off.
void set_title(const std::string& title);
void set_fullscreen(bool on);

// From the UI thread: the window follows the pointer from now on until the primary button
// is released; maximise or restore it; whether it is maximised (false without a window).
void start_window_move();
void maximize_window();
void restore_window();
bool window_maximized();

// A second native window, drawn within the frame that asks for it by a GUI context of its own
// that shares the window's fonts, style and textures. It opens when a frame first asks for it
// and closes after a frame that does not.
struct ViewportOptions {
    std::string id;  // which window
    std::string title;
    float width = 960, height = 640;  // inner size when it opens, in GUI points
};
struct ViewportFrame {
    float width = 0, height = 0;  // GUI points
    float pixels_per_point = 1;
    bool close_requested = false;  // its close button since the last frame
};
// From the UI thread inside App::ui, with the window's GUI context current: draws `draw` into
// the window (the window's own GUI context current meanwhile, one window covering it at
// (0, 0)); the frame it drew. None without a window, or from another GUI context.
std::optional<ViewportFrame> show_viewport(const ViewportOptions& options,
                                           const std::function<void(const ViewportFrame&)>& draw);
// The windows `show_viewport` keeps open, by id.
std::vector<std::string> open_viewports();

// Textures of the open window's renderer, from the UI thread; pixels premultiplied. The id is
// the GUI toolkit's texture id; none when no window is open.
void* create_texture(const softpaint::ImageRgba& pixels, softpaint::TextureOptions options);
// The same from RGBA bytes (4 a pixel, row by row) that the caller keeps: OpenGL reads them
// where they are, the software painter copies them. Without bytes, storage whose pixels are
// unset.
void* create_texture(const std::uint8_t* rgba, std::size_t width, std::size_t height, softpaint::TextureOptions options);
// Replaces the pixels from (x, y) on.
void update_texture(void* texture, std::size_t x, std::size_t y, const softpaint::ImageRgba& pixels);
// Replaces the whole picture; `same_size` tells whether its size is the texture's.
void replace_texture(void* texture, bool same_size, const softpaint::ImageRgba& pixels);
void replace_texture(void* texture, bool same_size, const std::uint8_t* rgba, std::size_t width, std::size_t height);
void free_texture(void* texture);
// Textures the window's renderer holds now, the font atlas's among them; 0 without a window.
std::size_t live_textures();
// The largest texture side of the OpenGL renderer (read once); none with the software
// renderer, which has no such limit, or without a window.
std::optional<std::size_t> max_texture_side();

}  // namespace zorva::ui::shell
