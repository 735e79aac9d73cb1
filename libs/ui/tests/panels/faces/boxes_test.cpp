// The photo's regions as boxes on the application's loupe, driven by synthetic pointer and
// key input: handles and the remove cross on hover, resizing (12 points between edges at
// least, written back in the stored orientation), labels with suggested names, and the name
// field's outcomes (typed names are committed in the window test). The region and face
// commands are recorded.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "fixtures/loupe_tool_frames.h"
#include "zorva/meta/region.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/panels/detail/faces.h"
#include "zorva/ui/panels/faces/faces.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::detail {
namespace {

using geom::Orientation;
using kit::Pos2;
using nlohmann::json;
using testing_support::LoupeFrames;
using Answer = std::optional<std::expected<json, CommandError>>;

meta::Region face(geom::Rect r, std::optional<std::string> name = std::nullopt) {
    return {r, meta::RegionKind::face(), std::move(name), std::nullopt};
}

develop::settings::DevelopSettings oriented(Orientation o) {
    develop::settings::DevelopSettings s;
    s.orientation = o;
    return s;
}

// A region's position in this list is the index by which the tests find its widgets, as in
// regionRemove:1, and which the commands carry.
LoupeFrames with_regions(std::vector<meta::Region> regions, Orientation o = Orientation::Normal, std::uint32_t w = 600,
                         std::uint32_t h = 400) {
    return LoupeFrames(oriented(o), state::RightPanel::Edit, w, h,
                       [&](catalog::model::Photo& p) { p.meta.regions = std::move(regions); });
}

// Worked out anew on each call from the catalogue and the current map, so it follows a box once
// the engine has stored a change. The rectangle is stored unturned and needs the photo's
// orientation to be placed on screen.
Rect box_of(const LoupeFrames& f, std::size_t i) {
    const auto& photo = *f.app.session().library.catalog.photo(catalog::model::PhotoId{1});
    return region_on_screen(f.map(), photo.develop->orientation, photo.meta.regions[i].rect);
}

// Handles are told by their label alone and a box has eight, so a count of 8 means that one box is
// showing them.
std::size_t handles_drawn(const LoupeFrames& f) {
    const auto& widgets = f.app.kit().widgets();
    return static_cast<std::size_t>(
        std::count_if(widgets.begin(), widgets.end(), [](const kit::WidgetInfo& w) { return w.label == "Resize region"; }));
}

// Handles run clockwise from the top left corner: 0, 2, 4 and 6 are corners, 1, 3, 5 and 7 the
// middles of the top, right, bottom and left edges. n must be below 8, as it indexes both tables.
Pos2 handle_at(Rect r, std::uint8_t n) {
    constexpr float FX[] = {0, 0.5f, 1, 1, 1, 0.5f, 0, 0}, FY[] = {0, 0, 0, 0.5f, 1, 1, 1, 0.5f};
    return {r.min.x + r.width() * FX[n], r.min.y + r.height() * FY[n]};
}

geom::Rect sent_rect(const json& params) {
    const json& r = params["rect"];
    return {r["x0"].get<double>(), r["y0"].get<double>(), r["x1"].get<double>(), r["y1"].get<double>()};
}

TEST(FaceBoxes, HoveringABoxShowsItsHandlesAndRemoveCross) {
    auto f = with_regions({face({0.2, 0.3, 0.4, 0.6}), face({0.6, 0.3, 0.8, 0.6}, "Bo")});
    EXPECT_EQ(handles_drawn(f), 0u);
    EXPECT_FALSE(f.widget("regionRemove:0"));
    const Rect r = box_of(f, 0);
    f.move(r.center());
    EXPECT_EQ(handles_drawn(f), 8u);
    const Pos2 cross = f.centre_of("regionRemove:0");
    EXPECT_NEAR(cross.x, r.max.x - 13, 1e-3);
    EXPECT_NEAR(cross.y, r.min.y + 13, 1e-3);
    EXPECT_FALSE(f.widget("regionRemove:1"));
    // Just outside: the handles within 8 points, the cross only within 3.
    f.move({r.max.x + 6, r.center().y});
    EXPECT_EQ(handles_drawn(f), 8u);
    EXPECT_FALSE(f.widget("regionRemove:0"));
    f.move({r.max.x + 9, r.center().y});
    EXPECT_EQ(handles_drawn(f), 0u);
    EXPECT_TRUE(f.sent.empty());
}

TEST(FaceBoxes, AnEdgeDraggedPastTheOppositeOneStops12PointsShort) {
    auto f = with_regions({face({0.2, 0.3, 0.4, 0.6}), face({0.6, 0.3, 0.8, 0.6})});
    const Rect r = box_of(f, 0);
    const Pos2 left = handle_at(r, 7);
    f.move(left);
    f.press(left);
    // Two moves take the left edge first part of the way and then beyond the right edge at 0.4, to
    // the other box's centre at 0.7, so that the limit has to hold it back.
    f.move({left.x + 40, left.y});
    f.move(box_of(f, 1).center());  // over the other box while dragging
    EXPECT_EQ(handles_drawn(f), 8u) << "only the box being resized has handles";
    EXPECT_TRUE(f.sent_as("photo.setRegion").empty()) << "nothing is sent before the drag ends";
    f.release(box_of(f, 1).center());
    const auto sent = f.sent_as("photo.setRegion");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params["id"], 1);
    EXPECT_EQ(sent[0].params["index"], 0);
    const geom::Rect q = sent_rect(sent[0].params);
    const double width = f.map().rect.width();
    EXPECT_NEAR(q.x1, 0.4, 1e-5);
    // Twelve points are turned into a share of the picture's width, as the command speaks in parts
    // of the photo from 0 to 1.
    EXPECT_NEAR(q.x0, 0.4 - 12 / width, 1e-4);
    EXPECT_NEAR(q.y0, 0.3, 1e-5);
    EXPECT_NEAR(q.y1, 0.6, 1e-5);
    EXPECT_EQ(f.app.state().zoom, state::Zoom::fit()) << "the canvas did not take the drag";
    // The engine stored the box: it shows 12 points wide, its right edge where it was.
    f.frame();
    const auto& stored = f.app.session().library.catalog.photo(catalog::model::PhotoId{1})->meta.regions[0].rect;
    EXPECT_NEAR(stored.x0, q.x0, 1e-12);
    EXPECT_NEAR(box_of(f, 0).max.x, r.max.x, 1e-3);
    EXPECT_NEAR(box_of(f, 0).width(), 12, 1e-3);
}

