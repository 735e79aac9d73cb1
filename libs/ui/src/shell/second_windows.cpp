#include "zorva/ui/shell/shell.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "imgui_impl_opengl3.h"
#include "shell/window_state.h"

// Second windows: `show_viewport` keeps one open while frames ask for it, drawn from a GUI
// context of its own.
namespace zorva::ui::shell {

Viewport::~Viewport() {
    if (gui) ImGui::DestroyContext(gui);
    if (gc) free_software_gc(display, gc);
    if (handle) glfwDestroyWindow(handle);
}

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
        v->gc = software_gc(v->display, v->xwindow);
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
}  // namespace

// After a frame: the second windows it did not ask for close.
void close_unshown_viewports(Window& w) {
    std::erase_if(w.viewports, [](const std::unique_ptr<Viewport>& v) { return !v->shown; });
    for (auto& v : w.viewports) v->shown = false;
}
namespace {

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

}  // namespace zorva::ui::shell
