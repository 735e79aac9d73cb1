// The Info tab drawn in the tools panel over photos the test makes, driven by scripted input:
// the camera card, the summary's stars and label dots, the text fields, the copyright status,
// the GPS field with its map row, the file rows and the availability line. Every command is
// recorded and run by the engine.

#include <GLFW/glfw3.h>

#include <algorithm>

#include "panels/right/right_fixture.h"
#include "zorva/engine/files/availability.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/right/info.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::right_info {
namespace {

using namespace testing_support::right_panel;
using state::RightPanel;
using testing_support::Sent;

// Photo 1 becomes the active and the only selected photo, so the list must contain one with id 1.
// EXPECT is used because ASSERT can't return from a function that has a result.
engine::Session session_with(std::vector<zm::Photo> photos) {
    engine::Session s;
    for (auto& p : photos) EXPECT_TRUE(s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)}));
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    return s;
}

// Starts from the plain test photo, so each test states just the fields it depends on.
zm::Photo described(std::uint64_t id, const std::function<void(zm::Photo&)>& change) {
    zm::Photo p = jpeg_photo(id);
    change(p);
    return p;
}

// The tab alone in a column tall enough for all of it.
struct InfoTab : Panel {
    // The base class is built first with its own state; the tab is then chosen and drawn, so a
    // test can look up widgets as soon as the constructor returns.
    explicit InfoTab(engine::Session s) : Panel(std::move(s), 1900) {
        app.state().right = RightPanel::Info;
        frames(2);
    }
    // Reads the engine's catalog and not what is drawn. The pointer is not checked, so the id must
    // be in the catalog.
    const zm::Photo& photo(std::uint64_t id) const { return *app.session().library.catalog.find_photo(zm::PhotoId{id}); }
    // The text a field shows, as the accessibility list gives it.
    std::string field_text(std::string_view caption) const {
        const kit::WidgetInfo* w = listed(kit::Role::TextInput, caption);
        // Throws instead of returning an empty text, because an empty field is a valid result in
        // several tests and must not be mistaken for a missing one.
        if (!w || !w->value) throw std::runtime_error("no field " + std::string(caption));
        return *w->value;
    }
    // A key pressed in one frame; the next lets it go, so that a second press is a new one.
    void key(int code) {
        frame({shell::Key{code, true, false, {}, std::nullopt}, shell::Key{code, false, false, {}, std::nullopt}});
        frame();
    }
    // A click at the right end of the field (the cursor goes after its text), then `text` typed.
    void type_into(std::string_view name, std::string text) {
        // The point is 3 in from the right edge and 8 below the top, which puts it on the first
        // row even in a field of two rows. Move, press and release take a frame each, as with a
        // real click. With an empty `text` the field only gets the focus and the cursor.
        const kit::Rect r = widget(name).rect;
        const float x = r.max.x - 3, y = r.min.y + 8;
        frame({shell::PointerMoved{x, y}});
        frame({shell::PointerButton{x, y, shell::Button::primary, true, {}}});
        frame({shell::PointerButton{x, y, shell::Button::primary, false, {}}});
        if (!text.empty()) frame({shell::Text{std::move(text)}});
    }
    // A click on the tab's header, where nothing takes it.
    void click_away() {
        // Clicking elsewhere takes the focus from a field, and that is one of the two ways an edit
        // ends, so tests call this to have pending text sent.
        frame({shell::PointerMoved{200, 20}});
        frame({shell::PointerButton{200, 20, shell::Button::primary, true, {}}});
        frame({shell::PointerButton{200, 20, shell::Button::primary, false, {}}});
        frames(2);
    }
    // Keeps the order of the matching commands, and lets a test ignore others that were recorded
    // between them.
    std::vector<Sent> sent_named(std::string_view id) const {
        std::vector<Sent> out;
        for (const auto& s : sent)
            if (s.id == id) out.push_back(s);
        return out;
    }
    bool labels_in_order(const std::vector<std::string>& wanted) const {
        const auto all = labels();
        // std::search looks for an unbroken run: the wanted labels must follow each other
        // directly, so a label drawn between two of them fails the check.
        return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
    }
};

