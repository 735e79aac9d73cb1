// The view enums, the nested records and the application settings: their JSON forms, the
// rules by which a stored form is read back, and the small operations on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/state/json_codecs.h"
#include "fixtures/random_values.h"
#include "read_outcome.h"

namespace zorva::ui::state {
namespace {

using fixtures::Outcome;

using Reader = std::function<Outcome(const nlohmann::json&)>;

// Hides the record type behind one function type, so that cases for different records can share a
// table. A successful read is reported as the record written out again, not as the input:
// `{"people": null}` comes back as `"people"`, and a percent of 150 as 150.0.
template <class T>
Reader reads() {
    return [](const nlohmann::json& v) {
        auto r = zorva::json::from_value<T>(v);
        if (!r) return Outcome{false, r.error().message()};
        return Outcome{true, zorva::json::to_text(*r)};
    };
}

// Settings are compared as the default record's written value with `patch` merged in.
Outcome settings_with(const char* patch) {
    // In a merge patch, objects merge member by member, arrays replace the old value whole, and a
    // null would delete the member. A patch of `{}` therefore stands for the plain defaults.
    auto value = nlohmann::ordered_json::parse(zorva::json::to_text(AppSettings{}));
    value.merge_patch(nlohmann::ordered_json::parse(patch));
    // Parsing into the plain `nlohmann::json` sorts the keys, so member order plays no part in
    // these comparisons. The order is checked by the tests that compare the written text.
    return {true, json::value_text(nlohmann::json::parse(value.dump()))};
}

// Same idea as `reads`, but the record goes through `to_value` and `value_text`, so that its text
// has the form `settings_with` produces and the two can be compared directly.
Reader reads_settings() {
    return [](const nlohmann::json& v) {
        auto r = zorva::json::from_value<AppSettings>(v);
        if (!r) return Outcome{false, r.error().message()};
        return Outcome{true, json::value_text(json::to_value(*r))};
    };
}

Outcome ok(std::string text) { return {true, std::move(text)}; }
Outcome error(std::string text) { return {false, std::move(text)}; }

// Each case parses its JSON, hands it to its reader and compares the outcome, so error texts are
// pinned word for word. Enum texts match by exact case, and an object form needs exactly one
// entry, whose value is null for a choice that carries nothing: `{"fit": null}` reads as `"fit"`,
// while `{"fit": 1}` and a bare `"percent"` are refused.
TEST(StateReading, EveryRuleOfTheStoredForms) {
    // One message serves a repeated theme, a wrongly capitalised one and an unknown one. The array
    // form of the settings gives it too.
    const std::string unknown_theme = "unknown or duplicate favorite theme";
    // The records share some rules. Missing members take defaults, unknown ones are ignored, and
    // member names match by case: `Gpu` leaves `gpu` at its default of true. A record may also be
    // an array of its members in order; a short one leaves the rest at their defaults, while one
    // with too many elements fails, as with five for a layout image, which stores four.
    struct Case {
        const char* name;
        Reader reader;
        // Integer members are checked against their width and never clamped: a bit depth of 300
        // does not fit u8, and 4294967295 is the largest memory size taken, one more being refused
        // for `previewLimit`. A value that fits is kept without judging it, as 2000 and 3000 show.
        const char* json;
        // For a read that succeeds, the text is the canonical written form, so most short inputs
        // have a much longer expectation.
        Outcome expected;
    };
    // Two rules are easy to break. `keywordChips` never fails: a number, null, an unknown text or
    // an object with two entries falls back to the default, whereas a bad `startupView` fails the
    // whole record. And `ostrelFile` has two defaults: when it is absent the settings supply
    // `psd`, but when it is present without a format, as in `{}`, the file record's own `tiff`
    // applies. The two long arrays reach `favoriteThemes` at position 20 and `keywordChips` at
    // position 22, so elements there must stay in member order.
    const Case cases[] = {
        // Enumerations: their texts exactly, or an object with one entry naming the value.
        {"view_text", reads<ViewMode>(), R"("photoGrid")", ok(R"("photoGrid")")},
        {"view_in_lower_case", reads<ViewMode>(), R"("photogrid")",
         error("unknown variant `photogrid`, expected one of `photoGrid`, `squareGrid`, `detail`, `compare`, "
               "`survey`, `reference`, `people`")},
        {"view_as_object", reads<ViewMode>(), R"({"people": null})", ok(R"("people")")},
        {"view_number", reads<ViewMode>(), "3", error("invalid type: integer `3`, expected string or map")},
        {"view_null", reads<ViewMode>(), "null", error("invalid type: null, expected string or map")},
        {"right_panel", reads<RightPanel>(), R"("redEye")", ok(R"("redEye")")},
        {"before_after", reads<BeforeAfter>(), R"("splitTopBottom")", ok(R"("splitTopBottom")")},
        {"crop_overlay", reads<CropOverlay>(), R"("spiral")", ok(R"("spiral")")},
        {"tool_overlay", reads<ToolOverlay>(), R"("selected")", ok(R"("selected")")},
        {"tool_overlay_capitalised", reads<ToolOverlay>(), R"("Selected")",
         error("unknown variant `Selected`, expected one of `auto`, `always`, `selected`, `never`")},
        {"info_overlay", reads<InfoOverlay>(), R"("exposure")", ok(R"("exposure")")},
        {"keywording_view", reads<KeywordingView>(), R"("willExport")", ok(R"("willExport")")},
        {"lights_out", reads<LightsOut>(), R"("dim")", ok(R"("dim")")},
        {"startup_view", reads<StartupView>(), R"("grid")", ok(R"("grid")")},
        {"grid_badges", reads<GridBadges>(), R"("never")", ok(R"("never")")},
        {"appearance", reads<AppearanceMode>(), R"("auto")", ok(R"("auto")")},
        {"dark_theme", reads<DarkTheme>(), R"("midnight")", ok(R"("midnight")")},
        {"dark_theme_of_light", reads<DarkTheme>(), R"("paper")",
         error("unknown variant `paper`, expected `charcoal` or `midnight`")},
        {"light_theme", reads<LightTheme>(), R"("paper")", ok(R"("paper")")},
        {"keyword_chips", reads<KeywordChips>(), R"("grouped")", ok(R"("grouped")")},
        {"edit_format", reads<EditFormat>(), R"("psd")", ok(R"("psd")")},
        {"edit_space", reads<EditSpace>(), R"("displayP3")", ok(R"("displayP3")")},
        {"edit_space_other_case", reads<EditSpace>(), R"("AdobeRGB")",
         error("unknown variant `AdobeRGB`, expected one of `adobeRgb`, `proPhoto`, `displayP3`, `srgb`")},

        // Zoom: "fit", "fill", or one entry naming the value; a percent is a number.
        {"zoom_fit", reads<Zoom>(), R"("fit")", ok(R"("fit")")},
        {"zoom_fill", reads<Zoom>(), R"("fill")", ok(R"("fill")")},
        {"zoom_capital", reads<Zoom>(), R"("Fit")",
         error("unknown variant `Fit`, expected one of `fit`, `fill`, `percent`")},
        {"zoom_leading_space", reads<Zoom>(), R"(" fit")",
         error("unknown variant ` fit`, expected one of `fit`, `fill`, `percent`")},
        {"zoom_fit_object", reads<Zoom>(), R"({"fit": null})", ok(R"("fit")")},
        {"zoom_percent", reads<Zoom>(), R"({"percent": 150})", ok(R"({"percent":150.0})")},
        {"zoom_percent_fraction", reads<Zoom>(), R"({"percent": 33.3})", ok(R"({"percent":33.3})")},
        {"zoom_fit_with_value", reads<Zoom>(), R"({"fit": 1})",
         error("invalid type: integer `1`, expected unit variant")},
        {"zoom_percent_text", reads<Zoom>(), R"({"percent": "150"})",
         error(R"(invalid type: string "150", expected f32)")},
        {"zoom_percent_null", reads<Zoom>(), R"({"percent": null})", error("invalid type: null, expected f32")},
        {"zoom_percent_alone", reads<Zoom>(), R"("percent")",
         error("invalid type: unit variant, expected newtype variant")},
        {"zoom_two_entries", reads<Zoom>(), R"({"fit": null, "fill": null})",
         error("invalid value: map, expected map with a single key")},
        {"zoom_empty_object", reads<Zoom>(), "{}", error("invalid value: map, expected map with a single key")},
        {"zoom_unknown_entry", reads<Zoom>(), R"({"half": null})",
         error("unknown variant `half`, expected one of `fit`, `fill`, `percent`")},
        {"zoom_number", reads<Zoom>(), "100", error("invalid type: integer `100`, expected string or map")},
        {"zoom_array", reads<Zoom>(), R"(["fit"])", error("invalid type: sequence, expected string or map")},

        // The layout image.
        {"layout_empty", reads<LayoutImage>(), "{}", ok(R"({"path":"","show":false,"opacity":1.0,"matte":0.0})")},
        {"layout_integer_opacity", reads<LayoutImage>(), R"({"opacity": 1, "matte": 0.25, "x": [1]})",
         ok(R"({"path":"","show":false,"opacity":1.0,"matte":0.25})")},
        {"layout_show_text", reads<LayoutImage>(), R"({"show": "yes"})",
         error(R"(invalid type: string "yes", expected a boolean)")},
        {"layout_array", reads<LayoutImage>(), R"(["/a.png", true])",
         ok(R"({"path":"/a.png","show":true,"opacity":1.0,"matte":0.0})")},
        {"layout_long_array", reads<LayoutImage>(), R"(["/a.png", true, 1, 0, 0])",
         error("invalid length 5, expected fewer elements in array")},
        {"layout_null", reads<LayoutImage>(), "null", error("invalid type: null, expected struct LayoutImage")},

        // The external-edit file.
        {"edit_file_partial", reads<EditFile>(), R"({"format": "psd"})",
         ok(R"({"format":"psd","colorSpace":"adobeRgb","bitDepth":16})")},
        {"edit_file_depth_300", reads<EditFile>(), R"({"bitDepth": 300})",
         error("invalid value: integer `300`, expected u8")},
        {"edit_file_depth_fraction", reads<EditFile>(), R"({"bitDepth": 8.5})",
         error("invalid type: floating point `8.5`, expected u8")},
        {"edit_file_space_case", reads<EditFile>(), R"({"colorSpace": "AdobeRGB"})",
         error("unknown variant `AdobeRGB`, expected one of `adobeRgb`, `proPhoto`, `displayP3`, `srgb`")},
        {"edit_file_array", reads<EditFile>(), R"(["psd", "srgb", 8])",
         ok(R"({"format":"psd","colorSpace":"srgb","bitDepth":8})")},
        {"edit_file_text", reads<EditFile>(), R"("tiff")", error(R"(invalid type: string "tiff", expected struct EditFile)")},

        // The application settings.
        {"settings_empty_object", reads_settings(), "{}", settings_with("{}")},
        {"settings_empty_array", reads_settings(), "[]", settings_with("{}")},
        {"settings_unknown_members", reads_settings(), R"({"cacheMb": 512, "Gpu": false})", settings_with("{}")},
        {"settings_null", reads_settings(), "null", error("invalid type: null, expected struct AppSettings")},
        {"settings_text", reads_settings(), R"("dark")", error(R"(invalid type: string "dark", expected struct AppSettings)")},
        {"favorites_in_order", reads_settings(), R"({"favoriteThemes": ["midnight", "silver"]})",
         settings_with(R"({"favoriteThemes": ["midnight", "silver"]})")},
        {"favorites_empty", reads_settings(), R"({"favoriteThemes": []})", settings_with("{}")},
        {"favorites_repeated", reads_settings(), R"({"favoriteThemes": ["paper", "paper"]})", error(unknown_theme)},
        {"favorites_capitalised", reads_settings(), R"({"favoriteThemes": ["Paper"]})", error(unknown_theme)},
        {"favorites_unknown", reads_settings(), R"({"favoriteThemes": ["silver", "gold"]})", error(unknown_theme)},
        {"favorites_null", reads_settings(), R"({"favoriteThemes": null})",
         error("invalid type: null, expected a sequence")},
        {"favorites_numbers", reads_settings(), R"({"favoriteThemes": [1]})",
         error("invalid type: integer `1`, expected a string")},
        {"chips_number", reads_settings(), R"({"keywordChips": 7})", settings_with("{}")},
        {"chips_null", reads_settings(), R"({"keywordChips": null})", settings_with("{}")},
        {"chips_unknown", reads_settings(), R"({"keywordChips": "flat"})", settings_with("{}")},
        {"chips_object", reads_settings(), R"({"keywordChips": {"a": 1, "b": 2}})", settings_with("{}")},
        {"chips_grouped", reads_settings(), R"({"keywordChips": "grouped", "gpu": false})",
         settings_with(R"({"keywordChips": "grouped", "gpu": false})")},
        {"chips_grouped_object", reads_settings(), R"({"keywordChips": {"grouped": null}})",
         settings_with(R"({"keywordChips": "grouped"})")},
        {"preview_limit_any_integer", reads_settings(), R"({"previewLimit": 2000})",
         settings_with(R"({"previewLimit": 2000})")},
        {"preview_limit_negative", reads_settings(), R"({"previewLimit": -1})",
         error("invalid value: integer `-1`, expected u32")},
        {"preview_limit_fraction", reads_settings(), R"({"previewLimit": 1600.5})",
         error("invalid type: floating point `1600.5`, expected u32")},
        {"preview_limit_too_large", reads_settings(), R"({"previewLimit": 4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {"memory_kept", reads_settings(), R"({"memoryMb": 3000})", settings_with(R"({"memoryMb": 3000})")},
        {"memory_largest", reads_settings(), R"({"memoryMb": 4294967295})",
         settings_with(R"({"memoryMb": 4294967295})")},
        {"memory_text", reads_settings(), R"({"memoryMb": "512"})",
         error(R"(invalid type: string "512", expected u32)")},
        {"ask_as_number", reads_settings(), R"({"askBeforeDelete": 1})",
         error("invalid type: integer `1`, expected a boolean")},
        {"library_path_null", reads_settings(), R"({"libraryPath": null})",
         error("invalid type: null, expected a string")},
        {"recent_with_number", reads_settings(), R"({"recentLibraries": ["/a", 2]})",
         error("invalid type: integer `2`, expected a string")},
        {"recent_kept_as_stored", reads_settings(),
         R"({"recentLibraries": ["/a", "/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i"]})",
         settings_with(R"({"recentLibraries": ["/a", "/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i"]})")},
        {"startup_view_unknown", reads_settings(), R"({"startupView": "library"})",
         error("unknown variant `library`, expected one of `last`, `grid`, `detail`")},
        {"keymap", reads_settings(), R"({"keymap": {"photo.rate5": "Cmd+5", "edit.undo": ""}})",
         settings_with(R"({"keymap": {"edit.undo": "", "photo.rate5": "Cmd+5"}})")},
        {"keymap_value_null", reads_settings(), R"({"keymap": {"edit.undo": null}})",
         error("invalid type: null, expected a string")},
        {"keymap_array", reads_settings(), R"({"keymap": []})", error("invalid type: sequence, expected a map")},
        {"external_file_depth", reads_settings(), R"({"externalFile": {"bitDepth": 300}})",
         error("invalid value: integer `300`, expected u8")},
        {"external_file_space", reads_settings(), R"({"externalFile": {"colorSpace": "AdobeRGB"}})",
         error("unknown variant `AdobeRGB`, expected one of `adobeRgb`, `proPhoto`, `displayP3`, `srgb`")},
        {"ostrel_file_absent", reads_settings(), R"({"ostrelPath": "/Ostrel"})",
         settings_with(R"({"ostrelPath": "/Ostrel", "ostrelFile": {"format": "psd"}})")},
        {"ostrel_file_empty", reads_settings(), R"({"ostrelFile": {}})",
         settings_with(R"({"ostrelFile": {"format": "tiff"}})")},
        {"ostrel_file_tiff", reads_settings(), R"({"ostrelFile": {"format": "tiff"}})",
         settings_with(R"({"ostrelFile": {"format": "tiff", "colorSpace": "adobeRgb", "bitDepth": 16}})")},
        {"array_of_three", reads_settings(), R"(["/lib", ["/lib", "/old"], "detail"])",
         settings_with(R"({"libraryPath": "/lib", "recentLibraries": ["/lib", "/old"], "startupView": "detail"})")},
        {"array_with_bad_chips", reads_settings(),
         R"(["", [], "last", true, true, true, 0, "", {}, "", {}, 0, true, true, "auto", {}, "dark", "charcoal",
            "silver", [], "", "flat"])",
         settings_with(R"({"externalFile": {"format": "tiff"}, "ostrelFile": {"format": "tiff"}})")},
        {"array_with_bad_favorites", reads_settings(),
         R"(["", [], "last", true, true, true, 0, "", {}, "", {}, 0, true, true, "auto", {}, "dark", "charcoal",
            "silver", ["gold"]])",
         error(unknown_theme)},
    };
    // The reader gets an already parsed value, so this table covers reading from values; reading
    // from text is covered by the round trips further down.
    for (const auto& c : cases) EXPECT_EQ(c.reader(nlohmann::json::parse(c.json)), c.expected) << c.name;
}

