// Point-colour samples and the targeted adjustment tool, through the command table, on
// flat sRGB patches drawn by Python and read back through the real loaders.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "develop_pictures.h"
#include "develop_samples.h"
#include "zorva/engine/cmd/develop/color.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"
#include "zorva/pipeline/colorops.h"

namespace {

namespace zm = zorva::catalog::model;
namespace color = zorva::engine::cmd::color;
using develop_samples::doc;
using develop_samples::fails;
using develop_samples::invalid;
using develop_samples::handler_error;
using develop_samples::ok;
using nlohmann::json;
using zorva::engine::Session;
using zorva::geom::Point;

// `x` is the patch's centre as a fraction of the photo's width, and `srgb` holds the bytes it was
// drawn with, which the rendering need not reproduce exactly.
struct Patch {
    double x = 0;
    std::array<int, 3> srgb{};
};

// Writes the colours as one flat list for the drawing script, with a space before each number:
// {200, 60, 50} becomes " 200 60 50".
std::string colour_args(const std::vector<std::array<int, 3>>& colours) {
    std::string args;
    for (const auto& c : colours) args += fmt::format(" {} {} {}", c[0], c[1], c[2]);
    return args;
}

// A photo of flat patches of the given colours (96 px squares in a row), photo 1.
class Patches : public develop_pictures::Drawn {
public:
    // The base class is constructed before this body runs, so its answer is there to read the
    // patch positions from. The width of 96 px per colour has to agree with the squares that are
    // drawn.
    explicit Patches(const std::vector<std::array<int, 3>>& colours)
        : Drawn("patches", colour_args(colours), static_cast<std::uint32_t>(96 * colours.size()), 96) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            patches_.push_back({answer.at(fmt::format("patch{}", i))[0], colours[i]});
        }
    }
    const Patch& operator[](std::size_t i) const { return patches_[i]; }
    std::size_t size() const { return patches_.size(); }

    // The display bytes of the photo rendered as the probe renders it, at the patch's centre
    // (the same as the probe's reading while the document is neutral).
    std::array<float, 3> rendered(std::size_t i) {
        const auto image = develop_pictures::render(session, color::PROBE_SIDE, color::PROBE_SIDE);
        // The place is a fraction of the rendered width, so it holds at whatever size the picture
        // comes back; y is the middle row.
        const auto& p = image(static_cast<std::size_t>(patches_[i].x * static_cast<double>(image.width())), image.height() / 2);
        return {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f};
    }

private:
    std::vector<Patch> patches_;
};

// Turns the 0 to 1 values back into whole bytes, rounded rather than cut, so that a value made by
// dividing by 255 returns to the byte it came from.
std::string bytes_of(const std::array<float, 3>& v) {
    return fmt::format("{} {} {}", std::lround(v[0] * 255), std::lround(v[1] * 255), std::lround(v[2] * 255));
}

TEST(ColorRows, TheirOrderTitlesAndHelp) {
    const auto rows = color::specs();
    ASSERT_EQ(rows.size(), 3u);
    const char* ids[] = {"pointColor.pick", "develop.targeted", "pointColor.delete"};
    const char* titles[] = {"Add Point Color Sample", "Targeted Adjustment", "Delete Point Color Sample"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].id, ids[i]);
        EXPECT_EQ(rows[i].label, titles[i]);
        EXPECT_EQ(rows[i].enabled, zorva::engine::cmd::has_active);
        EXPECT_TRUE(rows[i].menu.empty());
        EXPECT_FALSE(rows[i].shortcut);
        EXPECT_TRUE(rows[i].record);
        EXPECT_FALSE(rows[i].by_ids);
    }
    EXPECT_EQ(rows[0].params, "{x, y} normalized image coords \u2014 samples the colour there (max 8); returns {index, lum, chroma, hue}");
    EXPECT_EQ(rows[1].params,
              "{target: curve|hue|sat|lum, x, y (normalized image coords), delta (slider units; point curves: output "
              "levels 0..255), channel?: parametric|master|red|green|blue (curve)} \u2014 adjusts the curve region / "
              "colour-mixer bands under the point; returns the changed controls");
    EXPECT_EQ(rows[2].params, "{index}");
    // They follow the develop group in the table.
    const auto table = zorva::engine::cmd::command_specs();
    const auto at = std::ranges::find_if(table, [](const auto& spec) { return spec.id == "pointColor.pick"; });
    // The lookup has to succeed before std::prev, which would otherwise step back to the last row
    // of the table.
    ASSERT_NE(at, table.end());
    EXPECT_EQ(std::prev(at)->id, "develop.cancelInteraction");
}

