#include "zorva/ui/shell/shell.h"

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

// It asks the GL header for its extension prototypes: before anything includes that header.
#define GL_GLEXT_PROTOTYPES
#include "shell/window_state.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "imgui_impl_opengl3.h"
#include "zorva/base/keep_libraries.h"
#include "zorva/base/log.h"
#include "zorva/base/processors.h"
#include "zorva/ui/paint/imgui_frame.h"
#include "zorva/ui/shell/window_system.h"

// The window and its GUI context: opening and closing them, the window's own controls, the
// frame loop, and drawing the frame (OpenGL with the opaque pictures' program, or the software
// painter into the X window).
namespace zorva::ui::shell {

std::atomic<bool> repaint_wanted{false};
std::atomic<std::uint64_t> passes{0};
base::CallGate window_system;
Window* current = nullptr;

namespace {

// The window systems kept (WindowSystemKept) now.
int window_system_keepers = 0;

std::string glfw_error() {
    const char* text = nullptr;
    const int code = glfwGetError(&text);
    if (code == GLFW_NO_ERROR) return "unknown error";
    return text ? text : "error " + std::to_string(code);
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

}  // namespace

_XGC* software_gc(_XDisplay* display, unsigned long xwindow) { return XCreateGC(display, xwindow, 0, nullptr); }

void free_software_gc(_XDisplay* display, _XGC* gc) { XFreeGC(display, gc); }

std::size_t put_to_x(Display* display, ::Window xwindow, GC gc, const softpaint::ImageRgba& picture,
                     std::span<const PixelRect> parts) {
    const int screen = DefaultScreen(display);
    std::size_t bytes = 0;
    std::vector<std::uint32_t> bgrx;
    for (PixelRect r : parts) {
        r = {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, static_cast<int>(picture.width)),
             std::min(r.y1, static_cast<int>(picture.height))};
        if (r.empty()) continue;
        const auto width = static_cast<std::size_t>(r.x1 - r.x0), height = static_cast<std::size_t>(r.y1 - r.y0);
        // A 24-bit TrueColor visual takes 32-bit pixels 0x00RRGGBB.
        bgrx.resize(width * height);
        for (std::size_t y = 0; y < height; ++y) {
            const softpaint::Color32* row = picture.pixels.data() + (static_cast<std::size_t>(r.y0) + y) * picture.width +
                                            static_cast<std::size_t>(r.x0);
            for (std::size_t x = 0; x < width; ++x)
                bgrx[y * width + x] = (std::uint32_t{row[x].r} << 16) | (std::uint32_t{row[x].g} << 8) | row[x].b;
        }
        XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                                     static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                                     reinterpret_cast<char*>(bgrx.data()), static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 32, 0);
        if (!image) continue;
        XPutImage(display, xwindow, gc, image, 0, 0, r.x0, r.y0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        image->data = nullptr;  // ours, not Xlib's
        XDestroyImage(image);
        bytes += width * height * 4;
    }
    XFlush(display);
    return bytes;
}

softpaint::ImageRgba paint_to_x(int fw, int fh, Display* display, ::Window xwindow, GC gc,
                                const softpaint::TextureStore& textures, const ImDrawData& data,
                                const std::array<float, 4>& clear) {
    if (fw <= 0 || fh <= 0) return {};
    const auto prims = imgui_frame::primitives_of(data, FONT_TEXTURE);
    softpaint::ImageRgba picture = softpaint::paint(prims, textures, static_cast<std::size_t>(fw),
                                                    static_cast<std::size_t>(fh), clear_bytes(clear), data.FramebufferScale.x);
    if (picture.pixels.empty()) return picture;
    const PixelRect whole{0, 0, fw, fh};
    put_to_x(display, xwindow, gc, picture, std::span(&whole, 1));
    return picture;
}

namespace {

// Paints the frame with the software painter, only within the damage's bounds when the
// picture before is kept, and puts the damaged rectangles into the X window; the bytes put.
std::size_t present_software(Window& w, const ImDrawData& data, std::span<const PixelRect> damage,
                             const std::array<float, 4>& clear) {
    const int fw = w.facts.framebuffer_width, fh = w.facts.framebuffer_height;
    if (fw <= 0 || fh <= 0) {
        w.last = {};
        return 0;
    }
    const auto width = static_cast<std::size_t>(fw), height = static_cast<std::size_t>(fh);
    const PixelRect whole{0, 0, fw, fh};
    PixelRect bounds;
    for (const PixelRect& r : damage) bounds = bounding(bounds, r);
    const bool kept =
        !w.whole_frames && w.last.width == width && w.last.height == height && !w.last.pixels.empty();
    if (kept && bounds.empty()) return 0;  // read again: the picture kept is the one shown
    auto prims = imgui_frame::primitives_of(data, FONT_TEXTURE);
    const float ppp = data.FramebufferScale.x;
    const bool in_part = kept && !(bounds == whole);
    if (in_part) {
        // Every clip narrowed to the bounds: the painter rounds a clip's edges to whole pixels.
        for (auto& prim : prims) {
            prim.min_x = std::max(prim.min_x, static_cast<float>(bounds.x0) / ppp);
            prim.min_y = std::max(prim.min_y, static_cast<float>(bounds.y0) / ppp);
            prim.max_x = std::min(prim.max_x, static_cast<float>(bounds.x1) / ppp);
            prim.max_y = std::min(prim.max_y, static_cast<float>(bounds.y1) / ppp);
        }
    }
    softpaint::ImageRgba picture = softpaint::paint(prims, w.textures, width, height, clear_bytes(clear), ppp);
    if (picture.pixels.empty()) {
        w.last = {};
        return 0;
    }
    if (!in_part) {
        w.last = std::move(picture);
        return put_to_x(w.display, w.xwindow, w.gc, w.last, kept ? damage : std::span(&whole, 1));
    }
    for (int y = bounds.y0; y < bounds.y1; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(bounds.x0);
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(at), bounds.x1 - bounds.x0,
                    w.last.pixels.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return put_to_x(w.display, w.xwindow, w.gc, w.last, damage);
}

}  // namespace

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

namespace {

// Mesa's software rasteriser (llvmpipe) starts a thread per processor and wakes them all for
// every frame, which then waits for the last of them to be scheduled: on a busy machine the
// frame is late more often the more there are, and they take the processors from the render
// workers. Up to four processors all draw; beyond that three quarters of them, at most eight
// (on eight processors beside the render workers, six drew a new loupe picture sooner than
// four or eight); a count the user set stays. Only the window's context is made with it: the
// variable is taken away again once it exists, so that the software Vulkan device, which
// reads it too, keeps its own.
unsigned rasterisers_for(unsigned processors) {
    if (processors <= 4) return std::max(processors, 1u);
    return std::clamp(processors * 3 / 4, 4u, 8u);
}

class RasteriserThreads {
public:
    RasteriserThreads() {
        if (std::getenv(NAME)) return;
        const unsigned n = rasterisers_for(base::usable_processors());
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
        // No other thread's wake-up is inside the window system once it starts to end.
        window_system.close();
        window.viewports.clear();
        current = nullptr;
        close_window();
        for (GLFWcursor* c : window.cursors)
            if (c) glfwDestroyCursor(c);
        if (window_system_keepers > 0) leave_as_started();
        else glfwTerminate();
    }