// A settings record whose every member differs from the default.
AppSettings all_changed() {
    // A member left at its default would hide a writer or reader that skips it. A member added to
    // the settings therefore needs a changed value here, its place in the expected texts below,
    // and a higher count in the array test.
    AppSettings s;
    s.library_path = "/Users/ana/Fotos Bibliothek";
    s.recent_libraries = {"/Users/ana/Fotos Bibliothek", "/Volumes/Archiv/Bibliothek"};
    s.startup_view = StartupView::Grid;
    s.ask_before_delete = false;
    s.ask_before_move = false;
    s.gpu = false;
    s.preview_limit = 2560;
    s.external_editor = "/usr/bin/gimp";
    // The braces fill format, colour space and bit depth by position.
    s.external_file = {EditFormat::Psd, EditSpace::ProPhoto, 8};
    s.ostrel_path = "/opt/Ostrel";
    // A depth of 12 is stored and read back as 12; only `EditFile::params` turns it into 16.
    s.ostrel_file = {EditFormat::Tiff, EditSpace::Srgb, 12};
    s.memory_mb = 2048;
    s.film_names = false;
    s.film_badges = false;
    s.grid_badges = GridBadges::Always;
    // Listed out of order on purpose for the expected text, where keys are sorted by byte: `Z`
    // comes before the lower-case letters, and `é`, whose UTF-8 bytes lie above ASCII, comes last.
    s.keymap = {{"view.grid", "G"}, {"edit.undo", ""}, {"é.command", "Cmd+E"}, {"Z.command", "Z"}};
    s.appearance_mode = AppearanceMode::Light;
    s.dark_theme = DarkTheme::Midnight;
    s.light_theme = LightTheme::Paper;
    // Favorites keep the order they are given in, so `paper` must be written before `charcoal`.
    s.favorite_themes = {"paper", "charcoal"};
    s.display_profile = "/usr/share/color/icc/display.icc";
    s.keyword_chips = KeywordChips::Grouped;
    s.focus_point = true;
    s.zoom_to_focus = false;
    return s;
}

