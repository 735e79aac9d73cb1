// The mask commands' shared readers (ids, numbers, points, shapes, stored segmentations), the
// mask limits and the table's mask rows.

#include <gtest/gtest.h>

#include "mask_samples.h"
#include "zorva/develop/segmask.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace {

using namespace mask_samples;
namespace cmd = zorva::engine::cmd;
namespace masks = zorva::engine::cmd::masks;
using zorva::geom::Point;

// Each value goes through id_value, then through mask_id with 11 as the selected mask. The type
// held in the JSON decides, not the numeric value: 3.0 is refused although it is whole, because
// nlohmann::json stores it as a float. 4294967295 is the largest 32-bit number and passes; one
// more gives no id, where a plain cast would wrap it to 0.
TEST(MaskParams, IdsAreWholeJsonIntegersOf32Bits) {
    const struct {
        json value;
        std::optional<std::uint32_t> id;
    } cases[] = {
        {0, 0u},
        {7, 7u},
        {4294967295ull, 4294967295u},
        {4294967296ull, std::nullopt},
        {3.0, std::nullopt},
        {-1, std::nullopt},
        {"2", std::nullopt},
        {nullptr, std::nullopt},
        {json::array({1}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zorva::json::dump_text(c.value));
        EXPECT_EQ(masks::id_value(&c.value), c.id);
        const auto target = masks::mask_id({{"id", c.value}}, 11u, "mask.invert");
        ASSERT_TRUE(target);
        // A malformed id is no error while a mask is selected: "2", -1 and null all end at 11.
        EXPECT_EQ(*target, c.id.value_or(11u));
    }
    // With neither an id nor a selection there is nothing to fall back to, so here the reader
    // reports an error.
    EXPECT_EQ(masks::mask_id(json::object(), std::nullopt, "mask.invert").error().message(),
              invalid("mask.invert", "no mask selected (give `id`)"));
}

TEST(MaskParams, NumbersPointsAndFlagsFallBackToTheirDefaults) {
    // nlohmann::json makes an object of a brace list when every element is a pair that starts with
    // a string, and an array otherwise. The outer list thus becomes the parameters, while the
    // point lists, which start with numbers or null, stay arrays.
    const json params = {{"n", 2},
                         {"f", -0.25},
                         {"t", "3"},
                         {"start", {0.2}},
                         {"end", {0.1, 0.9, 7}},
                         {"mixed", {0.1, "y"}},
                         {"yes", true},
                         {"one", 1},
                         {"points", {{0.1, 0.2}, "x", {0.3}, {0.4, 0.5, 9}, {nullptr, 0.1}}}};
    EXPECT_EQ(masks::number_or(params, "n", 9), 2.0);
    EXPECT_EQ(masks::number_or(params, "f", 9), -0.25);
    // The text "3" is not parsed as a number; the default comes back.
    EXPECT_EQ(masks::number_or(params, "t", 9), 9.0);
    EXPECT_EQ(masks::number_or(params, "absent", 9), 9.0);
    // A point is taken whole or not at all: with one coordinate given, the result is the full
    // default (0.5, 0.25), not 0.2 beside a default y.
    EXPECT_EQ(masks::point_or(params, "start", {0.5, 0.25}), (Point{0.5, 0.25}));
    // Items past the second are ignored, so [0.1, 0.9, 7] still reads as (0.1, 0.9).
    EXPECT_EQ(masks::point_or(params, "end", {0, 0}), (Point{0.1, 0.9}));
    EXPECT_EQ(masks::point_or(params, "mixed", {1, 1}), (Point{1, 1}));
    // Unlike point_or, the list reader has no default to put in: it drops "x", the one-number
    // entry and the one with null, and keeps the rest in order. A caller therefore can't match
    // results to input positions.
    EXPECT_EQ(masks::point_list(params, "points"), (std::vector<Point>{{0.1, 0.2}, {0.4, 0.5}}));
    EXPECT_TRUE(masks::point_list(params, "n").empty());
    EXPECT_TRUE(masks::flag(params, "yes"));
    // A flag needs a JSON true; the number 1 counts as false.
    EXPECT_FALSE(masks::flag(params, "one"));
    EXPECT_FALSE(masks::flag(params, "absent"));
    EXPECT_EQ(masks::number_or(json::array({1}), "n", 4), 4.0);  // parameters that are no object
}

// Shapes are compared as JSON text, so the order of the members and the way numbers are written
// (0.0, 50.0) are part of what is checked.
TEST(MaskParams, ShapesTakeTheirDefaultsAndTheKindIsExact) {
    // A gtest ASSERT can't be used in a lambda that returns a value, so an error is recorded with
    // ADD_FAILURE and an empty string returned; the loop then goes on to the next kind.
    const auto shape = [](std::string_view kind, const json& params) {
        auto made = masks::shape_from(kind, params, "mask.add");
        if (!made) ADD_FAILURE() << made.error().message();
        return made ? zorva::json::to_text(*made) : std::string();
    };
    // Wrong types fall back to defaults instead of failing: strokes 3 gives no strokes, angle "9"
    // gives 0.0. With both spellings of the feather present, 0.3 from loFeather wins over 0.9. A
    // colour sample needs three numbers, so the pair is dropped and the fourth number of the last
    // sample is cut. An object shape writes an empty hint but leaves out an empty exclude.
    const struct {
        const char* kind;
        json params;
        const char* text;
    } cases[] = {
        {"brush", {{"strokes", 3}}, R"({"kind":"brush","strokes":[]})"},
        {"linear", json::object(), R"({"kind":"linear","start":{"x":0.5,"y":0.25},"end":{"x":0.5,"y":0.6}})"},
        {"linear",
         {{"start", {0.2}}, {"end", {0.1, 0.3}}},
         R"({"kind":"linear","start":{"x":0.5,"y":0.25},"end":{"x":0.1,"y":0.3}})"},
        {"radial", json::object(),
         R"({"kind":"radial","center":{"x":0.5,"y":0.5},"rx":0.22,"ry":0.16,"angle":0.0,"feather":50.0,)"
         R"("invert":false})"},
        {"radial",
         {{"rx", 0.3}, {"angle", "9"}, {"invert", true}},
         R"({"kind":"radial","center":{"x":0.5,"y":0.5},"rx":0.3,"ry":0.16,"angle":0.0,"feather":50.0,)"
         R"("invert":true})"},
        {"sky", {{"points", {{0.1, 0.1}}}}, R"({"kind":"sky"})"},
        {"subject", {{"points", {{0.1, 0.2}, "x"}}}, R"({"kind":"subject","hint":[{"x":0.1,"y":0.2}]})"},
        {"background", json::object(), R"({"kind":"background"})"},
        {"luminanceRange",
         {{"hi", 0.8}},
         R"({"kind":"luminanceRange","lo":0.6,"hi":0.8,"lo_feather":0.1,"hi_feather":0.1})"},
        {"luminanceRange",
         {{"loFeather", 0.3}, {"lo_feather", 0.9}},
         R"({"kind":"luminanceRange","lo":0.6,"hi":1.0,"lo_feather":0.3,"hi_feather":0.1})"},
        {"colorRange",
         {{"samples", {{0.5, 0.1, 0.2}, {0.5, 0.1}, {0.7, 0.0, 0.0, 1}}}},
         R"({"kind":"colorRange","samples":[[0.5,0.1,0.2],[0.7,0.0,0.0]],"refine":50.0})"},
        {"object",
         {{"points", {{0.2, 0.3}}}, {"exclude", {{0.6, 0.6}}}},
         R"({"kind":"object","hint":[{"x":0.2,"y":0.3}],"exclude":[{"x":0.6,"y":0.6}]})"},
        {"object", json::object(), R"({"kind":"object","hint":[]})"},
        {"prompt", {{"text", "  the red car \n"}}, R"({"kind":"prompt","text":"the red car"})"},
        {"prompt", {{"text", 4}}, R"({"kind":"prompt","text":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + zorva::json::dump_text(c.params));
        EXPECT_EQ(shape(c.kind, c.params), c.text);
    }
    // The kind is matched exactly: a capital letter or a trailing blank makes it unknown, although
    // the prompt's text above is trimmed.
    for (const char* kind : {"Radial", "depthRange", "people", "", "brush "}) {
        SCOPED_TRACE(kind);
        const auto made = masks::shape_from(kind, json::object(), "mask.add");
        // ASSERT, because the error is read next and exists only if no shape was made.
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().message(),
                  invalid("mask.add", std::string("unknown mask kind `") + kind +
                                          "` (brush|linear|radial|sky|subject|background|luminanceRange|colorRange|"
                                          "object|prompt)"));
    }
}

// A segmentation of side 2 built from four logits is turned to JSON and must read back equal. An
// unusable value counts as absent and doesn't fail the command.
TEST(MaskParams, AStoredSegmentationIsReadOrIgnored) {
    const auto seg = zorva::develop::segmask::SegMask::from_logits(2, std::vector<float>{1, -1, 0.5f, 2});
    const json good = zorva::json::to_value(seg);
    EXPECT_EQ(masks::seg_param({{"seg", good}}), seg);
    // The four bad values differ in how far they resemble the stored form: a plain string, an
    // object whose side has the wrong type, an array without the object around it, and null.
    for (const json& bad : {json("x"), json{{"side", "two"}}, json::array({1, 2, 3, 4}), json(nullptr)}) {
        SCOPED_TRACE(zorva::json::dump_text(bad));
        EXPECT_EQ(masks::seg_param({{"seg", bad}}), std::nullopt);
        // An object shape then holds no segmentation, and needs the model as without one.
        const auto made = masks::shape_from("object", {{"points", {{0.1, 0.1}}}, {"seg", bad}}, "mask.add");
        ASSERT_TRUE(made);
        EXPECT_EQ(std::get<ds::ObjectShape>(made->value).seg, std::nullopt);
    }
    const auto kept = masks::shape_from("prompt", {{"text", "sky"}, {"seg", good}}, "mask.add");
    EXPECT_EQ(std::get<ds::PromptShape>(kept->value).seg, seg);
}

// Each limit is tried at its last allowed value and at a total past it, so an off-by-one in either
// direction shows up.
TEST(MaskParams, LimitsCoverTheWholeDocument) {
    // An empty string stands for a list within the limits, so one comparison covers both success
    // and the exact message.
    const auto check = [](const std::vector<ds::Mask>& list) {
        const auto r = masks::check_mask_limits(list, "mask.refine");
        return r ? std::string() : r.error().message();
    };
    // Builds one mask for each count, each with a gradient ahead of its brush; the gradients add
    // components but no strokes.
    const auto with_strokes = [](std::vector<std::size_t> counts) {
        std::vector<ds::Mask> out;
        std::uint32_t id = 1;
        for (const auto n : counts) out.push_back(mask(id++, "M", {linear(), brush(n)}));
        return out;
    };
    // The full mask comes second, after one with a single component, so a check that looked at
    // just the first mask would miss it.
    auto components = [](std::size_t n) {
        return std::vector<ds::Mask>{mask(1, "Few"), mask(2, "Many", std::vector<ds::MaskComponent>(n, linear()))};
    };
    const std::string masks_full = invalid("mask.refine", "a photo can have at most 100 masks; delete one first");
    const std::string parts_full = invalid("mask.refine", "a mask can have at most 64 components");
    const std::string strokes_full =
        invalid("mask.refine", "a photo can have at most 5000 brush strokes; delete or reset a brush mask first");
    EXPECT_EQ(check(many_masks(100)), "");
    EXPECT_EQ(check(many_masks(101)), masks_full);
    EXPECT_EQ(check(components(64)), "");
    EXPECT_EQ(check(components(65)), parts_full);
    EXPECT_EQ(check(with_strokes({2500, 2500})), "");
    // Strokes are summed over the photo: 2500 + 2000 + 501 = 5001 is refused although no single
    // mask comes near 5000.
    EXPECT_EQ(check(with_strokes({2500, 2000, 501})), strokes_full);
    // The first limit crossed is the one reported.
    auto both = many_masks(101);
    // The fourth mask now has 70 components, so this list breaks two limits at once, and the count
    // of masks is what gets reported.
    both[3].components.assign(70, linear());
    EXPECT_EQ(check(both), masks_full);
    auto parts_and_strokes = with_strokes({5001});
    parts_and_strokes.push_back(mask(9, "Wide", std::vector<ds::MaskComponent>(65, linear())));
    // The first mask already holds 5001 strokes and the second has 65 components, yet the
    // components are reported: the order of the limits decides, not the order of the masks.
    EXPECT_EQ(check(parts_and_strokes), parts_full);
}

// Pins the size of the table, the flags of each row and some fixed positions, so adding, removing
// or moving a mask command means changing the numbers here as well.
TEST(MaskParams, TheTableHoldsTheMaskRowsInOrder) {
    const auto rows = masks::specs();
    ASSERT_EQ(rows.size(), 32u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Rows under "segment." must have record off, which agrees with the journal test below,
        // where segment.model.status leaves no entry.
        const bool segment = row.id.starts_with("segment.");
        EXPECT_EQ(row.record, !segment);
        EXPECT_FALSE(row.by_ids);
        EXPECT_FALSE(row.shortcut);
        EXPECT_TRUE(row.menu.empty());
        // The model commands don't depend on a photo, so they use cmd::always; the other rows,
        // "segment." ones outside this prefix included, need an active photo.
        const bool always = row.id.starts_with("segment.model.");
        EXPECT_EQ(row.enabled, always ? cmd::always : cmd::has_active);
        EXPECT_NE(row.run, nullptr);
    }
    EXPECT_EQ(rows.front().id, "mask.add");
    EXPECT_EQ(rows[13].id, "mask.select");
    EXPECT_EQ(rows[13].label, "Select Mask");
    EXPECT_EQ(rows[13].params, "{id|null}");
    EXPECT_EQ(rows.back().id, "redeye.delete");
    // The help text is compared in full, with its ellipses, dash and arrows written as escapes, so
    // any rewording of the brush parameters has to be repeated here.
    EXPECT_EQ(rows[2].params,
              "{id?: maskId, points: [[x,y],\u2026] normalized, size?: fraction of long edge (0.03), feather?, flow?, "
              "density?, erase?: bool, autoMask?: bool, pressure?: [p,\u2026] pen pressure 0..1 per point (scales "
              "each dab's size and flow; omitted: full), connect?: bool \u2014 start from the last point of the "
              "mask's last stroke (\u21e7-click), size / feather / flow tapering from that stroke's to these} "
              "\u2192 {activeMask, connected}");
    // The table itself carries them where the later groups' ids were.
    const auto table = cmd::command_specs();
    const auto first = std::find_if(table.begin(), table.end(), [](const auto& r) { return r.id == "mask.add"; });
    ASSERT_NE(first, table.end());
    // Walks on from mask.add, so the 32 rows must stand in the full table as one unbroken run in
    // the same order.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(first[static_cast<std::ptrdiff_t>(i)].id, rows[i].id);
}

// Four commands leave two entries: the refine of the missing mask 9 and the status query add none.
// Selecting a mask is journaled although it makes no undo step.
TEST(MaskParams, OnlySuccessfulMaskCommandsAreJournaled) {
    auto s = session_with(three_masks(), 2);
    ok(s, "mask.invert", json::object());
    fails(s, "mask.refine", {{"id", 9}});
    ok(s, "mask.select", {{"id", 1}});
    ok(s, "segment.model.status", json::object());  // never journaled
    ASSERT_EQ(s.command_journal().size(), 2u);
    EXPECT_EQ(s.command_journal()[0].command, "mask.invert");
    EXPECT_EQ(s.command_journal()[1].command, "mask.select");
    EXPECT_EQ(*s.command_journal()[1].params, (json{{"id", 1}}));
}

}  // namespace
