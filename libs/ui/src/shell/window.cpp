#include "zorva/ui/shell.h"

#include <algorithm>
#include <any>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <sched.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// GLFW's native access (its own header would also want the XRandR headers).
extern "C" Display* glfwGetX11Display(void);
extern "C" ::Window glfwGetX11Window(GLFWwindow* window);
#include <imgui.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include "imgui_impl_opengl3.h"
#include "zorva/base/unicode.h"
#include "zorva/ui/imgui_frame.h"
#include "zorva/ui/shell_viewport.h"

namespace zorva::ui::shell {
namespace {

// The wheel's line and zoom speed until the UI sets its own.
constexpr float STOCK_LINE_POINTS = 50.0f;
constexpr float STOCK_ZOOM_SPEED = 0.005f;

std::atomic<bool> repaint_wanted{false};
std::atomic<std::uint64_t> passes{0};
std::atomic<bool> glfw_ready{false};

struct Window;
Window* current = nullptr;  // the open window; UI thread only

std::string glfw_error() {
    const char* text = nullptr;
    const int code = glfwGetError(&text);
    if (code == GLFW_NO_ERROR) return "unknown error";
    return text ? text : "error " + std::to_string(code);
}

Modifiers modifiers_of(int mods) {
    Modifiers m;
    m.alt = mods & GLFW_MOD_ALT;
    m.ctrl = mods & GLFW_MOD_CONTROL;
    m.shift = mods & GLFW_MOD_SHIFT;
    m.command = m.ctrl;
    return m;
}

// The GUI's font atlas texture, as the software painter samples it.
const ImTextureID FONT_TEXTURE = reinterpret_cast<ImTextureID>(std::uintptr_t{1});

// A second window `show_viewport` keeps open: its GLFW window (sharing the main window's
// OpenGL objects), its own GUI context over the main one's font atlas, and its input.
struct Viewport {
    std::string id;
    GLFWwindow* handle = nullptr;
    ImGuiContext* gui = nullptr;
    Display* display = nullptr;  // software
    ::Window xwindow = 0;
    GC gc = nullptr;
    bool close_asked = false;
    bool shown = false;  // asked for in this frame
    float cursor_x = 0, cursor_y = 0;
    std::array<bool, 3> down{};

    Viewport() = default;
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;
    ~Viewport() {
        if (gui) ImGui::DestroyContext(gui);
        if (gc) XFreeGC(display, gc);
        if (handle) glfwDestroyWindow(handle);
    }
};

struct Window {
    GLFWwindow* handle = nullptr;
    ImGuiContext* gui = nullptr;
    std::string wm_class;
    bool visible = true;
    std::vector<std::unique_ptr<Viewport>> viewports;
    Renderer renderer;
    std::vector<Event> pending;  // from the callbacks, for the next frame
    std::vector<std::string> dropped;  // files dropped since the last frame
    bool close_asked = false;
    bool close_requested = false;  // by the window's close button, for the application to decide
    // software
    Display* display = nullptr;
    ::Window xwindow = 0;
    GC gc = nullptr;
    softpaint::TextureStore textures;
    softpaint::ImageRgba last;  // the last painted or captured frame
    bool capture = false;       // read the next OpenGL frame back
    std::vector<std::any> shots;  // screenshot requests of this frame, answered in the next
    std::optional<std::chrono::steady_clock::time_point> wake_at;  // a frame wanted then

    float line_points = STOCK_LINE_POINTS;
    float zoom_speed = STOCK_ZOOM_SPEED;
    bool fonts_changed = false;  // upload the font atlas before the next frame

