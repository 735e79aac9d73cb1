// The Overlays section: every control's "slideshow.overlays" patch, the text overlays' list
// (a removal ends the frame's section, sixteen hide the add button), the plate's style, the
// export's watermark offered as it was, Escape in a field, and the warnings.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <span>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/settings/slides_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/slideshow/overlay/settings.h"
#include "zorva/ui/panels/settings/slide_overlays.h"

namespace zorva::ui::slide_overlays_cases {
namespace {

using nlohmann::json;
using testing_support::Sent;
using testing_support::Slides;
using ::zorva::slideshow::overlay::OverlaySettings;
using ::zorva::slideshow::overlay::TextOverlay;
namespace slide_overlays = panels::slide_overlays;

using Act = testing_support::SlideAct;

// One row of the tables below, run by run_case(). `setup` takes the whole app because the helpers
// reach the settings through it, and `typed` has a default so that the rows without typing can
// leave it out.
struct OverlayCase {
    const char* name;
    std::function<void(ZorvaApp&)> setup;
    std::string widget;
    Act act;
    std::optional<json> sent;  // none: nothing is sent
    std::string typed = {};
};

// A reference to the live settings: the setups write through it without sending a command, and the
// tests read through it what a click has stored.
OverlaySettings& overlays(ZorvaApp& app) { return app.session().library.prefs.slide_overlays; }
// This and the next two switch a part on, so that the controls belonging to it are there to be
// acted on.
void plate_on(ZorvaApp& app) { overlays(app).identity_plate.enabled = true; }
void stars_on(ZorvaApp& app) { overlays(app).rating_stars.enabled = true; }
void mark_on(ZorvaApp& app) { overlays(app).show_watermark = true; }
// Two overlays, so that a case can tell whether the patch reached the right place in the list. Any
// texts already there are replaced.
void two_texts(ZorvaApp& app) { overlays(app).texts = {TextOverlay{}, TextOverlay{}}; }
void two_shadowed(ZorvaApp& app) {
    two_texts(app);
    // The shadow sliders in the cases belong to overlay 1, so that is the one whose shadow is on.
    overlays(app).texts[1].shadow.on = true;
}
// Runs two setups in order. The order matters: clearing `texts[1]` needs the second overlay that
// two_texts() creates. Both functions are captured by value, so the result can outlive the
// arguments it was made from.
std::function<void(ZorvaApp&)> and_then(std::function<void(ZorvaApp&)> first, std::function<void(ZorvaApp&)> then) {
    return [=](ZorvaApp& app) {
        first(app);
        then(app);
    };
}

// These three wrap a change in the key of its part, so plate({{"size", 0.5}}) is {"identityPlate":
// {"size": 0.5}}. A control sends the one value it changed and not the whole part.
json plate(json inner) { return json{{"identityPlate", std::move(inner)}}; }
json stars(json inner) { return json{{"ratingStars", std::move(inner)}}; }
json mark(json inner) { return json{{"watermark", std::move(inner)}}; }
// The patch of text overlay `k` of two.
json second(json inner) { return json{{"texts", {json::object(), std::move(inner)}}}; }
// The empty object holds the place of an overlay that isn't changed: first({{"opacity", 1.0}})
// gives the list [{"opacity": 1.0}, {}].
json first(json inner) { return json{{"texts", {std::move(inner), json::object()}}}; }

// Settling after the setup draws the controls it switched on, and the take() before the act drops
// what was recorded up to then. The order has to stay as it is, or the expectation would count
// commands that the act didn't cause.
void run_case(const OverlayCase& c) {
    SCOPED_TRACE(c.name);
    Slides t;
    c.setup(t.app);
    t.settle();
    t.take();
    t.act(c.widget, c.act, c.typed);
    testing_support::expect_sent(t.take(), "slideshow.overlays", c.sent, c.act);
}

TEST(SlideOverlaysSection, PlateAndStarsSendTheirPatches) {
    // The text is cleared because typing adds to what the field holds; from an empty field the
    // patch is exactly the typed text.
    const auto blank_text = and_then(plate_on, [](ZorvaApp& app) { overlays(app).identity_plate.text.clear(); });
    // A stored image path puts the plate in its image style, with the path field drawn. Typing
    // ".png" after "/a" then gives "/a.png".
    const auto with_image = and_then(plate_on, [](ZorvaApp& app) { overlays(app).identity_plate.image = "/a"; });
    // The anchor buttons are numbered row by row over a grid of three by three: 0 is the top left,
    // 4 the centre and 8 the bottom right. The plate starts out relative to the slide and the
    // stars relative to the photo, so the click that sends nothing is on button 0 for one and on
    // button 1 for the other. Choosing the image style sends nothing either, as there is no path
    // to store yet, while going back to text clears the path.
    const std::vector<OverlayCase> cases{
        {"plate", [](ZorvaApp&) {}, "check:settings.slideshowPlate", Act::Click, plate({{"enabled", true}})},
        {"plate_text", blank_text, "field:slideshowPlateText", Act::Type, plate({{"text", "Studio Ann"}}), "Studio Ann"},
        {"plate_colour", plate_on, "button:slideshowPlateColor", Act::PickBlack, plate({{"color", {0, 0, 0}}})},
        {"style_image", plate_on, "button:slideshowPlateStyle-1", Act::Click, std::nullopt},
        {"style_text_clears_image", with_image, "button:slideshowPlateStyle-0", Act::Click, plate({{"image", ""}})},
        {"plate_image", with_image, "field:slideshowPlateImage", Act::Type, plate({{"image", "/a.png"}}), ".png"},
        {"plate_size", plate_on, "slider:slideshowPlateSize", Act::TrackEnd, plate({{"size", 0.5}})},
        {"plate_opacity", plate_on, "slider:slideshowPlateOpacity", Act::TrackStart, plate({{"opacity", 0.0}})},
        {"plate_anchor", plate_on, "button:slideshowPlateAnchor-4", Act::Click, plate({{"anchor", "center"}})},
        {"plate_anchor_current", plate_on, "button:slideshowPlateAnchor-0", Act::Click, std::nullopt},
        {"plate_photo", plate_on, "button:slideshowPlateRelativeTo-1", Act::Click, plate({{"relativeTo", "photo"}})},
        {"plate_slide_current", plate_on, "button:slideshowPlateRelativeTo-0", Act::Click, std::nullopt},
        {"plate_offset_x", plate_on, "slider:slideshowPlateOffsetX", Act::TrackEnd, plate({{"offsetX", 0.5}})},
        {"plate_offset_y", plate_on, "slider:slideshowPlateOffsetY", Act::TrackStart, plate({{"offsetY", -0.5}})},
        {"plate_behind", plate_on, "check:settings.slideshowPlateBehind", Act::Click, plate({{"behind", true}})},
        {"stars", [](ZorvaApp&) {}, "check:settings.slideshowStars", Act::Click, stars({{"enabled", true}})},
        {"stars_colour", stars_on, "button:slideshowStarsColor", Act::PickBlack, stars({{"color", {0, 0, 0}}})},
        {"stars_size", stars_on, "slider:slideshowStarsSize", Act::TrackEnd, stars({{"size", 0.15}})},
        {"stars_anchor", stars_on, "button:slideshowStarsAnchor-8", Act::Click, stars({{"anchor", "bottomRight"}})},
        {"stars_slide", stars_on, "button:slideshowStarsRelativeTo-0", Act::Click, stars({{"relativeTo", "slide"}})},
        {"stars_photo_current", stars_on, "button:slideshowStarsRelativeTo-1", Act::Click, std::nullopt},
    };
    for (const OverlayCase& c : cases) run_case(c);
}

TEST(SlideOverlaysSection, TextOverlaysAndWatermarkSendTheirPatches) {
    const auto blank_second = and_then(two_texts, [](ZorvaApp& app) { overlays(app).texts[1].text.clear(); });
    const auto blank_mark = and_then(mark_on, [](ZorvaApp& app) { overlays(app).watermark.text.clear(); });
    // Most rows patch one overlay in place. "remove" sends the index alone and "add" an empty
    // object, so neither sends the list of texts. The opacity track of the watermark starts at
    // 0.05, not at 0 as the plate's does.
    const std::vector<OverlayCase> cases{
        {"text", blank_second, "field:slideshowText1", Act::Type, second({{"text", "{title}"}}), "{title}"},
        {"size", two_texts, "slider:slideshowText1Size", Act::TrackStart, second({{"size", 0.01}})},
        {"colour", two_texts, "button:slideshowText0Color", Act::PickBlack, first({{"color", {0, 0, 0}}})},
        {"opacity", two_texts, "slider:slideshowText0Opacity", Act::TrackEnd, first({{"opacity", 1.0}})},
        {"anchor", two_texts, "button:slideshowText1Anchor-0", Act::Click, second({{"anchor", "topLeft"}})},
        {"photo", two_texts, "button:slideshowText0RelativeTo-1", Act::Click, first({{"relativeTo", "photo"}})},
        {"offset_x", two_texts, "slider:slideshowText1OffsetX", Act::TrackStart, second({{"offsetX", -0.5}})},
        {"shadow", two_texts, "check:settings.slideshowText0Shadow", Act::Click, first({{"shadow", true}})},
        {"shadow_opacity", two_shadowed, "slider:slideshowText1ShadowOpacity", Act::TrackEnd,
         second({{"shadowOpacity", 1.0}})},
        {"shadow_offset", two_shadowed, "slider:slideshowText1ShadowOffset", Act::TrackEnd, second({{"shadowOffset", 0.05}})},
        {"shadow_radius", two_shadowed, "slider:slideshowText1ShadowRadius", Act::TrackStart, second({{"shadowRadius", 0.0}})},
        {"shadow_angle", two_shadowed, "slider:slideshowText1ShadowAngle", Act::TrackStart, second({{"shadowAngle", -180.0}})},
        {"remove", two_texts, "button:slideshowText1Remove", Act::Click, json{{"removeText", 1}}},
        {"add", two_texts, "button:slideshowAddText", Act::Click, json{{"addText", json::object()}}},
        {"watermark", [](ZorvaApp&) {}, "check:settings.slideshowWatermark", Act::Click, json{{"showWatermark", true}}},
        {"mark_text", blank_mark, "field:slideshowWatermarkText", Act::Type, mark({{"text", "© Ann"}}), "© Ann"},
        {"mark_size", mark_on, "slider:slideshowWatermarkSize", Act::TrackEnd, mark({{"size", 0.15}})},
        {"mark_opacity", mark_on, "slider:slideshowWatermarkOpacity", Act::TrackStart, mark({{"opacity", 0.05}})},
        {"mark_anchor", mark_on, "button:slideshowWatermarkAnchor-1", Act::Click, mark({{"anchor", "top"}})},
    };
    for (const OverlayCase& c : cases) run_case(c);
}

// text_change() takes the overlay's index, the length of the list and the change, and fills the
// other places with empty objects. Index 1 of 2 gives [{}, change]; index 0 of 1 with nothing to
// change still gives a list of one empty object, not an empty list.
TEST(SlideOverlaysSection, TextChangeIsAsLongAsTheList) {
    EXPECT_EQ(slide_overlays::text_change(1, 2, {{"size", 0.05}}), json({{"texts", {json::object(), {{"size", 0.05}}}}}));
    EXPECT_EQ(slide_overlays::text_change(0, 3, {{"text", "a"}}),
              json({{"texts", {{{"text", "a"}}, json::object(), json::object()}}}));
    EXPECT_EQ(slide_overlays::text_change(0, 1, json::object()), json({{"texts", {json::object()}}}));
}

TEST(SlideOverlaysSection, ChooseSendsTheFirstPickedImage) {
    struct Case {
        std::vector<std::string> picked;
        std::optional<json> sent;
    };
    // Of several picked files the first is used and the rest are dropped. An empty pick, as when
    // the dialog is cancelled, must leave the stored path as it is and send nothing.
    const std::vector<Case> cases{{{"/p/logo.png", "/p/other.png"}, plate({{"image", "/p/logo.png"}})}, {{}, std::nullopt}};
    for (const Case& c : cases) {
        Slides t;
        plate_on(t.app);
        overlays(t.app).identity_plate.image = "/p/old.png";
        t.settle();
        EXPECT_FALSE(t.drawn("button:slideshowPlateChoose")) << "no picker: the path is typed";
        EXPECT_TRUE(t.drawn("field:slideshowPlateImage"));
        int asked = 0;
        // The service is set after the first frames were drawn, so the button that appears next
        // shows that the section looks for the picker as it draws and not once at the start.
        t.app.services().pick_photos = [&] {
            ++asked;
            return c.picked;
        };
        t.settle();
        t.take();
        ASSERT_TRUE(t.click("button:slideshowPlateChoose"));
        // One click opens the picker once, although several frames may be drawn around it.
        EXPECT_EQ(asked, 1);
        const auto sent = t.take();
        if (c.sent)
            EXPECT_EQ(sent, (std::vector<Sent>{{"slideshow.overlays", *c.sent}}));
        else
            EXPECT_TRUE(sent.empty());
    }
}

// The style follows from the settings where it can: a stored path means image. Image style without
// a path is stored nowhere, so the section has to remember that choice itself.
TEST(SlideOverlaysSection, PlateStyleBackToImageShowsAnEmptyPath) {
    Slides t;
    plate_on(t.app);
    overlays(t.app).identity_plate.image = "/p/logo.png";
    t.settle();
    EXPECT_FALSE(t.drawn("field:slideshowPlateText"));
    // Choosing text clears the stored path, and the text field takes the place of the path field.
    ASSERT_TRUE(t.click("button:slideshowPlateStyle-0"));
    EXPECT_EQ(overlays(t.app).identity_plate.image, "");
    EXPECT_TRUE(t.drawn("field:slideshowPlateText"));
    EXPECT_FALSE(t.drawn("field:slideshowPlateImage"));
    t.pause();
    // This click sends no patch (the "style_image" case above), yet the path field must appear. It
    // comes up empty: the earlier path is not brought back.
    ASSERT_TRUE(t.click("button:slideshowPlateStyle-1"));
    ASSERT_TRUE(t.drawn("field:slideshowPlateImage"));
    EXPECT_FALSE(t.drawn("field:slideshowPlateText"));
    EXPECT_EQ(t.field_text("field:slideshowPlateImage"), "");
}

// Removing a row shifts the indexes of those after it while the section is still being drawn, so
// the section stops for that frame and draws the shortened list in the next.
TEST(SlideOverlaysSection, RemovingTheFirstOfThreeEndsTheFrameAfterItsRow) {
    Slides t;
    overlays(t.app).texts = {TextOverlay{.text = "a"}, TextOverlay{.text = "b"}, TextOverlay{.text = "c"}};
    t.settle();
    t.take();
    t.pause();
    // Fed event by event, so that the frame in which the removal happens can be looked at before
    // another one is drawn.
    const auto events = testing_support::Alone::click_on(*t.find("button:slideshowText0Remove"));
    t.frame({events[0], events[1]});
    t.frame({events[2]});  // the click's frame
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.overlays", {{"removeText", 0}}}}));
    // The field of row 0 is drawn before the click takes effect. The size slider of the same row,
    // the later rows, the add button and the watermark come after it and are left out.
    EXPECT_TRUE(t.drawn("field:slideshowText0"));
    for (const char* gone : {"slider:slideshowText0Size", "field:slideshowText1", "button:slideshowAddText",
                             "check:settings.slideshowWatermark"})
        EXPECT_FALSE(t.drawn(gone)) << gone;
    // The next frame draws the two that are left. The labels count from one and the control names
    // from zero, so "Text 2" is the heading of `slideshowText1`.
    t.frame();
    EXPECT_TRUE(t.drawn("field:slideshowText1"));
    EXPECT_FALSE(t.drawn("field:slideshowText2"));
    EXPECT_TRUE(t.label("Text 1"));
    EXPECT_TRUE(t.label("Text 2"));
    EXPECT_FALSE(t.label("Text 3"));
    EXPECT_TRUE(t.drawn("button:slideshowAddText"));
    EXPECT_TRUE(t.drawn("check:settings.slideshowWatermark"));
    ASSERT_EQ(overlays(t.app).texts.size(), 2u);
    // "b" has moved up to index 0, which shows that the first entry went and not the last.
    EXPECT_EQ(overlays(t.app).texts[0].text, "b");
}

TEST(SlideOverlaysSection, SixteenTextsHideTheAddButton) {
    Slides t;
    // Filled to the limit directly, which spares fifteen or more clicks on the add button.
    overlays(t.app).texts.assign(::zorva::slideshow::overlay::MAX_TEXTS, TextOverlay{});
    t.settle();
    EXPECT_FALSE(t.drawn("button:slideshowAddText"));
    // Index 15 is the last of sixteen; one overlay below the limit is enough to bring the button
    // back.
    ASSERT_TRUE(t.click("button:slideshowText15Remove"));
    EXPECT_EQ(overlays(t.app).texts.size(), 15u);
    EXPECT_TRUE(t.drawn("button:slideshowAddText"));
    t.pause();
    ASSERT_TRUE(t.click("button:slideshowAddText"));
    ASSERT_EQ(overlays(t.app).texts.size(), 16u);
    // The new overlay was sent as an empty object, so this text is the default that the settings
    // fill in. With it the list is full and the button goes again.
    EXPECT_EQ(overlays(t.app).texts.back().text, "{file}");
    EXPECT_FALSE(t.drawn("button:slideshowAddText"));
}

TEST(SlideOverlaysSection, UseExportWatermarkOnlyAfterAnExportWithOne) {
    const json mark_object = {{"text", "© Ann Lee"}, {"size", 0.05}, {"anchor", "topLeft"}};
    struct Case {
        const char* name;
        std::optional<json> last_export;
        bool offered;
    };
    // The button is offered when the last export has a `watermark` that isn't null, be it an
    // object or plain text. A missing key and a null one count the same.
    const std::vector<Case> cases{
        {"never exported", std::nullopt, false},
        {"no watermark", json{{"format", "jpeg"}, {"dir", "/out"}}, false},
        {"null watermark", json{{"format", "jpeg"}, {"watermark", nullptr}}, false},
        {"object", json{{"format", "jpeg"}, {"watermark", mark_object}}, true},
        {"text", json{{"format", "png"}, {"watermark", "© Ann"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slides t;
        mark_on(t.app);
        // In the "never exported" case the setting is left as it comes, so that case also relies
        // on the library starting without a last export.
        if (c.last_export) t.session().library.prefs.last_export = zorva::json::Boxed(*c.last_export);
        t.settle();
        ASSERT_EQ(t.drawn("button:slideshowUseExportWatermark"), c.offered);
        if (!c.offered) continue;
        t.take();
        ASSERT_TRUE(t.click("button:slideshowUseExportWatermark"));
        // The value is passed on in the form the export had, so plain text stays plain text and is
        // not turned into an object first.
        EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.overlays", {{"watermark", (*c.last_export)["watermark"]}}}}));
    }
    // After a real export, its parameters are the library's last export.
    Slides t;
    mark_on(t.app);
    // Emptied first, so that the check after the export can be met by that export alone.
    t.session().library.prefs.last_export.reset();
    zorva_test::TempDir out;
    // The export writes through this service. A stream that failed is turned into an error with
    // the path in it, which the assertion on `exported` then prints.
    t.app.services().write_file = [](std::string_view path, std::span<const std::uint8_t> bytes) -> Outcome {
        std::ofstream file{std::string(path), std::ios::binary};
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) return std::unexpected(std::string(path) + ": can't be written");
        return {};
    };
    t.session().library.view.active = t.photo_ids().front();
    // A long edge of 64 keeps the render small; what matters here is the parameters that the
    // export leaves behind, not the picture.
    const auto exported = t.app.run_typed(
        "app.export", json{{"dir", out.path().string()}, {"format", "jpeg"}, {"longEdge", 64}, {"watermark", mark_object}});
    ASSERT_TRUE(exported) << exported.error().message;
    ASSERT_TRUE(t.session().library.prefs.last_export);
    t.settle();
    t.take();
    ASSERT_TRUE(t.click("button:slideshowUseExportWatermark"));
    const auto sent = t.take();
    ASSERT_EQ(sent.size(), 1u);
    // Compared with what the library kept and not with `mark_object`, so the test doesn't depend
    // on how the export stores it. The first star opens the optional and the second the box around
    // the JSON.
    EXPECT_EQ(sent[0].params, (json{{"watermark", (**t.session().library.prefs.last_export)["watermark"]}}));
    // The patch must also have been understood: the text and the anchor are read back from the
    // settings as values.
    EXPECT_EQ(overlays(t.app).watermark.text, "© Ann Lee");
    EXPECT_EQ(overlays(t.app).watermark.anchor, engine::export_::Anchor::TopLeft);
}

TEST(SlideOverlaysSection, EscapeInAFieldSendsNothing) {
    Slides t;
    two_texts(t.app);
    // Starting from an empty text makes it plain whether anything of the typed "{iso}" is left, in
    // the settings or in the field.
    overlays(t.app).texts[0].text = "";
    t.settle();
    t.take();
    t.type_into("field:slideshowText0", "{iso}");
    t.key(GLFW_KEY_ESCAPE);
    // One more frame after the key, so that a patch sent late, when the field loses its focus,
    // would still be caught.
    t.frame();
    EXPECT_TRUE(t.take().empty());
    EXPECT_EQ(overlays(t.app).texts[0].text, "");
    EXPECT_EQ(t.field_text("field:slideshowText0"), "");
}

TEST(SlideOverlaysSection, WarningsOfTheOverlaySettings) {
    Slides t;
    plate_on(t.app);
    overlays(t.app).identity_plate.image = "/nowhere/logo.png";
    // `{title}` is a known placeholder and brings no warning of its own, so the misspelt one
    // accounts for the second of the two.
    overlays(t.app).texts = {TextOverlay{.text = "{title} {typo}"}};
    t.settle();
    // The expected texts come from the settings themselves, the plate's first and then those of
    // the overlays. The loop at the end asks the panel to show the same words, so rewording a
    // warning needs no change there.
    const auto warnings = overlays(t.app).warnings(zorva::engine::export_::logos());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("/nowhere/logo.png"), std::string::npos);
    EXPECT_NE(warnings[1].find("{typo}"), std::string::npos);
    for (const std::string& w : warnings) EXPECT_TRUE(t.label(w)) << w;
}

}  // namespace
}  // namespace zorva::ui::slide_overlays_cases