TEST(FaceBoxes, AResizeOnATurnedPhotoIsWrittenBackInTheStoredOrientation) {
    // Rotate90 is EXIF 6: its undoing is Rotate270 (EXIF 8), not itself.
    for (const Orientation o : {Orientation::Rotate90, Orientation::Rotate270, Orientation::Transpose, Orientation::FlipH}) {
        SCOPED_TRACE(std::string(geom::name(o)));
        // With Rotate90 this rectangle is shown as {0.5, 0.1, 0.8, 0.3}, so dragging the corner at
        // the top left of the screen changes x0 and y1 of the stored one.
        const geom::Rect stored{0.1, 0.2, 0.3, 0.5};
        auto f = with_regions({face(stored)}, o);
        const Rect r = box_of(f, 0);
        const Pos2 corner = handle_at(r, 0);
        f.move(corner);
        f.drag(corner, {corner.x + 20, corner.y + 10});
        const auto sent = f.sent_as("photo.setRegion");
        ASSERT_EQ(sent.size(), 1u);
        // The sent rectangle is mapped as the photo is shown, so one set of checks fits the four
        // orientations: x0 and y0 move by the drag, x1 and y1 stay. Writing back with the same
        // turn instead of its opposite would fail for the two rotations.
        const geom::Rect shown = geom::map_norm_rect(o, sent_rect(sent[0].params));
        const geom::Rect before = geom::map_norm_rect(o, stored);
        const auto& image = f.map().rect;
        EXPECT_NEAR(shown.x0, before.x0 + 20 / image.width(), 1e-4);
        EXPECT_NEAR(shown.y0, before.y0 + 10 / image.height(), 1e-4);
        EXPECT_NEAR(shown.x1, before.x1, 1e-5);
        EXPECT_NEAR(shown.y1, before.y1, 1e-5);
    }
}

