// The develop commands that measure the photo's pixels: automatic tone and B&W mix, white
// balance by mode or picker, auto straighten and upright, through the command table.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "develop_pictures.h"
#include "develop_samples.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"
#include "zorva/pipeline/auto_settings.h"
#include "zorva/pipeline/source.h"
#include "zorva/json/write.h"

namespace {

namespace zm = zorva::catalog::model;
using develop_samples::doc;
using develop_samples::fails;
using develop_samples::handler_error;
using develop_samples::invalid;
using develop_samples::ok;
using develop_samples::session_of;
using nlohmann::json;
using zorva::develop::settings::Upright;
using zorva::develop::settings::WbMode;
using zorva::develop::settings::WbScale;
using zorva::engine::Level;
using zorva::engine::Session;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

// A warm picture with a gradient, so that every pixel differs from its neighbours.
RgbImage cast_picture(std::size_t w, std::size_t h) {
    // `t` runs from 0 to just below 1, and the three channels rise with it from 0.30, 0.22 and
    // 0.12. Red stays above green and green above blue, so the warm cast holds over the whole
    // picture. One step right adds 1 to the numerator and one step down adds 3.
    return RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        const float t = static_cast<float>(x + 3 * y) / static_cast<float>(w + 3 * h);
        return Rgb{0.30f + 0.2f * t, 0.22f + 0.1f * t, 0.12f + 0.05f * t};
    });
}

// Photo 1's source in the media cache, as a load would leave it.
std::shared_ptr<const RgbImage> cache_source(Session& s, RgbImage picture) {
    // The cache and the caller share one image that can't be changed, so a test computes its
    // expected values from the very pixels the command reads.
    auto shared = std::make_shared<const RgbImage>(std::move(picture));
    // With an entry here a command doesn't need the loader, which in these sessions would fail
    // with "no decoder available".
    s.library.sources.insert_source(zm::PhotoId{1}, Level::Preview,
                                    zorva::engine::DecodedSource{std::nullopt, shared, nullptr, std::nullopt});
    return shared;
}

