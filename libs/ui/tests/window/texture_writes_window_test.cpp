// Runs under Xvfb on Mesa's software OpenGL. Texture writes go through buffers used by turns
// and kept from write to write: whatever sizes come one after another, each write must leave
// the texture holding exactly the pixels written, and nothing else changed.
#include "zorva/ui/shell/shell.h"

#include <gtest/gtest.h>
#include <imgui.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zorva::ui::shell::texture_writes_window_test {
namespace {

// One write: a texture made, a part of it written, or it written over whole.
struct Write {
    // For create and whole, only the size matters; x and y are read for a part alone.
    enum class Kind { create, part, whole } kind;
    // Textures are numbered in the order they are created, so a case's create entries must come as
    // 0, 1 and so on.
    std::size_t texture = 0;  // which of the case's textures
    std::size_t x = 0, y = 0, width = 0, height = 0;
};

// Makes pixels that look random but are the same on every run. Different seeds start from
// different values, so pixels left over from an earlier write are not mistaken for the new ones.
softpaint::ImageRgba pixels_of(std::size_t width, std::size_t height, std::uint32_t seed) {
    softpaint::ImageRgba out{width, height, {}};
    out.pixels.reserve(width * height);
    std::uint32_t v = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < width * height; ++i) {
        // Unsigned arithmetic wraps, which is well defined. Seed 0 starts from 1 and steps to
        // 1015568748, whose upper three bytes give the first pixel 60, 136, 89.
        v = v * 1664525u + 1013904223u;
        out.pixels.push_back({static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                              static_cast<std::uint8_t>(v >> 8), 255});
    }
    return out;
}

// Does to the expected picture what the write should do to the texture. A part at 3, 7 in a
// picture 64 wide starts at index 7 * 64 + 3 = 451. The part must fit inside, as nothing is
// checked here.
void paste(softpaint::ImageRgba& into, std::size_t x, std::size_t y, const softpaint::ImageRgba& part) {
    for (std::size_t row = 0; row < part.height; ++row)
        for (std::size_t col = 0; col < part.width; ++col)
            into.pixels[(y + row) * into.width + x + col] = part.pixels[row * part.width + col];
}

// Reads the whole texture back from OpenGL, so it needs the window's context to be current. The
// size must be the texture's real one, because OpenGL fills the buffer by the texture's size and
// not by the vector's.
softpaint::ImageRgba read_texture(void* texture, std::size_t width, std::size_t height) {
    softpaint::ImageRgba out{width, height, std::vector<softpaint::Color32>(width * height)};
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture)));
    // A pixel is 4 bytes, so each row is already a multiple of 4 and comes without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
    return out;
}

// Runs the writes in the window's first frame; after each, the textures that differ from what
// was written, by the write's index.
struct Writes final : App {
    std::vector<Write> writes;
    // Points to the test's own list, which outlives the app and can be read after the window has
    // closed.
    std::vector<std::string>* failures = nullptr;
    bool done = false;

    void logic(Frame&) override {
        if (done) close();
    }
    void ui(Frame&) override {
        // Sets the flag and returns at once on any later call, so the writes run a single time.
        if (std::exchange(done, true)) return;
        std::vector<void*> textures;
        std::vector<softpaint::ImageRgba> expected;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const Write& w = writes[i];
            // The write's index is the seed, so writing the same size again still brings new
            // pixels.
            const auto pixels = pixels_of(w.width, w.height, static_cast<std::uint32_t>(i));
            if (w.kind == Write::Kind::create) {
                textures.push_back(create_texture(pixels, {}));
                expected.push_back(pixels);
            } else if (w.kind == Write::Kind::part) {
                update_texture(textures[w.texture], w.x, w.y, pixels);
                paste(expected[w.texture], w.x, w.y, pixels);
            } else {
                // Compared with the size before this write, so it has to come before the expected
                // picture is replaced.
                const bool same_size = w.width == expected[w.texture].width && w.height == expected[w.texture].height;
                replace_texture(textures[w.texture], same_size, pixels);
                expected[w.texture] = pixels;
            }
            // Compares every texture, not just the one written, so a write that lands in the wrong
            // texture is caught at that write.
            for (std::size_t t = 0; t < textures.size(); ++t)
                if (!(read_texture(textures[t], expected[t].width, expected[t].height).pixels == expected[t].pixels))
                    failures->push_back("after write " + std::to_string(i) + ", texture " + std::to_string(t));
        }
        for (void* t : textures) free_texture(t);
        // Asks for another frame, in which logic() finds the flag set and closes the window.
        request_repaint();
    }
    void on_exit() override {}
};