    // The window, its GUI context and its renderer's state.
    void close_window() {
        if (gl_backend) {
            if (window.picture_program.name) glDeleteProgram(window.picture_program.name);
            window.kept.release();
            window.uploads.release();
            ImGui_ImplOpenGL3_Shutdown();
        }
        if (imgui) ImGui::DestroyContext();
        if (window.gc) XFreeGC(window.display, window.gc);
        if (window.handle) glfwDestroyWindow(window.handle);
        gl_backend = imgui = false;
        window.gc = nullptr;
        window.handle = nullptr;
        window.picture_program = {};
        window.kept = {};
        window.sub_buffers = {};
        window.in_part = false;
    }

    // A kept window system, as the next run would find a fresh one: not holding this run's
    // clipboard text, with no events or errors of its own left and no monitor callback.
    void leave_as_started() const {
        if (window.copied) glfwSetClipboardString(nullptr, "");
        glfwSetMonitorCallback(nullptr);
        glfwPollEvents();
        glfwGetError(nullptr);
    }
};

}  // namespace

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

void fonts_changed() {
    if (current) current->fonts_changed = true;
}

void capture_next_frame() {
    if (current) current->capture = true;
}

softpaint::ImageRgba read_frame() { return current ? current->last : softpaint::ImageRgba{}; }

softpaint::ImageRgba read_window_pixels() {
    if (!current || !current->handle) return {};
    Display* display = glfwGetX11Display();
    const ::Window xwindow = glfwGetX11Window(current->handle);
    const int fw = current->facts.framebuffer_width, fh = current->facts.framebuffer_height;
    if (!display || !xwindow || fw <= 0 || fh <= 0) return {};
    XSync(display, False);
    // Reading a window that is not on screen is an X error, which ends the program.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.map_state != IsViewable) return {};
    XImage* image = XGetImage(display, xwindow, 0, 0, static_cast<unsigned>(fw), static_cast<unsigned>(fh), AllPlanes, ZPixmap);
    if (!image) return {};
    softpaint::ImageRgba out{static_cast<std::size_t>(fw), static_cast<std::size_t>(fh), {}};
    out.pixels.resize(out.width * out.height);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.pixels[static_cast<std::size_t>(y) * out.width + static_cast<std::size_t>(x)] = {
                static_cast<std::uint8_t>((p >> 16) & 0xff), static_cast<std::uint8_t>((p >> 8) & 0xff),
                static_cast<std::uint8_t>(p & 0xff), 255};
        }
    XDestroyImage(image);
    return out;
}

void request_screenshot(std::any user_data) {
    if (!current) return;
    current->shots.push_back(std::move(user_data));
    request_repaint();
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


namespace {

// How OpenGL draws here, for the log and System Info: on a software rasteriser, whether it
// draws and presents only what changed.
std::string gl_renderer_note(const Window& w) {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "an unnamed renderer";
    if (!software_opengl()) return "OpenGL (" + renderer + ")";
    if (w.whole_frames) return "OpenGL on the software rasteriser " + renderer + ", whole frames (asked for)";
    if (!w.in_part)
        return "OpenGL on the software rasteriser " + renderer + ", whole frames (no frame could be kept)";
    return "OpenGL on the software rasteriser " + renderer + ", drawing only what changed and " +
           (w.sub_buffers ? "presenting only that (GLX_MESA_copy_sub_buffer)" : "swapping whole frames");
}

// Opens the window, its GUI context and its renderer's state.
// The size a window opens at: a window manager (or none, as under Xvfb) may open a size larger
// than the screen as it is.
window_place::Size opening_size(const WindowOptions& options) {
    window_place::Size size{static_cast<float>(options.width), static_cast<float>(options.height)};
    if (auto area = opening_work_area()) size = window_place::shrunk_to(size, *area);
    return size;
}

std::expected<void, std::string> open_window(Opened& opened, const WindowOptions& options, Renderer renderer) {
    std::optional<RasteriserThreads> rasterisers;
    if (renderer == Renderer::glow) rasterisers.emplace();
    Window& w = opened.window;
    w.renderer = renderer;
    window_hints(options.wm_class, options.visible, renderer);
    glfwWindowHint(GLFW_MAXIMIZED, options.maximized ? GLFW_TRUE : GLFW_FALSE);
    const window_place::Size size = opening_size(options);
    w.handle = glfwCreateWindow(static_cast<int>(size[0]), static_cast<int>(size[1]), options.title.c_str(), nullptr,
                                nullptr);
    if (!w.handle) return std::unexpected("the window could not open: " + glfw_error());
    base::keep_libraries_loaded();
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
        if (!ImGui_ImplOpenGL3_Init("#version 330")) return std::unexpected("the OpenGL renderer could not start");
        opened.gl_backend = true;
        w.whole_frames = options.whole_frames;
        w.in_part = !w.whole_frames && software_opengl();
        if (w.in_part) {
            // Made with the window, among the textures it starts with (a new size makes it again).
            int fbw = 0, fbh = 0;
            glfwGetFramebufferSize(w.handle, &fbw, &fbh);
            w.sub_buffers = sub_buffers_of_current_context();
            w.kept.in_back = static_cast<bool>(w.sub_buffers);
            w.in_part = w.kept.ready(fbw, fbh);
        }
        w.renderer_note = gl_renderer_note(w);
    } else {
        w.display = glfwGetX11Display();
        w.xwindow = glfwGetX11Window(w.handle);
        if (!w.display || !w.xwindow) return std::unexpected("the software renderer found no X11 window");
        w.gc = XCreateGC(w.display, w.xwindow, 0, nullptr);
        w.whole_frames = options.whole_frames;
        upload_font(w, io);
        w.renderer_note = "the software painter";
    }
    base::log::info("zorva_ui", "window: drawn with " + w.renderer_note);
    return {};
}

// On a software OpenGL the faster of the two renderers with damage draws the window, when the
// options ask for that choice. Timed in a hidden window of its own before the window opens, so
// that the window opens once, with the renderer it keeps. The reason, when a choice was made.
std::optional<std::string> choose_on_software_rasteriser(const WindowOptions& options, Renderer& renderer) {
    if (renderer != Renderer::glow || !options.software_rasteriser_choice) return std::nullopt;
    RasteriserThreads rasterisers;
    window_hints(options.wm_class, false, Renderer::glow);
    GLFWwindow* probe = glfwCreateWindow(64, 64, "", nullptr, nullptr);
    if (!probe) return std::nullopt;
    glfwMakeContextCurrent(probe);
    std::optional<TrialTimes> times;
    if (software_opengl()) {
        float scale_x = 1, scale_y = 1;
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &scale_x, &scale_y);
        const window_place::Size size = opening_size(options);
        times = time_damaged_frame(static_cast<int>(size[0] * scale_x), static_cast<int>(size[1] * scale_y));
    }
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(probe);
    if (!times) return std::nullopt;
    const auto [painter, reason] = options.software_rasteriser_choice(times->opengl_ms, times->painter_ms);
    base::log::info("zorva_ui", "window: on a software rasteriser, drawn with " + reason);
    if (painter) renderer = Renderer::software;
    return reason;
}

void set_callbacks(Window& w) {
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
}

// The loop's own state between frames.
struct Loop {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool settle = true;  // the GUI wants one more frame after input
    double last_time = 0;
};

// The frame's events, window and time, given to the application's input hook and logic.
Frame begin_frame(Window& w, ImGuiIO& io, App& app, Loop& loop) {
    Frame frame;
    frame.events = std::exchange(w.pending, {});
    frame.dropped = std::exchange(w.dropped, {});
    loop.settle = !frame.events.empty();
    if (std::exchange(w.ask_facts, false)) {
        w.facts = read_window_facts(w.handle);
        w.monitors.forget();
    }
    frame.focused = w.facts.focused;
    frame.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - loop.started).count();
    const float zoom = w.zoom;
    observe_window(w.facts, glfwGetWindowMonitor(w.handle), w.monitors, frame, zoom);
    frame.renderer = w.renderer;

