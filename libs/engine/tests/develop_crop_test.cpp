// The crop commands, driven through the command table: their edge cases, and a property
// test over random photos, angles, aspects and drags.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "zorva/engine/cmd/develop/develop.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

using zorva::engine::UndoSteps;

namespace {

namespace zm = zorva::catalog::model;
using develop_samples::doc;
using develop_samples::fails;
using develop_samples::invalid;
using develop_samples::ok;
using nlohmann::json;
using zorva::develop::settings::AspectRatio;
using zorva::engine::Session;
using zorva::geom::Rect;
using zorva::geom::crop::CropGeometry;

using develop_samples::last_label;

// One active photo of w × h pixels, shown with that orientation.
Session photo_of(std::uint32_t w, std::uint32_t h, zorva::geom::Orientation orientation = {}) {
    // The photo goes in as id 1, the id that `rect` and the `doc(s, 1)` calls below read back.
    Session s;
    auto p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/p/1.jpg"), "1.jpg", "JPG", w, h,
                               "2026-09-28T09:30:00");
    // The photo holds its settings through a shared handle, so the document is copied, changed and
    // wrapped in a new handle instead of being changed in place.
    auto settings = *p.develop;
    settings.orientation = orientation;
    p.develop = zm::SharedSettings(settings);
    samples::add(s, std::move(p));
    // The crop commands work on the active photo. Without this line they would answer "no active
    // photo".
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    return s;
}

// Hands out a reference, not a copy. A test that needs the rectangle from before a command has to
// copy it first, as `square` and `start` below do.
const Rect& rect(const Session& s) { return doc(s, 1).crop.geometry.rect; }

// Compares edge by edge in fractions of the photo, so the default tolerance of 1e-9 is far below
// one pixel at the sizes used here.
void expect_rect(const Rect& got, const Rect& want, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x0, want.x0, tolerance);
    EXPECT_NEAR(got.y0, want.y0, tolerance);
    EXPECT_NEAR(got.x1, want.x1, tolerance);
    EXPECT_NEAR(got.y1, want.y1, tolerance);
}

// The rectangle is in fractions of the photo, so its sides must be scaled to pixels before they
// can be compared. The full frame of a 6000 × 4000 photo gives 1.5, not 1; {0.1, 0.1, 0.6, 0.85}
// is 3000 × 3000 pixels and gives 1.
double pixel_ratio(const Rect& r, double W, double H) { return (r.x1 - r.x0) * W / ((r.y1 - r.y0) * H); }

