// The Import tab over a session of raw photos: the camera list, every control sending its
// exact parameters only when it changes something, the missing preset, the trimmed text
// fields and the Auto Import album following a library switch.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "panels/settings/tabs_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/ui/panels/settings/import_tab.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using testing_support::Sent;
using testing_support::SettingsTabs;
namespace settings = panels::settings;

// With raw false the photo is a JPG and keeps the kind that create gave it, which makes it a photo
// the camera list must pass over.
zm::Photo shot(std::uint64_t id, std::string camera, bool raw = true) {
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/nowhere/" + std::to_string(id) + (raw ? ".cr3" : ".jpg")),
                               std::to_string(id), raw ? "CR3" : "JPG", 60, 40, "2026-01-02T03:04:05");
    if (raw) p.kind = zm::MediaKind::Raw;
    p.meta.camera = std::move(camera);
    return p;
}

// Applies the photos straight to the catalog of a session that has opened no library, so nothing
// touches the disk. The results are dropped, so callers should pass distinct ids.
engine::Session session_with(const std::vector<zm::Photo>& photos) {
    engine::Session s;
    for (const auto& p : photos) (void)s.library.catalog.apply(catalog::ops::AddPhoto{p});
    return s;
}

ZorvaApp app_with(engine::Session session) { return ZorvaApp(std::move(session), Services{}); }

// Photos 2, 5 and 6 differ only in case and share one row. Photo 3 has no camera name and photo 4
// isn't raw, so neither gives a row.
TEST(ImportCameras, RawCamerasAndStoredDefaultsOnceEach) {
    const auto s = session_with({shot(1, "NIKON Z 6"), shot(2, "Canon EOS R5"), shot(3, ""), shot(4, "Sony A7 IV", false),
                                 shot(5, "Canon EOS R5"), shot(6, "canon eos r5")});
    engine::import::ImportDefaults defaults;
    // The number in an expected row is an index into this list. Entries 0 and 2 name the same
    // camera and the first wins, so its row holds 0. Entry 1 has a row although no photo uses that
    // camera, and a camera without an entry holds nullopt.
    defaults.cameras = {{"CANON EOS R5", std::string("user.warm")}, {"Fujifilm X-T5", std::nullopt}, {"canon eos r5", std::nullopt}};
    // The rows are in order of name and not of photo: photo 1's camera comes last. The spelling is
    // that of the photos, not the capitals of entry 0.
    EXPECT_EQ(settings::cameras(s.library.catalog, defaults),
              (std::vector<settings::CameraRow>{{"Canon EOS R5", 0}, {"Fujifilm X-T5", 1}, {"NIKON Z 6", std::nullopt}}));
    EXPECT_TRUE(settings::cameras(session_with({shot(1, "Sony A7 IV", false)}).library.catalog, {}).empty());
}

// The constructor drops whatever was recorded while the tab was being set up, so each test's first
// take starts from its own actions.
struct ImportTab : SettingsTabs {
    explicit ImportTab(std::vector<zm::Photo> photos = {shot(1, "Canon EOS R5"), shot(2, "NIKON Z 6")})
        : SettingsTabs("import", app_with(session_with(photos))) {
        take();
    }
    // Refers to the live preferences of the session. Writing here sends no command, so draw a
    // frame before checking the tab; reading after a click shows what the engine stored.
    engine::import::ImportDefaults& defaults() { return app.session().library.prefs.import_defaults; }
    // Finds the named item first, then the combo box widget whose top left corner is the same,
    // because the shown text is held by the widget. If the name isn't drawn, the text returned
    // says so and appears in the failed comparison.
    std::string combo_text(std::string_view name) {
        const auto* at = find(name);
        if (!at) return "<" + std::string(name) + " not drawn>";
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::ComboBox && w.rect.min.x == at->rect.min.x && w.rect.min.y == at->rect.min.y)
                return w.value.value_or("");
        return "";
    }
    // Opens the combo and clicks the popup's entry `label`.
    void choose(std::string_view combo, std::string_view label) {
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on with its
        // next line.
        const auto* at = find(combo);
        ASSERT_TRUE(at) << combo;
        // Copied before the click, so that the widget isn't read through the pointer after new
        // frames have been drawn.
        const float below = at->rect.max.y;
        ASSERT_TRUE(click(combo));
        ASSERT_TRUE(click_label(label, below));
    }
    // Text inputs are found by their hint, not by their content, so the result doesn't depend on
    // what has been typed.
    const kit::WidgetInfo* field(std::string_view hint) {
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::TextInput && w.label == hint) return &w;
        return nullptr;
    }
    // The click gives the field the focus, one frame delivers the text in a single event and
    // another draws the result. The field keeps the focus, so the edit isn't finished until
    // click_away.
    void type_into(std::string_view name, std::string text) {
        ASSERT_TRUE(click(name));
        frame({shell::Text{std::move(text)}});
        frame();
    }
    // Presses and releases at a point outside the fields, in separate frames, which takes the
    // focus away and ends the edit. The last frame lets the tab draw the outcome.
    void click_away() {
        frame({shell::PointerMoved{690, 5}, shell::PointerButton{690, 5, shell::Button::primary, true, {}}});
        frame({shell::PointerButton{690, 5, shell::Button::primary, false, {}}});
        frame();
    }
};