// The expected values come from the rendered colours, not the drawn ones, so a difference made by
// rendering doesn't count as an error of the reading. All patches are rendered before the first
// pick and sent to Python in one call.
TEST(PointColorPick, AnswersTheOkLChOfEachPatch) {
    Patches photo({{200, 60, 50}, {255, 128, 0}, {70, 160, 80}, {40, 90, 200}, {180, 90, 170}, {120, 120, 120}});
    std::string args = "oklch";
    std::vector<std::array<float, 3>> seen;
    for (std::size_t i = 0; i < photo.size(); ++i) {
        seen.push_back(photo.rendered(i));
        args += " " + bytes_of(seen.back());
    }
    const auto reference = develop_pictures::ask(args);
    for (std::size_t i = 0; i < photo.size(); ++i) {
        SCOPED_TRACE(fmt::format("patch {} drawn {} {} {} rendered {}", i, photo[i].srgb[0], photo[i].srgb[1],
                                 photo[i].srgb[2], bytes_of(seen[i])));
        const auto answer = ok(photo.session, "pointColor.pick", {{"x", photo[i].x}, {"y", 0.5}});
        const auto& want = reference.at(fmt::format("oklch{}", i));
        EXPECT_EQ(answer["index"], i);
        EXPECT_NEAR(answer["lum"].get<double>(), want[0], 1e-3);
        EXPECT_NEAR(answer["chroma"].get<double>(), want[1], 1e-3);
        // Close to grey the hue is mostly rounding noise, so it is compared only above a chroma of
        // 0.01. It must still lie in 0 up to but not including 360.
        if (want[1] > 0.01) EXPECT_NEAR(answer["hue"].get<double>(), want[2], 1e-3);
        EXPECT_GE(answer["hue"].get<double>(), 0.0);
        EXPECT_LT(answer["hue"].get<double>(), 360.0);
        // The new sample: the colour read, no shifts, ranges 50.
        const auto& entry = doc(photo.session, 1).point_colors().at(i);
        EXPECT_EQ(entry.lum, answer["lum"].get<double>());
        EXPECT_EQ(entry.hue, answer["hue"].get<double>());
        EXPECT_EQ(entry.hue_shift, 0.0);
        EXPECT_EQ(entry.variance, 0.0);
        EXPECT_EQ(entry.range, 50.0);
        EXPECT_EQ(entry.lum_range, 50.0);
        EXPECT_EQ(photo.session.library.stacks.undo.back().label, "Point Color");
    }
    // The grey patch reads without chroma, up to rounding.
    EXPECT_LT(doc(photo.session, 1).point_colors().at(5).chroma, 2e-3);
}

TEST(PointColorPick, EightAtMostAndPointsHeldToThePhoto) {
    Patches photo({{200, 60, 50}, {40, 90, 200}});
    auto& s = photo.session;
    const auto left = ok(s, "pointColor.pick", {{"x", 0}, {"y", 0.5}});
    // x = -1 is held to the left edge and x = 2 to the right one. The edges lie in patches of
    // different colour, which the EXPECT_NE below confirms; otherwise the comparison would prove
    // nothing.
    EXPECT_EQ(ok(s, "pointColor.pick", {{"x", -1}, {"y", 0.5}})["hue"], left["hue"]);
    const auto right = ok(s, "pointColor.pick", {{"x", 1}, {"y", 0.5}});
    EXPECT_EQ(ok(s, "pointColor.pick", {{"x", 2}, {"y", 0.5}})["hue"], right["hue"]);
    EXPECT_NE(left["hue"], right["hue"]);
    // Four samples exist by now, at 0 to 3. The loop adds 4 to 6, the next pick is the eighth and
    // last with index 7, and a ninth is refused without an undo step.
    for (int i = 4; i < 7; ++i) ok(s, "pointColor.pick", {{"x", 0.3}, {"y", 0.5}});
    EXPECT_EQ(ok(s, "pointColor.pick", {{"x", 0.3}, {"y", 0.5}})["index"], 7);
    const auto steps = s.library.stacks.undo.size();
    EXPECT_EQ(fails(s, "pointColor.pick", {{"x", 0.3}, {"y", 0.5}}), invalid("pointColor.pick", "at most 8 point colours"));
    EXPECT_EQ(s.library.stacks.undo.size(), steps);
    EXPECT_EQ(fails(s, "pointColor.pick", {{"y", 0.5}}), invalid("pointColor.pick", "missing number `x`"));
    EXPECT_EQ(fails(s, "pointColor.pick", {{"x", 0.5}}), invalid("pointColor.pick", "missing number `y`"));
    // The stored samples play no part in a new reading.
    auto shifted = doc(s, 1);
    // Cutting the list to one makes room under the limit of 8. The sample that remains was taken
    // from the left patch and now carries strong shifts, so an equal hue shows that the probe
    // reads without it.
    shifted.point_colors().resize(1);
    shifted.point_colors()[0].hue_shift = 80;
    shifted.point_colors()[0].sat_shift = -100;
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, shifted, "shift"));
    EXPECT_EQ(ok(s, "pointColor.pick", {{"x", 0}, {"y", 0.5}})["hue"], left["hue"]);
}