    float cursor_x = 0, cursor_y = 0;
    // While the window follows the pointer: where in the window the pointer held it.
    std::optional<std::pair<double, double>> moving;
    float zoom = 1;  // GUI points per window point: the GUI's zoom factor
    std::optional<std::pair<float, float>> resize;  // asked for during the frame, in GUI points
    // Keys pressed and released within one frame: the GUI sees them down for that frame and
    // released in the next, else it would never see the press.
    std::vector<int> release_next;
    bool settle_modifiers = false;  // next frame, the modifiers become those of the keys held
    std::optional<std::string> copied;  // the GUI's last copy
    std::optional<std::string> paste_text;  // the clipboard as a synthetic paste gives it, for one frame
    std::string clipboard;  // what the GUI read last
    // The pointer's shapes, made when first asked for; the one shown; the one asked for
    // during this frame.
    std::array<GLFWcursor*, 6> cursors{};
    Cursor shown_cursor = Cursor::arrow;
    std::optional<Cursor> asked_cursor;
    // What the frame needs of the window and its monitors, kept by GLFW's callbacks rather
    // than asked of the server every frame.
    WindowFacts facts;
    MonitorAreas monitors;
    // After the window's own change of size, place or state, the next frame asks the server,
    // which has carried it out by then, while its event may still be on the way.
    bool ask_facts = false;
    // Draws opaque pictures as their texels alone (imgui_frame::opaque_picture): made after
    // the first frame, from the toolkit's program seen while that frame drew; none until then
    // and when it could not be made.
    struct PictureProgram {
        GLuint name = 0;
        GLint position = -1, uv = -1, projection = -1;  // its inputs, as the toolkit's were
    } picture_program;
    bool picture_program_tried = false, picture_program_warm = false;
    GLuint toolkit_program = 0;
};

// The main window's state as its events report it.
void size_callback(GLFWwindow*, int width, int height) {
    if (!current) return;
    current->facts.width = width;
    current->facts.height = height;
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

void key_callback(GLFWwindow*, int key, int, int action, int mods) {
    if (!current || key == GLFW_KEY_UNKNOWN) return;
    current->pending.push_back(Key{key, action != GLFW_RELEASE, action == GLFW_REPEAT, modifiers_of(mods)});
}

void char_callback(GLFWwindow*, unsigned codepoint) {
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
        glfwSetWindowPos(w, wx + static_cast<int>(std::lround(x - held->first)),
                         wy + static_cast<int>(std::lround(y - held->second)));
        return;
    }
    current->cursor_x = static_cast<float>(x) / current->zoom;
    current->cursor_y = static_cast<float>(y) / current->zoom;
    current->pending.push_back(PointerMoved{current->cursor_x, current->cursor_y});
}

void button_callback(GLFWwindow*, int button, int action, int mods) {
    if (!current) return;
    Button b = button == GLFW_MOUSE_BUTTON_RIGHT ? Button::secondary
               : button == GLFW_MOUSE_BUTTON_MIDDLE ? Button::middle
                                                    : Button::primary;
    if (button > GLFW_MOUSE_BUTTON_MIDDLE) return;
    if (b == Button::primary && action == GLFW_RELEASE) current->moving.reset();
    current->pending.push_back(PointerButton{current->cursor_x, current->cursor_y, b, action == GLFW_PRESS, modifiers_of(mods)});
}

void scroll_callback(GLFWwindow* w, double dx, double dy) {
    if (!current) return;
    int mods = 0;
    if (glfwGetKey(w, GLFW_KEY_LEFT_CONTROL) || glfwGetKey(w, GLFW_KEY_RIGHT_CONTROL)) mods |= GLFW_MOD_CONTROL;
    if (glfwGetKey(w, GLFW_KEY_LEFT_SHIFT) || glfwGetKey(w, GLFW_KEY_RIGHT_SHIFT)) mods |= GLFW_MOD_SHIFT;
    if (glfwGetKey(w, GLFW_KEY_LEFT_ALT) || glfwGetKey(w, GLFW_KEY_RIGHT_ALT)) mods |= GLFW_MOD_ALT;
    current->pending.push_back(wheel_event(static_cast<float>(dx), static_cast<float>(dy), modifiers_of(mods),
                                           current->line_points, current->zoom_speed));
}

void drop_callback(GLFWwindow*, int count, const char** paths) {
    if (!current) return;
    for (int i = 0; i < count; ++i)
        if (paths[i]) current->dropped.emplace_back(paths[i]);
}

void close_callback(GLFWwindow* w) {
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    if (current) current->close_requested = true;
}

void refresh_callback(GLFWwindow*) { repaint_wanted = true; }

void set_modifiers(ImGuiIO& io, const Modifiers& m) {
    io.KeyCtrl = m.ctrl;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
}

Modifiers held_modifiers(const ImGuiIO& io) {
    Modifiers m;
    m.ctrl = m.command = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    m.shift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    m.alt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    return m;
}

// A shortcut key pressed with Ctrl for this frame, released in the next.
void press_shortcut(Window& w, ImGuiIO& io, int key) {
    io.KeysDown[key] = true;
    io.KeyCtrl = true;
    w.release_next.push_back(key);
    w.settle_modifiers = true;
}

// The frame's events, as the GUI toolkit of this version takes them. Modifiers come with the
// events; after a release they settle to the modifier keys held.
void feed(Window& w, ImGuiIO& io, const std::vector<Event>& events) {
    io.MouseWheel = io.MouseWheelH = 0;
    for (int key : std::exchange(w.release_next, {})) io.KeysDown[key] = false;
    if (std::exchange(w.settle_modifiers, false)) set_modifiers(io, held_modifiers(io));
    w.paste_text.reset();
    std::vector<int> pressed_now;
    for (const auto& e : events) {
        if (const auto* m = std::get_if<PointerMoved>(&e)) {
            io.MousePos = {m->x, m->y};
        } else if (const auto* b = std::get_if<PointerButton>(&e)) {
            io.MousePos = {b->x, b->y};
            io.MouseDown[b->button == Button::primary ? 0 : b->button == Button::secondary ? 1 : 2] = b->pressed;
            set_modifiers(io, b->modifiers);
            if (!b->pressed) w.settle_modifiers = true;
        } else if (const auto* wheel = std::get_if<MouseWheel>(&e)) {
            io.MouseWheelH += wheel->dx / w.line_points;
            io.MouseWheel += wheel->dy / w.line_points;
        } else if (const auto* k = std::get_if<Key>(&e)) {
            set_modifiers(io, k->modifiers);
            if (k->key < 0 || k->key >= 512) continue;
            if (k->pressed) {
                io.KeysDown[k->key] = true;
                pressed_now.push_back(k->key);
            } else {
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
    current->clipboard = text ? text : "";
    return current->clipboard.c_str();
}

void set_clipboard(void*, const char* text) {
    if (!current) return;
    current->copied = text ? text : "";
    if (current->handle) glfwSetClipboardString(current->handle, current->copied->c_str());
}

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

// The software renderer's font atlas, premultiplied.
void upload_font(Window& w, ImGuiIO& io) {
    auto image = imgui_frame::font_atlas(io);
    io.Fonts->SetTexID(FONT_TEXTURE);
    softpaint::TexturesDelta delta;
    delta.set.push_back({imgui_frame::texture_id(FONT_TEXTURE, FONT_TEXTURE),
                         {image, {softpaint::Filter::linear, softpaint::Filter::linear}, std::nullopt}});
    w.textures.apply(std::move(delta));
}

softpaint::Color32 clear_bytes(const std::array<float, 4>& c) {
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const float a = std::clamp(c[3], 0.0f, 1.0f);
    return {byte(c[0] * a), byte(c[1] * a), byte(c[2] * a), byte(a)};
}

// Paints the draw data with the software painter and puts it into an X window; the picture.
softpaint::ImageRgba paint_to_x(int fw, int fh, Display* display, ::Window xwindow, GC gc,
                                const softpaint::TextureStore& textures, const ImDrawData& data,
                                const std::array<float, 4>& clear) {
    if (fw <= 0 || fh <= 0) return {};
    const auto prims = imgui_frame::primitives_of(data, FONT_TEXTURE);
    softpaint::ImageRgba picture = softpaint::paint(prims, textures, static_cast<std::size_t>(fw),
                                                    static_cast<std::size_t>(fh), clear_bytes(clear), data.FramebufferScale.x);
    if (picture.pixels.empty()) return picture;
    // A 24-bit TrueColor visual takes 32-bit pixels 0x00RRGGBB.
    const int screen = DefaultScreen(display);
    std::vector<std::uint32_t> bgrx(picture.pixels.size());
    for (std::size_t i = 0; i < bgrx.size(); ++i) {
        const auto& p = picture.pixels[i];
        bgrx[i] = (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
    }
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                 ZPixmap, 0, reinterpret_cast<char*>(bgrx.data()), static_cast<unsigned>(fw),
                                 static_cast<unsigned>(fh), 32, 0);
    if (!image) return picture;
    XPutImage(display, xwindow, gc, image, 0, 0, 0, 0, static_cast<unsigned>(fw), static_cast<unsigned>(fh));
    image->data = nullptr;  // ours, not Xlib's
    XDestroyImage(image);
    XFlush(display);
    return picture;
}

void present_software(Window& w, const ImDrawData& data, const std::array<float, 4>& clear) {
    w.last = paint_to_x(w.facts.framebuffer_width, w.facts.framebuffer_height, w.display, w.xwindow, w.gc, w.textures, data, clear);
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
    if (wanted == w.shown_cursor) return;
    if (wanted == Cursor::hidden) {
        glfwSetInputMode(w.handle, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        w.shown_cursor = wanted;
        return;
    }
    if (w.shown_cursor == Cursor::hidden) glfwSetInputMode(w.handle, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    static constexpr int SHAPES[] = {GLFW_ARROW_CURSOR, GLFW_IBEAM_CURSOR,   GLFW_CROSSHAIR_CURSOR,
                                     GLFW_HAND_CURSOR,  GLFW_HRESIZE_CURSOR, GLFW_VRESIZE_CURSOR};
    const auto index = static_cast<std::size_t>(wanted);
    auto& cursor = w.cursors[index];
    if (!cursor) cursor = glfwCreateStandardCursor(SHAPES[index]);
    glfwSetCursor(w.handle, cursor);
    w.shown_cursor = wanted;
}

// The hints of a new window: its class, whether it shows, and an OpenGL 3.3 core context or
// none (the software painter).
void window_hints(const std::string& wm_class, bool visible, Renderer renderer) {
    glfwDefaultWindowHints();
    glfwWindowHintString(GLFW_X11_CLASS_NAME, wm_class.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, wm_class.c_str());
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    if (renderer == Renderer::glow) {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    } else {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    }
}

// Mesa's software rasteriser (llvmpipe) starts a thread per processor and wakes them all for
// every frame, which then waits for the last of them to be scheduled: on a busy machine the
// frame is late more often the more there are, and they take the processors from the render
// workers. Four draw the window's frames, fewer when the program may run on fewer processors
// (more threads than those only wait for each other); a count the user set stays. Only the window's context
// is made with it: the variable is taken away again once it exists, so that the software
// Vulkan device, which reads it too, keeps its own.
class RasteriserThreads {
public:
    RasteriserThreads() {
        if (std::getenv(NAME)) return;
        unsigned n = std::thread::hardware_concurrency();
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) n = static_cast<unsigned>(CPU_COUNT(&allowed));
        n = std::clamp(n, 1u, 4u);
        set_ = setenv(NAME, std::to_string(n).c_str(), 0) == 0;
    }
    RasteriserThreads(const RasteriserThreads&) = delete;
    RasteriserThreads& operator=(const RasteriserThreads&) = delete;
    ~RasteriserThreads() {
        if (set_) unsetenv(NAME);
    }

private:
    static constexpr const char* NAME = "LP_NUM_THREADS";
    bool set_ = false;
};

// Closes everything run() opened, on every way out.
struct Opened {
    Window window;
    bool imgui = false, gl_backend = false;
    ~Opened() {
        window.viewports.clear();
        current = nullptr;
        if (gl_backend) {
            if (window.picture_program.name) glDeleteProgram(window.picture_program.name);
            ImGui_ImplOpenGL3_Shutdown();
        }
        if (imgui) ImGui::DestroyContext();
        if (window.gc) XFreeGC(window.display, window.gc);
        for (GLFWcursor* c : window.cursors)
            if (c) glfwDestroyCursor(c);
        if (window.handle) glfwDestroyWindow(window.handle);
        glfw_ready = false;
        glfwTerminate();
    }
};

}  // namespace

void request_repaint() {
    repaint_wanted = true;
    if (glfw_ready) glfwPostEmptyEvent();
}

std::uint64_t frame_passes() { return passes.load(); }

void request_repaint_after(double seconds) {
    if (!current) return;
    const auto at = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    if (!current->wake_at || at < *current->wake_at) current->wake_at = at;
}

void close() {
    if (current) current->close_asked = true;
}

float zoom_factor() { return current ? current->zoom : 1.0f; }

void set_zoom_factor(float zoom) {
    if (current && std::isfinite(zoom) && zoom > 0) current->zoom = zoom;
    request_repaint();
}

std::optional<float> native_pixels_per_point() {
    if (!current || !current->handle) return std::nullopt;
    const auto& facts = current->facts;
    if (facts.width <= 0) return std::nullopt;
    return static_cast<float>(facts.framebuffer_width) / static_cast<float>(facts.width);
}

void set_inner_size(float width, float height) {
    if (current) current->resize = std::pair{width, height};
    request_repaint();
}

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
    if (modifiers.command) return Zoom{std::exp(zoom_speed * (x + y))};
    return MouseWheel{x, y, modifiers, WheelLines{dx, dy}};
}

void set_input_options(float line_scroll_points, float zoom_speed) {
    if (!current || !(line_scroll_points > 0) || !std::isfinite(zoom_speed)) return;
    current->line_points = line_scroll_points;
    current->zoom_speed = zoom_speed;
}

void fonts_changed() {
    if (current) current->fonts_changed = true;
}

void capture_next_frame() {
    if (current) current->capture = true;
}

softpaint::ImageRgba read_frame() { return current ? current->last : softpaint::ImageRgba{}; }

void request_screenshot(std::any user_data) {
    if (!current) return;
    current->shots.push_back(std::move(user_data));
    request_repaint();
}

void set_cursor(Cursor cursor) {
    if (current) current->asked_cursor = cursor;
}

void set_title(const std::string& title) {
    if (current && current->handle) glfwSetWindowTitle(current->handle, title.c_str());
}

void start_window_move() {
    if (!current || !current->handle) return;
    double x = 0, y = 0;
    glfwGetCursorPos(current->handle, &x, &y);
    current->moving = std::pair{x, y};
}

void maximize_window() {
    if (!current || !current->handle) return;
    current->ask_facts = true;
    glfwMaximizeWindow(current->handle);
}

void restore_window() {
    if (!current || !current->handle) return;
    current->ask_facts = true;
    glfwRestoreWindow(current->handle);
}

bool window_maximized() {
    return current && current->handle && glfwGetWindowAttrib(current->handle, GLFW_MAXIMIZED) == GLFW_TRUE;
}

void set_fullscreen(bool on) {
    if (!current || !current->handle) return;
    GLFWmonitor* monitor = glfwGetWindowMonitor(current->handle);
    if (on == (monitor != nullptr)) return;
    current->ask_facts = true;
    if (on) {
        GLFWmonitor* primary = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = primary ? glfwGetVideoMode(primary) : nullptr;
        if (mode) glfwSetWindowMonitor(current->handle, primary, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        glfwSetWindowMonitor(current->handle, nullptr, 80, 80, 1600, 1000, GLFW_DONT_CARE);
    }
}

// ---- second windows ---------------------------------------------------------------------

namespace {

Viewport* viewport_of(GLFWwindow* handle) { return static_cast<Viewport*>(glfwGetWindowUserPointer(handle)); }

// A second window's close button asks the frame that draws it; its own callbacks, so the
// main window's input stays the main window's.
void viewport_close_callback(GLFWwindow* handle) {
    glfwSetWindowShouldClose(handle, GLFW_FALSE);
    if (Viewport* v = viewport_of(handle)) v->close_asked = true;
    repaint_wanted = true;
}

void viewport_cursor_callback(GLFWwindow* handle, double x, double y) {
    Viewport* v = viewport_of(handle);
    if (!v || !current) return;
    v->cursor_x = static_cast<float>(x) / current->zoom;
    v->cursor_y = static_cast<float>(y) / current->zoom;
}

void viewport_button_callback(GLFWwindow* handle, int button, int action, int) {
    Viewport* v = viewport_of(handle);
    if (!v || button < 0 || button > GLFW_MOUSE_BUTTON_MIDDLE) return;
    // GLFW numbers left, right, middle; the GUI primary, secondary, middle.
    v->down[static_cast<std::size_t>(button)] = action == GLFW_PRESS;
}

Viewport* open_viewport(Window& w, const ViewportOptions& options) {
    window_hints(w.wm_class, w.visible, w.renderer);
    const bool gl = w.renderer == Renderer::glow;
    const auto side = [&](float points) { return static_cast<int>(std::lround(std::max(points, 1.0f) * w.zoom)); };
    auto v = std::make_unique<Viewport>();
    v->id = options.id;
    // Sharing the main context: the UI's textures draw in both windows.
    v->handle = glfwCreateWindow(side(options.width), side(options.height), options.title.c_str(), nullptr,
                                 gl ? w.handle : nullptr);
    if (!v->handle) return nullptr;
    glfwSetWindowUserPointer(v->handle, v.get());
    glfwSetWindowCloseCallback(v->handle, viewport_close_callback);
    glfwSetCursorPosCallback(v->handle, viewport_cursor_callback);
    glfwSetMouseButtonCallback(v->handle, viewport_button_callback);
    // Keys typed there are the application's, as in the main window.
    glfwSetKeyCallback(v->handle, key_callback);
    glfwSetCharCallback(v->handle, char_callback);
    glfwSetWindowRefreshCallback(v->handle, refresh_callback);
    if (gl) {
        // One window waits for the display's refresh per frame, not two.
        glfwMakeContextCurrent(v->handle);
        glfwSwapInterval(0);
        glfwMakeContextCurrent(w.handle);
    } else {
        v->display = glfwGetX11Display();
        v->xwindow = glfwGetX11Window(v->handle);
        if (!v->display || !v->xwindow) return nullptr;
        v->gc = XCreateGC(v->display, v->xwindow, 0, nullptr);
    }
    ImGuiContext* main = ImGui::GetCurrentContext();
    v->gui = ImGui::CreateContext(ImGui::GetIO().Fonts);
    ImGui::SetCurrentContext(v->gui);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    ImGui::SetCurrentContext(main);
    w.viewports.push_back(std::move(v));
    return w.viewports.back().get();
}

void present_viewport(Window& w, Viewport& v, const ImDrawData& data) {
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(v.handle, &fw, &fh);
    if (fw <= 0 || fh <= 0) return;
    if (w.renderer == Renderer::glow) {
        // Drawn by the main context's renderer: its shaders and font texture are shared.
        glfwMakeContextCurrent(v.handle);
        glViewport(0, 0, fw, fh);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(&data));
        glfwSwapBuffers(v.handle);
        glfwMakeContextCurrent(w.handle);
    } else {
        (void)paint_to_x(fw, fh, v.display, v.xwindow, v.gc, w.textures, data, {0, 0, 0, 1});
    }
}

// After a frame: the second windows it did not ask for close.
void close_unshown_viewports(Window& w) {
    std::erase_if(w.viewports, [](const std::unique_ptr<Viewport>& v) { return !v->shown; });
    for (auto& v : w.viewports) v->shown = false;
}

// The current GUI context for a scope.
class CurrentGui {
public:
    explicit CurrentGui(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(context); }
    ~CurrentGui() { ImGui::SetCurrentContext(previous_); }
    CurrentGui(const CurrentGui&) = delete;
    CurrentGui& operator=(const CurrentGui&) = delete;

private:
    ImGuiContext* previous_;
};

}  // namespace

std::optional<ViewportFrame> show_viewport(const ViewportOptions& options,
                                           const std::function<void(const ViewportFrame&)>& draw) {
    if (!current || !current->handle || !current->gui || ImGui::GetCurrentContext() != current->gui) return std::nullopt;
    Window& w = *current;
    Viewport* v = nullptr;
    for (auto& open : w.viewports)
        if (open->id == options.id) v = open.get();
    if (!v) v = open_viewport(w, options);
    if (!v) return std::nullopt;
    v->shown = true;
    int ww = 0, wh = 0, fw = 0;
    glfwGetWindowSize(v->handle, &ww, &wh);
    glfwGetFramebufferSize(v->handle, &fw, nullptr);
    ViewportFrame frame;
    frame.width = static_cast<float>(std::max(ww, 1)) / w.zoom;
    frame.height = static_cast<float>(std::max(wh, 1)) / w.zoom;
    frame.pixels_per_point = ww > 0 && fw > 0 ? static_cast<float>(fw) / static_cast<float>(ww) * w.zoom : w.zoom;
    frame.close_requested = std::exchange(v->close_asked, false);

    const ImGuiIO& main_io = ImGui::GetIO();
    const ImGuiStyle style = ImGui::GetStyle();
    const ImDrawData* data = nullptr;
    {
        CurrentGui gui(v->gui);
        ImGuiIO& io = ImGui::GetIO();
        // The main window's installed fonts, default font and theme.
        io.UserData = main_io.UserData;
        io.FontDefault = main_io.FontDefault;
        ImGui::GetStyle() = style;
        io.DisplaySize = {frame.width, frame.height};
        io.DisplayFramebufferScale = {frame.pixels_per_point, frame.pixels_per_point};
        io.DeltaTime = main_io.DeltaTime > 0 ? main_io.DeltaTime : 1.0f / 60;
        io.MousePos = {v->cursor_x, v->cursor_y};
        for (std::size_t k = 0; k < v->down.size(); ++k) io.MouseDown[k] = v->down[k];
        ImGui::NewFrame();
        try {
            draw(frame);
        } catch (...) {
            ImGui::EndFrame();
            throw;
        }
        ImGui::Render();
        data = ImGui::GetDrawData();
    }
    present_viewport(w, *v, *data);
    return frame;
}

std::vector<std::string> open_viewports() {
    std::vector<std::string> out;
    if (current)
        for (const auto& v : current->viewports) out.push_back(v->id);
    return out;
}

namespace {

// The OpenGL frame drawn so far, before it is shown.
softpaint::ImageRgba read_back(int fw, int fh) {
    softpaint::ImageRgba out{static_cast<std::size_t>(fw), static_cast<std::size_t>(fh), {}};
    std::vector<softpaint::Color32> rows(out.width * out.height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    out.pixels.resize(rows.size());
    // OpenGL's rows start at the bottom.
    for (std::size_t y = 0; y < out.height; ++y)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>((out.height - 1 - y) * out.width), out.width,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(y * out.width));
    return out;
}

}  // namespace

// ---- the opaque pictures' program -------------------------------------------------------

namespace {

GLuint compiled(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    glDeleteShader(shader);
    return 0;
}

// The toolkit's vertex stage without the colour, and the texel as it is: an untinted opaque
// picture comes out the same, and llvmpipe shades each pixel for less.
Window::PictureProgram picture_program(GLuint toolkit) {
    static constexpr const char* VERTEX =
        "#version 330\n"
        "uniform mat4 ProjMtx;\n"
        "in vec2 Position;\n"
        "in vec2 UV;\n"
        "out vec2 Frag_UV;\n"
        "void main() { Frag_UV = UV; gl_Position = ProjMtx * vec4(Position.xy, 0, 1); }\n";
    static constexpr const char* FRAGMENT =
        "#version 330\n"
        "uniform sampler2D Texture;\n"
        "in vec2 Frag_UV;\n"
        "layout (location = 0) out vec4 Out_Color;\n"
        "void main() { Out_Color = texture(Texture, Frag_UV.st); }\n";
    const GLint position = glGetAttribLocation(toolkit, "Position"), uv = glGetAttribLocation(toolkit, "UV");
    const GLuint vertex = compiled(GL_VERTEX_SHADER, VERTEX), fragment = compiled(GL_FRAGMENT_SHADER, FRAGMENT);
    GLuint program = 0;
    if (position >= 0 && uv >= 0 && vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        // The toolkit's vertex array feeds it.
        glBindAttribLocation(program, static_cast<GLuint>(position), "Position");
        glBindAttribLocation(program, static_cast<GLuint>(uv), "UV");
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    if (!program) return {};
    // The sampler stays on unit 0 for the program's life.
    GLint was = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &was);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "Texture"), 0);
    glUseProgram(static_cast<GLuint>(was));
    return {program, position, uv, glGetUniformLocation(program, "ProjMtx")};
}

// Made once, from the first toolkit program it is offered.
const Window::PictureProgram& ensure_picture_program(Window& w, GLuint toolkit) {
    if (!std::exchange(w.picture_program_tried, true)) w.picture_program = picture_program(toolkit);
    return w.picture_program;
}

// A draw-list callback: the toolkit's program is the current one while it draws.
void note_toolkit_program(const ImDrawList*, const ImDrawCmd*) {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (current && program > 0) current->toolkit_program = static_cast<GLuint>(program);
}

// The frame's part in making the opaque pictures' program (the shell makes it after the first
// frame is shown). llvmpipe compiles a program's stages for its state at the first draw, some
// of them every time the process starts: a picture of no area in the frame after has that
// done there, not in the first frame that shows a picture.
void prepare_picture_program(Window& w, const ImGuiIO& io) {
    ImDrawList* background = ImGui::GetBackgroundDrawList();
    if (!w.picture_program_tried && !w.toolkit_program) {
        background->AddCallback(note_toolkit_program, nullptr);
    } else if (w.picture_program.name && !std::exchange(w.picture_program_warm, true)) {
        background->AddCallback(imgui_frame::opaque_picture, nullptr);
        background->AddImage(io.Fonts->TexID, {0, 0}, {0, 0});
        background->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    }
}

}  // namespace

// ---- textures --------------------------------------------------------------------------

namespace {

// The first id handed out; below it lie the font atlas's.
std::uintptr_t next_texture = 16;

static_assert(sizeof(softpaint::Color32) == 4, "pixels go to OpenGL as they are");

// Pixels stay premultiplied on the GPU: they are drawn with premultiplied blending
// (imgui_frame::premultiplied_blend), so an upload is a plain copy.
struct Rgba {
    const void* bytes;
    std::size_t width, height;
    const softpaint::ImageRgba* image = nullptr;  // when the bytes are its pixels
};

Rgba rgba_of(const softpaint::ImageRgba& image) { return {image.pixels.data(), image.width, image.height, &image}; }

std::shared_ptr<softpaint::ImageRgba> painter_copy(Rgba image) {
    if (image.image) return std::make_shared<softpaint::ImageRgba>(*image.image);
    auto out = std::make_shared<softpaint::ImageRgba>();
    out->width = image.width;
    out->height = image.height;
    out->pixels.resize(image.width * image.height);
    if (!out->pixels.empty() && image.bytes) std::memcpy(out->pixels.data(), image.bytes, out->pixels.size() * sizeof(softpaint::Color32));
    return out;
}

GLint gl_filter(softpaint::Filter f) { return f == softpaint::Filter::nearest ? GL_NEAREST : GL_LINEAR; }

GLuint gl_name(void* texture) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture)); }

