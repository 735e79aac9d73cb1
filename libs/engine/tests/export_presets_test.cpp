/*
 * Exercises export presets from the built-in table through record parsing, listing and expansion
 * to the round trip through a library's prefs.json. User presets enter either by a direct write to
 * a Session's library.prefs.export_presets or by opening a folder that holds them. ExportPresets
 * then reads that session, with the built-in presets ahead of the user's both in the listing and
 * in the lookup by name. On the disk route the prefs must be saved, or the file put in place,
 * before the folder is opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/export/json_codecs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/engine/export/presets.h"

namespace {

using namespace zorva::engine::export_;
using samples::params;
using zorva::engine::Session;
using zorva::engine::ExportPresets;
namespace zj = zorva::json;

// The suffix lets one comparison check order, name and origin together: the built-in DNG gives
// "DNG (built-in)", a user's Web stays "Web".
std::vector<std::string> names(const std::vector<ListedPreset>& listing) {
    std::vector<std::string> out;
    for (const auto& e : listing) out.push_back(e.preset.name + (e.builtin ? " (built-in)" : ""));
    return out;
}

TEST(ExportPresets, BuiltInTable) {
    const auto presets = builtin_presets();
    ASSERT_EQ(presets.size(), 4u);
    // The j delimiter is needed because the name ends in `)"`, which would close a plain raw
    // string early.
    EXPECT_EQ(zj::to_text(presets[0]),
              R"j({"name":"JPEG (Small)","params":{"colorSpace":"srgb","format":"jpeg","longEdge":2048,"quality":85}})j");
    EXPECT_EQ(zj::to_text(presets[1]),
              R"j({"name":"JPEG (Large)","params":{"colorSpace":"srgb","format":"jpeg","longEdge":0,"quality":92}})j");
    EXPECT_EQ(zj::to_text(presets[2]), R"j({"name":"Original + Settings","params":{"format":"original"}})j");
    EXPECT_EQ(zj::to_text(presets[3]), R"({"name":"DNG","params":{"format":"dng"}})");
    // "JPEG (Large)" exports at full size.
    EXPECT_EQ(ExportOptions::from_json(presets[1].params).resize, std::nullopt);
    // A longEdge of 2048 becomes a LongEdge resize, whereas the 0 checked above means no resize at
    // all.
    EXPECT_EQ(ExportOptions::from_json(presets[0].params).resize, (Resize{ResizeMode::LongEdge, 2048, 0, true}));
}

TEST(ExportPresets, ListingWithoutUserPresetsIsTheBuiltInOnes) {
    Session s;
    EXPECT_EQ(names(ExportPresets{s}.all()), (std::vector<std::string>{"JPEG (Small) (built-in)",
                                                                       "JPEG (Large) (built-in)",
                                                                       "Original + Settings (built-in)",
                                                                       "DNG (built-in)"}));
}

TEST(ExportPresets, RecordForms) {
    auto from_array = zj::from_text<ExportPreset>(R"(["Web", {"quality": 80}])");
    ASSERT_TRUE(from_array);
    EXPECT_EQ(*from_array, (ExportPreset{"Web", params(R"({"quality": 80})")}));
    // A null `params` counts as present, so this record is accepted where one without the key is
    // refused below; the unknown `note` is ignored.
    auto extra = zj::from_text<ExportPreset>(R"({"params": null, "name": "Any", "note": 1})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, (ExportPreset{"Any", nullptr}));

    struct Case {
        const char* text;
        const char* error;
    };
    const Case refused[] = {
        {R"({"name": "Web"})", "missing field `params`"},
        {R"({"params": {}})", "missing field `name`"},
        {R"({"name": "a", "name": "b", "params": {}})", "duplicate field `name`"},
        {R"({"name": 3, "params": {}})", "invalid type: integer `3`, expected a string"},
        {R"("Web")", "struct ExportPreset"},
    };
    for (const auto& c : refused) {
        auto r = zj::from_text<ExportPreset>(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
    }
}

// One expansion: `user` goes into the prefs and `params` is the request's JSON text. `name`
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ExpandCase {
    std::string name;
    std::vector<ExportPreset> user;
    std::string params;
    std::string expected;  // JSON text, or the error text when `fails`
    bool fails = false;
};

std::vector<ExpandCase> expand_cases() {
    const std::string small = R"({"colorSpace": "srgb", "format": "jpeg", "longEdge": 2048, "quality": 85})";
    // Expansion removes the `preset` key and lays the request's keys over the stored ones: with
    // quality 85 stored and 70 asked, 70 wins, longEdge stays 2048 and `ids` is added. Unknown
    // keys are dropped on the stored side alone, so `foo` and the watermark's `font` go while the
    // request's `bar` stays. Stored parameters that are not an object replace the whole request,
    // and its quality 80 is lost. A `preset` that is null or a number leaves the request
    // unchanged, that key included.
    return {
        {"trimmed_any_case", {}, R"j({"preset": "  jpeg (small) "})j", small},
        {"request_keys_override",
         {},
         R"j({"preset": "JPEG (Small)", "quality": 70, "ids": [1, 2]})j",
         R"({"colorSpace": "srgb", "format": "jpeg", "ids": [1, 2], "longEdge": 2048, "quality": 70})"},
        {"unknown_name_shown_as_given", {}, R"({"preset": "  Nope "})",
         "unknown export preset `  Nope ` (see export.presets)", true},
        {"preset_null_unchanged", {}, R"({"preset": null, "quality": 3})", R"({"preset": null, "quality": 3})"},
        {"preset_number_unchanged", {}, R"({"preset": 5})", R"({"preset": 5})"},
        {"no_preset_unchanged", {}, R"({"quality": 3, "foo": 1})", R"({"quality": 3, "foo": 1})"},
        {"not_an_object", {}, R"([1, 2])", R"([1, 2])"},
        {"built_in_found_first",
         {{"jpeg (SMALL)", params(R"({"format": "png"})")}},
         R"j({"preset": "JPEG (SMALL)"})j",
         small},
        {"user_preset",
         {{"Web", params(R"({"format": "webp", "quality": 80})")}},
         R"({"preset": "web", "dir": "/out"})",
         R"({"dir": "/out", "format": "webp", "quality": 80})"},
        {"non_ascii_case_differs",
         {{"Éclair", params(R"({"format": "png"})")}},
         R"({"preset": "éclair"})",
         "unknown export preset `éclair` (see export.presets)",
         true},
        {"stored_unknown_keys_dropped_request_keys_kept",
         {{"Mine", params(R"({"format": "tiff", "foo": 1, "watermark": {"text": "a", "font": "x"}})")}},
         R"({"preset": "Mine", "bar": 2})",
         R"({"bar": 2, "format": "tiff", "watermark": {"text": "a"}})"},
        {"stored_params_not_an_object",
         {{"Odd", params(R"("jpeg")")}},
         R"({"preset": "Odd", "quality": 80})",
         R"("jpeg")"},
    };
}

class Expansion : public testing::TestWithParam<ExpandCase> {};

TEST_P(Expansion, ExpandsTheNamedPreset) {
    Session s;
    // The presets go straight into memory with no library opened, so even a shape such as bare
    // text reaches expand().
    s.library.prefs.export_presets = GetParam().user;
    const auto out = ExportPresets{s}.expand(params(GetParam().params));
    if (GetParam().fails) {
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message(), GetParam().expected);
    } else {
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(*out, params(GetParam().expected));
    }
}

// The lambda names each instance after its case, as in
// Export/Expansion.ExpandsTheNamedPreset/user_preset.
INSTANTIATE_TEST_SUITE_P(Export, Expansion, testing::ValuesIn(expand_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ExportPresets, UserPresetSavedAndListedAfterReopening) {
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    const ExportPreset web{"Web", params(R"({"format": "webp", "longEdge": 1600, "watermark": "© Ana"})")};
    std::vector<ListedPreset> listed;
    {
        // This session is gone before the second one opens the folder, so what the second lists
        // must have been read from disk.
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
        s.library.prefs.export_presets.push_back(web);
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
        listed = ExportPresets{s}.all();
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
    }
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
    EXPECT_EQ(ExportPresets{s}.all(), listed);
    EXPECT_EQ(names(ExportPresets{s}.all()).back(), "Web");
    const auto bytes = zorva_test::read_file(folder / "prefs.json");
    const std::string text(bytes.begin(), bytes.end());
    // Pins the file's indent and `name` ahead of `params`; the excerpt stops after `format`, so
    // the later keys are not pinned here.
    EXPECT_NE(text.find(R"("exportPresets": [
    {
      "name": "Web",
      "params": {
        "format": "webp",)"),
              std::string::npos)
        << text;
}

// A user preset whose name matches a built-in one is loaded and listed without a warning, but the
// lookup finds the built-in first, so the format is jpeg and not the stored png.
TEST(ExportPresets, HandEditedNameDifferingInCaseFromABuiltIn) {
    samples::LibraryDir dir;
    dir.put("prefs.json", R"j({"exportPresets": [{"name": "jpeg (SMALL)", "params": {"format": "png"}}]})j");
    Session s;
    dir.open(s);
    EXPECT_EQ(s.library.storage->warnings, std::vector<std::string>{});
    EXPECT_EQ(names(ExportPresets{s}.all()), (std::vector<std::string>{"JPEG (Small) (built-in)",
                                                                       "JPEG (Large) (built-in)",
                                                                       "Original + Settings (built-in)",
                                                                       "DNG (built-in)", "jpeg (SMALL)"}));
    const auto out = ExportPresets{s}.expand(params(R"j({"preset": "jpeg (SMALL)"})j"));
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)["format"], "jpeg");
}

// One record without `params` leaves the whole preset list empty, yet opening goes on and reports
// it as a single warning.
TEST(ExportPresets, PresetWithoutParamsMakesPrefsUnreadable) {
    samples::LibraryDir dir;
    dir.put("prefs.json", R"({"exportPresets": [{"name": "Web"}], "cacheMb": 7})");
    Session s;
    dir.open(s);
    ASSERT_EQ(s.library.storage->warnings.size(), 1u);
    EXPECT_NE(s.library.storage->warnings[0].find("missing field `params`"), std::string::npos)
        << s.library.storage->warnings[0];
    EXPECT_TRUE(s.library.prefs.export_presets.empty());
}

TEST(ExportPresets, NameMatching) {
    // The asked name is trimmed and the stored one is not, so a stored name with outer spaces is
    // not matched even by itself. Case is ignored for ASCII letters alone.
    EXPECT_TRUE(preset_name_matches("DNG", " dng\t"));
    EXPECT_TRUE(preset_name_matches("  Web  ", "  Web  ") == false);  // the stored name is not trimmed
    EXPECT_FALSE(preset_name_matches("Straße", "STRASSE"));
    EXPECT_FALSE(preset_name_matches("Ä", "ä"));
    // The ideographic space U+3000 is trimmed too; what is left differs just in the ASCII b, so it
    // matches.
    EXPECT_TRUE(preset_name_matches("Ä b", "\u3000Ä B"));
}

}  // namespace