// ---- the camera card ----------------------------------------------------------------------

TEST(InfoCameraCard, APhotoWithoutCameraDataShowsOnlyItsSizeRowAndBadge) {
    InfoTab f(session_with({described(1, [](zm::Photo& p) {
        // 1023 is the last size below 1024 and is still written in bytes. The format is stored in
        // lower case and the badge shows it in capitals.
        p.file_size = 1023;
        p.format = "dng";
    })}));
    EXPECT_TRUE(f.labels_in_order({"600 \u00d7 400  \u00b7  1023 B", "DNG"}));
    // With no exposure value at all the whole grid is left out, whereas a single known value
    // brings all its rows.
    for (const char* absent : {"Focal length", "ISO", "Focus"}) EXPECT_FALSE(f.shows_label(absent)) << absent;
    EXPECT_FALSE(f.has("info:focus"));
}

// ISO alone is enough to draw the four rows, and each missing value shows a dash, so the grid
// keeps its shape from photo to photo.
TEST(InfoCameraCard, TheExposureGridAlwaysHasItsFourRows) {
    const struct {
        std::function<void(zm::Meta&)> meta;
        std::vector<std::string> grid;
    } cases[] = {
        {[](zm::Meta& m) { m.iso = 200; },
         {"Focal length", "\u2014", "Shutter speed", "\u2014", "Aperture", "\u2014", "ISO", "200"}},
        {[](zm::Meta& m) {
             // 24.96 is rounded to 25, the shutter text gets its unit added, and 11.0 loses its
             // decimals.
             m.focal_mm = 24.96f;
             m.shutter = "1/250";
             m.aperture = 11.0f;
         },
         {"Focal length", "25 mm", "Shutter speed", "1/250 sec", "Aperture", "f / 11", "ISO", "\u2014"}},
    };
    for (const auto& c : cases) {
        InfoTab f(session_with({described(1, [&](zm::Photo& p) { c.meta(p.meta); })}));
        EXPECT_TRUE(f.labels_in_order(c.grid)) << ::testing::PrintToString(f.labels());
    }
}

TEST(InfoCameraCard, CameraLensAndFocusLines) {
    const std::string lens = "An Extraordinarily Long Lens Name 24-70mm F2.8 GM II OSS Macro Edition";
    InfoTab f(session_with({described(1, [&](zm::Photo& p) {
        p.meta.camera = "Canon EOS R5";
        p.meta.lens = lens;
        // A focus point with none of its details filled in still gets a row, with the general text
        // "Focus point" in place of a description.
        p.meta.focus = meta::focus::FocusPoint{};
    })}));
    EXPECT_TRUE(f.labels_in_order({"Canon EOS R5", lens}));
    EXPECT_TRUE(f.labels_in_order({"Focus", "Focus point"}));
    ASSERT_TRUE(f.has("info:focus"));
    const kit::WidgetInfo* camera = f.listed(kit::Role::Label, "Canon EOS R5");
    // The label is looked up by the whole lens name: the accessibility list keeps the full text
    // although the drawn line is cut.
    const kit::WidgetInfo* cut = f.listed(kit::Role::Label, lens);
    ASSERT_TRUE(camera && cut);
    // One line, ending inside the card.
    EXPECT_FLOAT_EQ(cut->rect.height(), camera->rect.height());
    EXPECT_LE(cut->rect.max.x, 270 - 22 - 12);
}

// ---- the summary --------------------------------------------------------------------------

TEST(InfoSummary, AnIdTheCatalogLacksDrawsNothing) {
    InfoTab f(session_of(1));
    // Calls the tab's body directly, past the host, which would draw its own empty screen for a
    // photo the catalog lacks. The constructor has already drawn a full tab, so the frames that
    // follow must leave nothing of it.
    f.draw = [&f](kit::Ui& ui) { panels::right::info(f.app, ui, zm::PhotoId{42}); };
    f.frames(2);
    EXPECT_TRUE(f.registry.empty());
    EXPECT_TRUE(f.labels().empty());
}