void gl_whole(Rgba image) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.bytes);
}

void gl_part(std::size_t x, std::size_t y, Rgba image) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(image.width),
                    static_cast<GLsizei>(image.height), GL_RGBA, GL_UNSIGNED_BYTE, image.bytes);
}

void* create(Rgba image, softpaint::TextureOptions options) {
    if (!current) return nullptr;
    if (current->renderer == Renderer::glow) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(options.magnification));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(options.minification));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl_whole(image);
        return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
    }
    const auto id = reinterpret_cast<ImTextureID>(next_texture++);
    softpaint::TexturesDelta delta;
    delta.set.push_back({imgui_frame::texture_id(id, FONT_TEXTURE), {painter_copy(image), options, std::nullopt}});
    current->textures.apply(std::move(delta));
    return id;
}

void replace(void* texture, bool same_size, Rgba image) {
    if (!current || !texture) return;
    if (current->renderer == Renderer::glow) {
        glBindTexture(GL_TEXTURE_2D, gl_name(texture));
        // A new size needs new storage; the same size is written over in place.
        if (same_size) {
            gl_part(0, 0, image);
        } else {
            gl_whole(image);
        }
        return;
    }
    const auto key = imgui_frame::texture_id(texture, FONT_TEXTURE);
    const auto* existing = current->textures.texture(key);
    if (!existing) return;
    softpaint::TexturesDelta delta;
    delta.set.push_back({key, {painter_copy(image), existing->options, std::nullopt}});
    current->textures.apply(std::move(delta));
}

}  // namespace