    app.raw_input_hook(frame);
    feed(w, io, frame.events);
    io.DisplaySize = {static_cast<float>(w.facts.width) / zoom, static_cast<float>(w.facts.height) / zoom};
    io.DisplayFramebufferScale = {frame.pixels_per_point, frame.pixels_per_point};
    io.DeltaTime = std::max(1e-4f, static_cast<float>(frame.time - loop.last_time));
    loop.last_time = frame.time;
    app.logic(frame);
    return frame;
}

// One GUI frame laid out (a pass thrown away is laid out again) into ImGui's draw data.
void lay_out(Window& w, ImGuiIO& io, App& app, Frame& frame) {
    if (w.renderer == Renderer::glow) ImGui_ImplOpenGL3_NewFrame();
    if (std::exchange(w.fonts_changed, false)) {
        ++w.texture_changes;
        w.written_textures.push_back(nullptr);
        if (w.renderer == Renderer::glow) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        } else {
            upload_font(w, io);
        }
    }
    ImGui::NewFrame();
    app.ui(frame);
    if (begin_repeat(frame)) {
        // The pass is thrown away unpainted; the toolkit keeps the buttons held.
        ImGui::EndFrame();
        ++passes;
        ImGui::NewFrame();
        app.ui(frame);
    }
    if (w.renderer == Renderer::glow) prepare_picture_program(w, io);
    ImGui::Render();
    show_cursor(w, std::exchange(w.asked_cursor, std::nullopt).value_or(cursor_of(ImGui::GetMouseCursor())));
}

