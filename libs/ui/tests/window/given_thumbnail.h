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
    probe(app.renderer()).textures[render::Slot::thumb(id)] = std::move(tex);
    probe(app.renderer()).thumbs[id] = render::ThumbNote{app.session().library.catalog.photo(id), engine::thumb_bucket(256), 1, false};
}

}  // namespace zorva::ui::testing_support
