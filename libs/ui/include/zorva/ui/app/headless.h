#pragma once
// The application's UI drawn without the window: a second GUI context sharing the window's
// fonts, painted by the software painter. Screenshots with "headless" are taken with it.

#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>
#include <utility>

#include "zorva/ui/paint/softpaint.h"

struct ImGuiContext;

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::headless {

// The pixel size of `width` × `height` points at `scale` pixels per point: each edge 1 to
// 16384 pixels, 64,000,000 pixels at most.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> native_viewport_pixels(float width, float height,
                                                                                          float scale);
// The size in points a window needs to show `width` × `height` at `zoom`, checked as above.
std::expected<std::pair<float, float>, std::string> resized_viewport(float width, float height, float scale, float zoom);

class HeadlessView {
public:
    // From the UI thread while the window's context is current; shares its font atlas.
    HeadlessView();
    ~HeadlessView();
    HeadlessView(const HeadlessView&) = delete;
    HeadlessView& operator=(const HeadlessView&) = delete;

    // Draws the application at `width` × `height` points and `scale` pixels per point (an
    // invalid size falls back to 1600 × 1000 at 1) and paints it; between the window's
    // frames only. The window's widget states are carried over first. Without `pixels` the
    // pass only runs (a warm-up) and nothing is painted. `textures` are the pictures the
    // drawing shows besides the fonts (the render bridge's CPU copies).
    softpaint::ImageRgba shot(ZorvaApp& app, float width, float height, float scale, double time, bool pixels = true,
                              const std::unordered_map<softpaint::TextureId, softpaint::CpuTexture,
                                                       softpaint::TextureIdHash>& textures = {});
    std::uint64_t passes() const { return passes_; }

private:
    void pass(ZorvaApp* app, float width, float height, float scale, double time);

    ImGuiContext* context_ = nullptr;
    softpaint::TextureStore store_;
    std::uint64_t fonts_generation_ = 0;  // of the atlas uploaded into `store_`
    std::uint64_t passes_ = 0;
};

}  // namespace zorva::ui::headless