// The dots work as switches: clicking the one already set sends "none" and clears the label, while
// another dot replaces it without a clearing step between.
TEST(InfoSummary, LabelDotsSetOrClearTheLabel) {
    const struct {
        const char* dot;
        const char* sent;
        std::optional<zm::ColorLabel> after;
    } cases[] = {
        {"label:red", "none", std::nullopt},
        {"label:blue", "blue", zm::ColorLabel::Blue},
    };
    for (const auto& c : cases) {
        InfoTab f(session_with({described(1, [](zm::Photo& p) { p.label = zm::ColorLabel::Red; })}));
        EXPECT_TRUE(f.shows_label("Red"));
        f.click(c.dot);
        EXPECT_EQ(f.sent, (std::vector<Sent>{{"photo.label", {{"label", c.sent}}}})) << c.dot;
        EXPECT_EQ(f.photo(1).label, c.after) << c.dot;
    }
}

TEST(InfoSummary, AStarRatesEverySelectedPhoto) {
    InfoTab f(session_of(3));
    // The command carries no ids, so the engine applies it to the selection. Widening the
    // selection to three photos is what makes one click rate all of them.
    f.app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    f.frames(2);
    f.click("star:info:4");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"photo.rate", {{"rating", 4}}}}));
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(f.photo(id).rating, 4) << id;
}

// The name is looked up through copy_of. Photo 1 is in the catalog and gives "1.jpg"; 99 is not,
// and the line says so instead of leaving the name empty.
TEST(InfoSummary, AVirtualCopyNamesItsOriginalOrARemovedPhoto) {
    const struct {
        std::uint64_t original;
        const char* line;
    } cases[] = {
        {1, "Virtual copy \u201cWarm\u201d of 1.jpg"},
        {99, "Virtual copy \u201cWarm\u201d of a removed photo"},
    };
    for (const auto& c : cases) {
        engine::Session s = session_with({jpeg_photo(1), described(2, [&](zm::Photo& p) {
                                              p.copy_of = zm::PhotoId{c.original};
                                              p.copy_name = "Warm";
                                          })});
        // session_with made photo 1 active, so the copy has to be chosen here for the tab to
        // describe it.
        s.library.view.active = zm::PhotoId{2};
        s.library.view.selection = {zm::PhotoId{2}};
        InfoTab f(std::move(s));
        EXPECT_TRUE(f.shows_label(c.line)) << ::testing::PrintToString(f.labels());
    }
}

TEST(InfoSummary, APreviewOnlyPhotoShowsTheNoticeWhoseButtonReloadsIt) {
    InfoTab f(session_with({described(1, [](zm::Photo& p) { p.preview_only = "Sony ARW 4.0 (lossless)"; })}));
    // Every command is answered with a null result in place of the engine, so the click is
    // recorded without reading any file.
    testing_support::answer_commands(f.app, [](std::string_view, const json&) -> std::optional<std::expected<json, CommandError>> {
        return json(nullptr);
    });
    ASSERT_TRUE(f.has("notice:previewOnly:info"));
    f.click("button:reloadPreviewOnly:info");
    // Unlike the rating, a reload names its photo, so it doesn't depend on what is selected.
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"photo.reload", {{"ids", {1}}}}}));
    InfoTab plain(session_of(1));
    EXPECT_FALSE(plain.has("notice:previewOnly:info"));
}

// ---- the text fields ----------------------------------------------------------------------

using Steps = std::function<void(InfoTab&)>;