TEST(StateWriting, SettingsWriteEveryMemberInTableOrder) {
    // Compares the whole text, so member names, their order, the two-space indent and the
    // unescaped `é` are all pinned. The members follow the order of the record; only the keys
    // inside `keymap` are sorted.
    EXPECT_EQ(json::to_pretty_text(all_changed()), R"({
  "libraryPath": "/Users/ana/Fotos Bibliothek",
  "recentLibraries": [
    "/Users/ana/Fotos Bibliothek",
    "/Volumes/Archiv/Bibliothek"
  ],
  "startupView": "grid",
  "askBeforeDelete": false,
  "askBeforeMove": false,
  "gpu": false,
  "previewLimit": 2560,
  "externalEditor": "/usr/bin/gimp",
  "externalFile": {
    "format": "psd",
    "colorSpace": "proPhoto",
    "bitDepth": 8
  },
  "ostrelPath": "/opt/Ostrel",
  "ostrelFile": {
    "format": "tiff",
    "colorSpace": "srgb",
    "bitDepth": 12
  },
  "memoryMb": 2048,
  "filmNames": false,
  "filmBadges": false,
  "gridBadges": "always",
  "keymap": {
    "Z.command": "Z",
    "edit.undo": "",
    "view.grid": "G",
    "é.command": "Cmd+E"
  },
  "appearanceMode": "light",
  "darkTheme": "midnight",
  "lightTheme": "paper",
  "favoriteThemes": [
    "paper",
    "charcoal"
  ],
  "displayProfile": "/usr/share/color/icc/display.icc",
  "keywordChips": "grouped",
  "focusPoint": true,
  "zoomToFocus": false
})");
    // The defaults: nothing is left out for being empty or default.
    EXPECT_EQ(zorva::json::to_text(AppSettings{}),
              R"({"libraryPath":"","recentLibraries":[],"startupView":"last","askBeforeDelete":true,)"
              R"("askBeforeMove":true,"gpu":true,"previewLimit":0,"externalEditor":"",)"
              R"("externalFile":{"format":"tiff","colorSpace":"adobeRgb","bitDepth":16},"ostrelPath":"",)"
              R"("ostrelFile":{"format":"psd","colorSpace":"adobeRgb","bitDepth":16},"memoryMb":0,)"
              R"("filmNames":true,"filmBadges":true,"gridBadges":"auto","keymap":{},"appearanceMode":"dark",)"
              R"("darkTheme":"charcoal","lightTheme":"silver","favoriteThemes":[],"displayProfile":"",)"
              R"("keywordChips":"paths","focusPoint":false,"zoomToFocus":true})");
}