void* create_texture(const softpaint::ImageRgba& premultiplied, softpaint::TextureOptions options) {
    return create(rgba_of(premultiplied), options);
}

void* create_texture(const std::uint8_t* rgba, std::size_t width, std::size_t height, softpaint::TextureOptions options) {
    return create({rgba, width, height}, options);
}

void update_texture(void* texture, std::size_t x, std::size_t y, const softpaint::ImageRgba& premultiplied) {
    if (!current || !texture) return;
    if (current->renderer == Renderer::glow) {
        glBindTexture(GL_TEXTURE_2D, gl_name(texture));
        gl_part(x, y, rgba_of(premultiplied));
        return;
    }
    const auto key = imgui_frame::texture_id(texture, FONT_TEXTURE);
    const auto* existing = current->textures.texture(key);
    if (!existing) return;
    softpaint::TexturesDelta delta;
    delta.set.push_back({key, {painter_copy(rgba_of(premultiplied)), existing->options, std::pair{x, y}}});
    current->textures.apply(std::move(delta));
}

void replace_texture(void* texture, bool same_size, const softpaint::ImageRgba& premultiplied) {
    replace(texture, same_size, rgba_of(premultiplied));
}

void replace_texture(void* texture, bool same_size, const std::uint8_t* rgba, std::size_t width, std::size_t height) {
    replace(texture, same_size, {rgba, width, height});
}