// Each case checks four things: the commands sent, the stored title, the stored caption and the
// text the title field shows afterwards. An edit that looks right in the field but never reached
// the catalog therefore fails.
TEST(InfoFields, EditsEndWithEnterOrByLeavingAndSendOnlyAChange) {
    const struct {
        const char* what;
        Steps steps;
        std::vector<Sent> sent;
        std::string title, caption;
    } cases[] = {
        {"Enter in a one-line field",
         [](InfoTab& f) {
             f.type_into("field:title", " at Dusk");
             f.key(GLFW_KEY_ENTER);
             // The first Enter ends the edit and sends it; the second must not send the same text
             // again, which the single expected command proves.
             f.key(GLFW_KEY_ENTER);
             f.frames(2);
         },
         {{"photo.setMeta", {{"title", "Old at Dusk"}}}}, "Old at Dusk", "Line"},
        {"Enter in a two-row field breaks the line; leaving sends it",
         [](InfoTab& f) {
             f.type_into("field:caption", "");
             f.key(GLFW_KEY_ENTER);
             f.frame({shell::Text{"Two"}});
             // Enter has only added a line break so far, so nothing may have been sent before the
             // field is left.
             EXPECT_TRUE(f.sent.empty());
             f.click_away();
         },
         {{"photo.setMeta", {{"caption", "Line\nTwo"}}}}, "Old", "Line\nTwo"},
        {"Escape puts the text back",
         [](InfoTab& f) {
             f.type_into("field:title", "X");
             f.key(GLFW_KEY_ESCAPE);
             // Leaving would normally send the pending text. After Escape there is no difference
             // from the stored title, and no command follows.
             f.click_away();
             EXPECT_EQ(f.field_text("Title"), "Old");
         },
         {}, "Old", "Line"},
        {"clearing and leaving sends the empty text",
         [](InfoTab& f) {
             f.type_into("field:title", "");
             // One Backspace for each letter of "Old". An emptied field counts as a change and
             // clears the title, unlike a field that was only clicked.
             for (int i = 0; i < 3; ++i) f.key(GLFW_KEY_BACKSPACE);
             f.click_away();
         },
         {{"photo.setMeta", {{"title", ""}}}}, "", "Line"},
        {"an unchanged text sends nothing",
         [](InfoTab& f) {
             f.type_into("field:title", "");
             f.click_away();
         },
         {}, "Old", "Line"},
    };
    for (const auto& c : cases) {
        InfoTab f(session_with({described(1, [](zm::Photo& p) {
            p.meta.title = "Old";
            p.meta.caption = "Line";
        })}));
        c.steps(f);
        EXPECT_EQ(f.sent, c.sent) << c.what;
        EXPECT_EQ(f.photo(1).meta.title, c.title) << c.what;
        EXPECT_EQ(f.photo(1).meta.caption, c.caption) << c.what;
        EXPECT_EQ(f.field_text("Title"), c.title) << c.what;
    }
}

TEST(InfoFields, EachFieldKeepsItsOwnPendingText) {
    InfoTab f(session_with({described(1, [](zm::Photo& p) {
        p.meta.title = "T";
        p.meta.creator = "Ann";
    })}));
    f.type_into("field:title", "itle");
    // The typed text shows at once, before any command is sent, while Creator goes on showing its
    // stored value; a pending text shared by the fields would appear in both.
    EXPECT_EQ(f.field_text("Title"), "Title");
    EXPECT_EQ(f.field_text("Creator"), "Ann");
    // Moving into Creator ends the Title edit; Creator starts from its own text.
    f.type_into("field:creator", "e");
    f.key(GLFW_KEY_ENTER);
    f.frames(2);
    // The order matters: the Title command comes from clicking into Creator, before Enter ends the
    // Creator edit.
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"photo.setMeta", {{"title", "Title"}}}, {"photo.setMeta", {{"creator", "Anne"}}}}));
    EXPECT_EQ(f.photo(1).meta.title, "Title");
    EXPECT_EQ(f.photo(1).meta.creator, "Anne");
}

// The field starts from the active photo's "A", so typing "nn" gives "Ann". That whole text, not
// just the typed letters, is written to the other two photos as well.
TEST(InfoFields, ACreatorEditReachesEverySelectedPhoto) {
    InfoTab f(session_with({described(1, [](zm::Photo& p) { p.meta.creator = "A"; }), jpeg_photo(2), jpeg_photo(3)}));
    f.app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    f.frames(2);
    f.type_into("field:creator", "nn");
    f.key(GLFW_KEY_ENTER);
    f.frames(2);
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"photo.setMeta", {{"creator", "Ann"}}}}));
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(f.photo(id).meta.creator, "Ann") << id;
    EXPECT_EQ(f.field_text("Creator"), "Ann");
}

