// The UI state of ui.json: its first-start bytes, the strict and the start-up readers, the
// load-time clean-up, setting by name, and the operations on its lists.
#include "zorva/ui/state/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "fixtures/random_values.h"
#include "shared_tools.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "read_outcome.h"

namespace zorva::ui::state {
namespace {

namespace fs = std::filesystem;

// A state read with ZORVA_LANGUAGE unset, so that its language is English.
class StateTest : public testing::Test {
protected:
    // The pointer from getenv points into the environment, so the text is copied into saved_
    // before unsetenv can invalidate it. The order of these two steps matters.
    void SetUp() override {
        // saved_ stays empty when the variable was not set. TearDown relies on that to tell
        // "unset" from "set to an empty string".
        if (const char* v = std::getenv("ZORVA_LANGUAGE")) saved_ = v;
        ::unsetenv("ZORVA_LANGUAGE");
    }
    // Put back as it was, also unset: a language a test set must not be the next test's.
    void TearDown() override {
        // The 1 lets setenv overwrite. Without it, a value left by the test body would survive,
        // because setenv then keeps an existing variable.
        if (saved_) {
            ::setenv("ZORVA_LANGUAGE", saved_->c_str(), 1);
        } else {
            ::unsetenv("ZORVA_LANGUAGE");
        }
    }

private:
    // No value means the variable was absent before the test, which is not the same as an empty
    // text.
    std::optional<std::string> saved_;
};

// The comparison is byte for byte, so key order, two-space indentation and number form all count:
// floats carry a decimal point (268.0) and integers do not (100). A state without a window writes
// no "window" key, and a proof without a profile writes no key for it. A new written field must be
// added here in its place, and the count of 73 below changes with it.
const char* const FIRST_START = R"({
  "docking": null,
  "language": "en",
  "view": "detail",
  "leftPanel": false,
  "right": "edit",
  "leftWidth": 268.0,
  "rightWidth": 270.0,
  "presets": false,
  "presetThumbs": false,
  "filmstrip": true,
  "zoom": "fit",
  "pan": [
    0.5,
    0.5
  ],
  "clickZoom": 100,
  "beforeAfter": "off",
  "thumbSize": 220.0,
  "openSections": [
    "light"
  ],
  "openFlyouts": [],
  "singlePanel": false,
  "showClipping": false,
  "histogram": true,
  "softProof": false,
  "proof": {
    "space": "srgb",
    "destWarning": false,
    "displayWarning": false
  },
  "proofPaperInk": false,
  "maskOverlay": true,
  "maskOverlayMode": "color",
  "maskOverlayColor": [
    230,
    30,
    40
  ],
  "maskOverlayOpacity": 50.0,
  "maskPins": true,
  "toolOverlay": "auto",
  "maskOverlayAll": false,
  "cropOverlayOrient": 0,
  "cropOverlay": "thirds",
  "cropDefaultAspect": null,
  "showFilenames": true,
  "gridInfo": "filename",
  "showCounts": true,
  "faceBoxes": true,
  "sidebar": [
    {
      "id": "albums",
      "hidden": false,
      "collapsed": false
    },
    {
      "id": "local",
      "hidden": false,
      "collapsed": false
    },
    {
      "id": "byDate",
      "hidden": false,
      "collapsed": false
    },
    {
      "id": "folders",
      "hidden": false,
      "collapsed": false
    },
    {
      "id": "keywords",
      "hidden": false,
      "collapsed": false
    }
  ],
  "hiddenLocations": [],
  "search": "",
  "renamingComponent": null,
  "curveChannel": "parametric",
  "mixerMode": "hue",
  "gradingMode": "3way",
  "tool": "",
  "brushSize": 0.04,
  "brushFeather": 50.0,
  "brushFlow": 60.0,
  "brushErase": false,
  "brushAutoMask": false,
  "brushPressure": true,
  "removeSize": 0.02,
  "removeFeather": 50.0,
  "removeOpacity": 100.0,
  "pointColor": 0,
  "pointColorVisualize": false,
  "hdrVisualize": false,
  "eye": 0,
  "eyePet": false,
  "visualizeSpots": false,
  "spotsThreshold": 50.0,
  "filterBar": false,
  "localRoots": [],
  "autoAdvance": false,
  "fullscreen": false,
  "secondWindow": false,
  "keywordingView": "keywords",
  "foldedSections": [],
  "keywordListOpen": [],
  "infoOverlay": "off",
  "layoutImage": {
    "path": "",
    "show": false,
    "opacity": 1.0,
    "matte": 0.0
  },
  "navigator": true,
  "settings": {
    "libraryPath": "",
    "recentLibraries": [],
    "startupView": "last",
    "askBeforeDelete": true,
    "askBeforeMove": true,
    "gpu": true,
    "previewLimit": 0,
    "externalEditor": "",
    "externalFile": {
      "format": "tiff",
      "colorSpace": "adobeRgb",
      "bitDepth": 16
    },
    "ostrelPath": "",
    "ostrelFile": {
      "format": "psd",
      "colorSpace": "adobeRgb",
      "bitDepth": 16
    },
    "memoryMb": 0,
    "filmNames": true,
    "filmBadges": true,
    "gridBadges": "auto",
    "keymap": {},
    "appearanceMode": "dark",
    "darkTheme": "charcoal",
    "lightTheme": "silver",
    "favoriteThemes": [],
    "displayProfile": "",
    "keywordChips": "paths",
    "focusPoint": false,
    "zoomToFocus": true
  }
})";

