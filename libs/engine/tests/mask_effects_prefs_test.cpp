// Mask-effect presets and the tool-effect map in the library's prefs.json: written in their
// declared key order with their omissions (checked by Python's own reader), read back the
// same, and a file whose presets do not read set aside as damaged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_samples.h"
#include "python_ref.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace fx = zorva::engine::cmd::mask_effects;
using samples::LibraryDir;
using zorva::engine::Session;

// The lines of json_keys.py for the file: "path: key,key".
std::vector<std::string> key_lines(const LibraryDir& dir) {
    // The script's output lands in one string. A failed run is recorded by EXPECT_TRUE but does
    // not stop here, so the caller's own checks then also fail on whatever lines were gathered.
    std::string out;
    EXPECT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/json_keys.py",
                                       zorva_test::shell_quote(dir / "prefs.json"), out));
    std::vector<std::string> lines;
    // Splits at newlines. A last line without one is still kept, while a closing newline adds no
    // empty entry: "a\nb\n" and "a\nb" both give a and b.
    for (std::size_t at = 0; at < out.size();) {
        const auto end = out.find('\n', at);
        lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// Compares whole lines, so a key that is missing, added or out of order makes the expected line
// absent.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(MaskEffectPrefs, WrittenInDeclaredOrderWithOmissions) {
    LibraryDir dir;
    Session s;
    dir.open(s);
    fx::MaskEffect plain;
    plain.name = "Plain";
    fx::MaskEffect full;
    full.name = "Full";
    full.adjust.exposure = 0.5;
    full.group = "Portraits";
    full.favorite = true;
    full.fields = {"exposure", "color_sat", "color_hue"};
    full.with_amount = true;
    // Holds nothing but default values, yet its five keys are expected in the file: an engaged
    // brush is written whole, and it is its absence that drops the key.
    full.brush = fx::BrushSettings{};
    // Given with zeta first, but expected back as Alpha,zeta: these keys are written sorted by
    // byte, where capitals come before small letters. The tool map below is likewise given
    // unsorted and expected sorted.
    full.extra = {{"zeta", 1}, {"Alpha", "a"}};
    s.library.prefs.mask_effects = {plain, full};
    s.library.prefs.mask_tool_effects = {{"radial", "Full"}, {"brush", "Plain"}, {"colorRange", "Full"}};
    // The steps below read the file this writes, so a failed save ends the test at once.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());

    const auto lines = key_lines(dir);
    const std::string adjust_keys =
        "temp,tint,exposure,contrast,highlights,shadows,whites,blacks,texture,clarity,dehaze,hue,saturation,"
        "sharpness,noise,moire,defringe,color_hue,color_sat,amount";
    EXPECT_TRUE(has(lines, "/maskEffects/0: name,adjust")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has(lines, "/maskEffects/0/adjust: " + adjust_keys));
    EXPECT_TRUE(has(lines, "/maskEffects/1: name,adjust,group,favorite,fields,with_amount,brush,extra"));
    EXPECT_TRUE(has(lines, "/maskEffects/1/brush: size,feather,flow,density,auto_mask"));
    EXPECT_TRUE(has(lines, "/maskEffects/1/extra: Alpha,zeta"));
    EXPECT_TRUE(has(lines, "/maskToolEffects: brush,colorRange,radial"));

    // Read back by the next opening as they were.
    Session again;
    // A second session on the same directory has to get its presets from the file, since it shares
    // no memory with the first. The empty warnings show that the file was accepted and not set
    // aside.
    dir.open(again);
    EXPECT_EQ(again.library.storage->warnings, std::vector<std::string>{});
    EXPECT_EQ(again.library.prefs.mask_effects, s.library.prefs.mask_effects);
    EXPECT_EQ(again.library.prefs.mask_tool_effects, s.library.prefs.mask_tool_effects);
}

// Each text is a complete prefs.json with one value of the wrong type. One bad preset or tool
// entry condemns the file as a whole rather than being skipped.
TEST(MaskEffectPrefs, PresetsThatDoNotReadMakeTheFileDamaged) {
    const struct {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"favorite_a_string", R"({"maskEffects": [{"name": "A", "favorite": "yes"}]})",
         "invalid type: string \"yes\", expected a boolean"},
        {"preset_not_a_record", R"({"maskEffects": ["A"]})", "invalid type: string \"A\", expected struct MaskEffect"},
        {"brush_a_number", R"({"maskEffects": [{"brush": 3}]})",
         "invalid type: integer `3`, expected struct BrushSettings"},
        {"tool_map_value_not_a_text", R"({"maskToolEffects": {"brush": 1}})", "invalid type: integer `1`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryDir dir;
        dir.put("prefs.json", c.text);
        Session s;
        dir.open(s);
        EXPECT_TRUE(s.library.prefs.mask_effects.empty());
        // Must stop on failure, because the next line indexes the first warning.
        ASSERT_EQ(s.library.storage->warnings.size(), 1u);
        // Checks the beginning alone, so a reason may be cut short: the tool map case ends after
        // "integer `1`" and leaves the rest of the message open.
        EXPECT_TRUE(s.library.storage->warnings[0].starts_with("prefs.json is damaged (" + c.reason))
            << s.library.storage->warnings[0];
        // The rejected text must survive unchanged under the new name. The number in that name is
        // fixed, so the opening has to produce the same suffix on each run.
        EXPECT_EQ(dir.text("prefs.json.corrupt-1766000000"), c.text);
    }
}

}  // namespace