void free_texture(void* texture) {
    if (!current || !texture) return;
    if (current->renderer == Renderer::glow) {
        const auto name = gl_name(texture);
        glDeleteTextures(1, &name);
        return;
    }
    softpaint::TexturesDelta delta;
    delta.free.push_back(imgui_frame::texture_id(texture, FONT_TEXTURE));
    current->textures.apply(std::move(delta));
}

std::optional<std::size_t> max_texture_side() {
    if (!current || current->renderer != Renderer::glow) return std::nullopt;
    // The same for the process's one context: asked once.
    static const std::size_t side = [] {
        GLint v = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
        return static_cast<std::size_t>(std::max(v, 0));
    }();
    return side;
}

}  // namespace zorva::ui::shell

namespace zorva::ui::imgui_frame {

void opaque_copy(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }

void opaque_picture(const ImDrawList* list, const ImDrawCmd* cmd) {
    opaque_copy(list, cmd);
    using shell::current;
    if (!current) return;
    // The toolkit's program is the current one here: its vertex layout and projection are ours.
    GLint toolkit = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &toolkit);
    if (toolkit <= 0) return;
    const auto program = static_cast<GLuint>(toolkit);
    const auto& picture = shell::ensure_picture_program(*current, program);
    if (!picture.name) return;
    // Another window's toolkit program may place its inputs elsewhere.
    if (glGetAttribLocation(program, "Position") != picture.position || glGetAttribLocation(program, "UV") != picture.uv)
        return;
    float projection[16];
    glGetUniformfv(program, glGetUniformLocation(program, "ProjMtx"), projection);
    glUseProgram(picture.name);
    glUniformMatrix4fv(picture.projection, 1, GL_FALSE, projection);
}

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace zorva::ui::imgui_frame