TEST(CropSet, RectanglesAnglesAndTheirErrors) {
    // In the last case the size of 0.6 × 0.4 is kept and the centre moves from (0.9, 0.4) to (0.7,
    // 0.45), half of the way to the photo's centre at (0.5, 0.5). That is why y changes too,
    // although only x reached outside. In the second case the text is dropped and the four numbers
    // left over form the rectangle.
    const struct {
        const char* name;
        json params;
        Rect rect;
        double angle;
    } cases[] = {
        {"corners_ordered", {{"rect", {0.9, 0.8, 0.1, 0.2}}}, {0.1, 0.2, 0.9, 0.8}, 0},
        {"other_elements_skipped", {{"rect", zorva::json::parse_text(R"([0, "a", 0, 1, 1])")}}, {0, 0, 1, 1}, 0},
        {"angle_alone_held_to_45", {{"angle", 60}}, {}, 45},
        {"text_angle_refits_current", {{"angle", "x"}}, {0, 0, 1, 1}, 0},
        {"rect_outside_moved_in", {{"rect", {0.6, 0.2, 1.2, 0.6}}}, {0.4, 0.25, 1.0, 0.65}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = photo_of(6000, 4000);
        EXPECT_EQ(ok(s, "crop.set", c.params), json());
        EXPECT_EQ(doc(s, 1).crop.geometry.angle, c.angle);
        // The case held to 45 degrees gives no rectangle in the table, so its crop is checked only
        // for lying inside the photo.
        if (c.angle == 0) expect_rect(rect(s), c.rect);
        EXPECT_TRUE(doc(s, 1).crop.geometry.is_within_image(6000, 4000));
        EXPECT_EQ(last_label(s), "Crop");
    }
    auto s = photo_of(6000, 4000);
    // Three numbers and five are both refused. The count is taken after other elements are
    // dropped, which is why the five-element list with a text in it passed above.
    EXPECT_EQ(fails(s, "crop.set", {{"rect", {0, 0, 1}}}), invalid("crop.set", "rect needs 4 numbers"));
    EXPECT_EQ(fails(s, "crop.set", {{"rect", {0, 0, 1, 1, 1}}}), invalid("crop.set", "rect needs 4 numbers"));
    // Both refusals ran on this one session, so a single look at the stack shows that neither left
    // a step.
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST(CropDrag, HandlesPointsStartAndTheRatioLock) {
    // A handle number has to be a JSON integer: 2 is accepted in the next table, while 2.0 is
    // refused here. Names are matched with their case. The missing handle uses `json::object()`
    // because an empty `{}` would make a JSON null and not an empty object.
    const struct {
        const char* name;
        json params;
        std::string error;
    } errors[] = {
        {"handle_nine", {{"handle", 9}}, "unknown handle"},
        {"handle_negative", {{"handle", -1}}, "unknown handle"},
        {"handle_float", {{"handle", 2.0}}, "unknown handle"},
        {"handle_case", {{"handle", "TopLeft"}}, "unknown handle"},
        {"handle_missing", json::object(), "unknown handle"},
        {"from_missing", {{"handle", 2}, {"to", {0, 0}}}, "`from` needs [x, y]"},
        {"from_three", {{"handle", 2}, {"from", {0, 0, 0}}, {"to", {0, 0}}}, "`from` needs [x, y]"},
        {"to_text", {{"handle", 2}, {"from", {0, 0}}, {"to", {0, "a"}}}, "`to` needs [x, y]"},
        {"start_three", {{"handle", 2}, {"from", {0, 0}}, {"to", {0, 0}}, {"start", {0, 0, 1}}},
         "`start` needs 4 numbers"},
        {"start_text", {{"handle", 2}, {"from", {0, 0}}, {"to", {0, 0}}, {"start", "all"}}, "`start` needs 4 numbers"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so that a step on the undo stack could only come from the
        // command just refused.
        auto s = photo_of(6000, 4000);
        EXPECT_EQ(fails(s, "crop.drag", c.params), invalid("crop.drag", c.error));
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }

    // A drag moves the start rectangle by `to` minus `from`; the points need not lie on the
    // handle. In "start_given" the corners come in reverse order and are sorted to 0.1 .. 0.4,
    // then moved by 0.1 in x, which gives 0.2 .. 0.5. In the last case the right edge goes from
    // 0.5 by 0.5 to 1.0, although `to` lies outside the photo. A null `start` counts as none
    // given.
    const struct {
        const char* name;
        json params;
        Rect rect;
    } drags[] = {
        {"number_two_is_bottom_right", {{"handle", 2}, {"from", {1, 1}}, {"to", {0.9, 0.8}}}, {0, 0, 0.9, 0.8}},
        {"named_top_left", {{"handle", "topLeft"}, {"from", {0, 0}}, {"to", {0.1, 0.25}}}, {0.1, 0.25, 1, 1}},
        {"null_start_is_current", {{"handle", "left"}, {"from", {0, 0.5}}, {"to", {0.2, 0.5}}, {"start", nullptr}},
         {0.2, 0, 1, 1}},
        {"start_given", {{"handle", "move"}, {"from", {0.5, 0.5}}, {"to", {0.6, 0.5}}, {"start", {0.4, 0.4, 0.1, 0.1}}},
         {0.2, 0.1, 0.5, 0.4}},
        {"stops_at_the_edge", {{"handle", "right"}, {"from", {1, 0.5}}, {"to", {1.5, 0.5}}, {"start", {0, 0, 0.5, 1}}},
         {0, 0, 1, 1}},
    };
    for (const auto& c : drags) {
        SCOPED_TRACE(c.name);
        auto s = photo_of(6000, 4000);
        EXPECT_EQ(ok(s, "crop.drag", c.params), json());
        expect_rect(rect(s), c.rect, 1e-6);
        EXPECT_EQ(last_label(s), "Crop");
    }

    // Locked: the start rectangle's pixel proportions hold, whatever keepRatio says.
    auto s = photo_of(6000, 4000);
    ok(s, "crop.aspect", {{"aspect", "1x1"}});
    // This has to be a copy, since the drag below replaces the stored rectangle it is compared
    // with.
    const auto square = rect(s);
    ASSERT_NEAR(pixel_ratio(square, 6000, 4000), 1.0, 1e-9);
    // The target asks for different changes in width and height, so only the lock can keep the
    // crop square. Sending `keepRatio` as false must not loosen a stored aspect.
    ok(s, "crop.drag", {{"handle", "bottomRight"}, {"from", {square.x1, square.y1}}, {"to", {square.x1 - 0.1, 0.9}},
                        {"keepRatio", false}});
    EXPECT_NEAR(pixel_ratio(rect(s), 6000, 4000), 1.0, 1e-9);
    // The ratio alone would also hold if the drag had done nothing, so the edge must have moved as
    // well.
    EXPECT_LT(rect(s).x1, square.x1);
    // Free, with keepRatio: the frame's present proportions hold for this drag only.
    auto t = photo_of(6000, 4000);
    // The full frame is 6000 × 4000, or 1.5. Pulling the right edge to 0.7 leaves 4200 pixels of
    // width, which needs 2800 pixels of height to keep that ratio, so the height has to change
    // although only a side handle was dragged.
    ok(t, "crop.drag", {{"handle", "right"}, {"from", {1, 0.5}}, {"to", {0.7, 0.5}}, {"keepRatio", true}});
    EXPECT_NEAR(pixel_ratio(rect(t), 6000, 4000), 1.5, 1e-9);
    // `keepRatio` must not store an aspect, or the next drag would be locked too.
    EXPECT_FALSE(doc(t, 1).crop.aspect);
}

TEST(CropStraighten, AngleIsHeldAndRequired) {
    auto s = photo_of(6000, 4000);
    // The angle is held to 45 degrees either way, the same limit that crop.set applies to 60
    // above.
    EXPECT_EQ(ok(s, "crop.straighten", {{"angle", -90}}), json());
    EXPECT_EQ(doc(s, 1).crop.geometry.angle, -45.0);
    EXPECT_EQ(last_label(s), "Straighten");
    EXPECT_TRUE(doc(s, 1).crop.geometry.is_within_image(6000, 4000));
    // Coming from -45 degrees, the crop has to grow again. It is compared with a fit computed from
    // the photo's size and 3.5 degrees alone, so a crop left at the size that suited -45 would
    // fail.
    ok(s, "crop.straighten", {{"angle", 3.5}});
    EXPECT_EQ(doc(s, 1).crop.geometry.angle, 3.5);
    // The largest crop of its aspect stays the largest.
    expect_rect(rect(s), zorva::geom::crop::crop_fit_angle(std::nullopt, 6000, 4000, 3.5).rect);
    EXPECT_EQ(fails(s, "crop.straighten", json::object()), invalid("crop.straighten", "missing number `angle`"));
    // A text is not converted to a number here and counts as missing, while crop.set simply passes
    // over a text angle.
    EXPECT_EQ(fails(s, "crop.straighten", {{"angle", "3"}}), invalid("crop.straighten", "missing number `angle`"));
}

TEST(CropAspect, WordsPairsAndTheirErrors) {
    const struct {
        const char* name;
        std::uint32_t w, h;
        json aspect;
        // Stored in hundredths and in the order typed: "8.5x11" becomes 850 and 1100. For
        // "original" the sides are the photo's pixels, so 6000 becomes 600000.
        AspectRatio pair;
        double ratio;  // pixel proportions of the new crop
    } locks[] = {
        {"four_by_five_landscape", 6000, 4000, "4x5", {400, 500}, 1.25},
        {"four_by_five_portrait", 4000, 6000, "4x5", {400, 500}, 0.8},
        {"five_by_four_same_crop", 6000, 4000, "5x4", {500, 400}, 1.25},
        {"letter", 6000, 4000, "8.5x11", {850, 1100}, 11.0 / 8.5},
        {"wide", 6000, 4000, "16x9", {1600, 900}, 16.0 / 9.0},
        {"pair", 6000, 4000, json{3, 2}, {300, 200}, 1.5},
        {"square", 4000, 6000, "1x1", {100, 100}, 1.0},
        {"original", 6000, 4000, "original", {600000, 400000}, 1.5},
    };
    for (const auto& c : locks) {
        SCOPED_TRACE(c.name);
        auto s = photo_of(c.w, c.h);
        EXPECT_EQ(ok(s, "crop.aspect", {{"aspect", c.aspect}}), json());
        // The stored aspect is optional, and comparing it with a plain pair also fails when none
        // is set.
        EXPECT_EQ(doc(s, 1).crop.aspect, c.pair);
        // The crop takes the photo's orientation whatever the order of the pair: "4x5" and "5x4"
        // both give 1.25 on the landscape photo, and "4x5" gives 0.8 on the portrait one.
        EXPECT_NEAR(pixel_ratio(rect(s), c.w, c.h), c.ratio, 1e-9);
        EXPECT_EQ(last_label(s), "Crop Aspect");
    }
    auto original = photo_of(6000, 4000);
    ok(original, "crop.aspect", {{"aspect", "original"}});
    expect_rect(rect(original), {0, 0, 1, 1});

    // The two cases of range have a ratio of 1:1, so it is their size that is refused: in
    // hundredths, 0.001 would be 0.1 and 5e7 would be 5e9. "-4x-5" is read as two numbers and
    // fails only at the check for positive sides. A null or a bare number is reported like a
    // missing aspect.
    const struct {
        const char* name;
        json aspect;
        const char* error;
    } errors[] = {
        {"capital_x", "4X5", "use WxH"},
        {"no_x", "square", "use WxH"},
        {"left_missing", "x5", "bad number"},
        {"right_missing", "4x", "bad number"},
        {"right_text", "4xfive", "bad number"},
        {"ratio_above_20", json{1, 30}, "aspect needs two positive numbers with a ratio between 1:20 and 20:1"},
        {"zero_side", json{0, 1}, "aspect needs two positive numbers with a ratio between 1:20 and 20:1"},
        {"negative_words", "-4x-5", "aspect needs two positive numbers with a ratio between 1:20 and 20:1"},
        {"too_small", json{0.001, 0.001}, "aspect numbers are out of range"},
        {"too_large", json{5e7, 5e7}, "aspect numbers are out of range"},
        {"one_element", json{4}, "use [w, h] with two numbers"},
        {"text_element", json{4, "5"}, "use [w, h] with two numbers"},
        {"null", nullptr, "missing aspect"},
        {"number", 1.5, "missing aspect"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.name);
        auto s = photo_of(6000, 4000);
        EXPECT_EQ(fails(s, "crop.aspect", {{"aspect", c.aspect}}), invalid("crop.aspect", c.error));
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }
    auto s = photo_of(6000, 4000);
    EXPECT_EQ(fails(s, "crop.aspect", json::object()), invalid("crop.aspect", "missing aspect"));
}

TEST(CropAspect, ToggleLocksThePresentShapeThenFrees) {
    auto s = photo_of(6000, 4000);
    // This is 0.5 × 6000 by 0.75 × 4000 pixels, so a square of 3000 by 3000. Locked, it is stored
    // in hundredths as 300000 and 300000, not reduced to 100 and 100.
    ok(s, "crop.set", {{"rect", {0.1, 0.1, 0.6, 0.85}}});
    ok(s, "crop.aspect", {{"aspect", "toggle"}});
    EXPECT_EQ(last_label(s), "Lock Crop Aspect");
    EXPECT_EQ(doc(s, 1).crop.aspect, (AspectRatio{300000, 300000}));
    expect_rect(rect(s), {0.1, 0.1, 0.6, 0.85});
    // The second toggle removes the lock, with another label, and must leave the rectangle as it
    // was.
    ok(s, "crop.aspect", {{"aspect", "toggle"}});
    EXPECT_EQ(last_label(s), "Crop Aspect");
    EXPECT_FALSE(doc(s, 1).crop.aspect);
    expect_rect(rect(s), {0.1, 0.1, 0.6, 0.85});
    ok(s, "crop.aspect", {{"aspect", "current"}});
    EXPECT_EQ(last_label(s), "Lock Crop Aspect");
    // Unlike "toggle", "current" given twice stays locked.
    ok(s, "crop.aspect", {{"aspect", "current"}});
    EXPECT_EQ(doc(s, 1).crop.aspect, (AspectRatio{300000, 300000}));
    ok(s, "crop.aspect", {{"aspect", "free"}});
    EXPECT_FALSE(doc(s, 1).crop.aspect);
}

TEST(CropRotateAndReset, TurnsTheShapeAndClearsEverything) {
    auto s = photo_of(6000, 4000);
    // With no aspect locked, the present 3:2 shape is turned to 2:3. At the full height of 4000
    // pixels the width is about 2667, or 0.444 of 6000, so x runs from about 0.278 to 0.722.
    EXPECT_EQ(ok(s, "crop.rotateAspect", json::object()), json());
    EXPECT_EQ(last_label(s), "Rotate Crop");
    // A centred 2:3 rectangle of full height.
    expect_rect(rect(s), {0.5 - 4000.0 * 2 / 3 / 6000 / 2, 0, 0.5 + 4000.0 * 2 / 3 / 6000 / 2, 1});

    ok(s, "crop.aspect", {{"aspect", "4x5"}});
    ok(s, "crop.rotateAspect", json::object());
    EXPECT_EQ(doc(s, 1).crop.aspect, (AspectRatio{500, 400}));
    // The turned crop stands upright at 0.8, while crop.aspect with "5x4" gives 1.25 on the same
    // photo. The stored pair therefore doesn't tell by itself which way the crop lies.
    EXPECT_NEAR(pixel_ratio(rect(s), 6000, 4000), 0.8, 1e-9);

    auto flipped = doc(s, 1);
    flipped.crop.flip_h = true;
    flipped.crop.flip_v = true;
    flipped.crop.geometry.angle = 5;
    // A setting outside the crop, so that the last check can show that the reset leaves the rest
    // of the document alone.
    flipped.light.exposure = 1;
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, flipped, "setup"));
    EXPECT_EQ(ok(s, "crop.reset", json::object()), json());
    EXPECT_EQ(last_label(s), "Reset Crop");
    EXPECT_EQ(doc(s, 1).crop, zorva::develop::settings::Crop{});
    EXPECT_EQ(doc(s, 1).light.exposure, 1.0);
}

TEST(CropCommands, NeedTheActivePhotoFirst) {
    auto s = photo_of(6000, 4000);
    // No photo has id 7, so an active id that finds nothing must be refused like no active photo
    // at all.
    s.library.view.active = zm::PhotoId{7};
    for (const char* id : {"crop.set", "crop.drag", "crop.straighten", "crop.autoStraighten", "crop.aspect",
                           "crop.rotateAspect", "crop.reset"}) {
        SCOPED_TRACE(id);
        // The parameters are wrong as well: one number for the rectangle, a capital X in the
        // aspect. Getting "no active photo" shows that the photo is looked for before they are
        // read.
        EXPECT_EQ(develop_samples::handler_error(s, id, {{"rect", {0}}, {"aspect", "4X5"}}), invalid(id, "no active photo"));
    }
}

// Random photos, orientations, angles, aspects and drags: every stored crop lies inside the
// photo, a locked aspect keeps its pixel ratio, and one undo gives back the document exactly.
TEST(CropProperties, InsideTheImageLockedRatiosAndExactUndo) {
    // The seed is fixed, so a failing round can be repeated. The standard leaves the
    // distribution's algorithm open, so another standard library may draw other photos.
    std::mt19937_64 rng(68);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    // The drag below picks with `rng() % 9`, which has to match the number of names here.
    const char* handles[] = {"topLeft", "topRight", "bottomRight", "bottomLeft", "top", "right", "bottom", "left", "move"};
    for (int round = 0; round < 60; ++round) {
        const auto w = static_cast<std::uint32_t>(pick(200, 9000));
        const auto h = static_cast<std::uint32_t>(pick(200, 9000));
        const auto orientation = static_cast<zorva::geom::Orientation>(rng() % 8);
        auto s = photo_of(w, h, orientation);
        // From 4 on, the orientation is a quarter turn and swaps the sides. Crops are stored
        // relative to the photo as shown, so every check below uses W and H, not w and h.
        const bool turned = static_cast<int>(orientation) >= 4;
        const double W = turned ? h : w;
        const double H = turned ? w : h;
        SCOPED_TRACE(fmt::format("round {} photo {}x{} orientation {}", round, w, h, static_cast<int>(orientation)));
        for (int step = 0; step < 8; ++step) {
            json params;
            std::string id;
            switch (rng() % 5) {
                // The range goes past 45 degrees on both sides, so some draws have to be held.
                case 0: id = "crop.straighten"; params = {{"angle", pick(-50, 50)}}; break;
                case 1: id = "crop.aspect"; params = {{"aspect", {pick(1, 20), pick(1, 20)}}}; break;
                case 2:
                    id = "crop.drag";
                    // No `start` is given, so each drag goes on from the crop left by the steps
                    // before. The target may lie up to half a photo outside.
                    params = {{"handle", handles[rng() % 9]},
                              {"from", {pick(0, 1), pick(0, 1)}},
                              {"to", {pick(-0.5, 1.5), pick(-0.5, 1.5)}},
                              {"keepRatio", rng() % 2 == 0}};
                    break;
                case 3: id = "crop.set"; params = {{"rect", {pick(-0.2, 1.2), pick(-0.2, 1.2), pick(-0.2, 1.2), pick(-0.2, 1.2)}}}; break;
                default: id = "crop.rotateAspect"; params = json::object(); break;
            }
            SCOPED_TRACE(fmt::format("{} {}", id, zorva::json::dump_text(params)));
            // The whole document is kept as text, so the check after the undo also catches a
            // change outside the crop.
            const auto before = zorva::json::to_text(doc(s, 1));
            const auto start = rect(s);
            const bool locked = doc(s, 1).crop.aspect.has_value() || params.value("keepRatio", false);
            auto r = s.execute(id, params);
            if (!r) {
                // Only an aspect outside 1:20 .. 20:1 may be refused.
                EXPECT_EQ(id, "crop.aspect") << r.error().message();
                // A refused command has added no step, so the undo below would take back an
                // earlier one.
                continue;
            }
            const auto& geometry = doc(s, 1).crop.geometry;
            EXPECT_TRUE(geometry.is_within_image(W, H));
            const double was = pixel_ratio(start, W, H);
            // The lock holds ratios from 1:20 to 20:1.
            if (id == "crop.drag" && locked && was >= 0.05 && was <= 20) {
                // The quotient makes the error relative, so narrow and wide crops are held to the
                // same precision.
                EXPECT_NEAR(pixel_ratio(geometry.rect, W, H) / was, 1.0, 1e-9);
            }
            if (id == "crop.aspect") {
                const auto [pw, ph] = *doc(s, 1).crop.aspect;
                const double lo = std::min(pw, ph), hi = std::max(pw, ph);
                // The longer side of the pair must lie along the longer side of the photo as
                // shown, with a square photo treated as landscape. The tolerance grows with the
                // ratio: at 20:1 it is 2e-8.
                EXPECT_NEAR(pixel_ratio(geometry.rect, W, H), W >= H ? hi / lo : lo / hi, 1e-9 * hi / lo);
            }
            ASSERT_TRUE(UndoSteps{s}.undo());
            EXPECT_EQ(zorva::json::to_text(doc(s, 1)), before);
            // The step is put back so that the next command starts from the changed crop and the
            // eight steps build on each other.
            ASSERT_TRUE(UndoSteps{s}.redo());
        }
    }
}

}  // namespace
