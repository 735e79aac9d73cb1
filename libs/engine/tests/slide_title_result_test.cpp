// A title screen as the render bridge takes it: the picture with its histogram, key and stamp.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "zorva/engine/slideshow/title.h"
#include "zorva/raster/histogram.h"

namespace slide_titles {
namespace {

using nlohmann::json;
using zorva::engine::slide_title::ScreenCompose;
using zorva::slideshow::overlay::IdentityPlate;
using zorva::slideshow::title::Title;
using zorva::slideshow::title::TitleSettings;

// Both screens get the same settings, so the caller's choice of intro or ending doesn't matter
// here. A refused merge is reported as a failure and default settings come back, so the caller
// never reads a value that isn't there.
TitleSettings text_screen(const std::string& text, double scale) {
    const json screen = {{"content", "text"}, {"text", text}, {"scale", scale}};
    auto r = TitleSettings{}.merged({{"intro", screen}, {"ending", screen}});
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r.value_or(TitleSettings{});
}

TEST(TitleScreenCompose, ResultCarriesThePictureItsHistogramKeyAndStamp) {
    const auto c = ScreenCompose::make(text_screen("The End", 0.2), IdentityPlate{}, Title::Ending, 320, 200);
    const auto r = c.result(77);
    ASSERT_TRUE(r.rendered);
    EXPECT_EQ(r.stamp, 77u);
    EXPECT_EQ(r.key, c.key());
    EXPECT_FALSE(r.source);
    const auto& img = r.rendered->image.get();
    // Composing a second time must give equal pixels.
    EXPECT_EQ(img, c.compose());
    // The histogram is counted again from the delivered picture, which ties the two parts of the
    // result to each other.
    const auto h = zorva::raster::Histogram::of_srgb8(img);
    EXPECT_EQ(r.rendered->histogram, h);
}

}  // namespace
}  // namespace slide_titles
