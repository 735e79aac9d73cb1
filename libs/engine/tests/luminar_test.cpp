// Luminar looks and look collections written by plistlib and zipfile: the layer mapping,
// the look's name, id and group, and a collection's records and failures.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/presets/luminar.h"

namespace {

namespace lum = zorva::engine::preset_luminar;
using zorva::meta::xmp::PropertyMap;
using OJ = nlohmann::ordered_json;

// The files a spec names (see luminar_files.py), written into a folder of their own.
struct LuminarFiles {
    zorva_test::TempDir dir;
    // The ofstream is a temporary, so it is flushed and closed at the end of its own statement,
    // before Python opens spec.json. Giving it a name would leave it open during the run, and the
    // script could read a cut-off file. EXPECT is used because gtest's ASSERT macros return from
    // the function and do not compile in a constructor; after a failed run the test goes on and
    // fails at its reads.
    explicit LuminarFiles(const OJ& spec) {
        std::ofstream(dir / "spec.json") << spec.dump();
        std::string out;
        EXPECT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/luminar_files.py",
                                           "write " + zorva_test::shell_quote(dir / "spec.json") + " " +
                                               zorva_test::shell_quote(dir.path()),
                                           out));
    }
    // Built from the iterator range, so zero bytes inside zip or binary data are kept; a C-string
    // conversion would stop at the first one.
    std::string bytes(const std::string& name) const {
        const auto b = zorva_test::read_file(dir / name);
        return {b.begin(), b.end()};
    }
};

// A null id leaves the Identifier key out altogether, which is how the table gets an effect whose
// label is "?.Amount".
OJ lum_effect(const char* id, OJ params) {
    OJ e = OJ::object();
    if (id) e["Identifier"] = id;
    e["Parameters"] = std::move(params);
    return e;
}

// A layer: its own entries, then its effects.
OJ lum_layer(OJ entries, std::vector<OJ> effects) {
    // Taken by value, so the shared empty object that many cases pass in stays unchanged. With no
    // effects the Effects key is missing rather than an empty list, as in the masked group that
    // holds sublayers alone.
    OJ l = std::move(entries);
    if (!effects.empty()) l["Effects"] = OJ(effects);
    return l;
}

// The expected values rest on 25 units making 1 of Exposure2012: 50 gives "2", and 25 under
// amounts 0.8 and 0.5 gives 25 * 0.4 / 25 = "0.4".
OJ lum_exposure(double v) { return lum_effect("MIPLExposureEffect", {{"Exposure", v}}); }
// The first number in data is not part of a point: the cases put 9 or 0 there with the same
// outcome. The rest are x, y pairs from 0 to 1. The refused curves have an odd count after that
// number (RGB), an x of 1.5 (Green), two points at the same x (Blue), or a channel without a
// counterpart (Luma).
OJ lum_curve(const char* channel, std::vector<double> data) {
    return lum_effect("MIPLCurveEffect", {{channel, {{"OptionalData", data}}}});
}