// The bytes are checked twice: against the literal, and by having Python list the keys. The second
// check shows that another JSON reader finds the same top-level keys, in the same order.
TEST_F(StateTest, FirstStartBytes) {
    const std::string bytes = UiState{}.to_pretty_json();
    EXPECT_EQ(bytes, FIRST_START);

    // Python's json module reads the same keys in the same order.
    zorva_test::TempDir dir;
    const auto file = dir / "ui.json";
    // The stream is a temporary, destroyed at the end of the statement. The file is therefore
    // flushed and closed before Python opens it.
    std::ofstream(file, std::ios::binary) << bytes;
    const auto script = dir / "keys.py";
    // The pairs hook makes Python return an object as its list of pairs instead of a dict, so a
    // key written twice would show up in both the length and the listing. The hook also runs for
    // nested objects, but those end up as values, which the script does not print.
    std::ofstream(script) << "import json, sys\n"
                             "pairs = json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=lambda p: p)\n"
                             "print(len(pairs))\n"
                             "for k, v in pairs: print(k)\n";
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(script.string(), "'" + file.string() + "'", out));
    // ordered_json keeps the keys as they stand in the text. Plain nlohmann::json sorts them, and
    // the expected listing would then be alphabetical.
    const auto ordered = nlohmann::ordered_json::parse(FIRST_START);
    // The count is written by hand rather than taken from `ordered`, so a key lost from both the
    // literal and the writer still fails the test.
    std::string expected = "73\n";
    for (const auto& [key, value] : ordered.items()) expected += key + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ordered.size(), 73u);
}

// The positional form of a state: its values in table order ("window" null when none, the
// never-written "collapsedSidebar" as the empty list).
nlohmann::json positional(const UiState& s) {
    // This starts from the written text rather than to_value(), because table order is needed and
    // survives only in an ordered parse.
    const auto ordered = nlohmann::ordered_json::parse(s.to_pretty_json());
    nlohmann::json array = nlohmann::json::array();
    // This must come before the loop, since the window takes index 0. A state with a window
    // already writes that key, so nothing is added for it and the array length is the same either
    // way: 73 written values plus the null, or 74 written values.
    if (!s.window) array.push_back(nullptr);
    // Dumping and parsing again turns an ordered_json member into the plain json type that the
    // array holds.
    for (const auto& [key, member] : ordered.items()) array.push_back(nlohmann::json::parse(member.dump()));
    // Index 39 counts the window at 0 and docking at 1, which puts "sidebar" at 38 and
    // "hiddenLocations" right after it. The empty list goes between those two and brings the
    // length to 75. A field added before this point shifts the index.
    array.insert(array.begin() + 39, nlohmann::json::array());
    return array;
}

// The positional form of the first-start state with one value too many.
std::string too_long() {
    // The 75 values of the first-start state plus one more make 76, the number named in the
    // expected "invalid length 76" messages.
    auto array = positional(UiState{});
    array.push_back(true);
    return array.dump();
}

using fixtures::Outcome;

// The first-start state's written value with `patch` merged in.
Outcome first_start_with(const char* patch) {
    // A merge patch goes into objects member by member, replaces arrays as a whole and removes a
    // key whose patch value is null. So {"settings": {"gpu": false}} changes one setting, while a
    // "sidebar" patch must list all five sections.
    auto value = UiState{}.to_value();
    value.merge_patch(nlohmann::json::parse(patch));
    return {true, value.dump()};
}

Outcome refused(std::string message) { return {false, std::move(message)}; }

