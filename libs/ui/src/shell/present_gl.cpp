#include "shell/window_state.h"

#include <cstring>
#include <string_view>

#include <GL/glx.h>

// Putting a frame drawn in part on screen. Mesa's software OpenGL under X copies the whole
// back buffer to the window at every swap, as many bytes as the window has pixels; where the
// context offers GLX_MESA_copy_sub_buffer, only the damaged rectangles are copied instead.
namespace zorva::ui::shell {

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

bool has_extension(std::string_view list, std::string_view name) {
    while (!list.empty()) {
        const auto space = list.find(' ');
        if (list.substr(0, space) == name) return true;
        if (space == std::string_view::npos) break;
        list.remove_prefix(space + 1);
    }
    return false;
}

}  // namespace

SubBuffers sub_buffers_of_current_context() {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return {};
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensions || !has_extension(extensions, "GLX_MESA_copy_sub_buffer")) return {};
    const auto copy = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
    if (!copy) return {};
    return {reinterpret_cast<void*>(copy), display, drawable};
}

std::size_t present_parts(const SubBuffers& sub, std::span<const PixelRect> parts, int fh) {
    const auto copy = reinterpret_cast<CopySubBuffer>(sub.copy);
    std::size_t bytes = 0;
    for (const PixelRect& r : parts) {
        if (r.empty()) continue;
        copy(sub.display, sub.drawable, r.x0, fh - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        bytes += static_cast<std::size_t>(r.area()) * 4;
    }
    return bytes;
}

}  // namespace zorva::ui::shell
