// Making masks and components of the kinds that need no model, replacing a component's
// shape, and sampling a colour range from the photo: what each stores under its label, the
// selected mask afterwards, and the failures that leave everything as it was.

#include <gtest/gtest.h>

#include "mask_samples.h"
#include "spot_samples.h"
#include "zorva/develop/segmask.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/json/write.h"

namespace {

using namespace mask_samples;
using zorva::geom::Point;

// Throws when the component does not exist. The reference points into the session, so it should be
// used before the next command changes the mask.
const ds::MaskShape& shape_of(const Session& s, std::uint32_t id, std::size_t component = 0) {
    return m(s, id).components.at(component).shape;
}

// Builds an equal segmentation on each call, so a test can send one as JSON and compare what was
// stored with another.
zorva::develop::segmask::SegMask a_segmentation() {
    return zorva::develop::segmask::SegMask::from_logits(2, std::vector<float>{1, -1, 0.5f, 2});
}

// Every case runs on its own session with masks 1 to 3, so the new mask is number 4, and ends by
// undoing the command.
TEST(MaskAdd, EachKindMakesOneMaskSelectedAndOneStep) {
    using Check = void (*)(const ds::Mask&);
    struct Case {
        const char* name;
        json params;
        // A plain function pointer, so the checks in the table are lambdas without captures and
        // see nothing but the new mask.
        Check check;
    };
    const Case cases[] = {
        {"no_parameters_a_default_radial", json::object(),
         [](const ds::Mask& made) {
             // The default name is built from the new id. It is used when the name is missing or
             // not a text; an empty text is a name and is kept.
             EXPECT_EQ(made.name, "Mask 4");
             ASSERT_EQ(made.components.size(), 1u);
             EXPECT_EQ(made.components[0].op, ds::MaskOp::Add);
             EXPECT_FALSE(made.components[0].invert);
             EXPECT_EQ(made.components[0].name, std::nullopt);
             // std::get throws when the component is of another kind, which fails the case, so the
             // kind needs no check of its own.
             const auto& r = std::get<ds::RadialShape>(made.components[0].shape.value);
             EXPECT_EQ(r.center, (Point{0.5, 0.5}));
             EXPECT_EQ(r.rx, 0.22);
             EXPECT_EQ(r.ry, 0.16);
             EXPECT_EQ(r.feather, 50.0);
             EXPECT_EQ(made.adjust, ds::LocalAdjustments{});
             EXPECT_TRUE(made.visible);
             EXPECT_FALSE(made.invert);
         }},
        {"an_empty_name_stays_empty", {{"name", ""}}, [](const ds::Mask& made) { EXPECT_EQ(made.name, ""); }},
        {"a_name_is_not_trimmed", {{"kind", "brush"}, {"name", " Sky "}},
         [](const ds::Mask& made) {
             // A mask's name keeps its spaces, in contrast to a prompt's text, which is trimmed
             // further down.
             EXPECT_EQ(made.name, " Sky ");
             EXPECT_EQ(made.components[0].shape, ds::MaskShape{ds::BrushShape{}});
         }},
        {"a_name_that_is_no_text_is_the_default", {{"name", 7}},
         [](const ds::Mask& made) { EXPECT_EQ(made.name, "Mask 4"); }},
        {"a_kind_that_is_no_text_is_radial", {{"kind", 3}},
         [](const ds::Mask& made) { EXPECT_EQ(made.components[0].shape.kind(), "radial"); }},
        {"linear_from_its_points", {{"kind", "linear"}, {"start", {0.1, 0.2}}, {"end", {0.3, 0.9}}},
         [](const ds::Mask& made) {
             EXPECT_EQ(made.components[0].shape, (ds::MaskShape{ds::LinearShape{{0.1, 0.2}, {0.3, 0.9}}}));
         }},
        {"sky_needs_no_model", {{"kind", "sky"}},
         [](const ds::Mask& made) { EXPECT_EQ(made.components[0].shape, ds::MaskShape{ds::SkyShape{}}); }},
        {"subject_without_the_model_keeps_its_hints", {{"kind", "subject"}, {"points", {{0.4, 0.6}}}},
         [](const ds::Mask& made) {
             const auto& subject = std::get<ds::SubjectShape>(made.components[0].shape.value);
             // A missing model does not refuse the mask: the points are kept as hints and the
             // segmentation stays empty.
             EXPECT_EQ(subject.hint, (std::vector<Point>{{0.4, 0.6}}));
             EXPECT_EQ(subject.seg, std::nullopt);
         }},
        {"background_without_the_model", {{"kind", "background"}},
         [](const ds::Mask& made) {
             EXPECT_EQ(std::get<ds::BackgroundShape>(made.components[0].shape.value).seg, std::nullopt);
         }},
        {"a_prompt_with_its_segmentation", {{"kind", "prompt"}, {"text", " the car "}, {"seg", zorva::json::to_value(a_segmentation())}},
         [](const ds::Mask& made) {
             const auto& prompt = std::get<ds::PromptShape>(made.components[0].shape.value);
             EXPECT_EQ(prompt.text, "the car");
             // A segmentation sent with the command is stored as it came, so this kind works here
             // although no model is installed.
             EXPECT_EQ(prompt.seg, a_segmentation());
         }},
        {"an_object_with_its_segmentation",
         {{"kind", "object"}, {"points", {{0.2, 0.2}}}, {"seg", zorva::json::to_value(a_segmentation())}},
         [](const ds::Mask& made) {
             const auto& object = std::get<ds::ObjectShape>(made.components[0].shape.value);
             EXPECT_EQ(object.hint, (std::vector<Point>{{0.2, 0.2}}));
             EXPECT_EQ(object.seg, a_segmentation());
         }},
        {"a_luminance_range", {{"kind", "luminanceRange"}, {"lo", 0.2}},
         [](const ds::Mask& made) {
             // Only `lo` is given; the other three values are the defaults 1.0, 0.1 and 0.1.
             EXPECT_EQ(made.components[0].shape, (ds::MaskShape{ds::LuminanceRangeShape{0.2, 1.0, 0.1, 0.1}}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mask 2 is selected beforehand, so the move of the selection to the new mask can be seen.
        auto s = session_with(three_masks(), 2);
        // Takes the model away, so the subject and background cases give the same result on a
        // machine that has one.
        s.segmenter.model_dir.reset();
        EXPECT_EQ(ok(s, "mask.add", c.params), active(4));
        EXPECT_EQ(s.library.active_mask, 4u);
        // The new mask goes to the end of the list, after the existing ones.
        EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{1, 2, 3, 4}));
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(develop_samples::last_label(s), "Add Mask");
        // Has to run before the undo below, which removes the mask it looks at.
        c.check(m(s, 4));
        ok(s, "edit.undo", json::object());
        // One undo removes the mask with its component, so both were stored in a single step.
        EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{1, 2, 3}));
    }
}

TEST(MaskAdd, StartsFromItsToolsPresetAndTheNextId) {
    // One mask with id 7, which shows that the next id comes from the highest id and not from the
    // number of masks: 8 and then 9.
    auto s = session_with({mask(7, "Seven")}, 7);
    zorva::engine::cmd::mask_effects::MaskEffect warm;
    warm.name = "Warm";
    warm.adjust.temp = 30;
    // Names the adjustment that was set just above as belonging to the preset.
    warm.fields = {"temp"};
    s.library.prefs.mask_effects = {warm};
    // The choice is kept per kind of mask. It says "warm" for the preset called "Warm", so the two
    // are matched although the case differs.
    s.library.prefs.mask_tool_effects = {{"linear", "warm"}};
    ok(s, "mask.add", {{"kind", "linear"}});
    EXPECT_EQ(m(s, 8).adjust.temp, 30.0);
    ok(s, "mask.add", {{"kind", "radial"}});
    EXPECT_EQ(m(s, 9).adjust, ds::LocalAdjustments{}) << "no preset chosen for radial";
    // A photo without masks starts at 1.
    auto empty = session_with({});
    // With no id to count from, numbering begins at 1.
    EXPECT_EQ(ok(empty, "mask.add", json::object()), active(1));
    EXPECT_EQ(m(empty, 1).name, "Mask 1");
}

// The selection is mask 2 in each case, while the component goes to the mask named by `id` if
// there is one.
TEST(MaskAddComponent, AppendsToTheTargetAndKeepsTheSelection) {
    using Check = void (*)(const ds::MaskComponent&);
    struct Case {
        const char* name;
        json params;
        // The mask that should grow. It is 1 in the case that gives an id, and there the reply and
        // the selection still have to say 2.
        std::uint32_t target;
        Check check;
    };
    const Case cases[] = {
        {"no_kind_an_empty_brush_added", json::object(), 2,
         [](const ds::MaskComponent& c) {
             // Without a kind this command adds an empty brush, while "mask.add" makes a radial.
             EXPECT_EQ(c.shape, ds::MaskShape{ds::BrushShape{}});
             EXPECT_EQ(c.op, ds::MaskOp::Add);
             EXPECT_FALSE(c.invert);
             EXPECT_EQ(c.name, std::nullopt);
         }},
        {"subtract_inverted", {{"kind", "radial"}, {"op", "subtract"}, {"invert", true}}, 2,
         [](const ds::MaskComponent& c) {
             EXPECT_EQ(c.op, ds::MaskOp::Subtract);
             EXPECT_TRUE(c.invert);
             // The radial shape reads "invert" too.
             EXPECT_TRUE(std::get<ds::RadialShape>(c.shape.value).invert);
         }},
        {"intersect_by_id", {{"id", 1}, {"kind", "sky"}, {"op", "intersect"}, {"invert", "yes"}}, 1,
         [](const ds::MaskComponent& c) {
             EXPECT_EQ(c.op, ds::MaskOp::Intersect);
             // The text "yes" is not a boolean, so it is read as not inverted and the command goes
             // on.
             EXPECT_FALSE(c.invert);
             EXPECT_EQ(c.shape, ds::MaskShape{ds::SkyShape{}});
         }},
        {"a_colour_range_with_samples", {{"kind", "colorRange"}, {"samples", {{0.5, 0.1, -0.1}, {1, 2}}}}, 2,
         [](const ds::MaskComponent& c) {
             const auto& range = std::get<ds::ColorRangeShape>(c.shape.value);
             // A sample needs three numbers: the entry {1, 2} is left out and the other one is
             // kept.
             EXPECT_EQ(range.samples, (std::vector<std::array<double, 3>>{{0.5, 0.1, -0.1}}));
             EXPECT_EQ(range.refine, 50.0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session_with(three_masks(), 2);
        // Counted per case, because the masks do not all start with the same number of components.
        const auto before = m(s, c.target).components.size();
        EXPECT_EQ(ok(s, "mask.addComponent", c.params), active(2));
        EXPECT_EQ(s.library.active_mask, 2u);
        // Stops the test if nothing was added; back() would otherwise hand the check an old
        // component.
        ASSERT_EQ(m(s, c.target).components.size(), before + 1);
        c.check(m(s, c.target).components.back());
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(develop_samples::last_label(s), "Edit Mask");
    }
}

TEST(MaskUpdate, ReplacesTheShapeAndKeepsTheRest) {
    // Mask 1 is selected while the update names mask 2, so the reply has to show that editing by
    // id does not move the selection.
    auto s = session_with(three_masks(), 1);
    // Sets every field to a chosen value, so one lost on the way through JSON would show in the
    // comparison.
    const ds::MaskShape radial{ds::RadialShape{{0.3, 0.4}, 0.1, 0.2, 15, 20, true}};
    EXPECT_EQ(ok(s, "mask.update", {{"id", 2}, {"component", 1}, {"shape", zorva::json::to_value(radial)}}), active(1));
    EXPECT_EQ(shape_of(s, 2, 1), radial);
    EXPECT_EQ(m(s, 2).components[1].name, "x") << "name, op and invert stay";
    EXPECT_EQ(m(s, 2).components.size(), 2u);
    EXPECT_EQ(develop_samples::last_label(s), "Edit Mask");

    // Any kind, stored as given with its segmentation; a component that is not a whole number is 0.
    ds::ObjectShape object;
    object.hint = {{0.5, 0.5}};
    object.seg = a_segmentation();
    const ds::MaskShape stored{object};
    // No id is given, so this goes to the selected mask 1. The text "1" is no whole number and
    // means component 0, not component 1.
    ok(s, "mask.update", {{"component", "1"}, {"shape", zorva::json::to_value(stored)}});
    EXPECT_EQ(shape_of(s, 1, 0), stored);
    // Outside an interaction, updates are not merged: the two calls left two steps.
    EXPECT_EQ(s.library.stacks.undo.size(), 2u);
}

// Repeated updates, as a drag would send them, end up as one undo step that covers them all.
TEST(MaskUpdate, InsideAnInteractionNoStepOfItsOwn) {
    auto s = session_with(three_masks(), 1);
    ok(s, "develop.beginInteraction", {{"label", "Edit Mask"}});
    for (const double y : {0.3, 0.4, 0.5})
        ok(s, "mask.update", {{"shape", zorva::json::to_value(ds::MaskShape{ds::LinearShape{{0.5, 0.1}, {0.5, y}}})}});
    // While the interaction is open, the updates change the mask but add nothing to the undo
    // stack.
    EXPECT_TRUE(s.library.stacks.undo.empty());
    ok(s, "develop.endInteraction", json::object());
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    // The last of the three updates stands, with the end point at y 0.5.
    EXPECT_EQ(shape_of(s, 1), (ds::MaskShape{ds::LinearShape{{0.5, 0.1}, {0.5, 0.5}}}));
}

TEST(MaskCreate, FailuresLeaveDocumentSelectionAndUndoAlone) {
    // A valid shape, so the cases that use it fail because of their target and not because of the
    // shape.
    const json linear_shape = zorva::json::to_value(ds::MaskShape{ds::LinearShape{{0, 0}, {1, 1}}});
    // Some cases are wrong in two ways and fix the order of the checks. For a new component the op
    // is read first, then the target is found, then the kind is read: "xor" is reported with
    // nothing selected, but a bogus kind for mask 9 reports the mask. A stale selection is an
    // error here, while a brush stroke would make a new mask.
    const Failure failures[] = {
        {"unknown_kind_case_matters", "mask.add", {{"kind", "Radial"}}, 2,
         "unknown mask kind `Radial` (brush|linear|radial|sky|subject|background|luminanceRange|colorRange|object|"
         "prompt)"},
        {"component_bad_op_before_the_target", "mask.addComponent", {{"op", "xor"}}, std::nullopt,
         "unknown variant `xor`", true},
        {"component_op_of_the_wrong_type", "mask.addComponent", {{"op", 1}}, 2, "invalid type", true},
        {"component_nothing_selected", "mask.addComponent", json::object(), std::nullopt,
         "no mask selected (give `id`)"},
        {"component_of_no_mask", "mask.addComponent", {{"id", 9}}, 2, "no mask 9"},
        {"component_stale_selection", "mask.addComponent", {{"kind", "sky"}}, 42, "no mask 42"},
        {"component_of_no_mask_before_its_kind", "mask.addComponent", {{"id", 9}, {"kind", "bogus"}}, 2,
         "no mask 9"},
        {"component_unknown_kind", "mask.addComponent", {{"kind", "bogus"}}, 2, "unknown mask kind `bogus`", true},
        {"update_without_shape", "mask.update", {{"id", 1}}, 2, "", true},
        {"update_shape_of_no_kind", "mask.update", {{"shape", {{"kind", "square"}}}}, 2, "", true},
        {"update_past_the_components", "mask.update", {{"component", 2}, {"shape", linear_shape}}, 2,
         "no such component"},
        {"update_of_no_mask", "mask.update", {{"id", 5}, {"shape", linear_shape}}, 2, "no mask 5"},
        {"update_nothing_selected", "mask.update", {{"shape", linear_shape}}, std::nullopt,
         "no mask selected (give `id`)"},
        {"sample_without_x", "mask.sampleColor", {{"y", 0.5}}, 2, "missing number `x`"},
        {"sample_y_as_text", "mask.sampleColor", {{"x", 0.5}, {"y", "0.5"}}, 2, "missing number `y`"},
    };
    for (const auto& f : failures) expect_refused_on_three_masks(f);
}

// The masks of a photo and the components of a mask have limits of their own, and each one is
// filled to the brim first.
TEST(MaskCreate, LimitsRefuseTheEditThatCrossesThem) {
    auto full = session_with(many_masks(100), 1);
    EXPECT_EQ(fails(full, "mask.add", json::object()),
              invalid("mask.add", "a photo can have at most 100 masks; delete one first"));
    EXPECT_EQ(masks_of(full).size(), 100u);
    EXPECT_EQ(full.library.active_mask, 1u);
    // The refusal leaves no step behind, so undo cannot reach an edit that did not happen.
    EXPECT_TRUE(full.library.stacks.undo.empty());

    // Index 63 is the last of the 64 components. Replacing its shape does not raise the count, so
    // the limit does not stand in the way.
    auto wide = session_with({mask(1, "Wide", std::vector<ds::MaskComponent>(64, linear()))}, 1);
    EXPECT_EQ(ok(wide, "mask.update", {{"component", 63}, {"shape", zorva::json::to_value(ds::MaskShape{ds::SkyShape{}})}}),
              active(1)) << "a mask of 64 components takes edits";
    EXPECT_EQ(fails(wide, "mask.addComponent", json::object()),
              invalid("mask.addComponent", "a mask can have at most 64 components"));
    // The refused component would have been the 65th.
    EXPECT_EQ(m(wide, 1).components.size(), 64u);
}

// The photo is guarded twice: the command is not available without one, and its handler checks
// again with a message of its own.
TEST(MaskCreate, WithoutAnActivePhoto) {
    for (const char* id : {"mask.add", "mask.addComponent", "mask.update", "mask.sampleColor"}) {
        SCOPED_TRACE(id);
        auto s = session_with(three_masks(), 2);
        // The masks stay in the library; what is missing is the active photo that the commands
        // work on.
        s.library.view.active.reset();
        // Empty parameters are enough: the photo is asked for before them, so "mask.sampleColor"
        // does not complain about its missing `x`.
        EXPECT_EQ(fails(s, id, json::object()),
                  std::string("command `") + id + "` is not available right now: no photo selected");
        // The handler gets parameters it could accept, so the missing photo is what stops it. An
        // update needs a shape; the other commands get a point.
        const json params = std::string(id) == "mask.update"
                                ? json{{"shape", zorva::json::to_value(ds::MaskShape{ds::SkyShape{}})}}
                                : json{{"x", 0.5}, {"y", 0.5}};
        EXPECT_EQ(develop_samples::handler_error(s, id, params), invalid(id, "no active photo"));
    }
}

// Photo 1 loads as a 600 × 400 picture: its left half red, its right half blue.
void install_halves(Session& s) {
    // Replaces the loader of the session, so no file is read. The loader ignores its arguments and
    // gives the same picture for any path.
    s.media.plain_loader = std::make_shared<const zorva::engine::files::PlainLoader>(zorva::engine::files::PlainLoader{
        [](const std::string&, std::uint64_t) -> std::expected<zorva::engine::files::Loaded, zorva::base::ErrorCause> {
            // The colours meet at x = 300. The points used below, 0.25 and 0.75 of the width, are
            // at 150 and 450, well inside one colour.
            auto picture = zorva::raster::RgbImage::from_fn(600, 400, [](std::size_t x, std::size_t) {
                return x < 300 ? zorva::raster::Rgb{0.5f, 0.04f, 0.03f} : zorva::raster::Rgb{0.03f, 0.05f, 0.5f};
            });
            return zorva::engine::files::Loaded{std::move(picture), {}};
        }});
}

// A component that is added and not inverted, with refine at its default of 50.
ds::MaskComponent range(std::vector<std::array<double, 3>> samples) {
    return {std::nullopt, ds::MaskOp::Add, false, ds::MaskShape{ds::ColorRangeShape{std::move(samples), 50}}};
}

// Returns a copy, so the samples can be kept across later commands. Throws when the component is
// not a colour range.
std::vector<std::array<double, 3>> samples_of(const Session& s, std::uint32_t id, std::size_t component) {
    return std::get<ds::ColorRangeShape>(shape_of(s, id, component).value).samples;
}

TEST(MaskSampleColor, TakesTheColourUnderThePoint) {
    const std::array<double, 3> old{0.5, 0, 0};
    // Component 0 is a gradient, 1 a range with three samples and 2 an empty range. This lets the
    // test tell "the first colour range" from "the first component".
    auto s = session_with({mask(1, "A", {linear(), range({old, old, old}), range({})})}, 1);
    install_halves(s);

    // Red on the left: OkLab a above 0; replaced by one sample without "add".
    const auto red = ok(s, "mask.sampleColor", {{"x", 0.25}, {"y", 0.5}});
    // One sample is left of the three old ones. The size is checked first because the next lines
    // read index 0.
    ASSERT_EQ(red["samples"].size(), 1u);
    const auto r = red["samples"][0];
    EXPECT_GT(r[1].get<double>(), 0.05);
    // The reply lists the samples as they are stored now, so a caller need not read the mask
    // again.
    EXPECT_EQ(red, (json{{"samples", zorva::json::to_value(samples_of(s, 1, 1))}}));
    EXPECT_EQ(develop_samples::last_label(s), "Color Range");
    EXPECT_EQ(samples_of(s, 1, 2), (std::vector<std::array<double, 3>>{})) << "the first colour range only";

    // Blue on the right, added: OkLab b below 0.
    const auto both = ok(s, "mask.sampleColor", {{"x", 0.75}, {"y", 0.5}, {"add", true}});
    ASSERT_EQ(both["samples"].size(), 2u);
    // Adding appends: the red sample stays first and unchanged.
    EXPECT_EQ(both["samples"][0], r);
    EXPECT_LT(both["samples"][1][2].get<double>(), -0.05);

    // Adding stops at 5 samples; the command still succeeds, each time with those 5.
    for (int i = 0; i < 6; ++i) {
        // Component 2 is named and starts empty, so the replies should hold 1, 2, 3, 4, 5 and
        // again 5 samples.
        const auto reply = ok(s, "mask.sampleColor", {{"x", 0.75}, {"y", 0.2}, {"add", true}, {"component", 2}});
        EXPECT_EQ(reply["samples"].size(), std::min(i + 1, 5));
    }
    EXPECT_EQ(samples_of(s, 1, 2).size(), 5u);
    // Two calls on the first range and six on the second. The sixth changes no sample and is still
    // a step.
    EXPECT_EQ(s.library.stacks.undo.size(), 8u);
    EXPECT_EQ(s.library.active_mask, 1u);
    // Comes last because this call succeeds and would add a ninth step to the count above. Its
    // reply has no selected mask, unlike those of the other mask commands here.
    EXPECT_FALSE(ok(s, "mask.sampleColor", {{"x", 0.5}, {"y", 0.5}}).contains("activeMask"));
}

// The point is checked before the mask: one outside the photo is reported even with nothing
// selected and an id that does not exist.
TEST(MaskSampleColor, Refusals) {
    const Failure failures[] = {
        {"outside_even_without_a_mask", "mask.sampleColor", {{"x", 1.5}, {"y", 0.5}, {"id", 9}}, std::nullopt,
         "the point is outside the photo"},
        {"above_the_photo", "mask.sampleColor", {{"x", 0.5}, {"y", -0.01}}, 1, "the point is outside the photo"},
        {"nothing_selected", "mask.sampleColor", {{"x", 0.5}, {"y", 0.5}}, std::nullopt,
         "no mask selected (give `id`)"},
        {"no_such_mask", "mask.sampleColor", {{"x", 0.5}, {"y", 0.5}, {"id", 4}}, 1, "no mask 4"},
        {"no_range", "mask.sampleColor", {{"x", 0.5}, {"y", 0.5}, {"id", 2}}, 1, "the mask has no colour range"},
        {"named_component_a_gradient", "mask.sampleColor", {{"x", 0.5}, {"y", 0.5}, {"component", 0}}, 1,
         "not a colour range component"},
        {"named_component_past_the_end", "mask.sampleColor", {{"x", 0.5}, {"y", 0.5}, {"component", 2}}, 1,
         "not a colour range component"},
    };
    // A component that is named has to be a colour range itself. Component 0 is refused although
    // the range next to it could take the sample, and an index past the end gets the same message.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        auto s = session_with({mask(1, "A", {linear(), range({{0.5, 0, 0}})}), mask(2, "B")}, f.selected);
        // The picture can be loaded in all these cases, so a refusal comes from the parameters or
        // the mask.
        install_halves(s);
        const auto before = develop_samples::doc(s, 1);
        EXPECT_EQ(fails(s, f.id, f.params), invalid(f.id, f.message));
        EXPECT_EQ(develop_samples::doc(s, 1), before);
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }
    // A source that cannot be loaded: the loader's message as the command's.
    auto unloadable = session_with({mask(1, "A", {range({})})}, 1);
    unloadable.media.plain_loader = std::make_shared<const zorva::engine::files::PlainLoader>(
        zorva::engine::files::PlainLoader{[](const std::string&, std::uint64_t)
                                              -> std::expected<zorva::engine::files::Loaded, zorva::base::ErrorCause> {
            // The point is inside and the mask has a colour range, so loading is the step that
            // fails. The text reaches the caller behind the command's usual prefix; the error kind
            // does not appear in it.
            return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Corrupt, "the file is damaged"});
        }});
    EXPECT_EQ(fails(unloadable, "mask.sampleColor", {{"x", 0.5}, {"y", 0.5}}),
              invalid("mask.sampleColor", "the file is damaged"));
}

}  // namespace
