// A merge preview: the DNG just written, decoded and rendered as the file will show, with
// the ghost mask as a red tint and the stitcher's crop as a white outline.

#include <algorithm>
#include <cmath>

#include "zorva/develop/document.h"
#include "zorva/engine/files/load.h"
#include "zorva/engine/merge/job.h"
#include "zorva/pipeline/auto_settings.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"
#include "zorva/raster/par_rows.h"

namespace zorva::engine::merge {

// Blends the picture towards red in proportion to the mask, which may have another size: each
// pixel takes the mask sample nearest its centre. In a picture 100 wide with a mask 50 wide,
// column 99 maps to 49.75 and reads sample 49.
void tint_overlay(raster::Rgba8Image& picture, const raster::Plane& mask) {
    const std::size_t W = picture.width(), H = picture.height();
    const std::size_t mw = mask.width(), mh = mask.height();
    // An empty mask would also make mw - 1 and mh - 1 wrap around.
    if (W == 0 || H == 0 || mw == 0 || mh == 0) return;
    raster::par_rows(picture.pixels(), W, [&](std::size_t r, std::span<raster::Rgba8> row) {
        const auto my = std::min(mh - 1, static_cast<std::size_t>((static_cast<double>(r) + 0.5) /
                                                                  static_cast<double>(H) * static_cast<double>(mh)));
        for (std::size_t c = 0; c < W; ++c) {
            const auto mx = std::min(mw - 1, static_cast<std::size_t>((static_cast<double>(c) + 0.5) /
                                                                      static_cast<double>(W) * static_cast<double>(mw)));
            const float sample = mask(mx, my);
            // At most 0.6, so the picture stays visible under a full mask: a grey of 100 becomes
            // red 193, green 40 and blue 40.
            const float t = (std::isnan(sample) ? 0.0f : std::clamp(sample, 0.0f, 1.0f)) * 0.6f;
            if (!(t > 0.01f)) continue;
            auto& p = row[c];
            p.r = static_cast<std::uint8_t>(std::min(255.0f, t * 255.0f + (1.0f - t) * static_cast<float>(p.r)));
            p.g = static_cast<std::uint8_t>(std::min(255.0f, (1.0f - t) * static_cast<float>(p.g)));
            p.b = static_cast<std::uint8_t>(std::min(255.0f, (1.0f - t) * static_cast<float>(p.b)));
        }
    });
}

// The crop is x, y, width and height as fractions of the picture. At 200 pixels wide, x = 0.25 and
// w = 0.5 paint columns 50 and 149.
void outline_crop(raster::Rgba8Image& picture, const Crop& crop) {
    const auto W = static_cast<double>(picture.width()), H = static_cast<double>(picture.height());
    // Negative and non-finite values become 0, since converting them to an unsigned integer is
    // undefined.
    const auto at = [](double v) { return std::isfinite(v) && v > 0 ? static_cast<std::size_t>(v) : std::size_t{0}; };
    const auto [x, y, w, h] = crop;
    const std::size_t y0 = at(y * H), y1 = std::min(picture.height(), at((y + h) * H));
    const std::size_t x0 = at(x * W), x1 = std::min(picture.width(), at((x + w) * W));
    // An empty or inverted area draws nothing, and past this point y1 - 1 and x1 - 1 can't wrap.
    if (!(y0 < y1 && x0 < x1)) return;
    const raster::Rgba8 white{255, 255, 255, 255};
    for (const auto r : {y0, y1 - 1})
        for (std::size_t c = x0; c < x1; ++c) picture(c, r) = white;
    // The horizontal lines already cover the corners, so the sides start one row in and stop one
    // row short.
    for (std::size_t r = y0 + 1; r + 1 < y1; ++r) {
        picture(x0, r) = white;
        picture(x1 - 1, r) = white;
    }
}

std::expected<raster::Rgba8Image, base::ErrorCause> render_preview(std::span<const std::uint8_t> dng, std::uint64_t size,
                                                              bool auto_tone, const std::optional<Crop>& crop,
                                                              const raster::Plane* overlay) {
    auto loaded = files::load_bytes(dng, size);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    auto settings =
        develop::settings::DevelopSettings::for_raw(loaded->info.as_shot_temp, loaded->info.as_shot_tint);
    // Auto tone is worked out before the crop goes into the settings, so it sees them without the
    // stitcher's rectangle.
    if (auto_tone) {
        pipeline::auto_tone(loaded->picture, loaded->info, settings).apply_to(settings);
    }
    if (crop) {
        const auto [x, y, w, h] = *crop;
        // The crop holds a size but Rect takes the far corner: {0.1, 0.2, 0.5, 0.6} becomes {0.1,
        // 0.2, 0.6, 0.8}.
        settings.crop.geometry.rect = geom::Rect{x, y, x + w, y + h};
    }
    pipeline::RenderRequest request;
    request.width = size;
    request.height = size;
    request.crop = false;  // the whole image; the crop shows only as its outline
    const auto handle = std::make_shared<const develop::settings::DevelopSettings>(std::move(settings));
    const auto rendered = pipeline::render(loaded->picture, loaded->info, handle, request);
    // A copy of its own, which the tint and the outline can then paint on.
    raster::Rgba8Image picture = rendered.image.get();
    if (overlay) tint_overlay(picture, *overlay);
    // Drawn after the tint, so the outline stays pure white where the two meet.
    if (crop) outline_crop(picture, *crop);
    return picture;
}

}  // namespace zorva::engine::merge