TEST(StateWriting, SettingsArrayFormTakesAtMostEveryMember) {
    // The ordered type is needed here: it keeps the members as they were written, and the position
    // of each value is all that the array form has to go by. A plain `nlohmann::json` would sort
    // the keys and put the values in the wrong places.
    const auto value = nlohmann::ordered_json::parse(zorva::json::to_text(all_changed()));
    nlohmann::json array = nlohmann::json::array();
    // Each member goes through text because it belongs to the ordered type and the array to the
    // plain one.
    for (const auto& [key, member] : value.items()) array.push_back(nlohmann::json::parse(member.dump()));
    // Guards the message below: with 24 members, the element pushed next makes the length 25.
    ASSERT_EQ(array.size(), 24u);
    EXPECT_EQ(zorva::json::from_value<AppSettings>(array), all_changed());
    // One element too many is refused for the length alone, even though the first 24 have just
    // been read without error.
    array.push_back(true);
    const auto longer = zorva::json::from_value<AppSettings>(array);
    ASSERT_FALSE(longer);
    EXPECT_EQ(longer.error().message(), "invalid length 25, expected fewer elements in array");
}

// JSON has no infinity or NaN, so null is written in their place. Such a zoom cannot be read back,
// since a percent must be a number; whoever stores a zoom has to keep its percent finite.
TEST(StateWriting, ZoomPercentThatIsNotFiniteIsWrittenAsNull) {
    for (float p : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        const auto text = zorva::json::to_text(Zoom::with_percent(p));
        EXPECT_EQ(text, R"({"percent":null})");
        EXPECT_FALSE(json::from_text<Zoom>(text)) << text;
    }
    // A whole percent keeps its `.0`, so 100 is written as 100.0 and stays a floating-point number
    // in the text.
    EXPECT_EQ(zorva::json::to_text(Zoom::with_percent(100)), R"({"percent":100.0})");
    EXPECT_EQ(json::to_pretty_text(Zoom::with_percent(12.5f)), "{\n  \"percent\": 12.5\n}");
}