// Each case is written as a real property list, parsed back and fed to a layer accumulator, so
// number, boolean and text types go through plist form first. That matters for cases such as
// Enabled given as 0, which counts as on, while a real false turns the layer off.
TEST(LuminarLayers, MappingTable) {
    // A layer with no entries of its own: enabled, unmasked, plain blending and full amount.
    const OJ plain = OJ::object();
    const struct {
        const char* what;
        // Contributions are scaled by the layer's amount and summed: contrast 40 at 0.5 plus 40 at
        // 1 gives 60. Absolute settings are not scaled: temperature 5500 stays 5500 at amount 0.5,
        // while the tint of 10 beside it becomes 5. A curve is mixed with the straight line: at
        // 0.5 the point 0.25, 0.5 moves to y 0.375, hence "63.75, 95.625" on the 0 to 255 scale.
        std::vector<OJ> layers;
        // The complete expected map, so a property that should not have been written fails the
        // case too. Limits show here: temperatures 15 * 0.5 + 1000 * 0.1 = 107.5 come out as
        // "100", and two exposures of 4 come out as "5", not 8.
        PropertyMap props;
        // Notes in the order they are made: a blended or masked layer lists the settings it loses
        // first, then the layer itself with its reason. Disabled layers, zero amounts and settings
        // that are zero leave no note.
        std::vector<std::string> skipped;
    } cases[] = {
        {"contributions add up by amount",
         {lum_layer({{"Amount", 0.5}}, {lum_effect("MIPLContrastEffect", {{"Contrast", 40}})}),
          lum_layer({{"Amount", 1}}, {lum_effect("MIPLContrastEffect", {{"Contrast", 40}})})},
         {{"crs:Contrast2012", {"60"}}}, {}},
        {"an amount above 1 counts as 1", {lum_layer({{"Amount", 1.7}}, {lum_exposure(50)})}, {{"crs:Exposure2012", {"2"}}}, {}},
        {"a negative amount, with its sublayers",
         {lum_layer({{"Amount", -0.3}, {"Sublayers", {{"AdjustmentLayers", OJ::array({lum_layer(plain, {lum_exposure(50)})})}}}},
                    {lum_exposure(50)})},
         {}, {}},
        {"amount 0", {lum_layer({{"Amount", 0}, {"BlendModeIdentifier", "Screen"}}, {lum_exposure(50)})}, {}, {}},
        {"no amount counts as 1", {lum_layer({{"Identifier", "L"}}, {lum_exposure(25)})}, {{"crs:Exposure2012", {"1"}}}, {}},
        {"disabled, even when blended", {lum_layer({{"Enabled", false}, {"BlendModeIdentifier", "Screen"}}, {lum_exposure(25)})}, {}, {}},
        {"enabled given as a number is on", {lum_layer({{"Enabled", 0}}, {lum_exposure(25)})}, {{"crs:Exposure2012", {"1"}}}, {}},
        {"normal in capitals is plain", {lum_layer({{"BlendModeIdentifier", "NORMAL"}}, {lum_exposure(25)})}, {{"crs:Exposure2012", {"1"}}}, {}},
        {"another blend mode lists the setting, then the layer",
         {lum_layer({{"Identifier", "Layer 2"}, {"BlendModeIdentifier", "Screen"}}, {lum_exposure(25)})},
         {}, {"Exposure.Exposure", "Layer 2: blend mode Screen"}},
        {"a mask key holding a dictionary",
         {lum_layer({{"layerMask", {{"a", 1}}}}, {lum_exposure(25)})}, {}, {"Exposure.Exposure", "layer: mask"}},
        {"mask keys holding false, nothing or an empty list",
         {lum_layer({{"layerMask", false}, {"MaskData", OJ::object()}, {"masks", OJ::array()}}, {lum_exposure(25)})},
         {{"crs:Exposure2012", {"1"}}}, {}},
        {"a mask key holding text", {lum_layer({{"Identifier", "M"}, {"MASK", ""}}, {lum_exposure(25)})}, {}, {"Exposure.Exposure", "M: mask"}},
        {"a masked layer with only zeros is never touched",
         {lum_layer({{"layerMask", true}}, {lum_effect("MIPLContrastEffect", {{"Contrast", 0}})})}, {}, {}},
        {"limited only at the end",
         {lum_layer(plain, {lum_exposure(100)}), lum_layer(plain, {lum_exposure(100)})}, {{"crs:Exposure2012", {"5"}}}, {}},
        {"absolute temperature replaces, whatever the amount",
         {lum_layer({{"Amount", 0.5}}, {lum_effect("MIPLWhiteBalanceEffect", {{"Temperature", 5500}, {"Tint", 10}})})},
         {{"crs:IncrementalTint", {"5"}}, {"crs:Temperature", {"5500"}}}, {}},
        {"small temperatures are incremental, 1000 too",
         {lum_layer({{"Amount", 0.5}}, {lum_effect("MIPLWhiteBalanceEffect", {{"Temperature", 15}})}),
          lum_layer({{"Amount", 0.1}}, {lum_effect("MIPLWhiteBalanceEffect", {{"Temperature", 1000}})})},
         {{"crs:IncrementalTemperature", {"100"}}}, {}},
        {"vignette size replaces",
         {lum_layer({{"Amount", 0.5}}, {lum_effect("MIPLVignetteEffect", {{"Vignette Size", 30}, {"Amount", -40}})})},
         {{"crs:PostCropVignetteAmount", {"-20"}}, {"crs:PostCropVignetteMidpoint", {"30"}}}, {}},
        {"channels by letter and colour",
         {lum_layer({{"Amount", 0.5}}, {lum_effect("MIPLChannelsEffect", {{"hRed", 20}, {"HRed", 5}, {"hCyan", 5}, {"lAqua", -30}})})},
         {{"crs:HueAdjustmentRed", {"10"}}, {"crs:LuminanceAdjustmentAqua", {"-15"}}}, {"Channels.HRed", "Channels.hCyan"}},
        {"structure, dehaze and grain",
         {lum_layer(plain, {lum_effect("MIPLStructureEffect", {{"Amount", 30}}), lum_effect("MIPLAIStructureEffect", {{"Amount", 10}}),
                            lum_effect("MIPLDehazeEffect", {{"Amount", 12.5}}), lum_effect("MIPLGrainNewEffect", {{"Amount", -50}})})},
         {{"crs:Clarity2012", {"40"}}, {"crs:Dehaze", {"12.5"}}, {"crs:GrainAmount", {"0"}}}, {}},
        {"labels of what has no counterpart",
         {lum_layer(plain, {lum_effect("MIPLDevelopCommonEffectID", {{"Amount", 5}, {"Whites", 7}}), lum_effect(nullptr, {{"Amount", 1}}),
                            lum_effect("MIPLFoo_v1_Effect", {{"Glow", 1}}), lum_effect("Sunrays", {{"Amount", 2}})})},
         {{"crs:Whites2012", {"7"}}}, {"DevelopCommon.Amount", "?.Amount", "Foo.Glow", "Sunrays.Amount"}},
        {"parameter dictionaries with a value",
         {lum_layer(plain, {lum_effect("MIPLContrastEffect", {{"Contrast", {{"Value", -12}}}, {"Highlights", {{"Value", 0}}}, {"Shadows", {{"x", 3}}}})})},
         {{"crs:Contrast2012", {"-12"}}}, {}},
        {"a curve through its ends", {lum_layer(plain, {lum_curve("RGB", {9, 0, 0, 1, 1})})}, {{"crs:ToneCurvePV2012", {"0, 0", "255, 255"}}}, {}},
        {"a curve blended by the amount",
         {lum_layer({{"Amount", 0.5}}, {lum_curve("Red", {0, 0, 0, 0.25, 0.5, 1, 1})})},
         {{"crs:ToneCurvePV2012Red", {"0, 0", "63.75, 95.625", "255, 255"}}}, {}},
        {"curves that cannot be taken",
         {lum_layer(plain, {lum_curve("RGB", {0, 0, 0, 1, 1, 1}), lum_curve("Green", {0, 0, 0, 1.5, 1}),
                            lum_curve("Blue", {0, 0, 0, 0, 1}), lum_curve("Luma", {0, 0, 0, 1, 1})})},
         {}, {"Curve.RGB", "Curve.Green", "Curve.Blue", "Curve.Luma"}},
        {"curve tools' plain numbers and dictionaries without data are ignored",
         {lum_layer(plain, {lum_effect("MIPLCurveEffect", {{"RGB", 3}, {"Red", {{"Value", 2}}}})})}, {}, {}},
        {"the first curve of a channel wins",
         {lum_layer(plain, {lum_curve("RGB", {0, 0, 0, 1, 1})}), lum_layer(plain, {lum_curve("RGB", {0, 0, 0.5, 1, 1})})},
         {{"crs:ToneCurvePV2012", {"0, 0", "255, 255"}}}, {"Curve.RGB"}},
        {"a plain sublayer of a masked group",
         {lum_layer({{"Amount", 0.8}, {"groupMask", {{"a", 1}}},
                     {"Sublayers", {{"AdjustmentLayers", OJ::array({lum_layer({{"Amount", 0.5}}, {lum_exposure(25)})})}}}},
                    {})},
         {{"crs:Exposure2012", {"0.4"}}}, {}},
        {"not layers", {OJ(3), OJ::object(), OJ("x")}, {}, {}},
    };
    // Files are named l0.lmp, l1.lmp and so on by position. Both loops walk the table in the same
    // order, so the counter alone ties a file to its case and must restart at 0 before the second
    // loop.
    OJ spec = OJ::object();
    std::size_t n = 0;
    for (const auto& c : cases) spec["l" + std::to_string(n++) + ".lmp"] = {{"plist", {{"AdjustmentLayers", c.layers}}}};
    LuminarFiles files(spec);
    n = 0;
    for (const auto& c : cases) {
        const auto look = zorva::foreign::parse_plist(files.bytes("l" + std::to_string(n++) + ".lmp"));
        // An unreadable file ends the test, as there is nothing to dereference below; the
        // comparisons use EXPECT so that one wrong case does not hide the others.
        ASSERT_TRUE(look) << c.what << ": " << look.error().message;
        // A new accumulator for each case, because it sums over layers and remembers curves
        // already taken; a shared one would carry values into the next case.
        lum::Acc acc;
        acc.layers(*look->get("AdjustmentLayers"), 1);
        EXPECT_EQ(acc.props(), c.props) << c.what;
        EXPECT_EQ(acc.skipped, c.skipped) << c.what;
    }
}