TEST(FaceBoxes, ResizedBoxesKeepTheirEdgesApart) {
    const Rect box{{100, 100}, {200, 160}};
    struct Case {
        std::uint8_t handle;
        Pos2 to;
        Rect want;
    };
    // The opposite edge stays put and sets the limit: handle 0 pulled to (300, 300) stops at 200 -
    // 12 = 188 and 160 - 12 = 148. A handle in the middle of an edge ignores the other axis, so
    // handle 1 pulled to (0, 400) keeps x and stops at 148.
    const Case cases[] = {
        {0, {50, 40}, {{50, 40}, {200, 160}}},
        {0, {300, 300}, {{188, 148}, {200, 160}}},
        {1, {0, 400}, {{100, 148}, {200, 160}}},
        {2, {20, 20}, {{100, 20}, {112, 160}}},
        {3, {150, 0}, {{100, 100}, {150, 160}}},
        {4, {0, 0}, {{100, 100}, {112, 112}}},
        {5, {999, 170}, {{100, 100}, {200, 170}}},
        {6, {250, 170}, {{188, 100}, {200, 170}}},
        {7, {205, 130}, {{188, 100}, {200, 160}}},
    };
    for (const auto& c : cases) EXPECT_EQ(resized_region(box, c.handle, c.to), c.want) << int(c.handle);
}

TEST(FaceBoxes, LabelsNameSuggestOrInviteANameByKind) {
    // A hint without candidates but with a suggested name is enough for the label.
    faces::Hint suggested{{}, faces::Candidate{"Ann", 0.9f}};
    struct Case {
        const char* name;
        meta::Region region;
        const faces::Hint* hint;
        bool dragging;
        std::optional<std::string> text;
        std::uint8_t alpha;
        bool hover_only;
    };
    // A given name wins over a suggestion, and a suggestion is used for faces but not for pets.
    // The invitation to add a name shows on hover and drops out during a drag, while a suggested
    // name stays.
    const Case cases[] = {
        {"named", face({0, 0, 1, 1}, "Bo"), &suggested, false, "Bo", 235, false},
        {"suggested", face({0, 0, 1, 1}), &suggested, false, "Ann?", 200, false},
        {"suggested_while_dragging", face({0, 0, 1, 1}), &suggested, true, "Ann?", 200, false},
        {"unnamed", face({0, 0, 1, 1}), nullptr, false, "Add name", 190, true},
        {"unnamed_while_dragging", face({0, 0, 1, 1}), nullptr, true, std::nullopt, 0, false},
        {"pet", {{0, 0, 1, 1}, meta::RegionKind::pet(), std::nullopt, std::nullopt}, &suggested, false, std::nullopt, 0, false},
        {"named_pet", {{0, 0, 1, 1}, meta::RegionKind::pet(), "Rex", std::nullopt}, nullptr, false, "Rex", 235, false},
    };
    for (const auto& c : cases) {
        const auto label = region_label(c.region, c.hint, c.dragging);
        ASSERT_EQ(label.has_value(), c.text.has_value()) << c.name;
        if (!label) continue;
        EXPECT_EQ(label->text, *c.text) << c.name;
        EXPECT_EQ(label->alpha, c.alpha) << c.name;
        EXPECT_EQ(label->hover_only, c.hover_only) << c.name;
    }
}

TEST(FaceBoxes, ALabelGoesAboveItsBoxUnlessTheCanvasEndsThere) {
    // A wide photo leaves room above the picture; a tall one fills the canvas's height.
    auto wide = with_regions({face({0.3, 0.0, 0.5, 0.2}, "Bo")}, Orientation::Normal, 900, 300);
    auto tall = with_regions({face({0.3, 0.0, 0.5, 0.2}, "Bo")}, Orientation::Normal, 400, 600);
    // The same text is laid out at size 13 to get the width the label should have, with 28 added
    // for the space around it.
    const kit::Galley text = kit::Galley::layout("Bo", {.size = 13});
    for (auto* f : {&wide, &tall}) {
        const Rect r = box_of(*f, 0);
        const auto label = f->widget("regionLabel:0");
        ASSERT_TRUE(label);
        EXPECT_NEAR(label->width, text.size().x + 28, 1e-3);
        EXPECT_NEAR(label->x + label->width / 2, r.center().x, 1e-3);
        // The label needs its own height plus a gap of 5 above the box. The asserts on room make
        // sure that each photo really brings about the case it stands for.
        const float room = r.min.y - f->app.bridge().geometry().canvas_rect->y;
        if (f == &wide) {
            ASSERT_GE(room, label->height + 5);
            EXPECT_NEAR(label->y + label->height, r.min.y - 5, 1e-3);
        } else {
            ASSERT_LT(room, label->height + 5);
            EXPECT_NEAR(label->y, r.max.y + 5, 1e-3);
        }
    }
}