// Deleting the first of three moves the others down, so hue 20 is then at index 0. The command
// answers with JSON null.
TEST(PointColorDelete, RemovesOneAndChecksTheIndex) {
    auto s = develop_samples::session_of(1);
    auto three = doc(s, 1);
    for (double hue : {10.0, 20.0, 30.0}) {
        zorva::develop::settings::PointColor p;
        p.hue = hue;
        three.point_colors().push_back(p);
    }
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, three, "three"));
    EXPECT_EQ(ok(s, "pointColor.delete", {{"index", 0}}), json());
    ASSERT_EQ(doc(s, 1).point_colors().size(), 2u);
    EXPECT_EQ(doc(s, 1).point_colors()[0].hue, 20.0);
    EXPECT_EQ(doc(s, 1).point_colors()[1].hue, 30.0);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Delete Point Color");
    // Two samples are left, so 0 and 1 are the valid indexes and 2 is the first beyond. A refused
    // index must not remove anything.
    const struct {
        const char* name;
        json params;
        std::string error;
    } errors[] = {
        {"beyond", {{"index", 2}}, "no such sample"},
        {"missing", json::object(), "missing number `index`"},
        {"negative", {{"index", -1}}, "`index` must be a whole number from 0, not -1"},
        {"fraction", {{"index", 1.5}}, "`index` must be a whole number from 0, not 1.5"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fails(s, "pointColor.delete", c.params), invalid("pointColor.delete", c.error));
    }
    EXPECT_EQ(doc(s, 1).point_colors().size(), 2u);
    // The text expected from here on is the handler's own parameter error, not the refusal of an
    // unavailable command.
    s.library.view.active.reset();
    EXPECT_EQ(handler_error(s, "pointColor.delete", {{"index", 0}}), invalid("pointColor.delete", "no active photo"));
    EXPECT_EQ(handler_error(s, "pointColor.pick", {{"x", 0}, {"y", 0}}), invalid("pointColor.pick", "no active photo"));
}

// The weights the colour path gives the bands for a rendered colour, the strongest 1.
std::array<float, 8> normalised_weights(const std::array<float, 3>& srgb) {
    // Element 2 of the OkLCh colour is the hue, in radians.
    auto w = zorva::pipeline::colorops::band_weights(color::encoded_to_oklch(srgb)[2]);
    // The small floor keeps the division defined should every weight be zero; the weights then
    // stay zero.
    const float top = std::max(*std::ranges::max_element(w), 0.000001f);
    for (auto& v : w) v /= top;
    return w;
}

// The 8-bit colour (255, g, 0) whose hue lies nearest to half-way between orange and yellow.
std::array<int, 3> between_orange_and_yellow() {
    const auto& hues = zorva::pipeline::colorops::band_hues();
    const float half = 0.5f * (hues[1] + hues[2]);
    std::array<int, 3> best{255, 128, 0};
    // Larger than the distance between two hues within one turn, about 6.28 in radians, so the
    // first candidate is taken. After that only a strictly smaller gap replaces it, so of equals
    // the lowest g wins.
    float gap = 10;
    for (int g = 128; g < 256; ++g) {
        const float h = color::encoded_to_oklch({1.0f, g / 255.0f, 0.0f})[2];
        if (std::abs(h - half) < gap) gap = std::abs(h - half), best = {255, g, 0};
    }
    return best;
}

