#pragma once
// The 24 pictures of the demo library: a constant table of scenes, each with the synthetic
// facts of a photo (title, place, keywords, camera, exposure, capture time, native size)
// and the painter and seed that draw it.

#include <cstddef>
#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/raster/image.h"
#include "zorva/scenes/render.h"

namespace zorva::scenes {

// One row of the definition table.
struct Def {
    std::string_view title;
    std::string_view place;
    std::array<std::string_view, 3> keywords;  // one to three; the rest empty
    std::uint32_t seed = 0;
    SceneKind kind = SceneKind::MountainLake;
    bool portrait = false;  // an upright 4000 x 6000 frame
};

struct Scene {
    std::string title;
    std::string captured;  // local time, "2026-03-01T05:00:00"
    std::vector<std::string_view> keywords;
    std::string_view camera;
    std::string_view lens;
    std::string_view shutter;  // as a camera writes it: "1/250", "8"
    std::string_view place;
    float focal_mm = 0;
    float aperture = 0;
    std::uint32_t iso = 0;
    std::uint32_t number = 0;  // 1-based position in the list: the scene's identity
    std::uint32_t seed = 0;
    std::uint32_t width = 0;  // native size
    std::uint32_t height = 0;
    SceneKind kind = SceneKind::MountainLake;

    // The size of a picture whose longer side is `max_side`, never above the native size,
    // each side at least 1.
    struct Size {
        std::size_t width = 0, height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    Size fit(std::size_t max_side) const noexcept;

    // The scene painted at fit(max_side): rows in parallel on the current data-parallel pool,
    // or one after another on the calling thread only. Linear Rec. 2020; the same pixels.
    raster::RgbImage render_fit(std::size_t max_side) const;
    raster::RgbImage render_fit_serial(std::size_t max_side) const;
    // Either of the two, or none once `stop` (asked before each row) ends the painting.
    std::optional<raster::RgbImage> render_fit_unless(std::size_t max_side, bool serial, const paint::Stop& stop) const;

    friend bool operator==(const Scene&, const Scene&) = default;
};

// The 24 scenes in table order, built anew on every call.
std::vector<Scene> demo_library();

}  // namespace zorva::scenes
