#pragma once
// What the shell's sources share about the open window: its state, the second windows', and the
// steps one source takes for another. The UI thread's alone. Xlib's header stays in the sources
// that call it (its macros would reach a batch's other sources), so its handles are named here
// by their structures.

#include <any>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <imgui.h>

#include "zorva/base/call_gate.h"
#include "zorva/ui/paint/softpaint.h"
#include "zorva/ui/shell/frame_record.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/shell/viewport.h"

struct _XDisplay;
struct _XGC;

// GLFW's native access (its own header would also want the XRandR headers).
extern "C" _XDisplay* glfwGetX11Display(void);
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace zorva::ui::shell {

// The wheel's line and zoom speed until the UI sets its own.
inline constexpr float STOCK_LINE_POINTS = 50.0f;
inline constexpr float STOCK_ZOOM_SPEED = 0.005f;

extern std::atomic<bool> repaint_wanted;
extern std::atomic<std::uint64_t> passes;
// Open while the window system runs: other threads' wake-ups post to it through the gate, and
// it is ended only once closed, with no post inside it.
extern base::CallGate window_system;

struct Window;
extern Window* current;  // the open window; UI thread only

// The GUI's font atlas texture, as the software painter samples it.
inline const ImTextureID FONT_TEXTURE = reinterpret_cast<ImTextureID>(std::uintptr_t{1});

// A second window `show_viewport` keeps open: its GLFW window (sharing the main window's
// OpenGL objects), its own GUI context over the main one's font atlas, and its input.
struct Viewport {
    std::string id;
    GLFWwindow* handle = nullptr;
    ImGuiContext* gui = nullptr;
    _XDisplay* display = nullptr;  // software
    unsigned long xwindow = 0;  // an X window
    _XGC* gc = nullptr;
    bool close_asked = false;
    bool shown = false;  // asked for in this frame
    float cursor_x = 0, cursor_y = 0;
    std::array<bool, 3> down{};

    Viewport() = default;
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;
    ~Viewport();
};


// The frame kept on a software OpenGL (partial_frames.cpp): a framebuffer the size of the
// window's, holding what the last frame drew in a texture; or, where frames are presented by
// rectangles and never swapped, the window's back buffer itself.
struct PartFrames {
    // A window draws its first frames whole: one that shows a few and closes (a test's) would
    // not repay the programs llvmpipe compiles for drawing in part.
    static constexpr int WHOLE_FRAMES_FIRST = 8;
    GLuint framebuffer = 0, pixels = 0;
    int width = 0, height = 0;
    bool holds_frame = false;  // it holds the frame on screen
    int whole_frames = 0;      // drawn before the first in part
    bool in_back = false;      // kept in the back buffer (framebuffer 0), which a swap loses

    // Made (again) at that size when it is not; false when it cannot be.
    bool ready(int w, int h);
    // While the context is current (the window's closing releases it).
    void release();
};

// The current context's copy of back-buffer rectangles to the window (GLX_MESA_copy_sub_buffer);
// none where it lacks one.
struct SubBuffers {
    void* copy = nullptr;
    _XDisplay* display = nullptr;
    unsigned long drawable = 0;
    explicit operator bool() const { return copy != nullptr; }
};

// The pixel-unpack buffers texture writes go through (gl_uploads.cpp), used by turns: kept
// mapped for the context's life where it can (up to a size), else orphaned and mapped for
// each write.
struct UploadBuffers {
    struct Buffer {
        GLuint name = 0;
        void* mapped = nullptr;  // kept mapped
        std::size_t size = 0;    // its bytes, when kept mapped
        GLsync read = nullptr;   // passed once the texture write that read it is done
    };
    std::array<Buffer, 2> kept{}, orphaned{};
    std::size_t next = 0;
    std::optional<bool> kept_mapped;  // the context can keep buffers mapped; asked at the first write
    // While the context is current.
    void release();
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
    _XDisplay* display = nullptr;
    unsigned long xwindow = 0;  // an X window
    _XGC* gc = nullptr;
    softpaint::TextureStore textures;
    softpaint::ImageRgba last;  // the last painted or captured frame
    bool last_shown = false;    // `last` is the picture the window shows
    bool capture = false;       // read the next OpenGL frame back
    std::vector<std::any> shots;  // screenshot requests of this frame, answered in the next
    std::optional<std::chrono::steady_clock::time_point> wake_at;  // a frame wanted then

    float line_points = STOCK_LINE_POINTS;
    float zoom_speed = STOCK_ZOOM_SPEED;
    bool fonts_changed = false;  // upload the font atlas before the next frame
    // What the last frame drew, and the textures' generation: a frame that would draw the
    // same pixels is not drawn again (a window waiting on its engine repaints unchanged).
    FrameRecord drawn;
    std::uint64_t texture_changes = 0;
    std::vector<ImTextureID> written_textures;  // since the last frame's record (null: any)
    // On a software OpenGL, a frame draws only what changed (`kept` holds the frame before).
    bool in_part = false;
    bool whole_frames = false;  // WindowOptions::whole_frames
    PartFrames kept;
    SubBuffers sub_buffers;  // presents only the damage, where the context can
    std::pair<int, int> presented_size;  // the framebuffer's when the last frame was presented
    std::string renderer_note;  // how it draws and why (window_renderer_note)
    FrameFigures figures;
    UploadBuffers uploads;

    float cursor_x = 0, cursor_y = 0;
    // While the window follows the pointer: where in the window the pointer held it.
    std::optional<std::pair<double, double>> moving;
    float zoom = 1;  // GUI points per window point: the GUI's zoom factor
    std::optional<std::pair<float, float>> resize;  // asked for during the frame, in GUI points
    // Keys pressed and released within one frame: the GUI sees them down for that frame and
    // released in the next, else it would never see the press.
    std::vector<int> release_next;
    // The same for the pointer's buttons: a quick tap gives its press and release together,
    // and a text field, which the GUI focuses on the press, would never see it.
    std::array<bool, 3> buttons_release_next{};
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


// ---- events and keys (events.cpp) ----
// The main window's callbacks; the second windows take the key, text and refresh ones too.
void size_callback(GLFWwindow*, int width, int height);
void framebuffer_size_callback(GLFWwindow*, int width, int height);
void position_callback(GLFWwindow*, int x, int y);
void focus_callback(GLFWwindow* window, int);
void maximize_callback(GLFWwindow*, int maximized);
void iconify_callback(GLFWwindow*, int iconified);
void monitor_callback(GLFWmonitor*, int);
void key_callback(GLFWwindow*, int key, int, int action, int mods);
void char_callback(GLFWwindow*, unsigned codepoint);
void cursor_callback(GLFWwindow* w, double x, double y);
void button_callback(GLFWwindow*, int button, int action, int mods);
void scroll_callback(GLFWwindow* w, double dx, double dy);
void drop_callback(GLFWwindow*, int count, const char** paths);
void close_callback(GLFWwindow* w);
void refresh_callback(GLFWwindow*);
// The frame's events, as the GUI toolkit of this version takes them.
void feed(Window& w, ImGuiIO& io, const std::vector<Event>& events);
const char* get_clipboard(void*);
void set_clipboard(void*, const char* text);
void map_keys(ImGuiIO& io);
// The toolkit's own pointer shape as one of the window's, and the one shown this frame.
Cursor cursor_of(ImGuiMouseCursor cursor);
void show_cursor(Window& w, Cursor wanted);

// ---- window and context (window.cpp) ----
// The hints of a new window: its class, whether it shows, and an OpenGL 3.3 core context or
// none (the software painter).
void window_hints(const std::string& wm_class, bool visible, Renderer renderer);
// Paints the draw data with the software painter and puts it into an X window; the picture.
// The graphics context the software painter puts frames into a window with, and its release.
_XGC* software_gc(_XDisplay* display, unsigned long xwindow);
void free_software_gc(_XDisplay* display, _XGC* gc);
softpaint::ImageRgba paint_to_x(int fw, int fh, _XDisplay* display, unsigned long xwindow, _XGC* gc,
                                const softpaint::TextureStore& textures, const ImDrawData& data,
                                const std::array<float, 4>& clear);
// Puts those rectangles of the picture into the X window; the bytes put.
std::size_t put_to_x(_XDisplay* display, unsigned long xwindow, _XGC* gc, const softpaint::ImageRgba& picture,
                     std::span<const PixelRect> parts);

// ---- frames drawn in part (partial_frames.cpp) ----
// Whether the context draws with Mesa's software rasteriser.
bool software_opengl();
// Narrows every command's clip to `part`: the backend's scissor box of each becomes its own
// box within the part, pixel for pixel (none where they do not meet).
void narrow_clips(ImDrawData& data, const PixelRect& part, int framebuffer_height);
// A command written without blending (an opaque layer's) whose quad covers `covers` of a part
// wholly: nothing drawn before it shows there.
struct Occluder {
    int list = 0, command = 0;
    PixelRect covers;
};
// The one of the frame covering most of `part`; none when no such command meets it.
std::optional<Occluder> largest_occluder(const ImDrawData& data, const PixelRect& part, int framebuffer_height);
// What of `part` lies outside `inner` (a rectangle within it), as up to four rectangles.
std::vector<PixelRect> around(const PixelRect& part, const PixelRect& inner);
// Empties the clip of every command drawn before the occluder, so that none is drawn.
void hide_below(ImDrawData& data, const Occluder& occluder);
// Clears and draws (`render`) only `parts` of the kept frame (all of it when it holds none);
// the rectangles drawn; none when no framebuffer can be made.
std::optional<std::vector<PixelRect>> draw_part(PartFrames& frames, ImDrawData& data, std::span<const PixelRect> parts, int fw,
                                 int fh, const std::array<float, 4>& clear,
                                 const std::function<void(ImDrawData&)>& render);
// Copies those rectangles of the kept frame to the window's back buffer.
void copy_to_back(const PartFrames& frames, std::span<const PixelRect> parts, int fh);

// ---- texture writes (gl_uploads.cpp) ----
// Writes `width` × `height` RGBA pixels at (x, y) of the bound 2D texture, through `buffers`.
void gl_write_part(UploadBuffers& buffers, std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                   const void* rgba);
// New storage for the bound 2D texture at that size, written from those pixels (none: left
// undefined).
void gl_write_whole(UploadBuffers& buffers, std::size_t width, std::size_t height, const void* rgba);

// ---- the opaque pictures' drawing (opaque_pictures.cpp) ----
// The opaque pictures' program, made once from the first toolkit program it is offered (none
// when it cannot be made).
const Window::PictureProgram& ensure_picture_program(Window& w, GLuint toolkit);
// Before the frame is rendered: the callbacks that find the toolkit's program, then warm the
// pictures' program.
void prepare_picture_program(Window& w, const ImGuiIO& io);

// ---- the two renderers timed on a software OpenGL (renderer_trial.cpp) ----
struct TrialTimes {
    double opengl_ms = 0, painter_ms = 0;
};
// With the window's context current: OpenGL's and the software painter's time for a frame's
// damage at that size; none when either could not draw.
std::optional<TrialTimes> time_damaged_frame(int fw, int fh);

// ---- presenting frames drawn in part (present_gl.cpp) ----
SubBuffers sub_buffers_of_current_context();
// Puts those rectangles of the back buffer on screen; the bytes copied.
std::size_t present_parts(const SubBuffers& sub, std::span<const PixelRect> parts, int fh);

// ---- second windows (second_windows.cpp) ----
// After a frame: the second windows it did not ask for close.
void close_unshown_viewports(Window& w);

// ---- frame pacing (pacing.cpp) ----
// Waits for what the next frame is for (events, a repaint asked for, a wake time reached), or
// only polls when `settle` asks for another frame at once; a wake time reached sets `settle`.
void wait_for_frame(Window& w, bool& settle);

}  // namespace zorva::ui::shell