// What is typed for one photo stays with it when another becomes active before the edit ends.
TEST(InfoFields, AnEditEndedAfterTheActivePhotoChangedGoesToThePhotoItWasBegunFor) {
    const struct {
        const char* field;
        // The name of the value inside the command, which also tells the two kinds of case apart
        // below.
        const char* key;
        Steps end;
    } cases[] = {
        {"field:title", "title", [](InfoTab& f) { f.click_away(); }},
        {"field:title", "title", [](InfoTab& f) { f.key(GLFW_KEY_ENTER); f.frames(2); }},
        {"field:gps", "gps", [](InfoTab& f) { f.click_away(); }},
    };
    for (const auto& c : cases) {
        InfoTab f(session_with({jpeg_photo(1), described(2, [](zm::Photo& p) { p.meta.title = "Bee"; })}));
        f.type_into(c.field, c.key == std::string_view("gps") ? "10, 20" : "Alpha");
        // Selecting through the engine changes the active photo without a click in the window, so
        // the field keeps its focus and the edit is still open.
        ASSERT_TRUE(f.app.session().execute("library.select", {{"ids", {2}}, {"active", 2}})) << c.field;
        // One frame is drawn with photo 2 active before the edit ends. Here the field must not
        // take over photo 2's text for the pending edit.
        f.frame();
        c.end(f);
        const std::string typed = c.key == std::string_view("gps") ? "10, 20" : "Alpha";
        // The command now names photo 1 in its ids. Without them the engine would write "Alpha" to
        // the selected photo, which is photo 2 by this time.
        EXPECT_EQ(f.sent_named("photo.setMeta"),
                  (std::vector<Sent>{{"photo.setMeta", {{c.key, typed}, {"ids", {1}}}}}))
            << c.key;
        if (c.key == std::string_view("gps")) {
            ASSERT_TRUE(f.photo(1).meta.gps);
            EXPECT_EQ(f.photo(1).meta.gps->first.get(), 10);
            EXPECT_FALSE(f.photo(2).meta.gps);
        } else {
            EXPECT_EQ(f.photo(1).meta.title, "Alpha");
            EXPECT_EQ(f.photo(2).meta.title, "Bee");
            // With the edit ended, the field goes back to the active photo's own title and not to
            // the text just sent.
            EXPECT_EQ(f.field_text("Title"), "Bee");
        }
    }
}

// ---- the copyright status -----------------------------------------------------------------

TEST(InfoCopyrightStatus, OnlyAnotherStatusIsSent) {
    // A photo starts as Unknown, so choosing "unknown" is no change and sends nothing. The other
    // choice is one command, and it reaches both selected photos.
    const struct {
        const char* choice;
        std::vector<Sent> sent;
        zm::CopyrightStatus after;
    } cases[] = {
        {"copyrightStatus:publicDomain", {{"photo.setMeta", {{"copyrightStatus", "publicDomain"}}}},
         zm::CopyrightStatus::PublicDomain},
        {"copyrightStatus:unknown", {}, zm::CopyrightStatus::Unknown},
    };
    for (const auto& c : cases) {
        InfoTab f(session_with({jpeg_photo(1), jpeg_photo(2)}));
        f.app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}};
        f.click("field:copyrightStatus");
        // The choices are registered once the first click has opened the list. A list that stayed
        // shut stops the test here with the name of the choice.
        ASSERT_TRUE(f.has(c.choice)) << c.choice;
        f.click(c.choice);
        EXPECT_EQ(f.sent, c.sent) << c.choice;
        for (std::uint64_t id : {1, 2}) EXPECT_EQ(f.photo(id).meta.copyright_status, c.after) << c.choice;
    }
}

TEST(InfoCopyrightStatus, TheClosedDropDownShowsTheActivePhotosStatus) {
    InfoTab f(session_with({described(1, [](zm::Photo& p) { p.meta.copyright_status = zm::CopyrightStatus::Copyrighted; }),
                            jpeg_photo(2)}));
    // The closed drop-down is listed under the status it shows, so finding it by that text is the
    // check.
    EXPECT_TRUE(f.listed(kit::Role::ComboBox, "Copyrighted"));
    f.app.session().library.view.active = zm::PhotoId{2};
    f.app.session().library.view.selection = {zm::PhotoId{2}};
    f.frames(2);
    EXPECT_TRUE(f.listed(kit::Role::ComboBox, "Unknown"));
}