void count_presented(Window& w, std::size_t bytes, long long drawn_area) {
    const long long whole = static_cast<long long>(w.facts.framebuffer_width) * w.facts.framebuffer_height;
    ++w.figures.presented;
    w.figures.presented_bytes += bytes;
    w.figures.last_damage_share = whole > 0 ? static_cast<double>(drawn_area) / static_cast<double>(whole) : 0;
}

long long area_of(std::span<const PixelRect> rects) {
    long long area = 0;
    for (const PixelRect& r : rects) area += r.area();
    return area;
}

// Draws the frame by OpenGL (only `damage` of the kept frame on a software OpenGL) and shows it.
void show_gl(Window& w, ImDrawData& data, std::span<const PixelRect> damage, const std::array<float, 4>& clear,
             bool reading) {
    const int fw = w.facts.framebuffer_width, fh = w.facts.framebuffer_height;
    const PixelRect whole{0, 0, fw, fh};
    const bool in_part = w.in_part && w.kept.whole_frames >= PartFrames::WHOLE_FRAMES_FIRST;
    if (w.in_part && !in_part) ++w.kept.whole_frames;
    std::optional<std::vector<PixelRect>> drawn;
    const bool resized = w.presented_size != std::pair{fw, fh};
    // Mesa's software driver looks at the window's size again only after a swap: a window
    // that presents by rectangles would draw its first frame at a new size into a back buffer
    // of the size before (shifted by the rows it grew or shrank). While the back buffer holds
    // the frame on screen, swapping it first shows the same pixels.
    if (resized && w.kept.in_back && w.kept.holds_frame) {
        glfwSwapBuffers(w.handle);
        w.kept.holds_frame = false;
    }
    if (in_part) {
        drawn = draw_part(w.kept, data, damage, fw, fh, clear, [](ImDrawData& d) { ImGui_ImplOpenGL3_RenderDrawData(&d); });
        if (!drawn) w.in_part = false;
    }
    if (!drawn) {
        glViewport(0, 0, fw, fh);
        glClearColor(clear[0] * clear[3], clear[1] * clear[3], clear[2] * clear[3], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
    }
    // Kept in the back buffer, the frame is shown by its drawn rectangles; else the kept
    // framebuffer is copied to the back buffer and swapped. The first frame at a new size is
    // swapped too: until a swap the driver copies rectangles as from a back buffer of the size
    // before, which a window grown meanwhile refuses (an X error that ends the program).
    const bool by_parts = drawn && w.kept.in_back && !resized;
    if (drawn && !w.kept.in_back) copy_to_back(w.kept, std::span(&whole, 1), fh);
    if (reading) {
        w.last = read_back(fw, fh);
        w.last_shown = true;
    }
    if (by_parts) {
        count_presented(w, present_parts(w.sub_buffers, *drawn, fh), area_of(*drawn));
    } else {
        glfwSwapBuffers(w.handle);
        // The back buffer's pixels are undefined after a swap.
        if (w.kept.in_back) w.kept.holds_frame = false;
        count_presented(w, static_cast<std::size_t>(whole.area()) * 4, drawn ? area_of(*drawn) : whole.area());
    }
    w.presented_size = {fw, fh};
    // Made once the first frame is on screen, not within the first frame that needs it.
    if (w.toolkit_program) ensure_picture_program(w, w.toolkit_program);
}

// Draws the frame laid out where it differs from the one on screen, and shows it.
void show_frame(Window& w, const std::array<float, 4>& clear) {
    ImDrawData& data = *ImGui::GetDrawData();
    const int fw = w.facts.framebuffer_width, fh = w.facts.framebuffer_height;
    // A frame that draws what the window shows already is not drawn again, nor read back
    // again when the picture read last is what it shows.
    const bool reading = std::exchange(w.capture, false) || !w.shots.empty();
    const bool changed = w.drawn.changed(data, {fw, fh, clear, w.texture_changes}, w.written_textures);
    w.written_textures.clear();
    if (changed) w.last_shown = false;
    if (!changed && !(reading && !w.last_shown)) return;  // the window keeps its pixels: no clear, no draw, no swap
    const std::span<const PixelRect> damage =
        changed ? std::span<const PixelRect>(w.drawn.damage_list()) : std::span<const PixelRect>{};
    if (w.renderer == Renderer::glow) {
        show_gl(w, data, damage, clear, reading);
    } else {
        count_presented(w, present_software(w, data, damage, clear), area_of(damage));
        w.last_shown = true;
    }
}

// After the frame is shown: screenshots answered, second windows closed, a resize asked for.
void end_frame(Window& w, App& app, Loop& loop) {
    app.presented();
    // The back buffer of the frame that carries the request answers it in the next frame.
    if (!w.shots.empty()) {
        auto picture = std::make_shared<const softpaint::ImageRgba>(w.last);
        for (auto& data : std::exchange(w.shots, {})) w.pending.push_back(Screenshot{picture, std::move(data)});
        loop.settle = true;
    }
    close_unshown_viewports(w);
    ++passes;
    if (auto size = std::exchange(w.resize, std::nullopt)) {
        w.ask_facts = true;
        glfwSetWindowSize(w.handle, static_cast<int>(std::lround(size->first * w.zoom)),
                          static_cast<int>(std::lround(size->second * w.zoom)));
    }
}

}  // namespace