// Strict reading yields either a whole state or one message. Missing keys take their first-start
// values and unknown keys are skipped, but some fields forgive a bad value instead of refusing it.
// The table fixes which do: "window", "foldedSections", "sidebar" and the "keywordChips" setting.
TEST_F(StateTest, StrictReading) {
    struct Case {
        // Printed on a mismatch, since the loop runs through the whole table and does not stop at
        // the first failure.
        const char* name;
        // This must be valid JSON in itself, because nlohmann's parse throws on a syntax error
        // before the reader under test is reached. It is a std::string since one case is built by
        // too_long().
        std::string json;
        // Holds either the compact dump of the full state or the exact error message.
        Outcome expected;
    };
    // Accepted values can come back changed. A window of [1200, 300] gets its height raised to 560
    // and "zoomed" filled in as false. In "sidebar_partial" the 5 is dropped, the bare "byDate"
    // becomes a full entry, "albums" keeps collapsed true while its bad "hidden" turns false, and
    // the three sections not named follow in their usual order. Expected floats need their decimal
    // point, because texts are compared: 150 is read and 150.0 is written.
    const Case cases[] = {
        {"empty_object", "{}", first_start_with("{}")},
        {"unknown_key_skipped", R"({"foo": [1, 2], "leftPanel": true})", first_start_with(R"({"leftPanel": true})")},
        {"left_panel_text", R"({"leftPanel": "yes"})", refused(R"(invalid type: string "yes", expected a boolean)")},
        {"view_grid", R"({"view": "grid"})",
         refused("unknown variant `grid`, expected one of `photoGrid`, `squareGrid`, `detail`, `compare`, `survey`, "
                 "`reference`, `people`")},
        {"sections_with_number", R"({"openSections": ["light", 3]})",
         refused("invalid type: integer `3`, expected a string")},
        {"click_zoom_fraction", R"({"clickZoom": 1.5})", refused("invalid type: floating point `1.5`, expected u32")},
        {"pan_one_number", R"({"pan": [0.5]})", refused("invalid length 1, expected an array of length 2")},
        {"settings_null", R"({"settings": null})", refused("invalid type: null, expected struct AppSettings")},
        {"language_unknown", R"({"language": "xx"})", refused(R"(unknown language "xx")")},
        {"language_german", R"({"language": "de"})", first_start_with(R"({"language": "de"})")},
        {"language_tag", R"({"language": "pt-BR"})", first_start_with(R"({"language": "pt-br"})")},
        {"window_text", R"({"window": "big"})", first_start_with("{}")},
        {"window_kept", R"({"window": {"size": [1200, 300]}})",
         first_start_with(R"({"window": {"size": [1200.0, 560.0], "zoomed": false}})")},
        {"folded_text", R"({"foldedSections": "light"})", first_start_with("{}")},
        {"folded_mixed", R"({"foldedSections": [1, "a", null, "a"]})",
         first_start_with(R"({"foldedSections": ["a", "a"]})")},
        {"docking_null", R"({"docking": null})", first_start_with("{}")},
        {"docking_number", R"({"docking": 5})", refused("invalid type: integer `5`, expected struct Workspace")},
        {"docking_kept", R"({"docking": {"layout": {"root": {"Tabs": {"panels": ["canvas"], "active": 0}}, "floating": []}}})",
         first_start_with(R"({"docking": {"layout": {"root": {"Tabs": {"panels": ["canvas"], "active": 0}}, "floating": []}, "hidden": []}})")},
        {"docking_unknown_node", R"({"docking": {"layout": {"root": [1, 2.5]}, "hidden": []}})",
         refused("invalid type: sequence, expected a docking node")},
        {"crop_aspect_text", R"({"cropDefaultAspect": "original"})",
         first_start_with(R"({"cropDefaultAspect": "original"})")},
        {"crop_aspect_any", R"({"cropDefaultAspect": [3, 2, {"b": 1, "a": true}]})",
         first_start_with(R"({"cropDefaultAspect": [3, 2, {"a": true, "b": 1}]})")},
        {"renaming_component", R"({"renamingComponent": [2, 7, "date"]})",
         first_start_with(R"({"renamingComponent": [2, 7, "date"]})")},
        {"renaming_component_short", R"({"renamingComponent": [2, 7]})",
         refused("invalid length 2, expected a tuple of size 3")},
        {"overlay_color_256", R"({"maskOverlayColor": [256, 0, 0]})",
         refused("invalid value: integer `256`, expected u8")},
        {"sidebar_any_value", R"({"sidebar": 5})", first_start_with("{}")},
        {"sidebar_partial", R"({"sidebar": [5, "byDate", {"id": "albums", "collapsed": true, "hidden": "x"}]})",
         first_start_with(R"({"sidebar": [{"id": "byDate", "hidden": false, "collapsed": false},
                                          {"id": "albums", "hidden": false, "collapsed": true},
                                          {"id": "local", "hidden": false, "collapsed": false},
                                          {"id": "folders", "hidden": false, "collapsed": false},
                                          {"id": "keywords", "hidden": false, "collapsed": false}]})")},
        {"collapsed_sidebar_not_strings", R"({"collapsedSidebar": [1]})",
         refused("invalid type: integer `1`, expected a string")},
        {"zoom_percent", R"({"zoom": {"percent": 150}})", first_start_with(R"({"zoom": {"percent": 150.0}})")},
        {"proof_null", R"({"proof": null})", refused("invalid type: null, expected struct Proof")},
        {"keyword_chips_lenient", R"({"settings": {"keywordChips": "flat"}, "navigator": false})",
         first_start_with(R"({"navigator": false})")},
        {"favorite_theme_refuses_all", R"({"settings": {"favoriteThemes": ["gold"]}})",
         refused("unknown or duplicate favorite theme")},
        {"positional_window_text", R"(["big"])", first_start_with("{}")},
        {"positional_three", R"([null, null, "fr", "compare"])",
         first_start_with(R"({"language": "fr", "view": "compare"})")},
        {"positional_76", too_long(), refused("invalid length 76, expected fewer elements in array")},
        {"null", "null", refused("invalid type: null, expected struct UiState")},
        {"text", R"("state")", refused(R"(invalid type: string "state", expected struct UiState)")},
    };
    for (const auto& c : cases) {
        const auto read = UiState::read(nlohmann::json::parse(c.json));
        // Success and failure are folded into one comparable value, so a case that is accepted
        // when it should be refused fails the comparison instead of reading an error that does not
        // exist.
        const Outcome got = read ? Outcome{true, read->to_value().dump()} : Outcome{false, read.error()};
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// 1e39 is an ordinary double, but the largest float is about 3.4e38, so narrowing it gives
// infinity. The strict reader lets this through; finding and repairing it is left to non_finite()
// and sanitized().
TEST_F(StateTest, NumbersBeyondTheFloatRangeReadAsInfinite) {
    const auto read = UiState::read(nlohmann::json::parse(R"({"brushSize": 1e39, "zoom": {"percent": -1e39}})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->brush_size, std::numeric_limits<float>::infinity());
    // Both the brush size and the zoom percent are infinite here, yet non_finite() names a single
    // field. It is not the earlier one in written order, since "zoom" is written before
    // "brushSize".
    EXPECT_EQ(read->non_finite(), "brushSize");
    // JSON has no infinity, so the written value holds null in both places.
    const auto written = read->to_value();
    EXPECT_TRUE(written["brushSize"].is_null());
    EXPECT_EQ(written["zoom"], nlohmann::json::parse(R"({"percent": null})"));
    // Written so, the state no longer reads: the clean-up at start-up repairs it first.
    EXPECT_FALSE(UiState::read(written));
    // sanitized() puts the first-start values in place of the infinities before writing, so no
    // null is left where a number is required.
    EXPECT_TRUE(UiState::read(read->sanitized().to_value()));
}

// The language default is looked up when a state is constructed, not once per process: the
// variable is set inside the test and UiState{} still follows it. The value may carry a country
// and an encoding, as "de_DE.UTF-8" does.
TEST_F(StateTest, FirstStartLanguageComesFromTheEnvironment) {
    ::setenv("ZORVA_LANGUAGE", "de_DE.UTF-8", 1);
    // An empty object has no "language" key, so this goes through the default path of the reader.
    const auto read = UiState::read(nlohmann::json::object());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->language, i18n::Locale::German);
    EXPECT_EQ(UiState{}.language, i18n::Locale::German);
    // A stored language wins.
    EXPECT_EQ(UiState::read(nlohmann::json::parse(R"({"language": "ja"})"))->language, i18n::Locale::Japanese);
}

// A file with bad entries among good ones, as an older or hand-edited version may leave it.
const char* const DAMAGED = R"({
  "leftPanel": "yes",
  "view": "grid",
  "language": "xx",
  "window": "big",
  "right": "crop",
  "openSections": ["detail", "color"],
  "settings": {
    "libraryPath": "/Users/ana/Bibliothek",
    "recentLibraries": ["/Users/ana/Bibliothek", "/Volumes/Alt"],
    "keymap": {"view.grid": "G", "edit.undo": ""},
    "favoriteThemes": ["gold"],
    "previewLimit": -1,
    "darkTheme": "ink",
    "gpu": false
  }
})";