// ---- GPS ----------------------------------------------------------------------------------

TEST(InfoGps, TheFieldSendsTheTrimmedTextWhenItChanged) {
    const struct {
        const char* what;
        std::optional<std::pair<double, double>> before;
        std::string typed;  // after clearing the field
        std::vector<Sent> sent;
        std::optional<double> lat_after;
    } cases[] = {
        {"a new position", std::nullopt, "  51.5072, -0.1276 ", {{"photo.setMeta", {{"gps", "51.5072, -0.1276"}}}}, 51.5072},
        {"the same numbers with spaces around", std::pair{51.5072, -0.1276}, "  51.507200, -0.127600   ", {}, 51.5072},
        {"cleared", std::pair{51.5072, -0.1276}, "", {{"photo.setMeta", {{"gps", ""}}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        InfoTab f(session_with({described(1, [&](zm::Photo& p) {
            if (c.before) p.meta.gps = *zm::finite_pair(c.before->first, c.before->second, "gps");
        })}));
        // The field writes six decimals, so a stored position takes 20 characters and as many
        // Backspaces to clear; without a position there is nothing to delete.
        const std::size_t shown = c.before ? std::string("51.507200, -0.127600").size() : 0;
        f.type_into("field:gps", "");
        for (std::size_t i = 0; i < shown; ++i) f.key(GLFW_KEY_BACKSPACE);
        if (!c.typed.empty()) f.frame({shell::Text{c.typed}});
        f.click_away();
        EXPECT_EQ(f.sent, c.sent) << c.what;
        const auto& gps = f.photo(1).meta.gps;
        EXPECT_EQ(gps ? std::optional(gps->first.get()) : std::nullopt, c.lat_after) << c.what;
        // The map button, the place button and the readable position are tied to a stored
        // position, so all three must go when the field is cleared.
        EXPECT_EQ(f.has("button:showOnMap"), c.lat_after.has_value()) << c.what;
        EXPECT_EQ(f.has("button:fillLocation"), c.lat_after.has_value()) << c.what;
        EXPECT_EQ(f.field_text("GPS"), c.lat_after ? "51.507200, -0.127600" : "") << c.what;
        // This label has five decimals and letters for the hemispheres: the longitude -0.1276
        // becomes 0.12760° W, while the field keeps the sign and six decimals.
        EXPECT_EQ(f.shows_label("51.50720° N, 0.12760° W"), c.lat_after.has_value()) << c.what;
    }
}

TEST(InfoGps, AnUnreadableTextShowsTheHandlersMessageAndKeepsThePosition) {
    InfoTab f(session_with({described(1, [](zm::Photo& p) { p.meta.gps = *zm::finite_pair(1, 2, "gps"); })}));
    // Typed behind the shown text, ".5" gives "1.000000, 2.000000.5", which has one decimal point
    // too many to be read as a number.
    f.type_into("field:gps", ".5");
    f.click_away();
    // The field doesn't judge the text itself: the command is sent, and the refusal comes from its
    // handler.
    ASSERT_EQ(f.sent.size(), 1u);
    const auto& toast = f.app.state().runtime.toast;
    ASSERT_TRUE(toast);
    EXPECT_NE(toast->text.find("can't read `1.000000, 2.000000.5` as coordinates"), std::string::npos) << toast->text;
    // This toast ends 1.4 after the input time, much sooner than the error toasts of the failure
    // tests, which last 6.
    EXPECT_NEAR(toast->until - f.app.input_time(), 1.4, 1e-9);
    ASSERT_TRUE(f.photo(1).meta.gps);
    EXPECT_EQ(f.photo(1).meta.gps->first.get(), 1);
    // The refused text is not kept: the field shows the stored position again.
    EXPECT_EQ(f.field_text("GPS"), "1.000000, 2.000000");
}

TEST(InfoGps, ShowOnMapOpensTheLinkAndAFailureIsToasted) {
    for (const bool fails : {false, true}) {
        InfoTab f(session_with({described(1, [](zm::Photo& p) { p.meta.gps = *zm::finite_pair(51.5072, -0.1276, "gps"); })}));
        std::vector<std::string> opened;
        f.app.services().open_link = [&](std::string_view url) -> Outcome {
            // The address arrives as a view, so it is copied to outlast the call.
            opened.emplace_back(url);
            if (fails) return std::unexpected(std::string("no browser"));
            return {};
        };
        f.click("button:showOnMap");
        EXPECT_EQ(opened, (std::vector<std::string>{
                              "https://www.openstreetmap.org/?mlat=51.507200&mlon=-0.127600#map=15/51.507200/-0.127600"}));
        // A browser that opened is its own sign of success, so a toast appears only when the
        // service reports an error.
        EXPECT_EQ(f.app.state().runtime.toast.has_value(), fails);
    }
}

TEST(InfoGps, FillLocationRunsThePlaceNameLookupAndToastsItsFailure) {
    InfoTab f(session_with({described(1, [](zm::Photo& p) { p.meta.gps = *zm::finite_pair(51.5072, -0.1276, "gps"); })}));
    testing_support::answer_commands(f.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        // Only the lookup is refused. Returning nullopt leaves every other command to the engine.
        if (id == "metadata.reverseGeocode") return std::unexpected(CommandError{"no place names installed"});
        return std::nullopt;
    });
    f.click("button:fillLocation");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"metadata.reverseGeocode", json::object()}}));
    ASSERT_TRUE(f.app.state().runtime.toast);
    EXPECT_EQ(f.app.state().runtime.toast->text, "no place names installed");
    EXPECT_NEAR(f.app.state().runtime.toast->until - f.app.input_time(), 6, 1e-9);
}