TEST(LuminarLook, NamesIdsAndFailures) {
    // One setting that maps and one that does not, so the look is accepted and still has something
    // to report. OJ::array spells out the list, since nlohmann turns a bare brace list of text-led
    // pairs into an object.
    const OJ exposure_layers = OJ::array({lum_layer(OJ::object(), {lum_exposure(25), lum_effect("MIPLGlowEffect", {{"Amount", 3}})})});
    const OJ spec = {
        {"named.lmp", {{"plist", {{"Name", "  Golden Hour  "}, {"uuid", " AB-12 "}, {"AdjustmentLayers", exposure_layers}}}}},
        {"blank name.lmp", {{"plist", {{"Name", "  "}, {"AdjustmentLayers", exposure_layers}}}}},
        {"number name.lmp", {{"plist", {{"Name", 3}, {"AdjustmentLayers", exposure_layers}}}}},
        {"masked.lmp",
         {{"plist", {{"AdjustmentLayers", OJ::array({lum_layer({{"Mask", {{"a", 1}}}}, {lum_exposure(20)})})}}}}},
        {"empty.lmp", {{"plist", {{"AdjustmentLayers", OJ::array()}}}}},
        {"no layers.lmp", {{"plist", {{"Name", "x"}}}}},
        {"array.lmp", {{"plist", OJ::array()}}},
        {"binary.lmp", {{"binary", {{"AdjustmentLayers", OJ::array()}}}}},
        {"broken.lmp", {{"text", "<plist><dict><key>a</key></dict></plist>"}}},
        // A repeated key is what plistlib cannot write: the first entry, not an array, counts.
        {"twice.lmp",
         {{"text", "<plist><dict><key>AdjustmentLayers</key><string>x</string><key>AdjustmentLayers</key><array><dict>"
                   "<key>Effects</key><array><dict><key>Identifier</key><string>MIPLExposureEffect</string><key>Parameters"
                   "</key><dict><key>Exposure</key><real>25</real></dict></dict></array></dict></array></dict></plist>"}}},
    };
    LuminarFiles files(spec);
    // The path serves for naming and need not exist; the content comes from the bytes.
    // "Looks/named.lmp" is not in the test folder.
    const auto golden = lum::read_lmp("Looks/named.lmp", files.bytes("named.lmp"), "Warm");
    ASSERT_TRUE(golden) << golden.error().message;
    // The id comes from the uuid, trimmed and put in lower case: " AB-12 " becomes "ab-12".
    // Neither name nor group enters it, unlike the looks without a uuid below.
    EXPECT_EQ(golden->preset.id, "user.lmp.ab-12");
    EXPECT_EQ(golden->preset.name, "Golden Hour");
    EXPECT_EQ(golden->preset.group, "Warm");
    EXPECT_EQ(golden->preset.settings->at("light").at("exposure"), 1.0);
    // Must stop the test when empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(golden->unmapped.empty());
    EXPECT_EQ(golden->unmapped.back(), "Glow.Amount");  // the look's own notes come last

    const struct {
        const char* what;
        // The path handed to the reader, kept apart from the file whose bytes are read, so one
        // nameless look can be tried under several paths. An enclosing .lmp folder, in any letter
        // case, gives the name "Moody"; a Contents folder without one falls back to the file's own
        // stem.
        std::string path;
        std::string file;
        std::optional<std::string> group;
        std::string name;
        // Without a uuid the id joins group and name in lower case with dashes: "Film" and "number
        // name" give "film-number-name". A missing group counts as "imported-presets".
        std::string id;
    } named[] = {
        {"blank name: the stem", "dir/blank name.lmp", "blank name.lmp", std::nullopt, "blank name",
         "user.lmp.imported-presets-blank-name"},
        {"a number is no name", "number name.lmp", "number name.lmp", "Film", "number name", "user.lmp.film-number-name"},
        {"inside a package", "Pack/Moody.LMP/contents/look.plist", "blank name.lmp", std::nullopt, "Moody",
         "user.lmp.imported-presets-moody"},
        {"a Contents folder of no package", "Pack/Contents/look.lmp", "blank name.lmp", std::nullopt, "look",
         "user.lmp.imported-presets-look"},
        {"no stem", "", "blank name.lmp", std::nullopt, "Look", "user.lmp.imported-presets-look"},
    };
    for (const auto& c : named) {
        const auto look = lum::read_lmp(c.path, files.bytes(c.file), c.group);
        ASSERT_TRUE(look) << c.what << ": " << look.error().message;
        EXPECT_EQ(look->preset.name, c.name) << c.what;
        EXPECT_EQ(look->preset.id, c.id) << c.what;
    }

    // An empty layer list is a look without adjustments, whereas a missing key or an array at the
    // root is no look at all. The byte in the broken case is the offset just after the offending
    // tag: 7 + 6 + 5 + 1 + 6 + 7 = 32.
    const struct {
        std::string file;
        std::string error;
    } failing[] = {
        {"masked.lmp", "none of this look's settings have a counterpart here (Exposure.Exposure, layer: mask)"},
        {"empty.lmp", "this look has no adjustments"},
        {"twice.lmp", "this look has no adjustments"},
        {"no layers.lmp", "not a Luminar look (no adjustment layers)"},
        {"array.lmp", "not a Luminar look (no adjustment layers)"},
        {"binary.lmp", "binary property lists are not supported"},
        {"broken.lmp", "property list: unexpected </dict> at byte 32"},
    };
    for (const auto& c : failing) EXPECT_EQ(lum::read_lmp(c.file, files.bytes(c.file), std::nullopt).error().message, c.error) << c.file;
}