// The same damaged value goes through both readers. The strict one gives up with a single message,
// while salvage() keeps what it can read and lists the rest, each with the message strict reading
// would give for it.
TEST_F(StateTest, SalvageKeepsEveryGoodEntry) {
    zorva_test::TempDir dir;
    const auto file = dir / "ui.json";
    std::ofstream(file, std::ios::binary) << DAMAGED;
    const auto value = json::parse_value(zorva_test::read_text(file));
    ASSERT_TRUE(value);

    // Run first to show that the file really is unreadable as a whole, so that salvage has
    // something to do.
    const auto strict = UiState::read(*value);
    ASSERT_FALSE(strict);
    // A JSON value keeps its keys in order: "language" comes first.
    EXPECT_EQ(strict.error(), R"(unknown language "xx")");

    // Settings are salvaged one by one and reported under a dotted name such as
    // "settings.darkTheme". The list follows sorted key order, not the order in the file.
    // "window": "big" is missing from it because that field accepts a bad value silently, as "no
    // window".
    const auto salvaged = UiState::salvage(*value);
    EXPECT_EQ(salvaged.refused,
              (std::vector<Refused>{
                  {"language", R"(unknown language "xx")"},
                  {"leftPanel", R"(invalid type: string "yes", expected a boolean)"},
                  {"settings.darkTheme", "unknown variant `ink`, expected `charcoal` or `midnight`"},
                  {"settings.favoriteThemes", "unknown or duplicate favorite theme"},
                  {"settings.previewLimit", "invalid value: integer `-1`, expected u32"},
                  {"view",
                   "unknown variant `grid`, expected one of `photoGrid`, `squareGrid`, `detail`, `compare`, `survey`, "
                   "`reference`, `people`"},
              }));
    // Refused fields keep their first-start values: English, view "detail", left panel closed,
    // dark theme "charcoal", preview limit 0. Only what the file held in good form is set here,
    // including the keymap entry with an empty text.
    UiState expected;
    expected.right = RightPanel::Crop;
    expected.open_sections = {"detail", "color"};
    expected.settings.library_path = "/Users/ana/Bibliothek";
    expected.settings.recent_libraries = {"/Users/ana/Bibliothek", "/Volumes/Alt"};
    expected.settings.keymap = {{"view.grid", "G"}, {"edit.undo", ""}};
    expected.settings.gpu = false;
    EXPECT_EQ(salvaged.state, expected);
    // Reading never touches the file.
    EXPECT_EQ(zorva_test::read_text(file), DAMAGED);

    // Written and read again, it is the salvaged state, now read strictly.
    ASSERT_TRUE(fsx::replace(file, salvaged.state.to_pretty_json()));
    // The strict reader is used on purpose: a salvaged state must be written in a form that needs
    // no second salvage.
    const auto again = UiState::read(*json::parse_value(zorva_test::read_text(file)));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, salvaged.state);
    EXPECT_TRUE(UiState::salvage(*json::parse_value(zorva_test::read_text(file))).refused.empty());

    // A file cut short has no JSON value at all: its caller keeps the defaults.
    const std::string cut(DAMAGED, std::string_view(DAMAGED).size() / 2);
    // Half of the text ends before the closing braces, so this fails in parsing and never reaches
    // the state reader.
    EXPECT_FALSE(json::parse_value(cut));
    // A value that is not an object is refused as a whole.
    const auto not_object = UiState::salvage(nlohmann::json("ui"));
    // The refusal carries an empty name, because it concerns the whole value and not one field.
    EXPECT_EQ(not_object.state, UiState{});
    EXPECT_EQ(not_object.refused, (std::vector<Refused>{{"", R"(invalid type: string "ui", expected struct UiState)"}}));
    // "settings" that is not an object is one refused entry.
    const auto settings_null = UiState::salvage(nlohmann::json::parse(R"({"settings": null, "eye": 3})"));
    // The good entry beside the bad "settings" is still taken, so one refused object does not stop
    // the reading.
    EXPECT_EQ(settings_null.state.eye, 3u);
    EXPECT_EQ(settings_null.refused,
              (std::vector<Refused>{{"settings", "invalid type: null, expected struct AppSettings"}}));
}