// develop.targeted finds the hue under the point, weighs the colour bands by it and moves each
// band's control by the delta times its weight, the strongest weight being 1. The answer holds the
// new values of the controls, not the steps.
TEST(DevelopTargeted, ColourPathMovesTheBandsUnderTheHue) {
    Patches photo({{255, 128, 0}, between_orange_and_yellow(), {40, 90, 200}});
    auto& s = photo.session;
    // Read while the document is still neutral, as the probe reads.
    const auto w = normalised_weights(photo.rendered(1));
    // At the orange band's centre: one key with the whole delta.
    EXPECT_EQ(ok(s, "develop.targeted", {{"target", "sat"}, {"x", photo[0].x}, {"y", 0.5}, {"delta", 10}}),
              (json{{"mixer.orange.sat", 10.0}}));
    EXPECT_EQ(doc(s, 1).mixer().orange.sat, 10.0);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Color Mixer");
    // Half-way between orange and yellow: both bands, each by most of the delta.
    const auto both = ok(s, "develop.targeted", {{"target", "sat"}, {"x", photo[1].x}, {"y", 0.5}, {"delta", 10}});
    ASSERT_EQ(both.size(), 2u) << zorva::json::dump_text(both);
    // Orange already stands at 10 from the first call, so its new share is added to that, while
    // yellow starts from 0. With a weight of 0.9, orange would answer 19.
    EXPECT_NEAR(both["mixer.orange.sat"].get<double>(), 10.0 + 10.0 * w[1], 1e-5);
    EXPECT_NEAR(both["mixer.yellow.sat"].get<double>(), 10.0 * w[2], 1e-5);
    EXPECT_GT(std::min(w[1], w[2]), 0.8f);
    // The mixer moved before plays no part in the reading: the same hue gives the same bands.
    const auto again = ok(s, "develop.targeted", {{"target", "hue"}, {"x", photo[0].x}, {"y", 0.5}, {"delta", -30}});
    EXPECT_EQ(again, (json{{"mixer.orange.hue", -30.0}}));
    // Held to the control's range.
    EXPECT_EQ(ok(s, "develop.targeted", {{"target", "lum"}, {"x", photo[0].x}, {"y", 0.5}, {"delta", 500}}),
              (json{{"mixer.orange.lum", 100.0}}));
}

// A photo counts as black and white by its profile or by its treatment, and either alone is
// enough. The same call that would move `mixer.orange.lum` then moves `bw.orange`.
TEST(DevelopTargeted, BlackAndWhitePhotosMoveTheMix) {
    const struct {
        const char* name;
        bool bw_treatment;
        const char* profile;
    } cases[] = {{"mono_profile", false, "bn.mono"}, {"bw_treatment", true, "bn.color"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Patches photo({{255, 128, 0}});
        auto& s = photo.session;
        auto d = doc(s, 1);
        d.profile.id = c.profile;
        if (c.bw_treatment) d.treatment = zorva::develop::settings::Treatment::Bw;
        ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, d, "setup"));
        EXPECT_EQ(ok(s, "develop.targeted", {{"target", "lum"}, {"x", 0.5}, {"y", 0.5}, {"delta", 12}}),
                  (json{{"bw.orange", 12.0}}));
        EXPECT_EQ(doc(s, 1).bw_mix().orange, 12.0);
        EXPECT_EQ(s.library.stacks.undo.back().label, "B&W Mix");
    }
}