TEST(StateWriting, LayoutImageRevisionIsNeverStored) {
    // The 7 is the `generation`, which must not appear in the text below. The matte of 0.3f must
    // be written as 0.3, not with the longer digits it would show if widened to a double.
    LayoutImage image{"/Users/ana/raster.png", true, 0.75f, 0.3f, 7};
    EXPECT_EQ(json::to_pretty_text(image), R"({
  "path": "/Users/ana/raster.png",
  "show": true,
  "opacity": 0.75,
  "matte": 0.3
})");
    auto back = json::from_text<LayoutImage>(zorva::json::to_text(image));
    ASSERT_TRUE(back);
    // With nothing stored, the read record starts again at 0 whatever the written one held.
    EXPECT_EQ(back->generation, 0u);
    // Setting the one value that is not stored lets a single comparison cover all the others.
    back->generation = 7;
    EXPECT_EQ(*back, image);
}

// The parameters know only two depths here: 8 stays 8, while 0, 12 and 16 all give 16. The record
// itself is not changed by this. Keys come out in alphabetical order, unlike the stored form,
// which begins with the format.
TEST(StateWriting, EditFileParameters) {
    struct Case {
        const char* name;
        EditFile file;
        const char* params;
    };
    const Case cases[] = {
        {"eight_bits", {EditFormat::Psd, EditSpace::DisplayP3, 8},
         R"({"bitDepth":8,"colorSpace":"displayP3","format":"psd"})"},
        {"twelve_bits_give_sixteen", {EditFormat::Tiff, EditSpace::AdobeRgb, 12},
         R"({"bitDepth":16,"colorSpace":"adobeRgb","format":"tiff"})"},
        {"zero_bits_give_sixteen", {EditFormat::Tiff, EditSpace::Srgb, 0},
         R"({"bitDepth":16,"colorSpace":"srgb","format":"tiff"})"},
        {"sixteen_bits", {EditFormat::Tiff, EditSpace::ProPhoto, 16},
         R"({"bitDepth":16,"colorSpace":"proPhoto","format":"tiff"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.file.params().dump(), c.params) << c.name;
}

TEST(StateRecords, SyncCountsEqualOnlyWhenEveryCountIs) {
    const SyncCounts a{3, 1, 0, 2, 5, 1, false};
    EXPECT_EQ(a, (SyncCounts{3, 1, 0, 2, 5, 1, false}));
    SyncCounts b = a;
    b.folder_missing = true;
    EXPECT_NE(a, b);
    // Starting again from `a` undoes the changed flag, so the second inequality rests on `moved`
    // alone.
    b = a;
    b.moved = 2;
    EXPECT_NE(a, b);
}

// Random records over every variant, with texts beyond ASCII.
class Random : public testing_values::RandomValues {
public:
    using RandomValues::RandomValues;

    // Draws any depth that a u8 can hold, not just 8 and 16, because the stored form keeps the
    // number as it is. A braced list is evaluated from left to right, so the draws happen in a
    // fixed order.
    EditFile edit_file() {
        return {pick<EditFormat>(), pick<EditSpace>(), static_cast<std::uint8_t>(below(256))};
    }
    Zoom zoom() {
        // Gives each of the three forms a turn. The percent has to be finite, since any other is
        // written as null and would not read back.
        switch (below(3)) {
            case 0: return Zoom::fit();
            case 1: return Zoom::fill();
            default: return Zoom::with_percent(number());
        }
    }
    // The last value, the generation, stays 0 because it is not stored: a record read back has 0
    // there, and another number could not survive the trip.
    LayoutImage layout() { return {text(), flip(), number(), number(), 0}; }
    AppSettings settings() {
        // All members draw from one generator, so the order of these lines decides what a seed
        // produces. A draw added in the middle changes every later member, and a seed noted from
        // an earlier failure then no longer gives the same record.
        AppSettings s;
        s.library_path = text();
        s.recent_libraries = texts();
        s.startup_view = pick<StartupView>();
        s.ask_before_delete = flip();
        s.ask_before_move = flip();
        s.gpu = flip();
        // Takes any u32, including values above the signed range, since the reader accepts them up
        // to 4294967295.
        s.preview_limit = static_cast<std::uint32_t>(rng());
        s.external_editor = text();
        s.external_file = edit_file();
        s.ostrel_path = text();
        s.ostrel_file = edit_file();
        s.memory_mb = static_cast<std::uint32_t>(rng());
        s.film_names = flip();
        s.film_badges = flip();
        s.grid_badges = pick<GridBadges>();
        // Adds up to three entries, but two equal random keys leave fewer, the later value
        // replacing the earlier. In an assignment the right side is evaluated first, so the value
        // is drawn before its key.
        for (auto n = below(4); n > 0; --n) s.keymap[text()] = text();
        s.appearance_mode = pick<AppearanceMode>();
        s.dark_theme = pick<DarkTheme>();
        s.light_theme = pick<LightTheme>();
        // The reader refuses unknown or repeated themes, so free random texts would not do.
        // Shuffling the four known names and keeping the first few gives distinct ones in random
        // order: with a cut of 2, the first two of the shuffled list remain.
        std::vector<std::string> themes{"paper", "silver", "charcoal", "midnight"};
        std::shuffle(themes.begin(), themes.end(), rng);
        // Must never exceed 4: a larger size would pad the list with empty names, which are no
        // themes.
        themes.resize(below(5));
        s.favorite_themes = themes;
        s.display_profile = text();
        s.keyword_chips = pick<KeywordChips>();
        s.focus_point = flip();
        s.zoom_to_focus = flip();
        return s;
    }

};

// Writes the record in both forms and reads each one twice, straight from the text and through a
// parsed `nlohmann::json`, so the two reading paths have to agree. The function returns void
// because the ASSERT macros need that; a failed one leaves only this call, and the caller goes on
// with its next record.
template <class T>
void round_trip(const T& v, int seed) {
    for (const auto& text : {zorva::json::to_text(v), json::to_pretty_text(v)}) {
        const auto back = json::from_text<T>(text);
        ASSERT_TRUE(back) << "seed " << seed << ": " << back.error().message() << "\n" << text;
        // Prints the text along with the seed, as the record behind a failure is random and is not
        // visible in the test.
        EXPECT_EQ(*back, v) << "seed " << seed << "\n" << text;
        const auto value_back = zorva::json::from_value<T>(nlohmann::json::parse(text));
        ASSERT_TRUE(value_back) << "seed " << seed;
        EXPECT_EQ(*value_back, v) << "seed " << seed;
    }
    // Can be dereferenced without a check: the loop has already read this same compact text and
    // would have returned on failure.
    const auto again = json::from_text<T>(zorva::json::to_text(v));
    // Equal records do not prove equal text, since 0.0 and -0.0 compare equal but are written
    // differently. Comparing the bytes of a second writing closes that gap.
    EXPECT_EQ(zorva::json::to_text(*again), zorva::json::to_text(v)) << "seed " << seed;
    EXPECT_EQ(json::to_pretty_text(*again), json::to_pretty_text(v)) << "seed " << seed;
}

TEST(StateWriting, RandomRecordsReadBackEqualAndWriteTheSameBytes) {
    // The seeds are fixed, so every run draws the same records and a seed named in a failure leads
    // back to its record.
    for (int seed = 1; seed <= 300; ++seed) {
        // A new generator for each seed keeps the seeds independent: one of them can be run alone
        // and still gives the same values. Within a seed the calls below share it, so their order
        // matters.
        Random r(static_cast<std::uint32_t>(seed));
        round_trip(r.settings(), seed);
        round_trip(r.layout(), seed);
        round_trip(r.edit_file(), seed);
        round_trip(r.zoom(), seed);
        // The enums drawn on their own from here on are those that the settings do not contain;
        // the others, such as `StartupView` and `EditFormat`, are covered by `settings()`.
        round_trip(r.pick<ViewMode>(), seed);
        round_trip(r.pick<RightPanel>(), seed);
        round_trip(r.pick<BeforeAfter>(), seed);
        round_trip(r.pick<CropOverlay>(), seed);
        // `ToolOverlay` is a class around its enum `Value`, so the value is picked first and then
        // wrapped.
        round_trip(ToolOverlay(r.pick<ToolOverlay::Value>()), seed);
        round_trip(r.pick<InfoOverlay>(), seed);
        round_trip(r.pick<KeywordingView>(), seed);
        round_trip(r.pick<LightsOut>(), seed);
    }
}

// Much looser than the reader of stored records: `Selected` is refused there as an unknown
// variant, but accepted here even with a line feed after it. Blanks at both ends are cut, Unicode
// ones such as U+3000 and U+00A0 included, and ASCII case is ignored.
TEST(ViewEnums, ToolOverlayParseIsTolerant) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<ToolOverlay> expected;
    };
    // After trimming and folding, the whole word must match: `automatic` does not pass for `auto`,
    // and a blank inside a word is not removed. Text with nothing left after trimming gives no
    // value.
    const Case cases[] = {
        {"plain", "auto", ToolOverlay::Auto},
        {"capitals_with_spaces", "  NEVER ", ToolOverlay::Never},
        {"line_feed_after", "Selected\n", ToolOverlay::Selected},
        {"unicode_spaces", "\u3000always\u00a0", ToolOverlay::Always},
        {"mixed_case", "aLwAyS", ToolOverlay::Always},
        {"empty", "", std::nullopt},
        {"only_spaces", " \t ", std::nullopt},
        {"on", "on", std::nullopt},
        {"automatic", "automatic", std::nullopt},
        {"inner_space", "sel ected", std::nullopt},
        // Only ASCII letters fold: the Kelvin sign is not a K, the dotless ı not an i.
        {"non_ascii_fold", "selected\u0131", std::nullopt},
        {"dotless_i", "\u0131", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = ToolOverlay::parse(c.text);
        // Checked first because the values can be compared only when both sides have one; if just
        // one side does, this line reports it and the next is skipped.
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got && c.expected) EXPECT_EQ(ToolOverlay::Value(*got), ToolOverlay::Value(*c.expected)) << c.name;
    }
}