// sanitized() repairs values that the strict reader accepts but a start should not use. Each case
// reads a stored object, cleans it and compares the result with the first-start state plus the
// expected changes.
TEST_F(StateTest, Sanitized) {
    struct Case {
        const char* name;
        // Must be accepted by the strict reader, because the loop asserts on that before cleaning.
        const char* stored;
        const char* expected;  // the first-start state with this merged in
    };
    // Finite numbers out of range are clamped: thumbSize 5 becomes 90 and 1000 becomes 480.
    // Infinite ones take the first-start value instead of the nearest limit, so leftWidth 1e39
    // gives 268, not a maximum. Fields without a load-time range pass as read, such as removeSize
    // 7 or brushFlow -5. A preview limit of 2000 falls back to 0 while 2560 stays. The startup
    // view overrides the stored view unless it is "last".
    const Case cases[] = {
        {"thumbs_small", R"({"thumbSize": 5})", R"({"thumbSize": 90.0})"},
        {"thumbs_large", R"({"thumbSize": 1000})", R"({"thumbSize": 480.0})"},
        {"left_narrow", R"({"leftWidth": 100})", R"({"leftWidth": 200.0})"},
        {"left_infinite", R"({"leftWidth": 1e39})", R"({"leftWidth": 268.0})"},
        {"right_wide", R"({"rightWidth": 900})", R"({"rightWidth": 520.0})"},
        {"right_infinite", R"({"rightWidth": -1e39, "leftWidth": 300})", R"({"rightWidth": 270.0, "leftWidth": 300.0})"},
        {"brush_zero", R"({"brushSize": 0})", R"({"brushSize": 0.002})"},
        {"brush_large", R"({"brushSize": 3})", R"({"brushSize": 0.5})"},
        {"brush_infinite", R"({"brushSize": 1e39})", R"({"brushSize": 0.04})"},
        {"other_floats_infinite",
         R"({"brushFeather": 1e39, "maskOverlayOpacity": -1e40, "spotsThreshold": 1e39, "removeSize": 7})",
         R"({"removeSize": 7.0})"},
        {"pan_infinite", R"({"pan": [1e39, 0.25]})", R"({"pan": [0.5, 0.25]})"},
        {"zoom_infinite", R"({"zoom": {"percent": 1e39}})", "{}"},
        {"zoom_finite", R"({"zoom": {"percent": 400}})", R"({"zoom": {"percent": 400.0}})"},
        {"layout_image_infinite", R"({"layoutImage": {"path": "/a.png", "opacity": 1e39, "matte": 0.5}})",
         R"({"layoutImage": {"path": "/a.png", "opacity": 1.0, "matte": 0.5}})"},
        {"collapsed_sidebar_folded", R"({"collapsedSidebar": ["albums", "nowhere"]})",
         R"({"sidebar": [{"id": "albums", "hidden": false, "collapsed": true},
                         {"id": "local", "hidden": false, "collapsed": false},
                         {"id": "byDate", "hidden": false, "collapsed": false},
                         {"id": "folders", "hidden": false, "collapsed": false},
                         {"id": "keywords", "hidden": false, "collapsed": false}]})"},
        {"never_full_screen", R"({"fullscreen": true})", "{}"},
        {"preview_limit_unknown", R"({"settings": {"previewLimit": 2000}})", "{}"},
        {"preview_limit_kept", R"({"settings": {"previewLimit": 2560}})", R"({"settings": {"previewLimit": 2560}})"},
        {"startup_grid", R"({"view": "detail", "settings": {"startupView": "grid"}})",
         R"({"view": "photoGrid", "settings": {"startupView": "grid"}})"},
        {"startup_detail", R"({"view": "people", "settings": {"startupView": "detail"}})",
         R"({"view": "detail", "settings": {"startupView": "detail"}})"},
        {"startup_last", R"({"view": "compare", "settings": {"startupView": "last"}})", R"({"view": "compare"})"},
        {"other_numbers_as_read", R"({"clickZoom": 0, "brushFlow": -5, "thumbSize": 300})",
         R"({"clickZoom": 0, "brushFlow": -5.0, "thumbSize": 300.0})"},
    };
    for (const auto& c : cases) {
        // Reading comes first and leaves the odd values in place, so any change seen below is the
        // work of sanitized().
        const auto read = UiState::read(nlohmann::json::parse(c.stored));
        ASSERT_TRUE(read) << c.name << ": " << read.error();
        // The cleaned state is a new object; `read` itself is const and stays as it was.
        const auto clean = read->sanitized();
        EXPECT_EQ(clean.to_value().dump(), first_start_with(c.expected).text) << c.name;
        EXPECT_EQ(clean.non_finite(), std::nullopt) << c.name;
        // The old list is never written, so the text comparison above cannot see it. In
        // "collapsed_sidebar_folded" its "albums" has moved into the sidebar entry and the unknown
        // "nowhere" is dropped.
        EXPECT_TRUE(clean.collapsed_sidebar.empty()) << c.name;
        // What is written reads back.
        EXPECT_TRUE(UiState::read(json::parse_value(clean.to_pretty_json()).value())) << c.name;
    }
    // lights_out has no key in the written form, so whatever it was, a state read back starts with
    // the lights on.
    UiState lit;
    lit.lights_out = LightsOut::Off;
    EXPECT_EQ(UiState::read(nlohmann::json::parse(lit.to_pretty_json()))->lights_out, LightsOut::On);
}