TEST(DevelopWb, ModesPresetsAndOverrides) {
    // For the rendered photo the presets are scaled by 6500 / 5500: daylight goes from 5500 to
    // 6500 and tungsten from 2850 to about 3368, while the tint is left as it is. With only a
    // temperature given, the tint is the as-shot 7 on the raw photo and 0 on the rendered one. A
    // temperature sent as text is ignored and the preset's value stays.
    const struct {
        const char* name;
        std::uint64_t photo;  // 1 raw with as-shot 5200 K / 7, 2 rendered
        json params;
        WbMode mode;
        double temp, tint;          // stored
        // The answer repeats the values before they are held to their limits: a request for 60000
        // and -200 is answered with just that, but stored as 50000 and -150.
        double answer_temp, answer_tint;
    } cases[] = {
        {"daylight_raw", 1, {{"mode", "daylight"}}, WbMode::Daylight, 5500, 10, 5500, 10},
        {"daylight_rendered_rescaled", 2, {{"mode", "daylight"}}, WbMode::Daylight, 6500, 10, 6500, 10},
        {"tungsten_rendered", 2, {{"mode", "tungsten"}}, WbMode::Tungsten, 2850 * 6500.0 / 5500, 0, 2850 * 6500.0 / 5500, 0},
        {"shade_raw", 1, {{"mode", "shade"}}, WbMode::Shade, 7500, 10, 7500, 10},
        {"fluorescent_raw", 1, {{"mode", "fluorescent"}}, WbMode::Fluorescent, 3800, 21, 3800, 21},
        {"one_key_object", 1, {{"mode", {{"cloudy", nullptr}}}}, WbMode::Cloudy, 6500, 10, 6500, 10},
        {"temp_alone_is_custom", 1, {{"temp", 5000}}, WbMode::Custom, 5000, 7, 5000, 7},
        {"temp_alone_rendered", 2, {{"temp", 5000}}, WbMode::Custom, 5000, 0, 5000, 0},
        {"flash_with_tint", 1, {{"mode", "flash"}, {"tint", 30}}, WbMode::Flash, 5500, 30, 5500, 30},
        {"flash_with_tint_rendered", 2, {{"mode", "flash"}, {"tint", 30}}, WbMode::Flash, 6500, 30, 6500, 30},
        {"as_shot", 1, {{"mode", "asShot"}}, WbMode::AsShot, 5200, 7, 5200, 7},
        {"held_but_answered", 1, {{"temp", 60000}, {"tint", -200}}, WbMode::Custom, 50000, -150, 60000, -200},
        {"low_temp_held", 2, {{"mode", "custom"}, {"temp", 1000}, {"tint", 151}}, WbMode::Custom, 2000, 150, 1000, 151},
        {"text_temp_ignored", 1, {{"mode", "daylight"}, {"temp", "4000"}}, WbMode::Daylight, 5500, 10, 5500, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both photos are present in every case, and only the active id decides which of them is
        // changed.
        auto s = session_of(2);
        s.library.view.active = zm::PhotoId{c.photo};
        EXPECT_EQ(ok(s, "develop.wb", c.params), (json{{"temp", c.answer_temp}, {"tint", c.answer_tint}}));
        const auto& wb = doc(s, c.photo).wb;
        EXPECT_EQ(wb.mode, c.mode);
        EXPECT_DOUBLE_EQ(wb.temp, c.temp);
        EXPECT_DOUBLE_EQ(wb.tint, c.tint);
        // A raw photo is brought onto the kelvin scale; a rendered one stays relative.
        EXPECT_EQ(wb.scale, c.photo == 1 ? WbScale::Kelvin : WbScale::Legacy);
        EXPECT_EQ(s.library.stacks.undo.back().label, "White Balance");
    }

    auto s = session_of(1);
    const auto sunset = fails(s, "develop.wb", {{"mode", "sunset"}});
    EXPECT_TRUE(sunset.starts_with(invalid("develop.wb", ""))) << sunset;
    // The error has to name the wrong word and list valid ones, so a caller can correct the
    // request from the text alone.
    for (const char* name : {"sunset", "asShot", "daylight", "custom"}) EXPECT_NE(sunset.find(name), std::string::npos) << name;
    // A null mode is an error and isn't taken as no mode given. Just the beginning of the text is
    // compared, cut to 30 characters on both sides.
    EXPECT_EQ(fails(s, "develop.wb", {{"mode", nullptr}}).substr(0, 30), invalid("develop.wb", "").substr(0, 30));
    EXPECT_TRUE(s.library.stacks.undo.empty());
    // The mode is read before the photo is looked for.
    s.library.view.active.reset();
    EXPECT_EQ(handler_error(s, "develop.wb", {{"mode", "sunset"}}), sunset);
    // With a valid mode the same session gets as far as the photo, so the two errors together show
    // the order of the checks.
    EXPECT_EQ(handler_error(s, "develop.wb", {{"mode", "daylight"}}), invalid("develop.wb", "no active photo"));
}

TEST(DevelopWb, AutoTakesTheEstimateOfTheDecodedSource) {
    auto s = session_of(2);
    s.library.view.active = zm::PhotoId{2};
    // Photo 2 is not photo 1: its source is looked for under its own id.
    const auto picture = cast_picture(64, 48);
    s.library.sources.insert_source(zm::PhotoId{2}, Level::Preview,
                          zorva::engine::DecodedSource{std::nullopt, std::make_shared<const RgbImage>(picture), nullptr, std::nullopt});
    // The expected values come from the same estimator with the same facts about the photo. The
    // test therefore checks that the command passes the right picture and stores the result, not
    // how good the estimate is.
    const auto [temp, tint] = zorva::pipeline::auto_wb(picture, zorva::engine::SourceFacts{s}.source_info(zm::PhotoId{2}));
    EXPECT_EQ(ok(s, "develop.wb", {{"mode", "auto"}}), (json{{"temp", temp}, {"tint", tint}}));
    EXPECT_EQ(doc(s, 2).wb.mode, WbMode::Auto);
    // 6500 is what the daylight preset gives a rendered photo, so an estimate equal to it couldn't
    // show that the picture was used.
    EXPECT_NE(temp, 6500.0);
}

TEST(DevelopWbPick, CornersReadOnlyInsideAndAnswerTheEstimateOfTheBlock) {
    auto s = session_of(1);
    // Small and with different sides, so that swapped axes would show and the positions can be
    // followed by hand.
    const std::size_t W = 40, H = 30;
    const auto picture = cache_source(s, cast_picture(W, H));
    const auto info = zorva::engine::SourceFacts{s}.source_info(zm::PhotoId{1});
    // The 5 × 5 block's rows and columns, held inside the picture: at the left or top edge
    // the centre is the first pixel, at the right or bottom edge one past the last.
    using Indices = std::array<std::size_t, 5>;
    // Every index adds a share of 1/25, also when it is repeated. At an edge the outermost pixels
    // therefore weigh more, instead of the block getting smaller.
    auto block = [](const RgbImage& p, Indices xs, Indices ys) {
        Rgb sum{0, 0, 0};
        for (const auto y : ys) {
            for (const auto x : xs) sum = sum + p(x, y) * (1.0f / 25.0f);
        }
        return sum;
    };
    // Around centre 0 the block covers -2 to 2, and held inside the picture that is 0, 0, 0, 1, 2.
    const Indices first = {0, 0, 0, 1, 2};
    // Position 1 gives the centre 40 in a width of 40, one past the last pixel. The block 38 to 42
    // becomes 38 and then 39 four times.
    const Indices last_w = {W - 2, W - 1, W - 1, W - 1, W - 1};
    const Indices last_h = {H - 2, H - 1, H - 1, H - 1, H - 1};
    // "inside" lands on column 0.5 × 40 = 20 and on row 0.25 × 30 = 7.5, cut to 7, so the block
    // spans columns 18 to 22 and rows 5 to 9. In "outside_held" the position is first held to 0
    // and 1, which gives the same block as the bottom left corner.
    const struct {
        const char* name;
        double x, y;
        Indices xs, ys;
    } cases[] = {
        {"top_left", 0, 0, first, first},
        {"top_right", 1, 0, last_w, first},
        {"bottom_right", 1, 1, last_w, last_h},
        {"bottom_left", 0, 1, first, last_h},
        {"outside_held", -3, 7, first, last_h},
        {"inside", 0.5, 0.25, {18, 19, 20, 21, 22}, {5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = ok(s, "develop.wbPick", {{"x", c.x}, {"y", c.y}});
        // The mean colour is spread over a 4 × 4 picture because the estimator takes a picture.
        // The cases share one session, so the balance left by one pick must not change the answer
        // of the next.
        const auto [temp, tint] = zorva::pipeline::auto_wb(RgbImage::filled(4, 4, block(*picture, c.xs, c.ys)), info);
        EXPECT_EQ(answer, (json{{"temp", temp}, {"tint", tint}}));
        EXPECT_EQ(doc(s, 1).wb.mode, WbMode::Custom);
        EXPECT_DOUBLE_EQ(doc(s, 1).wb.temp, temp);
        EXPECT_EQ(s.library.stacks.undo.back().label, "White Balance");
    }

    // The position is in the oriented photo: after a quarter turn the picture is H × W.
    auto turned = doc(s, 1);
    // The settings turn the photo while the cached source stays as it was, so the command has to
    // apply the turn itself before it looks up the position.
    turned.orientation = zorva::geom::Orientation::Rotate90;
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, turned, "turn"));
    const auto oriented = picture->oriented(zorva::geom::Orientation::Rotate90);
    ASSERT_EQ(oriented.width(), H);
    // The turned picture is H wide, so its last columns are counted from H and not from W.
    const Indices turned_last = {H - 2, H - 1, H - 1, H - 1, H - 1};
    const auto [temp, tint] = zorva::pipeline::auto_wb(RgbImage::filled(4, 4, block(oriented, turned_last, first)), info);
    EXPECT_EQ(ok(s, "develop.wbPick", {{"x", 1}, {"y", 0}}), (json{{"temp", temp}, {"tint", tint}}));

    EXPECT_EQ(fails(s, "develop.wbPick", {{"y", 0}}), invalid("develop.wbPick", "missing number `x`"));
    EXPECT_EQ(fails(s, "develop.wbPick", json::object()), invalid("develop.wbPick", "missing number `x`"));
    // A text counts as missing, and the error names the coordinate at fault. `x` is checked first,
    // as the empty request above shows.
    EXPECT_EQ(fails(s, "develop.wbPick", {{"x", 0}, {"y", "0"}}), invalid("develop.wbPick", "missing number `y`"));
}

TEST(DevelopWbPick, AGreyCardUnderACastComesOutNeutral) {
    // A warm light (blue at 55 %, green at 82 % of red) over a 20 % grey card.
    develop_pictures::Drawn card("greycard", "600 400 1.0 0.82 0.55", 600, 400);
    auto& s = card.session;
    // Renders the photo again on each call, so the second call shows the result with the new white
    // balance.
    auto card_colour = [&] {
        const auto image = develop_pictures::render(s, 600, 400);
        const auto& p = image(image.width() / 2, image.height() / 2);
        return std::array<int, 3>{p.r, p.g, p.b};
    };
    const auto before = card_colour();
    // The cast has to be clearly visible at first, or the neutral result at the end would prove
    // nothing.
    ASSERT_GT(before[0] - before[2], 20);

    const auto answer = ok(s, "develop.wbPick", {{"x", 0.5}, {"y", 0.5}});
    // The estimate of the 4 × 4 image of the card's colour.
    const auto source = zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, Level::Preview);
    ASSERT_TRUE(source);
    const auto& picture = **source;
    // The card has one colour around its centre, so a single pixel can stand for the mean of the
    // block. The command adds up 25 rounded shares, which is why the answer is compared with a
    // tolerance.
    const Rgb mean = picture(picture.width() / 2, picture.height() / 2);
    const auto [temp, tint] = zorva::pipeline::auto_wb(RgbImage::filled(4, 4, mean), zorva::engine::SourceFacts{s}.source_info(zm::PhotoId{1}));
    EXPECT_NEAR(answer["temp"].get<double>(), temp, 1e-6 * temp);
    EXPECT_NEAR(answer["tint"].get<double>(), tint, 1e-3);
    // A warm cast is taken out by a lower temperature.
    EXPECT_LT(answer["temp"].get<double>(), 6500.0);

    const auto after = card_colour();
    // Red and blue may each be at most 3 levels away from green; before the pick, red and blue
    // were more than 20 apart.
    EXPECT_LE(std::abs(after[0] - after[1]), 3) << after[0] << " " << after[1] << " " << after[2];
    EXPECT_LE(std::abs(after[2] - after[1]), 3) << after[0] << " " << after[1] << " " << after[2];
}

