/*
 * Turns a title screen into the same kind of result as a photo render. Preparing takes the
 * settings, the identity plate and the logos; drawing happens only when the result is asked for,
 * and the caller's stamp is passed through unchanged.
 */
#include <utility>

#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/slideshow/title.h"
#include "zorva/raster/histogram.h"

namespace zorva::engine::slide_title {

ScreenCompose ScreenCompose::make(const ::zorva::slideshow::title::TitleSettings& titles,
                                  const ::zorva::slideshow::overlay::IdentityPlate& plate,
                                  ::zorva::slideshow::title::Title screen, std::uint64_t width, std::uint64_t height) {
    return ScreenCompose(PreparedScreen::make(titles, plate, screen, width, height, export_::logos()));
}

RenderResult ScreenCompose::result(std::uint64_t stamp) const {
    RenderResult r;
    pipeline::Rendered picture;
    raster::Rgba8Image image = compose();
    // Measured before the image is moved away on the next line.
    picture.histogram = raster::Histogram::of_srgb8(image);
    picture.image = std::move(image);
    r.rendered = std::move(picture);
    r.key = key();
    r.stamp = stamp;
    return r;
}

}  // namespace zorva::engine::slide_title
