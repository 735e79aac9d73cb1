#pragma once
// What a frame drew, kept so that the next frame can tell whether it would draw the same.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct ImDrawData;

namespace zorva::ui::shell {

// The bytes of a frame's draw lists (vertices, indices, commands with their textures, clips
// and callbacks), its place and scale, the framebuffer's size and clear colour, and the
// textures' generation (every upload or deletion moves it on: a texture keeps its name while
// its pixels change). Two frames with equal records put the same pixels on screen.
class FrameRecord {
public:
    struct Target {
        int framebuffer_width = 0, framebuffer_height = 0;
        std::array<float, 4> clear{};
        std::uint64_t textures = 0;
    };

    // Records `data` drawn onto `target`; whether it differs from the record kept before
    // (the first frame always does).
    bool changed(const ImDrawData& data, const Target& target);
    // The next frame differs whatever it draws (the window's pixels were lost).
    void forget() { kept_ = false; }

private:
    std::vector<std::byte> last_, next_;
    bool kept_ = false;
};

}  // namespace zorva::ui::shell