TEST(FaceBoxes, TheCrossRemovesTheRegionAndTheClickGoesNoFurther) {
    auto f = with_regions({face({0.2, 0.3, 0.4, 0.6}), face({0.6, 0.3, 0.8, 0.6})});
    // The cross shows while its box is hovered, so the pointer has to go over the box before the
    // cross can be looked up.
    f.move(box_of(f, 1).center());
    const Pos2 cross = f.centre_of("regionRemove:1");
    f.move(cross);
    f.click(cross);
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"photo.removeRegion"}));
    EXPECT_EQ(f.sent[0].params, json({{"id", 1}, {"index", 1}}));
    EXPECT_EQ(f.app.state().zoom, state::Zoom::fit()) << "no click zoom under the cross";
}

// A face, another person known to the library, and one more.
LoupeFrames three_faces() {
    return with_regions({face({0.2, 0.3, 0.4, 0.6}), face({0.6, 0.3, 0.8, 0.6}, "Andreas"), face({0.45, 0.7, 0.55, 0.9}, "Anna")});
}

// The scan active, and a suggested name for the first face.
void suggest(LoupeFrames& f) {
    // The frames' face pump keeps reading the scan as active.
    testing_support::answer_engine(f.app, "faces.pump", [](engine::Session&, const nlohmann::json&) -> engine::cmd::Outcome {
        return nlohmann::json{{"active", true}, {"indexedFaces", 0}, {"pendingPhotos", 0}};
    });
    f.app.panel_state().faces.reading.active = true;
    // The hints are keyed by the region's index, here 0 for the nameless face: two candidates for
    // the pick list and "Ann" as the suggestion the label shows.
    const auto hints = std::make_shared<const faces::Hints>(
        faces::Hints{{0, faces::Hint{{{"Ann", 0.875f}, {"Carla", 0.5f}}, faces::Candidate{"Ann", 0.875f}}}});
    // The cache entry names photo 1 and the catalogue's stamp at this moment, so suggest has to
    // run after the regions are in place.
    f.app.panel_state().faces.hints = faces::HintsCache{catalog::model::PhotoId{1}, f.app.session().library.catalog.stamp(), 0, hints};
    f.frame();
}

// The label must be on screen when this is called. A suggested name is there without hovering; a
// label that shows on hover needs the pointer over the box first.
void open_field(LoupeFrames& f) {
    const Pos2 label = f.centre_of("regionLabel:0");
    f.move(label);
    f.click(label);
}

TEST(FaceBoxes, ASuggestedNameShowsWithAQuestionMarkAndFillsTheField) {
    auto f = three_faces();
    suggest(f);
    const auto label = f.widget("regionLabel:0");
    ASSERT_TRUE(label) << "a suggestion is shown without hovering";
    EXPECT_NEAR(label->width, kit::Galley::layout("Ann?", {.size = 13}).size().x + 28, 1e-3);
    open_field(f);
    ASSERT_TRUE(f.app.state().runtime.library.face_editor);
    // The field takes the bare name, without the label's question mark.
    EXPECT_EQ(f.app.state().runtime.library.face_editor->text, "Ann");
    EXPECT_EQ(f.app.state().runtime.library.face_editor->index, 0u);
    EXPECT_EQ(f.app.state().runtime.library.face_editor->photo, 1u);
    EXPECT_TRUE(f.widget("field:faceName"));
    f.frame();
    EXPECT_TRUE(f.app.state().runtime.library.face_editor) << "the click that opened the field does not close it";
    EXPECT_TRUE(f.sent.empty());
    EXPECT_EQ(f.app.state().zoom, state::Zoom::fit());
}

TEST(FaceBoxes, ThePickListOffersCandidatesThenKnownPeople) {
    auto f = three_faces();
    suggest(f);
    open_field(f);
    f.frame();
    EXPECT_TRUE(f.widget("faceName:pick:Ann"));
    EXPECT_TRUE(f.widget("faceName:pick:Carla"));
    EXPECT_FALSE(f.widget("faceName:pick:Andreas")) << "names only once something is typed";
    // What the field holds (typing itself needs a window: see the overlays' window test).
    f.app.state().runtime.library.face_editor->text = "an";
    f.frame();
    EXPECT_TRUE(f.widget("faceName:pick:Andreas"));
    EXPECT_TRUE(f.widget("faceName:pick:Anna"));
    const Pos2 pick = f.centre_of("faceName:pick:Andreas");
    f.move(pick);
    f.click(pick);
    // Picking a name commits at once: the click sends the command with no Enter in between.
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"faces.setName"}));
    EXPECT_EQ(f.sent[0].params["name"], "Andreas");
}