TEST(DevelopTargeted, CurvePaths) {
    Patches photo({{200, 60, 50}, {120, 120, 120}});
    auto& s = photo.session;
    const auto seen = photo.rendered(0);
    const double red = seen[0];
    // The level has to stay clear of 0 and 1, where the curve's end points lie, for the click to
    // add a point of its own between them.
    ASSERT_GT(red, 0.03);
    ASSERT_LT(red, 0.97);

    // An empty red curve becomes the identity with a point 0.1 above it at the red level.
    const auto first = ok(s, "develop.targeted", {{"target", "curve"}, {"channel", "red"}, {"x", photo[0].x}, {"y", 0.5}, {"delta", 25.5}});
    const std::vector<Point> inserted = {{0, 0}, {red, std::min(red + 0.1, 1.0)}, {1, 1}};
    ASSERT_EQ(doc(s, 1).curve.red.size(), 3u);
    EXPECT_NEAR(doc(s, 1).curve.red[1].x, red, 1e-6);
    EXPECT_NEAR(doc(s, 1).curve.red[1].y, red + 0.1, 1e-6);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(first["curve.red"].size(), 3u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Tone Curve");
    // The same spot again moves that point instead of adding one.
    ok(s, "develop.targeted", {{"target", "curve"}, {"channel", "red"}, {"x", photo[0].x}, {"y", 0.5}, {"delta", 25.5}});
    // Still three points, with y now 0.2 above the red level. Were the level read through the
    // curve just raised, it would lie about 0.1 higher and miss the point.
    ASSERT_EQ(doc(s, 1).curve.red.size(), 3u);
    EXPECT_NEAR(doc(s, 1).curve.red[1].y, red + 0.2, 1e-6);

    // A channel name of its own is the master curve at the luminance, answered as sent.
    const auto luma = ok(s, "develop.targeted", {{"target", "curve"}, {"channel", "luma"}, {"x", photo[1].x}, {"y", 0.5}, {"delta", -25.5}});
    ASSERT_TRUE(luma.contains("curve.luma")) << zorva::json::dump_text(luma);
    EXPECT_EQ(doc(s, 1).curve.master.size(), 3u);
    EXPECT_EQ(luma["curve.luma"].size(), 3u);

    // No target: the parametric region of the grey patch's luminance.
    const auto grey = photo.rendered(1);
    const double percent = 100.0 * (0.2126f * grey[0] + 0.7152f * grey[1] + 0.0722f * grey[2]);
    // The region is picked by quarters of the luminance in percent, and a boundary belongs to the
    // region above it. A luminance of 120 / 255 is 47.1 percent and gives `curve.darks`.
    const char* region = percent < 25 ? "curve.shadows" : percent < 50 ? "curve.darks" : percent < 75 ? "curve.lights" : "curve.highlights";
    EXPECT_EQ(ok(s, "develop.targeted", {{"x", photo[1].x}, {"y", 0.5}, {"delta", 15}}), (json{{region, 15.0}}));
}

TEST(DevelopTargeted, ErrorsLeaveThePhotoAlone) {
    Patches photo({{120, 120, 120}});
    auto& s = photo.session;
    const struct {
        const char* name;
        json params;
        std::string error;
    } errors[] = {
        {"no_x", {{"y", 0.5}, {"delta", 1}}, "missing number `x`"},
        {"no_y", {{"x", 0.5}, {"delta", 1}}, "missing number `y`"},
        {"no_delta", {{"x", 0.5}, {"y", 0.5}}, "missing number `delta`"},
        {"text_delta", {{"x", 0.5}, {"y", 0.5}, {"delta", "1"}}, "missing number `delta`"},
        {"unknown_target", {{"target", "foo"}, {"x", 0.5}, {"y", 0.5}, {"delta", 1}}, "target must be curve, hue, sat or lum"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fails(s, "develop.targeted", c.params), invalid("develop.targeted", c.error));
    }
    EXPECT_TRUE(s.library.stacks.undo.empty());
    s.library.view.active.reset();
    // The target is wrong here as well, but the missing photo is reported first.
    EXPECT_EQ(handler_error(s, "develop.targeted", {{"target", "foo"}, {"x", 0}, {"y", 0}, {"delta", 1}}),
              invalid("develop.targeted", "no active photo"));
}

// The band weights these tests expect are computed with encoded_to_oklch itself, so the function
// is checked here on its own against known values.
TEST(ColorOkLCh, SrgbPrimariesAndGrey) {
    // White has lightness 1 and no chroma; the hue of sRGB red lies near 29 degrees.
    const auto white = color::encoded_to_oklch({1, 1, 1});
    EXPECT_NEAR(white[0], 1.0, 1e-3);
    EXPECT_LT(white[1], 1e-3);
    const auto red = color::encoded_to_oklch({1, 0, 0});
    EXPECT_NEAR(red[2] * 180.0 / std::numbers::pi, 29.2, 0.5);
    EXPECT_NEAR(red[0], 0.628, 2e-3);
}

// nudge reads a control by its key, adds the delta, holds the sum to the control's range, writes
// it back and records the new value in the answer. From 0, -250 stops at -100. An unknown key is
// no error: it is recorded as null.
TEST(TargetedNudge, ReadsWritesAndAnswersOneControl) {
    zorva::develop::settings::DevelopSettings d;
    json answer = json::object();
    color::targeted::nudge(answer, d, "mixer.aqua.hue", 5);
    color::targeted::nudge(answer, d, "curve.shadows", -250);
    color::targeted::nudge(answer, d, "no.such.key", 3);
    EXPECT_EQ(answer, (json{{"mixer.aqua.hue", 5.0}, {"curve.shadows", -100.0}, {"no.such.key", nullptr}}));
    EXPECT_EQ(d.mixer().aqua.hue, 5.0);
}

}  // namespace