// set() lays the given fields over the current state and either takes the whole result or changes
// nothing. The steps below build on one another, since they share one state object.
TEST_F(StateTest, SetByName) {
    UiState state;
    // Set to something other than the value a fresh read gives, so that losing it in a
    // write-and-read round trip would be noticed.
    state.lights_out = LightsOut::Dim;
    state.search = "harbour";
    ASSERT_TRUE(state.set(nlohmann::json::parse(
        R"({"view": "photoGrid", "settings": {"gpu": false}, "sidebar": ["keywords"], "cropDefaultAspect": [4, 5]})")));
    EXPECT_EQ(state.view, ViewMode::PhotoGrid);
    EXPECT_FALSE(state.settings.gpu);
    EXPECT_TRUE(state.settings.ask_before_move);  // the rest of the settings stay
    EXPECT_EQ(state.search, "harbour");
    // Naming one section is enough to move it to the front; the sections not named are filled in
    // behind it, as in the sidebar cases of strict reading.
    EXPECT_EQ(state.sidebar.entries.front().section, sidebar::SidebarSection::Keywords);
    EXPECT_EQ(state.crop_default_aspect, json::Boxed(nlohmann::json::parse("[4, 5]")));
    EXPECT_EQ(state.lights_out, LightsOut::Dim);  // carried over

    // Without the clean-up: a width outside the load-time range stays.
    ASSERT_TRUE(state.set(nlohmann::json::parse(R"({"leftWidth": 40, "fullscreen": true, "cropDefaultAspect": null})")));
    EXPECT_EQ(state.left_width, 40.0f);
    EXPECT_TRUE(state.fullscreen);
    // Null is a value here, not "leave alone": it clears the aspect [4, 5] set above.
    EXPECT_EQ(state.crop_default_aspect, std::nullopt);

    // Refused: the state stays as it was.
    const UiState before = state;
    struct Case {
        const char* name;
        std::string params;
        const char* error;
    };
    // "bad_value" pairs the refused view with a good "search", which must not be applied either.
    // The last four finite-number and shape checks differ from plain reading in one point: a
    // number that overflows float, such as 1e39, is read by UiState::read but refused by set()
    // with the field's name.
    const Case cases[] = {
        {"bad_value", R"({"view": "grid", "search": "x"})",
         "unknown variant `grid`, expected one of `photoGrid`, `squareGrid`, `detail`, `compare`, `survey`, "
         "`reference`, `people`"},
        {"bad_setting", R"({"settings": {"memoryMb": -1}})", "invalid value: integer `-1`, expected u32"},
        {"not_finite", R"({"brushSize": 1e39})", "`brushSize` must be a finite number"},
        {"zoom_not_finite", R"({"zoom": {"percent": -1e39}})", "`zoom` must be a finite number"},
        {"pan_not_finite", R"({"pan": [0, 1e39]})", "`pan` must be a finite number"},
        {"null", "null", "invalid type: null, expected struct UiState"},
        {"long_array", too_long(), "invalid length 76, expected fewer elements in array"},
    };
    // The same state is used for all cases without resetting it, which is sound only while each
    // refusal leaves it equal to `before`.
    for (const auto& c : cases) {
        const auto r = state.set(nlohmann::json::parse(c.params));
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
        EXPECT_EQ(state, before) << c.name;
    }
    // An array replaces the whole written object: the positional form.
    ASSERT_TRUE(state.set(nlohmann::json::parse(R"(["big", null, "it"])")));
    // The three given values are window, docking and language: "big" reads as no window and null
    // as no docking. The values left out return to their defaults, so the earlier "harbour" search
    // and the full screen are gone. Only lights_out is kept from the old state.
    UiState positional;
    positional.language = i18n::Locale::Italian;
    positional.lights_out = LightsOut::Dim;
    EXPECT_EQ(state, positional);
}