namespace zorva::ui::shell {

std::size_t live_textures() {
    if (!current) return 0;
    if (current->renderer == Renderer::software) return current->textures.size();
    // OpenGL hands out small names: the ones in use among the first few thousand.
    std::size_t live = 0;
    for (GLuint name = 1; name <= 4096; ++name)
        if (glIsTexture(name)) ++live;
    return live;
}

std::expected<void, std::string> run(const WindowOptions& options, Renderer renderer, const Create& create) {
    std::optional<RasteriserThreads> rasterisers;
    if (renderer == Renderer::glow) rasterisers.emplace();
    glfwInitHint(GLFW_JOYSTICK_HAT_BUTTONS, GLFW_FALSE);
    if (!glfwInit()) return std::unexpected("the window system could not start: " + glfw_error());
    Opened opened;
    glfw_ready = true;
    Window& w = opened.window;
    w.renderer = renderer;

    window_hints(options.wm_class, options.visible, renderer);
    glfwWindowHint(GLFW_MAXIMIZED, options.maximized ? GLFW_TRUE : GLFW_FALSE);
    // A window manager (or none, as under Xvfb) may open a size larger than the screen as it is.
    window_place::Size size{static_cast<float>(options.width), static_cast<float>(options.height)};
    if (auto area = opening_work_area()) size = window_place::shrunk_to(size, *area);
    w.handle = glfwCreateWindow(static_cast<int>(size[0]), static_cast<int>(size[1]), options.title.c_str(), nullptr,
                                nullptr);
    if (!w.handle) return std::unexpected("the window could not open: " + glfw_error());
    if (options.icon.width > 0 && options.icon.height > 0 &&
        options.icon.pixels.size() == options.icon.width * options.icon.height) {
        GLFWimage icon{static_cast<int>(options.icon.width), static_cast<int>(options.icon.height),
                       const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(options.icon.pixels.data()))};
        glfwSetWindowIcon(w.handle, 1, &icon);
    }
    if (options.min_width > 0 || options.min_height > 0)
        glfwSetWindowSizeLimits(w.handle, std::max(options.min_width, 1), std::max(options.min_height, 1), GLFW_DONT_CARE,
                                GLFW_DONT_CARE);

