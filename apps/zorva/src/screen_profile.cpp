#include "zorva/app/services.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <string>

// Last: Xlib defines macros (Bool, None, Status) that our headers' names would meet.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zorva::app::screen_profile {

std::optional<std::vector<std::uint8_t>> icc(int monitor) {
    // The window system's objects belong to the main thread.
    if (::syscall(SYS_gettid) != ::getpid()) return std::nullopt;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    const std::string name = monitor > 0 ? "_ICC_PROFILE_" + std::to_string(monitor) : "_ICC_PROFILE";
    std::optional<std::vector<std::uint8_t>> out;
    const Atom atom = XInternAtom(display, name.c_str(), True);
    if (atom != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The whole property: its length is given in 32-bit units.
        if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 0x7fffffff / 4, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            if (format == 8 && count > 0) out = std::vector<std::uint8_t>(data, data + count);
            XFree(data);
        }
    }
    XCloseDisplay(display);
    return out;
}

}  // namespace zorva::app::screen_profile
