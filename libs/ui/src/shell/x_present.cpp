#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "shell/window_state.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "zorva/base/parallel.h"

// Putting the software painter's picture into an X window. Through the connection, a loupe
// picture's 16 MB are written into the socket, read by the server and copied again; where
// the server shares memory with this process (MIT-SHM, a local display), the rectangles are
// written once into a segment the server copies from.
namespace zorva::ui::shell {

struct SharedImage {
    Display* display = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;

    SharedImage() { segment.shmid = -1; }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;
    ~SharedImage() {
        if (attached) {
            XShmDetach(display, &segment);
            XSync(display, False);
        }
        if (image) {
            image->data = nullptr;  // the segment's, not Xlib's
            XDestroyImage(image);
        }
        if (segment.shmaddr && segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
        if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
    }
};

void SharedImageGone::operator()(SharedImage* image) const { delete image; }

namespace {

// A 24-bit TrueColor visual takes 32-bit pixels 0x00RRGGBB.
void to_x_pixels(const softpaint::ImageRgba& picture, const PixelRect& r, std::uint32_t* out, std::size_t stride) {
    const auto width = static_cast<std::size_t>(r.x1 - r.x0), height = static_cast<std::size_t>(r.y1 - r.y0);
    (void)base::par_chunks(height, 32, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            const softpaint::Color32* row =
                picture.pixels.data() + (static_cast<std::size_t>(r.y0) + y) * picture.width + static_cast<std::size_t>(r.x0);
            std::uint32_t* to = out + y * stride;
            for (std::size_t x = 0; x < width; ++x)
                to[x] = (std::uint32_t{row[x].r} << 16) | (std::uint32_t{row[x].g} << 8) | row[x].b;
        }
    });
}

// The server's answer to the attach, read while the handler below is in place (the UI thread's).
thread_local bool attach_refused = false;
int note_refusal(Display*, XErrorEvent*) {
    attach_refused = true;
    return 0;
}

// A segment for pictures of this size, attached by the server; none where it cannot be.
SharedImageHold shared_image(Display* display, std::size_t width, std::size_t height) {
    if (!XShmQueryExtension(display)) return {};
    const int screen = DefaultScreen(display);
    SharedImageHold s(new SharedImage);
    s->display = display;
    s->image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                               ZPixmap, nullptr, &s->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Written as this processor's 32-bit words.
    if (!s->image || s->image->bits_per_pixel != 32 || s->image->byte_order != LSBFirst) return {};
    const auto bytes = static_cast<std::size_t>(s->image->bytes_per_line) * height;
    s->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s->segment.shmid < 0) return {};
    s->segment.shmaddr = s->image->data = static_cast<char*>(shmat(s->segment.shmid, nullptr, 0));
    if (s->segment.shmaddr == reinterpret_cast<char*>(-1)) return {};
    s->segment.readOnly = False;
    // A server on another machine refuses the attach with an error, which would end the
    // program under Xlib's own handler.
    XSync(display, False);
    attach_refused = false;
    const auto before = XSetErrorHandler(note_refusal);
    const Status asked = XShmAttach(display, &s->segment);
    XSync(display, False);
    XSetErrorHandler(before);
    // Gone once both sides have let it go, also when the program ends before it does.
    shmctl(s->segment.shmid, IPC_RMID, nullptr);
    s->segment.shmid = -1;
    if (!asked || attach_refused) return {};
    s->attached = true;
    return s;
}

std::vector<PixelRect> within(const softpaint::ImageRgba& picture, std::span<const PixelRect> parts) {
    std::vector<PixelRect> out;
    for (PixelRect r : parts) {
        r = {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, static_cast<int>(picture.width)),
             std::min(r.y1, static_cast<int>(picture.height))};
        if (!r.empty()) out.push_back(r);
    }
    return out;
}

}  // namespace

std::size_t put_to_x(Display* display, ::Window xwindow, GC gc, const softpaint::ImageRgba& picture,
                     std::span<const PixelRect> parts, SharedX* shared) {
    const std::vector<PixelRect> rects = within(picture, parts);
    std::size_t bytes = 0;
    if (shared && !shared->refused) {
        SharedImage* s = shared->image.get();
        if (!s || s->image->width != static_cast<int>(picture.width) || s->image->height != static_cast<int>(picture.height)) {
            shared->image.reset();
            shared->image = shared_image(display, picture.width, picture.height);
            shared->refused = !shared->image;
            s = shared->image.get();
        }
        if (s) {
            const auto stride = static_cast<std::size_t>(s->image->bytes_per_line) / 4;
            auto* words = reinterpret_cast<std::uint32_t*>(s->image->data);
            for (const PixelRect& r : rects) {
                to_x_pixels(picture, r, words + static_cast<std::size_t>(r.y0) * stride + static_cast<std::size_t>(r.x0), stride);
                XShmPutImage(display, xwindow, gc, s->image, r.x0, r.y0, r.x0, r.y0, static_cast<unsigned>(r.x1 - r.x0),
                             static_cast<unsigned>(r.y1 - r.y0), False);
                bytes += static_cast<std::size_t>(r.area()) * 4;
            }
            // The server has read the segment before the next frame writes it.
            XSync(display, False);
            return bytes;
        }
    }
    const int screen = DefaultScreen(display);
    std::vector<std::uint32_t> words;
    for (const PixelRect& r : rects) {
        const auto width = static_cast<std::size_t>(r.x1 - r.x0), height = static_cast<std::size_t>(r.y1 - r.y0);
        words.resize(width * height);
        to_x_pixels(picture, r, words.data(), width);
        XImage* image = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                     ZPixmap, 0, reinterpret_cast<char*>(words.data()), static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 32, 0);
        if (!image) continue;
        XPutImage(display, xwindow, gc, image, 0, 0, r.x0, r.y0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        image->data = nullptr;  // ours, not Xlib's
        XDestroyImage(image);
        bytes += width * height * 4;
    }
    XFlush(display);
    return bytes;
}

}  // namespace zorva::ui::shell
