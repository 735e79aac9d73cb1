#pragma once
// A photo's thumbnail put in place as a texture, with a note saying it is current, so that
// nothing is asked of the render workers. Needs the window's context.
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/texture.h"
#include "zorva/ui/render/renderer.h"
#include "renderer_probe.h"

namespace zorva::ui::testing_support {

inline void give_thumbnail(ZorvaApp& app, catalog::model::PhotoId id, raster::Rgba8Image image) {
    render::Tex tex;
    tex.width = image.width();
    tex.height = image.height();
    tex.texture = kit::Texture(image);
    tex.photo = id;
    tex.key = 1;
    probe(app.bridge().renderer()).textures[render::Slot::thumb(id)] = std::move(tex);
    probe(app.bridge().renderer()).thumbs[id] = render::ThumbNote{app.session().library.catalog.photo(id), engine::thumb_bucket(256), 1, false};
}

// A thumbnail of a ramp in a hue of the photo's own (portrait for every third id).
inline void give_ramp(ZorvaApp& app, catalog::model::PhotoId id) {
    const std::size_t w = id.value % 3 == 0 ? 8 : 12, h = 8;
    raster::PixelVec<raster::Rgba8> px(w * h);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = {static_cast<std::uint8_t>(60 + 20 * (i % w)), static_cast<std::uint8_t>(id.value * 3), 140, 255};
    give_thumbnail(app, id, raster::Rgba8Image(w, h, std::move(px)));
}

}  // namespace zorva::ui::testing_support