TEST(LuminarCollection, RecordsGroupsAndFailures) {
    const OJ look = {{"plist", {{"AdjustmentLayers", OJ::array({lum_layer(OJ::object(), {lum_exposure(25)})})}}}};
    // A well-formed list that still fails as a look, so a collection can fail for its content as
    // well as its syntax.
    const OJ bare = {{"plist", {{"AdjustmentLayers", OJ::array()}}}};
    const OJ info = [](OJ group) { return OJ{{"plist", {{"GroupName", std::move(group)}}}}; }(" Film Looks ");
    // ordered_json keeps entries as written here, where the default json type would sort them. The
    // order matters: the Bad pack expects the error of x/a.lmp before that of b.lmp, and First
    // Counts depends on which info file comes first.
    const OJ spec = {
        {"Moody Pack.mplumpack", {{"zip", {{"a.lmp", look}, {"sub/b.LMP", look}, {"c.lmp", {{"text", "not a plist"}}}, {"notes.txt", look}}}}},
        {"Bad.mplumpack", {{"zip", {{"x/a.lmp", bare}, {"b.lmp", {{"text", "<plist>"}}}}}}},
        {"Described.mplumpack", {{"zip", {{"a.lmp", look}, {"Info/presetsinfo.PLIST", info}}}}},
        {"Blank Named.mplumpack", {{"zip", {{"PresetsInfo.plist", {{"plist", {{"GroupName", "  "}}}}}, {"a.lmp", look}}}}},
        {"Presets.mplumpack", {{"zip", {{"a.lmp", look}}}}},
        {"First Counts.mplumpack",
         {{"zip", {{"PresetsInfo.plist", {{"text", "junk"}}}, {"more/PresetsInfo.plist", info}, {"a.lmp", look}}}}},
        {"Empty.mplumpack", {{"zip", {{"readme.txt", {{"text", "hi"}}}}}}},
        {"Fake.mplumpack", {{"text", "not a zip"}}},
    };
    LuminarFiles files(spec);
    // Reads a pack under a made-up folder and flattens its records to "group/name", so one
    // comparison covers count, order, group and name.
    const auto groups_of = [&](const std::string& name) {
        const auto read = lum::read_mplumpack("/somewhere/" + name, files.bytes(name));
        std::vector<std::string> out;
        if (!read) {
            // The lambda returns a value, so ASSERT cannot be used; the failure is recorded with
            // its message and an empty list returned.
            ADD_FAILURE() << name << ": " << read.error().message;
            return out;
        }
        for (const auto& r : *read) out.push_back(r.preset.group + "/" + r.preset.name);
        return out;
    };
    // The broken c.lmp does not spoil the pack, and notes.txt is passed over despite holding a
    // valid look. The extension matches in any letter case, and the folder "sub" leaves no trace
    // in the name.
    EXPECT_EQ(groups_of("Moody Pack.mplumpack"), (std::vector<std::string>{"Moody Pack/a", "Moody Pack/b"}));
    // The info file is found in a subfolder and in other letter case, and its group name is
    // trimmed.
    EXPECT_EQ(groups_of("Described.mplumpack"), std::vector<std::string>{"Film Looks/a"});
    EXPECT_EQ(groups_of("Blank Named.mplumpack"), std::vector<std::string>{"Blank Named/a"});
    // A pack called just "Presets" gets the general group name instead of its stem.
    EXPECT_EQ(groups_of("Presets.mplumpack"), std::vector<std::string>{"Luminar Looks/a"});
    // The first info file is junk, yet the valid one after it is not consulted; the group falls
    // back to the pack's stem.
    EXPECT_EQ(groups_of("First Counts.mplumpack"), std::vector<std::string>{"First Counts/a"});
    // When no look can be read, the failures are joined with "; ", each led by its path inside the
    // zip.
    EXPECT_EQ(lum::read_mplumpack("Bad.mplumpack", files.bytes("Bad.mplumpack")).error().message,
              "x/a.lmp: this look has no adjustments; b.lmp: property list: expected a tag at byte 7");
    // No entry here is a look, so there is no single failure to quote and the pack gets a message
    // of its own.
    EXPECT_EQ(lum::read_mplumpack("Empty.mplumpack", files.bytes("Empty.mplumpack")).error().message, "no looks in this collection");
    EXPECT_EQ(lum::read_mplumpack("Fake.mplumpack", files.bytes("Fake.mplumpack")).error().message, "not a zip file");
}

}  // namespace
