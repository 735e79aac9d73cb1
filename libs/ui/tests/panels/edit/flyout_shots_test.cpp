// Pictures of the tone-curve editor in each of its views over a histogram backdrop, the
// grading wheels in the 3-way and a single view, the colour and black-and-white mixers and
// point colour with samples, at one and two pixels per point.

#include <gtest/gtest.h>
#include <cmath>

#include "panels/edit/edit_shots.h"

namespace zorva::ui::edit_flyout_shots {
namespace {

using namespace testing_support::edit_shots;
using testing_support::edit_panel::Kind;

// A histogram with a distinct shape per channel.
raster::Histogram backdrop_histogram() {
    raster::Histogram h = raster::Histogram::empty();
    // x runs from 0 to 1 over the 256 bins. Red is a bell near 0.3 with a height of about 1000,
    // green one near 0.55 of about 800, and blue a wave between 200 and 1000, so no cast to an
    // unsigned count meets a negative value.
    for (std::size_t i = 0; i < 256; ++i) {
        const double x = static_cast<double>(i) / 255;
        h.r[i] = static_cast<std::uint32_t>(1000 * std::exp(-40 * (x - 0.3) * (x - 0.3)));
        h.g[i] = static_cast<std::uint32_t>(800 * std::exp(-25 * (x - 0.55) * (x - 0.55)));
        h.b[i] = static_cast<std::uint32_t>(600 + 400 * std::sin(9 * x));
        h.luma[i] = (h.r[i] + h.g[i] + h.b[i]) / 3;
        // The total sums luma, not the three channels. In bin 0 red is 27, green 0 and blue 600,
        // so luma is 627 / 3 = 209 and the total grows by 209.
        h.total += h.luma[i];
    }
    return h;
}

// The setup step of a curve shot: shoot runs it after the warm-up frames and before the last two,
// which draw the open flyout. The channel is captured by value because the returned function
// outlives this call.
std::function<void(ZorvaApp&)> curve_view(std::string channel) {
    return [channel](ZorvaApp& app) {
        // main_picture just builds a function; the second pair of parentheses runs it on this app,
        // which puts the histogram in the main render slot for photo 1.
        main_picture(backdrop_histogram())(app);
        app.state().open_flyouts = {"curve"};
        app.state().curve_channel = channel;
    };
}

std::function<void(ZorvaApp&)> flyouts(std::vector<std::string> open, std::string grading = "3way",
                                       std::string band = "red") {
    // Captured by value, as the function runs after the arguments are gone. All three fields are
    // set whichever flyout is open, so a shot names just the ones its picture depends on.
    return [=](ZorvaApp& app) {
        app.state().open_flyouts = open;
        app.state().grading_mode = grading;
        app.state().mixer_mode = band;
    };
}

TEST(EditShots, CurveEditorViews) {
    // One document serves all three shots; the channel the setup picks is what differs between
    // them.
    const json curve = {{"curve",
                         {{"shadows", 40},
                          {"highlights", -30},
                          {"split_mid", 45},
                          {"master", json::array({{0, 0.05}, {0.3, 0.25}, {0.7, 0.8}, {1, 1}})},
                          {"red", json::array({{0, 0}, {0.5, 0.6}, {1, 0.95}})}}}};
    const std::vector<std::string> light{"light"};
    // With a widget named in the last field, the 0 for the top is not used: the picture starts 4
    // points above that flyout. The window is 1600 points high so that the flyout fits, since
    // rows_of cuts at the column's end.
    const Shot shots[] = {
        {"curve-parametric", Kind::Jpeg, curve, curve_view("parametric"), 430, light, 0, 1600, "flyout:curve"},
        {"curve-master", Kind::Jpeg, curve, curve_view("master"), 380, light, 0, 1600, "flyout:curve"},
        {"curve-red", Kind::Jpeg, curve, curve_view("red"), 380, light, 0, 1600, "flyout:curve"},
    };
    for (const float density : {1.0f, 2.0f})
        for (const Shot& c : shots) shoot(c, density);
}

TEST(EditShots, ColourFlyouts) {
    const json grading = {{"grading",
                           {{"shadows", {{"hue", 220}, {"sat", 45}, {"lum", -10}}},
                            {"midtones", {{"hue", 40}, {"sat", 20}}},
                            {"highlights", {{"hue", 60}, {"sat", 80}, {"lum", 15}}}}}};
    // Shared by the colour mixer shot, which opens the aqua band that has values here, and the
    // point colour shot, which shows the three samples.
    const json samples = {{"point_colors", json::array({{{"lum", 0.62}, {"chroma", 0.15}, {"hue", 30}},
                                                         {{"lum", 0.7}, {"chroma", 0.1}, {"hue", 240}},
                                                         {{"lum", 0.8}, {"chroma", 0.35}, {"hue", 140}}})},
                           {"mixer", {{"aqua", {{"hue", 20}, {"sat", -15}}}}}};
    const std::vector<std::string> color{"color"};
    const Shot shots[] = {
        {"grading-3way", Kind::Jpeg, grading, flyouts({"grading"}), 560, color, 0, 1400, "flyout:grading"},
        {"grading-single", Kind::Jpeg, grading, flyouts({"grading"}, "shadows"), 480, color, 0, 1400,
         "flyout:grading"},
        {"mixer-colour", Kind::Jpeg, samples, flyouts({"mixer"}, "3way", "aqua"), 240, color, 0, 1400, "flyout:mixer"},
        {"mixer-black-and-white", Kind::Jpeg, {{"treatment", "bw"}}, flyouts({"mixer"}, "3way", "blue"), 200, color, 0,
         1400, "flyout:mixer"},
        {"point-colour-samples", Kind::Jpeg, samples, flyouts({"pointColor"}), 520, color, 0, 1400,
         "flyout:pointColor"},
    };
    for (const float density : {1.0f, 2.0f})
        for (const Shot& c : shots) shoot(c, density);
}

}  // namespace
}  // namespace zorva::ui::edit_flyout_shots
