// Buffers the develop and the render size without clearing (the normalised mosaic, working
// images, the deep samples and the rows the finish sets aside) must be written whole before
// anything reads them. A buffer given back is handed out again as it was left, so a develop and
// render at odd sizes (rows and bands that do not divide evenly) must give the same bytes
// whether their buffers come fresh, as zero pages, or were last filled by another photo's or
// with garbage.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <memory>
#include <variant>
#include <vector>

#include "colour_chart.h"
#include "raw_source.h"
#include "settings_handle.h"
#include "zorva/base/large_pages.h"
#include "zorva/pipeline/render.h"
#include "zorva/raw/dngwrite.h"

namespace ds = zorva::develop::settings;
using namespace zorva::pipeline;

namespace reuse {

std::vector<std::uint8_t> chart_dng(std::size_t w, std::size_t h, double noise) {
    auto bytes = zorva::raw::dngwrite::write_dng(zorva_test::chart::raw_chart(w, h, noise), {});
    if (!bytes) throw std::runtime_error("cannot write the chart DNG");
    return std::move(*bytes);
}

// A large buffer of `bytes` filled with garbage (floats of 0.747) and given back, to be handed out
// next.
void give_back_garbage(std::size_t bytes) {
    void* p = zorva::base::allocate_large(bytes);
    std::memset(p, 0x3F, bytes);
    zorva::base::deallocate_large(p, bytes);
}

struct Document {
    const char* name;
    void (*edit)(ds::DevelopSettings&);
};

const Document DOCUMENTS[] = {
    {"raw defaults", [](ds::DevelopSettings&) {}},
    {"luminance and colour noise",
     [](ds::DevelopSettings& d) {
         d.detail.nr_luminance = 50;
         d.detail.nr_contrast = 40;
         d.detail.nr_color = 90;
     }},
    {"clarity texture dehaze",
     [](ds::DevelopSettings& d) {
         d.effects.clarity = 30;
         d.effects.texture = 20;
         d.effects.dehaze = 15;
     }},
};

struct Photo {
    std::vector<std::uint8_t> dng;
    Document doc;
};

enum class Step { Develop, Floats, Display, Deep16 };
constexpr Step STEPS[] = {Step::Develop, Step::Floats, Step::Display, Step::Deep16};
const char* const STEP_NAMES[] = {"the develop", "the float render", "the display render",
                                  "the 16-bit render, the source handed over"};

template <class T>
std::vector<std::uint8_t> bytes_of(std::span<T> values) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(values.data());
    return {b, b + values.size_bytes()};
}

// One step's output bytes; `before` runs just before the step's own work (for a render, once
// the photo is developed).
std::vector<std::uint8_t> step_bytes(Step step, const Photo& photo, const std::function<void()>& before) {
    // A render's develop takes fresh buffers, whatever the step before left.
    if (step == Step::Develop) before();
    else zorva::base::release_large_buffers();
    auto picture = zorva_test::raw_picture(photo.dng, 2);
    if (!picture) throw std::runtime_error(picture.error());
    if (step == Step::Develop) return bytes_of(picture->image.pixels());
    ds::DevelopSettings d = ds::DevelopSettings::for_raw(picture->info.as_shot_temp, picture->info.as_shot_tint);
    photo.doc.edit(d);
    const auto settings = zorva_test::handle(d);
    RenderRequest req;
    req.width = picture->image.width();
    req.height = picture->image.height();
    req.exact = true;
    before();
    switch (step) {
        case Step::Floats: {
            req.kind = OutputKind::DeepFloat;
            const Rendered r = render(picture->image, picture->info, settings, req);
            return bytes_of(std::span<const float>(std::get<output::SampleBuffer<float>>(r.deep->samples)));
        }
        case Step::Display: {
            req.width = req.height = 333;
            req.exact = false;
            const Rendered r = render(picture->image, picture->info, settings, req);
            return bytes_of(r.image.pixels());
        }
        default: {
            req.kind = OutputKind::Deep16;
            req.picture = false;
            const Rendered r = render_owned(std::move(picture->image), picture->info, settings, req);
            return bytes_of(std::span<const std::uint16_t>(std::get<output::SampleBuffer<std::uint16_t>>(r.deep->samples)));
        }
    }
}

}  // namespace reuse

TEST(RenderReuse, BuffersLastUsedByAnotherPhotoChangeNoByte) {
    using reuse::Photo;
    constexpr std::size_t W = 1001, H = 667;
    const Photo other{reuse::chart_dng(W, H, 40.0), {"brighter", [](ds::DevelopSettings& d) {
                                                              d.light.exposure = 1.5;
                                                              d.detail.nr_color = 60;
                                                          }}};
    const auto dng = reuse::chart_dng(W, H, 6.0);
    for (const reuse::Document& doc : reuse::DOCUMENTS)
        for (std::size_t i = 0; i < std::size(reuse::STEPS); ++i) {
            const reuse::Step step = reuse::STEPS[i];
            const Photo photo{dng, doc};
            const auto fresh = reuse::step_bytes(step, photo, [] { zorva::base::release_large_buffers(); });
            ASSERT_FALSE(fresh.empty()) << doc.name << ", " << reuse::STEP_NAMES[i];
            // The same step of another photo of the same size first, its buffers given back as it
            // left them, and buffers of the mosaic's and the picture's sizes filled with garbage.
            const auto reused = reuse::step_bytes(step, photo, [&] {
                (void)reuse::step_bytes(step, other, [] {});
                // As many as are kept, most of the picture's size: a step takes several.
                for (int copies = 0; copies < 2; ++copies) reuse::give_back_garbage(W * H * sizeof(float));
                for (int copies = 0; copies < 6; ++copies) reuse::give_back_garbage(W * H * sizeof(zorva::raster::Rgb));
            });
            EXPECT_TRUE(reused == fresh) << doc.name << ", " << reuse::STEP_NAMES[i];
        }
}