// Random states over every field.
class RandomState : public testing_values::RandomValues {
public:
    using RandomValues::RandomValues;

    // The draws come from one generator in sequence, so adding or removing a draw changes the
    // later fields for the same seed. lights_out and collapsed_sidebar are left at their defaults,
    // because they are not written and could not come back equal.
    UiState state() {
        UiState s;
        // The height starts at 560, the value to which reading raises a smaller one. A lower
        // height would come back changed and break the equality check.
        if (flip()) s.window = window_place::WindowPlace{{900.0f + below(3000), 560.0f + below(2000)}, flip()};
        if (flip()) {
            s.docking = docking::Workspace::standard();
            // Hiding one panel also covers a docking whose hidden list is not empty. The result is
            // dropped on purpose.
            if (flip()) (void)s.docking->set_visible(docking::Panel::Presets, false);
        }
        s.language = i18n::Locale::ALL[below(i18n::Locale::COUNT)];
        s.view = pick<ViewMode>();
        s.left_panel = flip();
        s.right = pick<RightPanel>();
        s.left_width = number();
        s.right_width = number();
        s.presets = flip();
        s.preset_thumbs = flip();
        s.filmstrip = flip();
        // A first draw of 0 gives fit; otherwise a second draw chooses between fill (1) and a
        // percent (0), so that each of the three forms gets about a third of the seeds.
        s.zoom = below(3) == 0 ? Zoom::fit() : below(2) ? Zoom::fill() : Zoom::with_percent(number());
        s.pan = {number(), number()};
        s.click_zoom = static_cast<std::uint32_t>(rng());
        s.before_after = pick<BeforeAfter>();
        s.thumb_size = number();
        s.open_sections = texts();
        s.open_flyouts = texts();
        s.single_panel = flip();
        s.show_clipping = flip();
        s.histogram = flip();
        s.soft_proof = flip();
        s.proof.space = pick<pipeline::output::OutputSpace>();
        s.proof.dest_warning = flip();
        s.proof.display_warning = flip();
        // The key is absent from the first-start bytes, so these seeds are what brings a proof
        // with a profile into the round trip.
        if (flip()) s.proof.profile = 1 + below(1000);
        s.proof_paper_ink = flip();
        s.mask_overlay = flip();
        s.mask_overlay_mode = text();
        s.mask_overlay_color = {static_cast<std::uint8_t>(below(256)), static_cast<std::uint8_t>(below(256)),
                                static_cast<std::uint8_t>(below(256))};
        s.mask_overlay_opacity = number();
        s.mask_pins = flip();
        s.tool_overlay = pick<ToolOverlay::Value>();
        s.mask_overlay_all = flip();
        s.crop_overlay_orient = static_cast<std::uint8_t>(below(256));
        s.crop_overlay = pick<CropOverlay>();
        // The braces build the JSON array [3, 2.5], so the field is tried with a text, with an
        // array and, when the flip fails, with no value.
        if (flip()) s.crop_default_aspect = json::Boxed(flip() ? nlohmann::json("original") : nlohmann::json{3, 2.5});
        s.show_filenames = flip();
        s.grid_info = text();
        s.show_counts = flip();
        s.face_boxes = flip();
        // Shuffling keeps each section present exactly once. A list with one missing would not
        // come back equal, because reading adds the missing sections.
        std::shuffle(s.sidebar.entries.begin(), s.sidebar.entries.end(), rng);
        // Gives new flags to each entry but keeps its section, so the shuffled order stays.
        for (auto& e : s.sidebar.entries) e = {flip(), flip(), e.section};
        s.hidden_locations = texts();
        s.search = text();
        if (flip()) s.renaming_component = RenamingComponent{static_cast<std::uint32_t>(rng()), rng(), text()};
        s.curve_channel = text();
        s.mixer_mode = text();
        s.grading_mode = text();
        s.tool = text();
        s.brush_size = number();
        s.brush_feather = number();
        s.brush_flow = number();
        s.brush_erase = flip();
        s.brush_auto_mask = flip();
        s.brush_pressure = flip();
        s.remove_size = number();
        s.remove_feather = number();
        s.remove_opacity = number();
        // Two draws fill the high and the low half, so that values needing more than 32 bits are
        // written and read as exact integers.
        s.point_color = (std::uint64_t{rng()} << 32) | rng();
        s.point_color_visualize = flip();
        s.hdr_visualize = flip();
        s.eye = below(100);
        s.eye_pet = flip();
        s.visualize_spots = flip();
        s.spots_threshold = number();
        s.filter_bar = flip();
        s.local_roots = texts();
        s.auto_advance = flip();
        // May be true here, since reading keeps it. It is sanitized() that turns full screen off,
        // and the random test does not call that.
        s.fullscreen = flip();
        s.second_window = flip();
        s.keywording_view = pick<KeywordingView>();
        s.folded_sections = texts();
        s.keyword_list_open = texts();
        s.info_overlay = pick<InfoOverlay>();
        // The last value has no key among the four written for the layout image, so it stays 0; a
        // random value there would be lost in writing.
        s.layout_image = {text(), flip(), number(), number(), 0};
        s.navigator = flip();
        s.settings.library_path = text();
        s.settings.recent_libraries = texts();
        s.settings.startup_view = pick<StartupView>();
        s.settings.gpu = flip();
        // Any number will do, as the reader does not check it against the accepted limits;
        // sanitized() does that.
        s.settings.preview_limit = rng();
        s.settings.memory_mb = rng();
        s.settings.external_file = {pick<EditFormat>(), pick<EditSpace>(), static_cast<std::uint8_t>(below(256))};
        s.settings.keymap[text()] = text();
        s.settings.appearance_mode = pick<AppearanceMode>();
        s.settings.dark_theme = pick<DarkTheme>();
        s.settings.light_theme = pick<LightTheme>();
        // Both names are known and differ from each other, because the reader refuses the whole
        // list for an unknown or repeated theme.
        if (flip()) s.settings.favorite_themes = {"silver", "midnight"};
        s.settings.keyword_chips = pick<KeywordChips>();
        return s;
    }

};