// ---- failures ---------------------------------------------------------------------------

TEST(InfoFailures, ACommandAClickStartedShowsItsFailureAsAnErrorToast) {
    const struct {
        const char* command;
        Steps act;
    } cases[] = {
        {"photo.label", [](InfoTab& f) { f.click("label:blue"); }},
        {"photo.rate", [](InfoTab& f) { f.click("star:info:2"); }},
        {"photo.setMeta",
         [](InfoTab& f) {
             f.type_into("field:title", "New");
             f.key(GLFW_KEY_ENTER);
         }},
        {"dialog.rename", [](InfoTab& f) { f.click("icon:infoRename"); }},
    };
    for (const auto& c : cases) {
        InfoTab f(session_of(1));
        // The handler captures its own copy of the name, so it doesn't depend on the case it was
        // made from.
        const std::string refused = c.command;
        testing_support::answer_commands(f.app, [refused](std::string_view id,
                                         const json&) -> std::optional<std::expected<json, CommandError>> {
            if (id == refused) return std::unexpected(CommandError{"the library is read-only"});
            return std::nullopt;
        });
        c.act(f);
        ASSERT_TRUE(f.app.state().runtime.toast) << c.command;
        EXPECT_EQ(f.app.state().runtime.toast->text, "the library is read-only") << c.command;
        EXPECT_NEAR(f.app.state().runtime.toast->until - f.app.input_time(), 6, 1e-9) << c.command;
        // Matters for the photo.setMeta case: the refused "New" must not have reached the catalog.
        EXPECT_EQ(f.photo(1).meta.title, "") << c.command;
    }
}

// ---- file rows, culling and availability --------------------------------------------------

TEST(InfoRows, TheFileButtonsRunTheirDialogs) {
    const struct {
        const char* button;
        const char* command;
    } cases[] = {
        {"icon:infoRename", "dialog.rename"},
        {"icon:editCaptureTime", "dialog.captureTime"},
        {"button:allMetadata", "dialog.allMetadata"},
    };
    for (const auto& c : cases) {
        InfoTab f(session_of(1));
        f.click(c.button);
        // The whole list of commands is compared, so a button that ran anything beside its dialog
        // would fail.
        EXPECT_EQ(f.sent_ids(), std::vector<std::string>{c.command}) << c.button;
        // Nothing replaces the engine here, so the dialog has to open for real; the status text is
        // printed to explain why it did not.
        EXPECT_TRUE(f.app.state().dialog) << c.button << ": " << f.app.state().runtime.status;
    }
}