TEST(ViewEnums, CyclingOrders) {
    std::vector<std::string> crop;
    CropOverlay c = CropOverlay::Thirds;
    // Notes the current overlay before stepping on, so eight rounds over seven overlays show the
    // full cycle and the return to `thirds`.
    for (int i = 0; i < 8; ++i, c = next(c)) crop.emplace_back(text_of(c));
    EXPECT_EQ(crop, (std::vector<std::string>{"thirds", "grid", "golden", "diagonal", "triangle", "spiral", "none",
                                              "thirds"}));
    std::vector<std::string> tool;
    ToolOverlay t = ToolOverlay::Auto;
    // Four values and five rounds, so the last one shows the wrap from `never` to `auto`.
    for (int i = 0; i < 5; ++i, t = next(t)) tool.emplace_back(text_of(t));
    EXPECT_EQ(tool, (std::vector<std::string>{"auto", "always", "selected", "never", "auto"}));
    // With only three values in each of these, every step is checked on its own, the wrap to the
    // first included.
    EXPECT_EQ(next(InfoOverlay::Off), InfoOverlay::Basic);
    EXPECT_EQ(next(InfoOverlay::Basic), InfoOverlay::Exposure);
    EXPECT_EQ(next(InfoOverlay::Exposure), InfoOverlay::Off);
    EXPECT_EQ(next(LightsOut::On), LightsOut::Dim);
    EXPECT_EQ(next(LightsOut::Dim), LightsOut::Off);
    EXPECT_EQ(next(LightsOut::Off), LightsOut::On);
}

