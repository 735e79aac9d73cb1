// Slide plans made by hand for the slideshow export's run: title slides of one colour (or one
// that fails to render), so a run can be tested without rendering photos.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorva/engine/files/originals.h"
#include "zorva/engine/slideshow/export/plan.h"
#include "zorva/engine/slideshow/title_compose.h"

namespace slideshow_export_samples {

namespace se = zorva::engine::slideshow_export;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

// One colour at a given size; `ramp` paints the top row 0, 1, 2… in red; an error fails it.
class FakeTitle final : public zorva::engine::slide_title::TitleCompose {
public:
    FakeTitle(std::size_t w, std::size_t h, Rgba8 color, std::optional<std::string> error = std::nullopt,
              bool ramp = false)
        : w_(w), h_(h), color_(color), error_(std::move(error)), ramp_(ramp) {}
    std::uint64_t key() const override { return 1; }
    zorva::engine::RenderResult result(std::uint64_t) const override {
        zorva::engine::RenderResult r;
        if (error_) {
            r.rendered = std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, *error_});
            return r;
        }
        auto image = Rgba8Image::filled(w_, h_, color_);
        if (ramp_)
            for (std::size_t x = 0; x < w_; ++x) image(x, 0) = {static_cast<std::uint8_t>(x), 1, 2, 255};
        zorva::pipeline::Rendered rendered;
        rendered.image = std::move(image);
        r.rendered = std::move(rendered);
        return r;
    }

private:
    std::size_t w_, h_;
    Rgba8 color_;
    std::optional<std::string> error_;
    bool ramp_;
};

inline se::Slide solid_slide(std::size_t w, std::size_t h, Rgba8 color, double duration, double fade,
                             std::optional<std::string> error = std::nullopt) {
    return se::Slide{se::TitleSource{std::make_shared<FakeTitle>(w, h, color, std::move(error))}, duration, fade};
}

// A plan of `count` slides of `seconds` each, fading `fade` after the first.
inline se::Prepared solid_plan(se::Format format, std::string path, std::size_t count, std::size_t w = 64,
                               std::size_t h = 36, double seconds = 4, double fade = 1) {
    se::Prepared p;
    p.request.settings = se::ExportSettings::for_format(format);
    p.request.path = std::move(path);
    p.width = w;
    p.height = h;
    p.guard = std::make_shared<const zorva::engine::originals::OriginalGuard>();
    for (std::size_t i = 0; i < count; ++i)
        p.slides.push_back(solid_slide(w, h, Rgba8{static_cast<std::uint8_t>(40 * i), 90, 200, 255}, seconds,
                                       i == 0 ? 0 : fade));
    return p;
}

}  // namespace slideshow_export_samples