TEST(InfoRows, TheRevealButtonShowsOnlyWhenTheFileCanBeRevealed) {
    // Without a reveal service there is no way to show the file, and the button is left out rather
    // than drawn without effect.
    InfoTab without(session_of(1));
    EXPECT_FALSE(without.has("icon:infoReveal"));
    InfoTab f(session_of(1));
    std::vector<std::string> revealed;
    f.app.services().reveal = [&](std::string_view path) -> Outcome {
        revealed.emplace_back(path);
        return {};
    };
    // The constructor drew its frames before the service was set, so the button needs new frames
    // before it can be clicked.
    f.frames(2);
    f.click("icon:infoReveal");
    EXPECT_EQ(f.sent_ids(), std::vector<std::string>{"app.showInFinder"});
    // The command by itself proves little; the count shows that it went on to the service exactly
    // once.
    EXPECT_EQ(revealed.size(), 1u);
}

TEST(InfoRows, ADemoPhotoNamesItselfGeneratedAndHasNoAvailabilityLine) {
    engine::Session s = session_with({zm::Photo::create(zm::PhotoId{1}, zm::Source::demo(3), "Demo 3.jpg", "JPG", 600, 400,
                                                        "2026-01-02T03:04:05")});
    s.library.sources.smart_previews_dir = "/smart";
    // Every path is reported as present, which would give a photo from a file the line "Smart
    // preview available". That it is missing therefore comes from the photo being a demo one.
    s.media.availability() = engine::Availability([](std::string_view) { return true; });
    InfoTab f(std::move(s));
    EXPECT_TRUE(f.shows_label("Generated demo photo"));
    EXPECT_FALSE(f.shows_label("Smart preview available"));
    EXPECT_FALSE(f.has("icon:infoReveal"));
}

// The original decides first: when it is away the line tells whether a smart preview can stand in,
// and when it is there the line appears only if a preview exists too. With the original there and
// no preview, no line is drawn.
TEST(InfoRows, TheAvailabilityLineForOfflineOriginalsAndSmartPreviews) {
    const struct {
        bool original_there, smart_there, flat_only;
        std::optional<std::string> line;
    } cases[] = {
        {false, true, false, "Original offline \u00b7 editing the smart preview"},
        {false, true, true, "Original offline \u00b7 editing the smart preview"},
        {false, false, false, "Original offline \u00b7 no smart preview"},
        {true, true, false, "Smart preview available"},
        {true, false, false, std::nullopt},
    };
    const char* lines[] = {"Original offline \u00b7 editing the smart preview", "Original offline \u00b7 no smart preview",
                           "Smart preview available"};
    for (const auto& c : cases) {
        engine::Session s = session_of(1);
        s.library.sources.smart_previews_dir = "/smart";
        // Read before the session is moved into the panel, and copied into the check below, which
        // needs it for as long as the panel draws.
        const std::string original = s.library.catalog.find_photo(zm::PhotoId{1})->source.as_file()->path;
        s.media.availability() = engine::Availability([&c, original](std::string_view path) {
            if (path == original) return c.original_there;
            if (!path.starts_with("/smart/") || !c.smart_there) return false;
            // The sharded file sits one folder deeper than the older flat one.
            const bool sharded = std::ranges::count(path, '/') == 3;
            return c.flat_only ? !sharded : sharded;
        });
        InfoTab f(std::move(s));
        // All three texts are tried in each case, so the expected one must show and the other two
        // must not. An empty expected line equals none of them, which demands that no text shows.
        for (const char* l : lines)
            EXPECT_EQ(f.shows_label(l), c.line == l) << l << " for " << c.original_there << c.smart_there << c.flat_only;
    }
}

TEST(InfoRows, TheCullingLineShowsWithAnAnalysis) {
    // The line gives whole numbers: 64.2 becomes 64, and the share 0.021 becomes 2%.
    InfoTab f(session_with({described(1, [](zm::Photo& p) { p.analysis = *zm::Analysis::make(64.2f, 0.021f, 7, true); })}));
    EXPECT_TRUE(f.shows_label("Focus 64 \u00b7 2% clipped \u00b7 best of its burst"));
}

}  // namespace
}  // namespace zorva::ui::right_info