// The stored name of a theme decides between adding and removing, while the label shows its
// translated name. That is why German gives `Aus Favoriten entfernen: Mitternacht` for a list that
// holds `midnight`.
TEST(ViewEnums, ThemeCardFavoriteLabels) {
    const std::vector<std::string> favorites{"midnight", "paper"};
    struct Case {
        i18n::Locale language;
        theme::ThemeKind kind;
        const char* expected;
    };
    const Case cases[] = {
        {i18n::Locale::English, theme::ThemeKind::Charcoal, "Add to favorites: Charcoal"},
        {i18n::Locale::English, theme::ThemeKind::Midnight, "Remove from favorites: Midnight"},
        {i18n::Locale::English, theme::ThemeKind::Silver, "Add to favorites: Silver"},
        {i18n::Locale::English, theme::ThemeKind::Paper, "Remove from favorites: Paper"},
        {i18n::Locale::German, theme::ThemeKind::Charcoal, "Zu Favoriten hinzufügen: Anthrazit"},
        {i18n::Locale::German, theme::ThemeKind::Midnight, "Aus Favoriten entfernen: Mitternacht"},
        {i18n::Locale::German, theme::ThemeKind::Silver, "Zu Favoriten hinzufügen: Silber"},
        {i18n::Locale::German, theme::ThemeKind::Paper, "Aus Favoriten entfernen: Papier"},
    };
    // The language is shared state outside this test, so it is remembered here and set back at the
    // end; otherwise later tests in the same process could run with the wrong one. The checks in
    // between are EXPECT and not ASSERT, so that a failing label does not leave the test before
    // the language is restored.
    const auto before = i18n::language();
    for (const auto& c : cases) {
        i18n::set_language(c.language);
        EXPECT_EQ(favorite_toggle_label(c.kind, favorites), c.expected);
    }
    // Matched byte for byte: "Paper" is not the stored "paper".
    i18n::set_language(i18n::Locale::English);
    EXPECT_EQ(favorite_toggle_label(theme::ThemeKind::Paper, {"Paper"}), "Add to favorites: Paper");
    i18n::set_language(before);
}

}  // namespace
}  // namespace zorva::ui::state