TEST_F(StateTest, RandomStatesReadBackEqualWithTheSameBytes) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        // A fresh generator for each seed means that the seed printed on a failure rebuilds the
        // same state alone, without running the earlier ones.
        const UiState s = RandomState(seed).state();
        const std::string bytes = s.to_pretty_json();
        const auto value = json::parse_value(bytes);
        ASSERT_TRUE(value) << "seed " << seed;
        const auto back = UiState::read(*value);
        ASSERT_TRUE(back) << "seed " << seed << ": " << back.error();
        EXPECT_EQ(*back, s) << "seed " << seed;
        // Equality alone would miss a field that operator== leaves out or a number printed in
        // another form, so the bytes are compared as well.
        EXPECT_EQ(back->to_pretty_json(), bytes) << "seed " << seed;
        // For a fully good value salvage() must agree with the strict reader: nothing refused, and
        // the same state.
        EXPECT_TRUE(UiState::salvage(*value).refused.empty()) << "seed " << seed;
        EXPECT_EQ(UiState::salvage(*value).state, s) << "seed " << seed;

        // The positional form of the same values.
        const auto array = positional(s);
        // Holds with and without a window: 74 written values plus the old sidebar list, or 73 plus
        // the null and that list.
        ASSERT_EQ(array.size(), 75u);
        // From this declaration to the end of the loop body the name hides the function
        // positional(), which is why `array` is built first.
        const auto positional = UiState::read(array);
        ASSERT_TRUE(positional) << "seed " << seed << ": " << positional.error();
        EXPECT_EQ(*positional, s) << "seed " << seed;
    }
}

// The toggles compare names exactly and treat the lists as ordered: a new name goes to the end,
// and removing a name takes out all its copies.
TEST_F(StateTest, SectionsFlyoutsAndFolds) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        Names before;
        bool single_panel;
        // A pointer to a member function, so that toggle_section and solo_section can share one
        // table and one loop.
        void (UiState::*op)(std::string_view);
        const char* arg;
        Names after;
    };
    // With single_panel set, opening "color" replaces {"light"} by {"color"}, but closing a
    // section leaves the others alone: {"light", "color"} becomes {"light"}. solo_section gives
    // the named section alone, whether the list was empty or already held it.
    const Case cases[] = {
        {"section_opened", {"light"}, false, &UiState::toggle_section, "color", {"light", "color"}},
        {"section_opened_alone", {"light"}, true, &UiState::toggle_section, "color", {"color"}},
        {"section_closed_every_copy", {"light", "color", "light"}, false, &UiState::toggle_section, "light", {"color"}},
        {"section_closed_in_single_panel", {"light", "color"}, true, &UiState::toggle_section, "color", {"light"}},
        {"section_case_matters", {"light"}, false, &UiState::toggle_section, "Light", {"light", "Light"}},
        {"solo_on_empty", {}, false, &UiState::solo_section, "detail", {"detail"}},
        {"solo_replaces", {"light", "detail", "color"}, false, &UiState::solo_section, "detail", {"detail"}},
    };
    for (const auto& c : cases) {
        UiState s;
        s.open_sections = c.before;
        s.single_panel = c.single_panel;
        (s.*c.op)(c.arg);
        EXPECT_EQ(s.open_sections, c.after) << c.name;
    }
    UiState s;
    s.open_flyouts = {"hsl", "curve", "hsl"};
    EXPECT_TRUE(s.flyout_open("curve"));
    EXPECT_FALSE(s.flyout_open("Curve"));
    // Both copies of "hsl" go in one call, leaving only "curve".
    s.toggle_flyout("hsl");
    EXPECT_EQ(s.open_flyouts, (Names{"curve"}));
    s.toggle_flyout("grain");
    EXPECT_EQ(s.open_flyouts, (Names{"curve", "grain"}));
    s.folded_sections = {"exif"};
    // The list goes from {"exif"} to {"exif", "iptc"}, and the next call removes "exif" again, so
    // adding and removing are both covered by one final check.
    s.toggle_folded("iptc");
    s.toggle_folded("exif");
    EXPECT_EQ(s.folded_sections, (Names{"iptc"}));
}

}  // namespace
}  // namespace zorva::ui::state