    IMGUI_CHECKVERSION();
    w.gui = ImGui::CreateContext();
    opened.imgui = true;
    w.wm_class = options.wm_class;
    w.visible = options.visible;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    map_keys(io);
    io.GetClipboardTextFn = get_clipboard;
    io.SetClipboardTextFn = set_clipboard;

    if (renderer == Renderer::glow) {
        glfwMakeContextCurrent(w.handle);
        glfwSwapInterval(1);
        if (!ImGui_ImplOpenGL3_Init("#version 330"))
            return std::unexpected("the OpenGL renderer could not start");
        opened.gl_backend = true;
        rasterisers.reset();
    } else {
        w.display = glfwGetX11Display();
        w.xwindow = glfwGetX11Window(w.handle);
        if (!w.display || !w.xwindow) return std::unexpected("the software renderer found no X11 window");
        w.gc = XCreateGC(w.display, w.xwindow, 0, nullptr);
        upload_font(w, io);
    }

    current = &w;
    glfwSetKeyCallback(w.handle, key_callback);
    glfwSetCharCallback(w.handle, char_callback);
    glfwSetCursorPosCallback(w.handle, cursor_callback);
    glfwSetMouseButtonCallback(w.handle, button_callback);
    glfwSetScrollCallback(w.handle, scroll_callback);
    glfwSetWindowCloseCallback(w.handle, close_callback);
    glfwSetDropCallback(w.handle, drop_callback);
    glfwSetWindowRefreshCallback(w.handle, refresh_callback);
    glfwSetWindowSizeCallback(w.handle, size_callback);
    glfwSetFramebufferSizeCallback(w.handle, framebuffer_size_callback);
    glfwSetWindowPosCallback(w.handle, position_callback);
    glfwSetWindowFocusCallback(w.handle, focus_callback);
    glfwSetWindowMaximizeCallback(w.handle, maximize_callback);
    glfwSetWindowIconifyCallback(w.handle, iconify_callback);
    glfwSetMonitorCallback(monitor_callback);
    w.facts = read_window_facts(w.handle);