TEST(FaceBoxes, EscapeOrAPressOutsideCancelsWithoutACommand) {
    for (const bool escape : {true, false}) {
        auto f = three_faces();
        suggest(f);
        open_field(f);
        f.frame();
        if (escape) {
            f.key(GLFW_KEY_ESCAPE);
        } else {
            f.click({f.app.bridge().geometry().canvas_rect->x + 20, f.app.bridge().geometry().canvas_rect->y + 20});
        }
        EXPECT_FALSE(f.app.state().runtime.library.face_editor) << escape;
        EXPECT_TRUE(f.sent_as("faces.setName").empty()) << escape;
    }
    // The field belongs to its photo.
    auto f = three_faces();
    suggest(f);
    open_field(f);
    // The open field is made to name photo 7 while photo 1 is on the loupe; the next frame must
    // drop it rather than let a name go to the wrong photo.
    f.app.state().runtime.library.face_editor->photo = 7;
    f.frame();
    EXPECT_FALSE(f.app.state().runtime.library.face_editor);
}

TEST(FaceBoxes, TheFieldOffersTheNextSetUpStepAndNamingTakesIt) {
    // The runtime is there and the chosen embedder is installed, so switching recognition on is
    // the one step left.
    const nlohmann::json off = {{"dir", "/m"},
                                {"runtime", true},
                                {"embedder", "arcface"},
                                {"models", json::array({{{"id", "arcface"}, {"role", "embedder"}, {"installed", true}}})},
                                {"enabled", false}};
    // The scan is inactive, so the set-up state comes from the list: recognition is off.
    auto f = three_faces();
    suggest(f);
    f.app.panel_state().faces.reading.active = false;
    // The list and the enabling are answered here; other commands return nullopt and go on as
    // usual.
    testing_support::answer_commands(f.app, [&](std::string_view id, const json&) -> Answer {
        if (id == "faces.models.list") return off;
        if (id == "faces.enable") return json::object();
        return std::nullopt;
    });
    // Hovering the box first brings up a label that shows on hover, which open_field needs to
    // find.
    f.move(box_of(f, 0).center());
    open_field(f);
    f.frame();
    ASSERT_TRUE(f.widget("faces:setup")) << "Turn on name suggestions";
    f.sent.clear();
    const Pos2 button = f.centre_of("faces:setup");
    f.move(button);
    f.click(button);
    EXPECT_EQ(f.sent_as("faces.enable").size(), 1u);
    EXPECT_FALSE(f.app.state().runtime.library.face_editor);
    EXPECT_EQ(f.app.state().runtime.toast->text, "Face recognition is on");

    // No model chosen: naming the face sends the name, then opens the faces settings.
    auto g = three_faces();
    suggest(g);
    g.app.panel_state().faces.reading.active = false;
    json needs_model = off;
    // The embedder is still named in the copy, but no model stands behind it, so the step offered
    // is setting one up and not switching on.
    needs_model["models"] = json::array();
    testing_support::answer_commands(g.app, [&](std::string_view id, const json&) -> Answer {
        if (id == "faces.models.list") return needs_model;
        return std::nullopt;
    });
    g.move(box_of(g, 0).center());
    open_field(g);
    g.frame();
    ASSERT_TRUE(g.widget("faces:setup")) << "Set up name suggestions…";
    // "and" fits "Andreas" but not "Anna"; the list takes its names from what the field holds.
    g.app.state().runtime.library.face_editor->text = "and";
    g.frame();
    g.sent.clear();
    const Pos2 pick = g.centre_of("faceName:pick:Andreas");
    g.move(pick);
    g.click(pick);
    // The order is part of the check: the name goes first, then the settings open on the faces
    // tab, and the field is gone at the end.
    EXPECT_EQ(g.ids(), (std::vector<std::string>{"faces.setName", "app.settings"}));
    EXPECT_EQ(g.sent.back().params, json({{"tab", "faces"}}));
    EXPECT_FALSE(g.app.state().runtime.library.face_editor);
}

}  // namespace
}  // namespace zorva::ui::panels::detail
