// A raw file's bytes turned into what the render driver takes, for tests and benchmarks that
// start from a DNG: decoded, developed (demosaiced whole, or binned), highlights rebuilt, the
// camera colour (as-shot white balance, the colour matrix into linear Rec. 2020, the baseline
// exposure) applied, and the facts of a raw source. `mark` hears the name of each step as it
// ends, for the benchmarks' stage times.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "zorva/color/cct.h"
#include "zorva/pipeline/source.h"
#include "zorva/raster/image.h"
#include "zorva/raw/color.h"
#include "zorva/raw/highlight.h"
#include "zorva/raw/probe.h"

namespace zorva_test {

struct RawSource {
    std::shared_ptr<const zorva::raster::RgbImage> image;  // linear Rec. 2020
    zorva::pipeline::SourceInfo info;
};

// The same with the picture owned, to hand over to a render.
struct RawPicture {
    zorva::raster::RgbImage image;
    zorva::pipeline::SourceInfo info;
};

// `bin` 0 develops every photosite with `quality` (0 bilinear, 1 PPG, 2 AHD); 2 or more
// averages bin x bin blocks instead.
inline std::expected<RawPicture, std::string> raw_picture(std::span<const std::uint8_t> bytes, std::uint8_t quality,
                                                          std::size_t bin = 0,
                                                          const std::function<void(const char*)>& mark = {}) {
    namespace raw = zorva::raw;
    constexpr float CLIP = 0.99f;
    const auto step = [&](const char* name) {
        if (mark) mark(name);
    };
    auto decoded = raw::decode(bytes);
    if (!decoded) return std::unexpected("decode: " + decoded.error().message());
    raw::RawImage r = std::move(*decoded);
    step("decode");

    const zorva::color::Xy white = raw::color::as_shot_white_xy_of(r.color, r.wb_multipliers);
    const raw::color::CameraTransform t = raw::color::camera_transform_of(r.color, white);
    zorva::raster::RgbImage picture;
    std::vector<std::uint8_t> clip_mask;
    if (bin >= 2) {
        auto binned = r.develop_binned_masked(bin, CLIP);
        if (!binned) return std::unexpected("bin: " + binned.error().message());
        if (!*binned) return std::unexpected("this raw cannot be binned");
        picture = std::move((*binned)->first);
        clip_mask = std::move((*binned)->second);
    } else {
        auto developed = r.develop_releasing(quality);
        if (!developed) return std::unexpected("develop: " + developed.error().message());
        picture = std::move(*developed);
    }
    r.data = std::vector<std::uint16_t>{};
    step("develop");

    raw::highlight::reconstruct_masked(picture, t.gains, {1, 1, 1}, clip_mask, CLIP);
    step("highlights");

    const zorva::color::Mat3f m = t.matrix.to_f32();
    const auto gain = static_cast<float>(std::exp2(t.baseline_exposure));
    zorva::raster::par_rows(picture.pixels(), picture.width(), [&](std::size_t, std::span<zorva::raster::Rgb> row) {
        for (auto& p : row) {
            const auto o = m.apply({p.r * t.gains[0], p.g * t.gains[1], p.b * t.gains[2]});
            p = {o[0] * gain, o[1] * gain, o[2] * gain};
        }
    });
    step("colour");

    RawPicture out;
    out.image = std::move(picture);
    out.info.raw = true;
    if (!t.no_matrix)
        out.info.camera = std::make_shared<const zorva::pipeline::CameraColor>(zorva::pipeline::CameraColor{r.color, white});
    const auto tt = zorva::color::xy_to_temp_tint(white);
    out.info.as_shot_temp = std::round(tt.temp);
    out.info.as_shot_tint = std::round(tt.tint);
    return out;
}

inline std::expected<RawSource, std::string> raw_source(std::span<const std::uint8_t> bytes, std::uint8_t quality,
                                                        std::size_t bin = 0,
                                                        const std::function<void(const char*)>& mark = {}) {
    auto made = raw_picture(bytes, quality, bin, mark);
    if (!made) return std::unexpected(std::move(made.error()));
    return RawSource{std::make_shared<const zorva::raster::RgbImage>(std::move(made->image)), std::move(made->info)};
}

}  // namespace zorva_test