    std::unique_ptr<App> app = create();
    if (!app) return {};
    const auto started = std::chrono::steady_clock::now();
    bool settle = true;  // the GUI wants one more frame after input
    double last_time = 0;
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (w.wake_at && *w.wake_at <= now) {
            w.wake_at.reset();
            settle = true;
        }
        if (repaint_wanted.exchange(false) || settle) {
            glfwPollEvents();
        } else {
            double wait = 1.0;
            if (w.wake_at) wait = std::clamp(std::chrono::duration<double>(*w.wake_at - now).count(), 0.0, 1.0);
            glfwWaitEventsTimeout(wait);
        }
        // The frame about to run is the one a wake time reached meanwhile asked for: left set,
        // it would ask for another frame right after this one. So is a repaint asked for while
        // the loop waited (a finished render's wake-up, say).
        if (w.wake_at && *w.wake_at <= std::chrono::steady_clock::now()) w.wake_at.reset();
        repaint_wanted = false;
        if (std::exchange(w.close_requested, false) && app->close_requested()) w.close_asked = true;
        if (w.close_asked) {
            app->on_exit();
            break;
        }
        Frame frame;
        frame.events = std::exchange(w.pending, {});
        frame.dropped = std::exchange(w.dropped, {});
        settle = !frame.events.empty();
        if (std::exchange(w.ask_facts, false)) {
            w.facts = read_window_facts(w.handle);
            w.monitors.forget();
        }
        frame.focused = w.facts.focused;
        frame.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const float zoom = w.zoom;
        observe_window(w.facts, glfwGetWindowMonitor(w.handle), w.monitors, frame, zoom);
        const int fw = w.facts.framebuffer_width, fh = w.facts.framebuffer_height;
        const float display_w = static_cast<float>(w.facts.width) / zoom;
        const float display_h = static_cast<float>(w.facts.height) / zoom;
        frame.renderer = renderer;

        app->raw_input_hook(frame);
        feed(w, io, frame.events);
        io.DisplaySize = {display_w, display_h};
        io.DisplayFramebufferScale = {frame.pixels_per_point, frame.pixels_per_point};
        io.DeltaTime = std::max(1e-4f, static_cast<float>(frame.time - last_time));
        last_time = frame.time;
        app->logic(frame);
        if (renderer == Renderer::glow) ImGui_ImplOpenGL3_NewFrame();
        if (std::exchange(w.fonts_changed, false)) {
            if (renderer == Renderer::glow) {
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
            } else {
                upload_font(w, io);
            }
        }
        ImGui::NewFrame();
        app->ui(frame);
        if (renderer == Renderer::glow) prepare_picture_program(w, io);
        ImGui::Render();
        show_cursor(w, std::exchange(w.asked_cursor, std::nullopt).value_or(cursor_of(ImGui::GetMouseCursor())));
        const auto clear = app->clear_color();
        if (renderer == Renderer::glow) {
            glViewport(0, 0, fw, fh);
            glClearColor(clear[0] * clear[3], clear[1] * clear[3], clear[2] * clear[3], clear[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if (std::exchange(w.capture, false) || !w.shots.empty()) w.last = read_back(fw, fh);
            glfwSwapBuffers(w.handle);
            // Made once the first frame is on screen, not within the first frame that needs it.
            if (w.toolkit_program) ensure_picture_program(w, w.toolkit_program);
        } else {
            present_software(w, *ImGui::GetDrawData(), clear);
        }
        app->presented();
        // The back buffer of the frame that carries the request answers it in the next frame.
        if (!w.shots.empty()) {
            auto picture = std::make_shared<const softpaint::ImageRgba>(w.last);
            for (auto& data : std::exchange(w.shots, {})) w.pending.push_back(Screenshot{picture, std::move(data)});
            settle = true;
        }
        close_unshown_viewports(w);
        ++passes;
        if (auto size = std::exchange(w.resize, std::nullopt)) {
            w.ask_facts = true;
            glfwSetWindowSize(w.handle, static_cast<int>(std::lround(size->first * w.zoom)),
                              static_cast<int>(std::lround(size->second * w.zoom)));
        }
        if (w.close_asked) {
            app->on_exit();
            break;
        }
    }
    app.reset();
    return {};
}

}  // namespace zorva::ui::shell
