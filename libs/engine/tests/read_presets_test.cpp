// Reading presets from files: the one builder's ids, groups and photo rules, dispatch by
// extension, archives member by member, and hostile archives that must create nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zip_fixture.h"
#include "zorva/engine/presets/import.h"
#include "zorva/engine/presets/read.h"
#include "zorva/engine/presets/files.h"
#include "zorva/json/value_dump.h"
#include "zorva/meta/xmp.h"

namespace {

namespace pi = zorva::engine::preset_import;
namespace fx = zorva::foreign;
namespace zip = zorva_test::zip;
namespace fs = std::filesystem;
using nlohmann::json;

// An XMP packet whose description carries `attributes` (crs:Name="x" ...).
std::string rp_packet(const std::string& attributes, const std::string& body = "") {
    // The text begins with the opening xmpmeta tag and ends with the closing one, with nothing
    // around them. The test of embedded_xmp relies on this when it expects the packet back
    // unchanged. Nested elements, which cannot be written as attributes, go in the body.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" " +
           attributes + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Turns a result into lines so that one comparison covers success and failure: a preset becomes
// "group | name | id", and a failure becomes a single line starting with "error: ". The order of
// the presets is kept and so is part of what is tested.
std::vector<std::string> rp_list(const std::expected<std::vector<pi::Imported>, zorva::base::ErrorCause>& read) {
    std::vector<std::string> out;
    if (!read) {
        out.push_back("error: " + read.error().message);
        return out;
    }
    for (const auto& r : *read) out.push_back(r.preset.group + " | " + r.preset.name + " | " + r.preset.id);
    return out;
}

std::string rp_file(const fs::path& path) {
    const auto b = zorva_test::read_file(path);
    return {b.begin(), b.end()};
}

// build() is tested apart from file reading: the name, the default group and the flag for a photo
// are passed in by hand, where read_presets works them out from the path and the archive.
TEST(PresetBuild, IdsGroupsAndPhotoSections) {
    // value() throws on a packet that does not parse, so a mistake in the test's own XMP shows up
    // as such and not as a failed build.
    const auto props_of = [](const std::string& packet) { return zorva::meta::xmp::parse_xmp(packet).value().props; };
    const auto portrait = pi::build(props_of(rp_packet(R"(crs:Group="Portraits" crs:UUID="ABCD-12" crs:Exposure2012="0.5")")),
                                    nullptr, "Soft", "Mine", false);
    ASSERT_TRUE(portrait);
    // The UUID is put into lower case behind the prefix "user.xmp.".
    EXPECT_EQ(portrait->preset.id, "user.xmp.abcd-12");
    // The group named in the packet wins over the default "Mine".
    EXPECT_EQ(portrait->preset.group, "Portraits");
    EXPECT_EQ(portrait->preset.name, "Soft");
    EXPECT_FALSE(portrait->preset.favorite);
    EXPECT_FALSE(portrait->preset.builtin);
    EXPECT_EQ(*portrait->preset.settings, (json{{"light", {{"exposure", 0.5}}}}));

    // Without a UUID the id is a slug of group and name, so "Imported Presets" and "Soft" give
    // imported-presets-soft. A UUID of blanks counts as missing, but one with text keeps its outer
    // spaces, so " Ab " ends up as " ab " in the id. Group names are trimmed, a blank one falls to
    // the default, and without a default to "Imported Presets".
    const struct {
        const char* what;
        std::string attributes;
        std::optional<std::string_view> group;
        std::string id;
        std::string group_out;
    } ids[] = {
        {"no UUID: slug of group and name", R"(crs:Group=" Portraits " crs:Exposure2012="0.5")", "Mine",
         "user.xmp.portraits-soft", "Portraits"},
        {"a blank UUID counts as none", R"(crs:UUID="  " crs:Exposure2012="0.5")", "Mine", "user.xmp.mine-soft", "Mine"},
        {"the UUID is not trimmed", R"(crs:UUID=" Ab " crs:Exposure2012="0.5")", std::nullopt, "user.xmp. ab ",
         "Imported Presets"},
        {"a blank group", R"(crs:Group=" " crs:Exposure2012="0.5")", std::nullopt, "user.xmp.imported-presets-soft",
         "Imported Presets"},
    };
    for (const auto& c : ids) {
        const auto built = pi::build(props_of(rp_packet(c.attributes)), nullptr, "Soft", c.group, false);
        ASSERT_TRUE(built) << c.what;
        EXPECT_EQ(built->preset.id, c.id) << c.what;
        EXPECT_EQ(built->preset.group, c.group_out) << c.what;
    }
    // A group and a UUID alone set nothing in the photo, so no preset is made.
    EXPECT_FALSE(pi::build(props_of(rp_packet(R"(crs:Group="x" crs:UUID="y")")), nullptr, "n", std::nullopt, false));

    // From a photo, its crop, geometry and own white balance go; a named one stays.
    const std::string photo_attrs =
        R"(crs:Exposure2012="0.5" crs:WhiteBalance="Custom" crs:Temperature="5000" crs:Tint="3" crs:HasCrop="True" )"
        R"(crs:CropLeft="0.1" crs:CropRight="0.9" crs:CropTop="0" crs:CropBottom="1" crs:PerspectiveVertical="10")";
    // The last argument says that the settings come from a photo. Comparing the whole object shows
    // that nothing but the exposure is left of these attributes.
    const auto photo = pi::build(props_of(rp_packet(photo_attrs)), nullptr, "p", std::nullopt, true);
    ASSERT_TRUE(photo);
    EXPECT_EQ(*photo->preset.settings, (json{{"light", {{"exposure", 0.5}}}}));
    // The same attributes without the photo flag keep their crop and white balance, so it is the
    // flag that drops them and not a failure to convert them.
    const auto as_preset = pi::build(props_of(rp_packet(photo_attrs)), nullptr, "p", std::nullopt, false);
    EXPECT_TRUE(as_preset->preset.settings->contains("crop"));
    EXPECT_TRUE(as_preset->preset.settings->contains("wb"));
    const auto daylight = pi::build(props_of(rp_packet(R"(crs:WhiteBalance="Daylight" crs:Exposure2012="1")")), nullptr,
                                    "p", std::nullopt, true);
    // The named white balance is stored as its mode alone, without temperature or tint.
    EXPECT_EQ(daylight->preset.settings->at("wb"), (json{{"mode", "daylight"}}));
    // The photo rules take away both settings, and what is left empty is refused just like a
    // packet that had none.
    EXPECT_FALSE(pi::build(props_of(rp_packet(R"(crs:WhiteBalance="As Shot" crs:HasCrop="True")")), nullptr, "p",
                           std::nullopt, true));

    // The look reference replaces whatever profile the conversion made.
    const auto looked = pi::build(props_of(rp_packet(R"(crs:Exposure2012="1")",
                                                     "<crs:Look rdf:parseType=\"Resource\"><crs:Name>Teal</crs:Name>"
                                                     "<crs:Amount>0.5</crs:Amount></crs:Look>")),
                                  nullptr, "p", std::nullopt, false);
    ASSERT_TRUE(looked);
    // The amount is rescaled from the packet's 0.5 to 50 in the settings, and equality of the
    // whole profile shows that nothing else stays beside the look.
    EXPECT_EQ(looked->preset.settings->at("profile"), (json{{"look", {{"name", "Teal"}, {"amount", 50.0}}}}));
}

TEST(EmbeddedXmp, FirstPacket) {
    const std::string packet = rp_packet(R"(crs:Exposure2012="1")");
    // Bytes before the packet are skipped, and the search ends at the first closing tag, so the
    // second packet is not returned or joined on.
    EXPECT_EQ(pi::embedded_xmp("\xff\xd8junk" + packet + "tail" + packet), packet);
    // A byte that is not valid UTF-8 is replaced by U+FFFD, whose three bytes are EF BF BD, so the
    // packet returned is valid text.
    EXPECT_EQ(pi::embedded_xmp("<x:xmpmeta \xff</x:xmpmeta>"), "<x:xmpmeta \xEF\xBF\xBD</x:xmpmeta>");
    EXPECT_FALSE(pi::embedded_xmp("<x:xmpmeta> no end"));
    // A closing tag ahead of the opening one does not end the packet.
    EXPECT_FALSE(pi::embedded_xmp("</x:xmpmeta><x:xmpmeta"));
}

// The extension picks the reader and the rest of the path supplies a fallback name. Each case runs
// a path and its bytes through read_presets and compares the lines from rp_list.
TEST(ReadPresets, ByExtension) {
    const std::string warm = rp_packet(R"(crs:Exposure2012="0.5")");
    const std::string named = rp_packet(R"(crs:Name=" Glow " crs:Exposure2012="0.5")");
    const std::string blank = rp_packet(R"(crs:Name="  " crs:Exposure2012="0.5")");
    const std::string nothing = rp_packet(R"(crs:Name="x")");
    // The title is in the template's localised form, a key and then the text after the equals
    // sign. The preset is named by that text, "Soft".
    const std::string lrtemplate = "s = { title = '$$$/T=Soft', value = { settings = { Exposure2012 = 1 } } }";
    // This preset's group is the very name used when no group is known, so a default group given
    // at import replaces it. "Street" in the next one is a group of its own and stays.
    const zorva::develop::presets::Preset own{"user.x", "Own", "Imported Presets", json{{"light", {{"exposure", 2}}}}};
    const zorva::develop::presets::Preset grouped{"user.y", "Kept", "Street", json{{"light", {{"exposure", 2}}}}};
    // The file's bytes come from the program's own writer, so the cases on them also cover writing
    // and reading back.
    const std::string bnpreset = zorva::engine::presets::to_bnpreset(std::vector{own, grouped});
    // The smallest look that gives a preset here: one layer with one effect and one parameter. Its
    // presets have ids starting with "user.lmp." where the other imports have "user.xmp.".
    const std::string look =
        "<plist><dict><key>AdjustmentLayers</key><array><dict><key>Effects</key><array><dict><key>Identifier</key>"
        "<string>MIPLExposureEffect</string><key>Parameters</key><dict><key>Exposure</key><real>25</real></dict>"
        "</dict></array></dict></array></dict></plist>";
    // An empty list of expected lines stands for the error of the preset file reader. It marks
    // "dir/XMP", whose file name spells an extension but has none. In the other cases the name
    // comes from the file's own title if that is not blank and else from the stem, as with
    // "IMG_1.JPG", whose slug is img-1.
    const struct {
        const char* what;
        std::string path;
        std::string bytes;
        std::optional<std::string_view> group;
        std::vector<std::string> out;
    } cases[] = {
        {"extension in capitals", "dir/Warm.XMP", warm, "Mine", {"Mine | Warm | user.xmp.mine-warm"}},
        {"crs:Name, trimmed", "Warm.xmp", named, std::nullopt, {"Imported Presets | Glow | user.xmp.imported-presets-glow"}},
        {"a blank crs:Name: the stem", "Warm.xmp", blank, std::nullopt, {"Imported Presets | Warm | user.xmp.imported-presets-warm"}},
        {"byte-order marks first", "b.xmp", "\xEF\xBB\xBF\xEF\xBB\xBF" + warm, std::nullopt, {"Imported Presets | b | user.xmp.imported-presets-b"}},
        {"an XMP preset of nothing", "n.xmp", nothing, std::nullopt, {"error: no develop settings in this XMP file"}},
        {"no extension: the preset file reader", "dir/XMP", "not json", std::nullopt, {}},
        {"a template", "t.lrtemplate", lrtemplate, "Mine", {"Mine | Soft | user.xmp.mine-soft"}},
        {"a template of nothing", "t.lrtemplate", "s = { value = { settings = { Foo = 1 } } }", std::nullopt,
         {"error: no develop settings we can use in this template"}},
        {"a template without settings", "t.lrtemplate", "s = { value = 1 }", std::nullopt,
         {"error: no develop settings in this template"}},
        {"a photo", "p/IMG_1.JPG", "\xff\xd8" + warm + "\xff\xd9", std::nullopt, {"Imported Presets | IMG_1 | user.xmp.imported-presets-img-1"}},
        {"a photo without XMP", "p/IMG_1.dng", "II*\0", std::nullopt, {"error: this photo carries no edits (no XMP)"}},
        {"a text file named like a photo", "notes.jpg", "hello", std::nullopt, {"error: this photo carries no edits (no XMP)"}},
        {"a photo of nothing", "p.tiff", nothing, std::nullopt, {"error: this photo carries no edits we can use"}},
        {"a look", "Moody.lmp", look, "Mine", {"Mine | Moody | user.lmp.mine-moody"}},
        {"own presets take the default group", "mine.bnpreset", bnpreset, "Travel",
         {"Travel | Own | user.x", "Street | Kept | user.y"}},
        {"own presets without a default group", "mine.bnpreset", bnpreset, std::nullopt,
         {"Imported Presets | Own | user.x", "Street | Kept | user.y"}},
    };
    for (const auto& c : cases) {
        const auto read = pi::read_presets(c.path, c.bytes, c.group);
        if (c.out.empty()) {
            // The preset file reader's own error, as it gives it.
            const auto own_error = zorva::engine::presets::parse_preset_file(c.path, c.bytes);
            // Makes sure there is an error to compare with before its message is read.
            ASSERT_FALSE(own_error) << c.what;
            EXPECT_EQ(rp_list(read), std::vector<std::string>{"error: " + own_error.error().message}) << c.what;
            continue;
        }
        EXPECT_EQ(rp_list(read), c.out) << c.what;
    }
    const auto own_read = pi::read_presets("mine.bnpreset", bnpreset, std::nullopt);
    ASSERT_TRUE(own_read);
    // Own presets are already in the program's settings, so nothing is reported as not carried
    // over.
    EXPECT_TRUE((*own_read)[0].unmapped.empty());
}

// Each member goes through the reader for its extension. What the archive adds is the choice of a
// group, the choice of members and the way failures are reported.
TEST(ReadPresets, Archives) {
    const std::string warm = rp_packet(R"(crs:Exposure2012="0.5")");
    const std::string grouped = rp_packet(R"(crs:Group="Theirs" crs:Exposure2012="0.5")");
    const std::string look =
        "<plist><dict><key>AdjustmentLayers</key><array><dict><key>Effects</key><array><dict><key>Identifier</key>"
        "<string>MIPLExposureEffect</string><key>Parameters</key><dict><key>Exposure</key><real>25</real></dict>"
        "</dict></array></dict></array></dict></plist>";
    // A look collection is itself an archive, so as a member it is opened in turn, and its own
    // stem "d" becomes the group of what it holds.
    const std::string collection = zip::archive({{"x.lmp", look, 8}});
    // The group is the member's folder if that says something, then the archive's stem, then the
    // default and at last "Imported Presets"; folders such as "User Presets" or "Settings" and
    // stems such as "Looks" or "Presets" are passed over as generic. A group named inside the
    // preset comes before all of these. Members of type jpg, zip and txt are not read even if they
    // hold a good preset. Failures show only when no member reads, each with its member's name and
    // joined by semicolons.
    const struct {
        const char* what;
        std::string name;
        std::vector<zip::Entry> members;
        std::optional<std::string_view> group;
        std::vector<std::string> out;
    } cases[] = {
        {"a member's folder", "Pack.zip", {{"Presets/Warm/a.xmp", warm}}, std::nullopt, {"Warm | a | user.xmp.warm-a"}},
        {"generic folders: the archive's stem", "Film Pack.zip", {{"Lightroom Presets/User Presets/b.xmp", warm}}, std::nullopt,
         {"Film Pack | b | user.xmp.film-pack-b"}},
        {"generic stem: the default group, unless the preset names one", "Looks.zip",
         {{"c.xmp", warm}, {"d.xmp", grouped}}, "Mine", {"Mine | c | user.xmp.mine-c", "Theirs | d | user.xmp.theirs-d"}},
        {"generic everything, no default", "Presets.zip", {{"Settings/c.xmp", warm}}, std::nullopt,
         {"Imported Presets | c | user.xmp.imported-presets-c"}},
        {"members of every kind read; others passed over", "Kinds.zip",
         {{"a.XMP", warm}, {"b.lrtemplate", "s = { value = { settings = { Exposure2012 = 1 } } }"}, {"c.lmp", look},
          {"d.mplumpack", collection}, {"e.dng", "\0" + warm}, {"f.jpg", warm}, {"g.zip", zip::archive({{"h.xmp", warm}})},
          {"i.txt", warm}},
         std::nullopt,
         {"Kinds | a | user.xmp.kinds-a", "Kinds | b | user.xmp.kinds-b", "Kinds | c | user.lmp.kinds-c",
          "d | x | user.lmp.d-x", "Kinds | e | user.xmp.kinds-e"}},
        {"failures are dropped when something reads", "Mixed.zip", {{"bad.xmp", "<x:xmpmeta"}, {"ok.xmp", warm}},
         std::nullopt, {"Mixed | ok | user.xmp.mixed-ok"}},
        {"the only member fails", "One.zip", {{"dir/n.xmp", rp_packet("crs:Name=\"n\"")}}, std::nullopt,
         {"error: dir/n.xmp: no develop settings in this XMP file"}},
        {"every member fails", "Two.zip", {{"a.lrtemplate", "s = {}"}, {"b.dng", "II"}}, std::nullopt,
         {"error: a.lrtemplate: no develop settings in this template; b.dng: this photo carries no edits (no XMP)"}},
        {"nothing readable", "Text.zip", {{"a.txt", "x"}, {"b.md", "y"}}, std::nullopt, {"error: no presets in this archive"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rp_list(pi::read_presets(c.name, zip::archive(c.members), c.group)), c.out) << c.what;
    EXPECT_EQ(rp_list(pi::read_presets("x.zip", "not a zip", std::nullopt)), std::vector<std::string>{"error: not a zip file"});
}

// The template and the exiftool-written packet of the same settings build the same preset.
// What kind of failure a file is: nothing to make a preset of, a damaged file, or an archive
// whose members all fail, told with its first member's kind.
TEST(ReadPresets, FailureKinds) {
    using zorva::base::ErrorKind;
    // This member would read well under an ordinary budget, so in its case below the budget of 0
    // is the sole cause of failure.
    const std::string one_member = zip::archive({{"a.xmp", rp_packet(R"(crs:Exposure2012="1")"), 0}});
    // One member is damaged and the other is of a kind that is not supported. The last two cases
    // hold the same pair in opposite order and expect Malformed and Unsupported, so the first
    // member decides and not the graver failure.
    const zip::Entry unreadable = {"a.lrtemplate", "s = {", 0}, binary = {"b.lmp", "bplist00", 0};
    const struct {
        const char* what;
        std::string path;
        std::string bytes;
        // How many unpacked bytes the import may take in all. Most cases allow 1 << 20, one MiB,
        // far more than they need.
        std::uint64_t budget;
        ErrorKind kind;
    } cases[] = {
        {"a template without develop settings", "a.lrtemplate", "s = { title = 'x' }", 1 << 20, ErrorKind::Unsupported},
        {"a template that does not read", "a.lrtemplate", "s = { value = { settings = { a = 'x } } }", 1 << 20,
         ErrorKind::Malformed},
        {"a photo without XMP", "p/IMG_1.dng", std::string("II*\0", 4), 1 << 20, ErrorKind::Unsupported},
        {"an XMP preset that maps to nothing", "a.xmp", rp_packet(R"(crs:Foo="1")"), 1 << 20, ErrorKind::Unsupported},
        {"a binary look", "a.lmp", "bplist00", 1 << 20, ErrorKind::Unsupported},
        {"a look without layers", "a.lmp", "<dict></dict>", 1 << 20, ErrorKind::Malformed},
        {"no zip", "x.zip", "not a zip", 1 << 20, ErrorKind::Malformed},
        {"an archive whose one member is over the import's budget", "x.zip", one_member, 0, ErrorKind::TooLarge},
        {"an archive of members that fail, a damaged one first", "x.zip", zip::archive({unreadable, binary}), 1 << 20,
         ErrorKind::Malformed},
        {"an archive of members that fail, an unsupported one first", "x.zip", zip::archive({binary, unreadable}),
         1 << 20, ErrorKind::Unsupported},
    };
    for (const auto& c : cases) {
        // A new budget for each case, because it is passed by pointer and could otherwise carry
        // over what an earlier archive had used.
        fx::ZipBudget budget{c.budget};
        const auto read = pi::read_presets(c.path, c.bytes, std::nullopt, &budget);
        ASSERT_FALSE(read) << c.what;
        // The message is printed along with the kind, because a wrong kind often means that
        // another reader or an earlier check refused the file.
        EXPECT_EQ(read.error().kind, c.kind) << c.what << ": " << read.error().message;
    }
}

// Builds one set of edits in two ways, as XMP written by exiftool and as a template typed out
// below, and asks for equal presets. Writing the XMP with an outside tool keeps the test from
// resting on this program's own idea of the format.
TEST(ReadPresets, TemplateEqualsExiftoolPreset) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir dir;
    // The packet gets no name of its own, so the preset is named by the stem of this file. It has
    // to be "Warm" to match the title in the template.
    const auto xmp = dir / "Warm.xmp";
    // The command goes through a shell, so arguments with spaces, brackets or braces are in single
    // quotes. The += form adds the curve points one by one in order, and -struct lets the gradient
    // mask be given as one nested value.
    const auto made = zorva_test::run(
        "exiftool -q -o " + zorva_test::shell_quote(xmp) +
        " -XMP-crs:Exposure2012=+0.5 -XMP-crs:Contrast2012=20 -XMP-crs:ConvertToGrayscale=False"
        " '-XMP-crs:ToneCurvePV2012+=0, 0' '-XMP-crs:ToneCurvePV2012+=64, 60' '-XMP-crs:ToneCurvePV2012+=255, 255'"
        " '-XMP-crs:LookName=Adobe Color' -XMP-crs:LookAmount=1 -XMP-crs:Vibrance=15"
        " -struct '-XMP-crs:GradientBasedCorrections=[{What=Correction,CorrectionAmount=1,LocalExposure2012=0.25,"
        "CorrectionMasks=[{What=Mask/Gradient,ZeroX=0.5,ZeroY=0.2,FullX=0.5,FullY=0.8}]}]'");
    ASSERT_EQ(made.status, 0) << made.output;
    // The same values in the template's form. The curve is a flat list here, so 0, 0, 64, 60, 255,
    // 255 has to be read as the three pairs given to exiftool, and the gradient is a list of
    // tables inside a list of tables.
    const std::string lrtemplate = R"(s = {
        id = "0A1B", internalName = "Warm", title = ZSTR "$$$/Presets/Warm=Warm", type = "Develop",
        value = { uuid = "0A1B", settings = {
            Exposure2012 = 0.5, Contrast2012 = 20, ConvertToGrayscale = false,
            ToneCurvePV2012 = { 0, 0, 64, 60, 255, 255 },
            Look = { Name = "Adobe Color", Amount = 1 },
            Vibrance = 15,
            GradientBasedCorrections = { { What = "Correction", CorrectionAmount = 1, LocalExposure2012 = 0.25,
                CorrectionMasks = { { What = "Mask/Gradient", ZeroX = 0.5, ZeroY = 0.2, FullX = 0.5, FullY = 0.8 } } } },
        } },
        version = 0,
    })";
    // Both are read with the group "Mine", since the group is part of the preset and of its id.
    const auto from_xmp = pi::read_presets(xmp.string(), rp_file(xmp), "Mine");
    const auto from_lua = pi::read_presets("Warm.lrtemplate", lrtemplate, "Mine");
    ASSERT_TRUE(from_xmp) << from_xmp.error().message;
    ASSERT_TRUE(from_lua) << from_lua.error().message;
    ASSERT_EQ(from_xmp->size(), 1u);
    ASSERT_EQ(from_lua->size(), 1u);
    EXPECT_EQ((*from_lua)[0].preset, (*from_xmp)[0].preset);
    // The settings that could not be carried over must agree as well, so neither path may lose one
    // without saying so.
    EXPECT_EQ((*from_lua)[0].unmapped, (*from_xmp)[0].unmapped);
    const json& settings = *(*from_lua)[0].preset.settings;
    // Equality alone would also hold if both paths had dropped the mask or the look, so their
    // presence is checked apart from it.
    EXPECT_TRUE(settings.contains("masks")) << zorva::json::dump_text(settings);
    EXPECT_EQ(settings.at("profile").at("look").at("name"), "Adobe Color");
}

// Member names are only text: nothing is written, wherever a name points.
TEST(ReadPresets, HostileArchivesCreateNothing) {
    // One directory becomes the working directory and the other the temporary directory, so a file
    // written by a relative name or as a scratch file would land where the test looks.
    zorva_test::TempDir work;
    zorva_test::TempDir tmp;
    const std::string warm = rp_packet(R"(crs:Exposure2012="0.5")");
    // These members are named by a path that climbs and by an absolute one, inside an archive that
    // is itself a member, so the names are tried at the second level too. Their content has no
    // layers and cannot give a preset.
    const std::string inner = zip::archive({{"../../inner.lmp", "<plist/>", 8}, {"/abs/inner.lmp", "<plist/>", 8}});
    // Four kinds of trouble: names that climb, are absolute or use backslashes; a member that
    // unpacks to too much; collections inside the archive; and a Windows path with a drive letter.
    const std::vector<std::string> archives = {
        zip::archive({{"../../evil.xmp", warm}, {"/tmp/abs.xmp", warm}, {"a/../../b.xmp", warm}, {"..\\..\\c.xmp", warm}}),
        zip::archive({{"bomb.xmp", std::string(5 << 20, '\0'), 8, 10}}),
        zip::archive({{"nested.mplumpack", inner}, {"x/../../y.mplumpack", inner}}),
        zip::archive({{"C:\\Windows\\d.lrtemplate", "s = { value = { settings = { Exposure2012 = 1 } } }"}}),
    };
    const fs::path before = fs::current_path();
    const char* old_tmp = std::getenv("TMPDIR");
    // The value is copied because the pointer from getenv may no longer hold after setenv changes
    // the variable.
    const std::string kept_tmp = old_tmp ? old_tmp : "";
    fs::current_path(work.path());
    setenv("TMPDIR", tmp.path().c_str(), 1);
    std::vector<std::string> results;
    // Just the first line of each archive is kept, so the four archives give four results to
    // compare. For the first archive that line comes from "/tmp/abs.xmp", its second member;
    // "../../evil.xmp" gives no line ahead of it.
    for (const auto& a : archives) results.push_back(rp_list(pi::read_presets("hostile.zip", a, std::nullopt)).front());
    // The working directory and the variable belong to the whole process, so both are put back
    // before the checks and before the temporary directories go away.
    fs::current_path(before);
    // An unset TMPDIR has to be unset again, since an empty value is not the same as none.
    if (old_tmp)
        setenv("TMPDIR", kept_tmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // Both directories must still be empty, so even a scratch file left behind by unpacking would
    // fail the test.
    EXPECT_TRUE(fs::is_empty(work.path()));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    EXPECT_FALSE(fs::exists(work.path().parent_path() / "evil.xmp"));
    // Names are kept as text: "/tmp/abs.xmp" and the Windows one read as presets named by their stems.
    EXPECT_EQ(results, (std::vector<std::string>{"tmp | abs | user.xmp.tmp-abs", "error: bomb.xmp: unpacks to more than 256 MB, too much",
                                                 "error: nested.mplumpack: /abs/inner.lmp: not a Luminar look (no adjustment layers)",
                                                 "Windows | d | user.xmp.windows-d"}));
}

}  // namespace