TEST(ImportTab, PerCameraRowsAppearInTheFrameOfTheClick) {
    ImportTab t;
    EXPECT_FALSE(t.find("combo:settingsCamera-0"));
    const auto events = testing_support::Alone::click_on(*t.find("check:settings.perCamera"));
    // The click is spread over two frames, with its last event alone in the second. No frame
    // follows before the checks, so the camera rows must be drawn in the same frame that handles
    // that event.
    t.frame({events[0], events[1]});
    t.frame({events[2]});
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"library.preferences", {{"import", {{"perCamera", true}}}}}}));
    EXPECT_TRUE(t.find("combo:settingsCamera-1"));
    EXPECT_TRUE(t.defaults().per_camera) << "the engine kept it";
}

TEST(ImportTab, WithoutRawPhotosOnlyTheHint) {
    ImportTab t({shot(1, "Sony A7 IV", false)});
    // Switched on directly, so the absence of rows comes from the photo not being raw and not from
    // the setting.
    t.defaults().per_camera = true;
    t.frame();
    EXPECT_FALSE(t.find("combo:settingsCamera-0"));
    EXPECT_TRUE(t.label("No raw photos yet: cameras appear here once their photos are in the library."));
}

TEST(ImportTab, ACameraComboSendsEveryChoice) {
    ImportTab t;
    t.defaults().per_camera = true;
    // An entry with no preset differs from no entry at all: the first camera shows the plain
    // default, while the second, which has none, follows the raw default.
    t.defaults().cameras = {{"canon eos r5", std::nullopt}};
    t.frame();
    EXPECT_EQ(t.combo_text("combo:settingsCamera-0"), "Kelvara Zorva Default") << "the stored default, its case aside";
    EXPECT_EQ(t.combo_text("combo:settingsCamera-1"), "Same as raw default");
    // Going back to the raw default sends "remove", which deletes the entry, whereas the choice
    // below sends a null preset, which stores one.
    t.choose("combo:settingsCamera-0", "Same as raw default");
    EXPECT_EQ(t.take(),
              (std::vector<Sent>{{"library.preferences", {{"camera", {{"camera", "Canon EOS R5"}, {"remove", true}}}}}}));
    EXPECT_EQ(t.combo_text("combo:settingsCamera-0"), "Same as raw default") << "the engine dropped the entry";
    const Sent plain{"library.preferences", {{"camera", {{"camera", "Canon EOS R5"}, {"preset", nullptr}}}}};
    t.choose("combo:settingsCamera-0", "Kelvara Zorva Default");
    EXPECT_EQ(t.take(), (std::vector<Sent>{plain}));
    EXPECT_EQ(t.combo_text("combo:settingsCamera-0"), "Kelvara Zorva Default");
    t.choose("combo:settingsCamera-0", "Kelvara Zorva Default");
    EXPECT_EQ(t.take(), (std::vector<Sent>{plain})) << "sent also when it is the current choice";
}

TEST(ImportTab, AMissingRawPresetAndTheNoneChoice) {
    ImportTab t;
    // An id that no preset has. The combo shows the id itself with a note, so the stored choice
    // stays visible until another is made.
    t.defaults().raw_preset = "user.gone";
    t.frame();
    EXPECT_EQ(t.combo_text("combo:settingsRawPreset"), "user.gone (missing)");
    t.choose("combo:settingsRawPreset", "Kelvara Zorva Default");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"library.preferences", {{"import", {{"rawPreset", nullptr}}}}}}));
    EXPECT_FALSE(t.defaults().raw_preset);
    EXPECT_EQ(t.combo_text("combo:settingsOtherPreset"), "None");
    // Nothing is stored after the first choice, so this one is no change. The camera combos behave
    // differently and send even the current choice.
    t.choose("combo:settingsRawPreset", "Kelvara Zorva Default");
    EXPECT_TRUE(t.take().empty()) << "none again changes nothing";
}