using K = Write::Kind;

TEST(TextureWrites, EachWriteLeavesExactlyItsPixelsWhateverCameBefore) {
    // A loupe picture's size, and one past what a buffer is kept for (48 MiB).
    constexpr std::size_t W = 2496, H = 1664, HUGE_W = 4096, HUGE_H = 3073;
    // The huge texture takes 4096 * 3073 * 4 bytes, one row of 16384 more than 48 MiB. Several
    // parts end exactly at the far corner, such as 600 + 40 = 640 and 390 + 10 = 400, where a
    // wrong offset or row length would show.
    const std::vector<std::pair<std::string, std::vector<Write>>> cases = {
        {"parts growing, each through a buffer that held a smaller one",
         {{K::create, 0, 0, 0, 64, 48}, {K::part, 0, 0, 5, 64, 1}, {K::part, 0, 3, 7, 40, 20}, {K::part, 0, 0, 0, 64, 48},
          {K::part, 0, 10, 30, 54, 18}}},
        {"a large picture written over again and again, then a small part",
         {{K::create, 0, 0, 0, W, H}, {K::whole, 0, 0, 0, W, H}, {K::whole, 0, 0, 0, W, H}, {K::whole, 0, 0, 0, W, H},
          {K::part, 0, 100, 200, 3, 2}}},
        {"two textures of other sizes by turns",
         {{K::create, 0, 0, 0, W, H}, {K::create, 1, 0, 0, 32, 32}, {K::whole, 1, 0, 0, 32, 32},
          {K::whole, 0, 0, 0, W, H}, {K::part, 1, 8, 8, 16, 16}, {K::whole, 0, 0, 0, W, H}, {K::whole, 1, 0, 0, 32, 32}}},
        {"a texture made anew at another size",
         {{K::create, 0, 0, 0, 40, 30}, {K::whole, 0, 0, 0, 640, 400}, {K::part, 0, 600, 390, 40, 10},
          {K::whole, 0, 0, 0, 40, 30}}},
        {"a write larger than a kept buffer between small ones",
         {{K::create, 0, 0, 0, 16, 16}, {K::create, 1, 0, 0, HUGE_W, HUGE_H}, {K::whole, 1, 0, 0, HUGE_W, HUGE_H},
          {K::whole, 0, 0, 0, 16, 16}, {K::part, 1, 4000, 3000, 96, 73}, {K::whole, 0, 0, 0, 16, 16}}},
    };
    for (const auto& [what, writes] : cases) {
        SCOPED_TRACE(what);
        std::vector<std::string> failures;
        // Each case gets its own window and app. The app is built inside run(), so the writes are
        // copied in and the failures come back through the pointer.
        const auto result = run({.title = "texture writes", .width = 64, .height = 48}, Renderer::glow, [&] {
            auto app = std::make_unique<Writes>();
            app->writes = writes;
            app->failures = &failures;
            return app;
        });
        ASSERT_TRUE(result) << result.error();
        // Reported after the run, so one case can show each write that went wrong.
        for (const auto& f : failures) ADD_FAILURE() << f;
    }
}

}  // namespace
}  // namespace zorva::ui::shell::texture_writes_window_test