TEST(DevelopWbPick, APictureWithoutPixelsIsRefused) {
    auto s = session_of(1);
    // The source is in the cache and loads without an error, but has a size of zero. The command
    // must notice this before it reads a block, since there is no pixel to hold the indices to.
    cache_source(s, RgbImage{});
    const auto before = zorva::json::to_text(doc(s, 1));
    EXPECT_EQ(fails(s, "develop.wbPick", {{"x", 0.5}, {"y", 0.5}}), invalid("develop.wbPick", "the photo has no pixels"));
    EXPECT_EQ(zorva::json::to_text(doc(s, 1)), before);
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST(DevelopAuto, ToneAndBwMixFromTheDecodedSource) {
    auto s = session_of(1);
    const auto picture = cast_picture(64, 48);
    cache_source(s, picture);
    const auto info = zorva::engine::SourceFacts{s}.source_info(zm::PhotoId{1});

    // Computed before the command runs, because the estimate takes the current settings as input
    // and the command changes them.
    const auto tone = zorva::pipeline::auto_tone(picture, info, doc(s, 1));
    const auto answer = ok(s, "develop.auto", json::object());
    EXPECT_EQ(answer, (json{{"exposure", tone.exposure}, {"contrast", tone.contrast}, {"highlights", tone.highlights},
                            {"shadows", tone.shadows}, {"whites", tone.whites}, {"blacks", tone.blacks},
                            {"vibrance", tone.vibrance}, {"saturation", tone.saturation}}));
    const auto& d = doc(s, 1);
    EXPECT_EQ(d.light.exposure, tone.exposure);
    EXPECT_EQ(d.light.blacks, tone.blacks);
    EXPECT_EQ(d.color.vibrance, tone.vibrance);
    EXPECT_EQ(d.color.saturation, tone.saturation);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Auto");

    // Needs to stand after the automatic tone and before the mix command, for the estimate must
    // see the same settings that the command will see.
    const auto mix = zorva::pipeline::auto_bw_mix(picture, info, doc(s, 1));
    EXPECT_EQ(ok(s, "develop.autoBwMix", json::object()),
              (json{{"mix", {mix.red, mix.orange, mix.yellow, mix.green, mix.aqua, mix.blue, mix.purple, mix.magenta}}}));
    // The command also switches the photo to black and white, since it started in colour and
    // nobody set the treatment here.
    EXPECT_EQ(doc(s, 1).treatment, zorva::develop::settings::Treatment::Bw);
    EXPECT_EQ(doc(s, 1).bw_mix(), mix);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Auto B&W Mix");
}

TEST(DevelopAuto, ASourceThatCannotLoadChangesNothing) {
    // Nothing is put in the source cache, so a command that needs pixels has to ask the loader and
    // passes its error on.
    auto s = session_of(1);
    const std::string text = "/p/1.dng";
    for (const char* id : {"develop.auto", "develop.autoBwMix", "crop.autoStraighten"}) {
        EXPECT_EQ(fails(s, id, json::object()), invalid(id, "no decoder available for " + text));
    }
    // Among the white balance modes, "auto" is the one that reads the picture; the presets worked
    // without a source in the table above.
    EXPECT_EQ(fails(s, "develop.wb", {{"mode", "auto"}}), invalid("develop.wb", "no decoder available for " + text));
    EXPECT_EQ(fails(s, "develop.wbPick", {{"x", 0}, {"y", 0}}), invalid("develop.wbPick", "no decoder available for " + text));
    EXPECT_EQ(fails(s, "geometry.upright", {{"mode", "full"}}), invalid("geometry.upright", "no decoder available for " + text));
    // With the real loaders the loader's own text comes through.
    auto real = develop_pictures::session_with("/nonexistent/zorva/photo.png", 600, 400);
    const auto message = fails(real, "develop.auto", json::object());
    EXPECT_TRUE(message.starts_with(invalid("develop.auto", ""))) << message;
    // The loader's wording is left open. The message just has to say something after the command's
    // own prefix.
    EXPECT_GT(message.size(), invalid("develop.auto", "").size());
    // All the failures above share two sessions, and neither may hold a step at the end.
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_TRUE(real.library.stacks.undo.empty());
}

TEST(CropAutoStraighten, LevelsATiltedHorizon) {
    develop_pictures::Drawn horizon("horizon", "900 600 3", 900, 600);
    auto& s = horizon.session;
    // The measure itself reads the tilt of the photo as drawn.
    const auto drawn = horizon.measure("level", 900, 600);
    // The count is asserted because `at` throws when the measure found no angle.
    ASSERT_EQ(drawn.count("angle"), 1u);
    EXPECT_NEAR(drawn.at("angle")[0], 3.0, 0.1);

    const auto answer = ok(s, "crop.autoStraighten", json::object());
    ASSERT_EQ(answer["changed"], true) << zorva::json::dump_text(answer);
    const double angle = answer["angle"].get<double>();
    // Only the size of the angle is checked here. Whether it was applied in the right direction
    // shows in the second measure, where a wrong sign would give about 6 degrees.
    EXPECT_NEAR(std::abs(angle), 3.0, 0.2);
    // The stored angle is rounded to hundredths while the answer keeps its digits: 3.0149 would be
    // stored as 3.01.
    EXPECT_DOUBLE_EQ(doc(s, 1).crop.geometry.angle, std::round(angle * 100) / 100);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Straighten");
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    // The journal has the command under its own name, although the step carries the same label as
    // a manual straighten.
    EXPECT_EQ(s.command_journal().back().command, "crop.autoStraighten");

    // Measured again on the same photo, now with the new angle in its settings.
    const auto level = horizon.measure("level", 900, 600);
    ASSERT_EQ(level.count("angle"), 1u);
    EXPECT_NEAR(level.at("angle")[0], 0.0, 0.2);
}

TEST(CropAutoStraighten, FlatGreyHasNoLinesAndLeavesNoStep) {
    develop_pictures::Drawn flat("flat", "600 400", 600, 400);
    auto& s = flat.session;
    // Finding no lines is not an error. The command succeeds, says that nothing changed and gives
    // the reason.
    EXPECT_EQ(ok(s, "crop.autoStraighten", json::object()),
              (json{{"changed", false}, {"reason", "no dominant horizontal or vertical lines"}}));
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_EQ(doc(s, 1).crop.geometry.angle, 0.0);
}

TEST(GeometryUpright, FullMakesAWarpedGridParallel) {
    develop_pictures::Drawn grid("grid", "900 600", 900, 600);
    auto& s = grid.session;
    const auto before = grid.measure("parallel", 900, 600);
    ASSERT_EQ(before.count("vertical"), 1u);
    // The grid must be clearly out of parallel at the start, so the fall of this figure from above
    // 5 to below 0.5 is the work of the command.
    EXPECT_GT(before.at("vertical")[1], 5.0);

    const auto answer = ok(s, "geometry.upright", {{"mode", "full"}});
    EXPECT_EQ(answer["mode"], "full");
    ASSERT_TRUE(answer["transform"].is_array()) << zorva::json::dump_text(answer);
    // Asserted before the transform is read, since the optional would otherwise be opened while
    // empty.
    ASSERT_TRUE(doc(s, 1).geometry().upright_transform);
    // The answer must carry the very transform that was stored, so a caller can show it without
    // reading the document again.
    EXPECT_EQ(answer["transform"], zorva::json::to_value(*doc(s, 1).geometry().upright_transform));
    EXPECT_EQ(doc(s, 1).geometry().upright, Upright::Full);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Upright");

    const auto after = grid.measure("parallel", 900, 600);
    ASSERT_EQ(after.count("vertical"), 1u);
    // Checked beside the second figure, so that a result resting on too little can't pass as
    // parallel.
    EXPECT_GE(after.at("vertical")[0], 4.0);
    EXPECT_LT(after.at("vertical")[1], 0.5);
    EXPECT_GE(after.at("horizontal")[0], 3.0);
    EXPECT_LT(after.at("horizontal")[1], 0.5);
}

TEST(GeometryUpright, ModesWithoutAnalysisAndBadModes) {
    // No loader: a mode that analyses would fail, these load nothing.
    auto s = session_of(1);
    for (const char* mode : {"off", "guided"}) {
        SCOPED_TRACE(mode);
        // The transform is given as null and isn't left out, so the answer has the same members
        // for every mode.
        EXPECT_EQ(ok(s, "geometry.upright", {{"mode", mode}}), (json{{"mode", mode}, {"transform", nullptr}}));
        EXPECT_FALSE(doc(s, 1).geometry().upright_transform);
    }
    // "guided" came last in the loop, and its mode is stored although there is no transform to go
    // with it.
    EXPECT_EQ(doc(s, 1).geometry().upright, Upright::Guided);
    // No mode is "auto", which analyses.
    EXPECT_EQ(fails(s, "geometry.upright", json::object()), invalid("geometry.upright", "no decoder available for /p/1.dng"));
    const auto null_mode = fails(s, "geometry.upright", {{"mode", nullptr}});
    EXPECT_TRUE(null_mode.starts_with(invalid("geometry.upright", ""))) << null_mode;
    // A null mode isn't the same as a missing one. The refusal comes from reading the mode, before
    // any attempt to load the photo.
    EXPECT_EQ(null_mode.find("no decoder"), std::string::npos);
    const auto sideways = fails(s, "geometry.upright", {{"mode", "sideways"}});
    for (const char* word : {"sideways", "off", "auto", "guided", "level", "vertical", "full"}) {
        EXPECT_NE(sideways.find(word), std::string::npos) << word;
    }
    // The mode is read before the photo.
    s.library.view.active.reset();
    EXPECT_EQ(handler_error(s, "geometry.upright", {{"mode", "sideways"}}), sideways);
    // A valid mode passes the first check and then fails for want of a photo, even though "off"
    // needs no pixels.
    EXPECT_EQ(handler_error(s, "geometry.upright", {{"mode", "off"}}), invalid("geometry.upright", "no active photo"));
}

}  // namespace