FrameFigures frame_figures() { return current ? current->figures : FrameFigures{}; }

std::optional<std::string> window_renderer_note() {
    if (!current) return std::nullopt;
    return current->renderer_note;
}

std::expected<void, std::string> run(const WindowOptions& options, Renderer renderer, const Create& create) {
    glfwInitHint(GLFW_JOYSTICK_HAT_BUTTONS, GLFW_FALSE);
    if (!glfwInit()) return std::unexpected("the window system could not start: " + glfw_error());
    Opened opened;
    window_system.open();
    Window& w = opened.window;
    const auto chosen = choose_on_software_rasteriser(options, renderer);
    if (auto open = open_window(opened, options, renderer); !open) return open;
    if (chosen) w.renderer_note += "; chosen: " + *chosen;
    current = &w;
    set_callbacks(w);
    w.facts = read_window_facts(w.handle);

    std::unique_ptr<App> app = create();
    if (!app) return {};
    ImGuiIO& io = ImGui::GetIO();
    Loop loop;
    while (true) {
        wait_for_frame(w, loop.settle);
        if (std::exchange(w.close_requested, false) && app->close_requested()) w.close_asked = true;
        if (w.close_asked) {
            app->on_exit();
            break;
        }
        Frame frame = begin_frame(w, io, *app, loop);
        lay_out(w, io, *app, frame);
        show_frame(w, app->clear_color());
        end_frame(w, *app, loop);
        if (w.close_asked) {
            app->on_exit();
            break;
        }
    }
    app.reset();
    return {};
}

WindowSystemKept::WindowSystemKept() { ++window_system_keepers; }

WindowSystemKept::~WindowSystemKept() {
    if (--window_system_keepers == 0) end_window_system();
}

void end_window_system() {
    // Ending GLFW when it was not started does nothing.
    if (!window_system.is_open()) glfwTerminate();
}

}  // namespace zorva::ui::shell