// The picker rows under the none entry: a preset picked by its row, then the same again.
TEST(ImportTab, APresetPickedFromThePickerRows) {
    ImportTab t;
    const auto& presets = t.app.session().library.presets.presets;
    ASSERT_FALSE(presets.empty());
    // The id is copied because it serves three times: in the row's name, in the expected command
    // and in the stored preference.
    const std::string id = presets.front().id;
    const std::string row = "presetPick:settingsOtherPreset:" + id;
    // The popup and its list take their sizes over their first frames.
    const auto open = [&] {
        ASSERT_TRUE(t.click("combo:settingsOtherPreset"));
        t.settle();
    };
    // The list's rows: hovered first, then pressed and released.
    const auto pick = [&] {
        const auto* at = t.find(row);
        ASSERT_TRUE(at) << row;
        const kit::Pos2 c = at->rect.center();
        t.frame({shell::PointerMoved{c.x, c.y}});
        t.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
                 shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
        t.settle();
    };
    open();
    pick();
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"library.preferences", {{"import", {{"otherPreset", id}}}}}}));
    EXPECT_EQ(t.defaults().other_preset, id);
    // The combo shows the preset's display name, although the command and the preference hold its
    // id.
    EXPECT_EQ(t.combo_text("combo:settingsOtherPreset"), std::string(panels::presets::display_name(presets.front())));
    open();
    pick();
    EXPECT_TRUE(t.take().empty()) << "the current preset again changes nothing";
}

TEST(ImportTab, SidecarNamesSendOnlyAChange) {
    ImportTab t;
    // The first naming is already in force, so clicking it sends nothing; only the second button
    // makes a change.
    ASSERT_TRUE(t.click("button:settingsXmpNaming-0"));
    EXPECT_TRUE(t.take().empty());
    ASSERT_TRUE(t.click("button:settingsXmpNaming-1"));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"library.xmpPreferences", {{"naming", "full"}}}}));
    ASSERT_TRUE(t.click("check:settings.autoWriteXmp"));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"library.xmpPreferences", {{"autoWrite", true}}}}));
    ASSERT_TRUE(t.click("check:settings.importOnCard"));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"library.preferences", {{"import", {{"showOnCard", true}}}}}}));
}

TEST(ImportTab, CreatorIsTrimmedAndSentOnlyWhenLeftChanged) {
    ImportTab t;
    // The blanks in front and the space and tab behind are cut, while the space between the two
    // words stays.
    t.type_into("field:settings.creator", "  Ada Lovelace \t");
    EXPECT_TRUE(t.take().empty()) << "nothing while typing";
    t.click_away();
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"library.preferences", {{"import", {{"creator", "Ada Lovelace"}}}}}}));
    EXPECT_EQ(t.defaults().creator, "Ada Lovelace");
    // Entering the field and leaving it without typing must not send the stored name again.
    ASSERT_TRUE(t.click("field:settings.creator"));
    t.click_away();
    EXPECT_TRUE(t.take().empty()) << "left unchanged";
    ASSERT_TRUE(t.field("Your Name"));
    EXPECT_EQ(t.field("Your Name")->value, "Ada Lovelace");
}

TEST(ImportTab, RowsThatDependOnTheLibrary) {
    ImportTab t;
    EXPECT_FALSE(t.find("combo:settingsMetaPreset")) << "no metadata presets";
    EXPECT_TRUE(t.label("Off"));
    EXPECT_FALSE(t.label("Turn Off"));
    EXPECT_FALSE(t.field("None")) << "no album field without a watched folder";
    // The session has opened no library on disk, and the tab has to say that the settings won't
    // outlive it.
    EXPECT_TRUE(t.label("In-memory session: these settings last until Kelvara Zorva quits."));
    const auto* choose = t.label("Choose…");
    ASSERT_TRUE(choose);
    // The button is drawn but disabled because app_with passes services that have no folder
    // picker.
    EXPECT_FALSE(choose->enabled) << "no folder dialog here";
}

// The album's edit text belongs to the library it was made for.
TEST(ImportTab, TheAlbumFieldFollowsALibrarySwitch) {
    ImportTab t;
    // The album field is drawn only while a folder is watched, so the folder has to be set along
    // with the album.
    t.defaults().auto_folder = "/watched";
    t.defaults().auto_album = "Trips";
    t.frame();
    ASSERT_TRUE(t.field("None"));
    EXPECT_EQ(t.field("None")->value, "Trips");
    engine::LibraryState next;
    next.prefs.import_defaults.auto_folder = "/other";
    next.prefs.import_defaults.auto_album = "Family";
    // Replaces the whole library state with no command sent, so the tab can notice the switch only
    // from the state it draws.
    t.app.session().library = std::move(next);
    t.frame();
    ASSERT_TRUE(t.field("None"));
    EXPECT_EQ(t.field("None")->value, "Family");
    // The old text "Trips" must not be sent as if it were an edit, as that would store it in the
    // library just switched to.
    EXPECT_TRUE(t.take().empty());
}

}  // namespace
}  // namespace zorva::ui
