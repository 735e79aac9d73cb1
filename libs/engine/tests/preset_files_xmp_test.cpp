// Camera Raw XMP presets in the forms Camera Raw and other tools write them, read through the
// preset file reader: exiftool reads the same files, and their settings must equal what a
// transcription of the mapping in Python makes of exiftool's values.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/presets/files.h"
#include "zorva/json/value_dump.h"

namespace preset_files_xmp {
namespace {

namespace fs = std::filesystem;
namespace presets = zorva::engine::presets;
using nlohmann::json;

// PACKET_HEAD opens two elements that PACKET_TAIL closes, so a sample has to put whole
// rdf:Description elements between the two for the packet to be well formed.
const std::string PACKET_HEAD =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 7.0-c000\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
const std::string PACKET_TAIL = " </rdf:RDF>\n</x:xmpmeta>\n";
// The settings are recognised by this namespace URI, whatever prefix is bound to it: two samples
// bind it to crs, the third to acr.
const std::string CRS = "http://ns.adobe.com/camera-raw-settings/1.0/";

// Builds a language alternative holding one x-default entry. The text goes in without XML
// escaping, so it must not contain characters such as & or <.
std::string alt(const std::string& tag, const std::string& text) {
    return "   <" + tag + ">\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">" + text +
           "</rdf:li>\n    </rdf:Alt>\n   </" + tag + ">\n";
}

// Builds an ordered list with one rdf:li per item, in the order given. Tone curves are passed as
// "x, y" strings, so {"0, 10", "255, 245"} is a curve of two points.
std::string seq(const std::string& tag, const std::vector<std::string>& items) {
    std::string out = "   <" + tag + ">\n    <rdf:Seq>\n";
    for (const auto& i : items) out += "     <rdf:li>" + i + "</rdf:li>\n";
    return out + "    </rdf:Seq>\n   </" + tag + ">\n";
}

// The file name serves three purposes: the file is written under it, the reader is given it, and
// the expected settings are looked up by it. Id, name and group are written out by hand, because
// the Python reference is used for the settings alone.
struct Sample {
    const char* file;
    std::string text;
    std::string id, name, group;
    std::string marks = {};  // byte-order marks before the text, which exiftool does not read past
};

// Builds the list anew at each call. The test calls it several times and relies on getting the
// same samples each time.
std::vector<Sample> samples() {
    // Settings as attributes of the description, the way Camera Raw saves a preset.
    const std::string attributes =
        PACKET_HEAD + "  <rdf:Description rdf:about=\"\"\n    xmlns:crs=\"" + CRS +
        "\"\n    crs:PresetType=\"Normal\"\n    crs:UUID=\"9A1B2C3D4E5F60718293A4B5C6D7E8F9\"\n"
        "    crs:Group=\"Warm Things\"\n    crs:Version=\"15.0\"\n    crs:ProcessVersion=\"11.0\"\n"
        "    crs:WhiteBalance=\"Custom\"\n    crs:Temperature=\"5200\"\n    crs:Tint=\"-5\"\n"
        "    crs:Exposure2012=\"+0.50\"\n    crs:Contrast2012=\"-12\"\n    crs:Highlights2012=\"-40\"\n"
        "    crs:Vibrance=\"+15\"\n    crs:HueAdjustmentRed=\"-8\"\n    crs:SaturationAdjustmentBlue=\"12\"\n"
        "    crs:ConvertToGrayscale=\"False\"\n    crs:SplitToningShadowHue=\"220\"\n"
        "    crs:PostCropVignetteAmount=\"-14\"\n    crs:PostCropVignetteStyle=\"2\"\n"
        "    crs:GrainAmount=\"25\"\n    crs:LensProfileEnable=\"1\"\n    crs:AutoLateralCA=\"0\"\n"
        "    crs:HasSettings=\"True\"/>\n" +
        PACKET_TAIL;
    // The same kind of values as elements, the name and group as language alternatives.
    const std::string elements = PACKET_HEAD + "  <rdf:Description rdf:about=\"\" xmlns:crs=\"" + CRS + "\">\n" +
                                 alt("crs:Name", "Soft Évening") + alt("crs:Group", "My Looks") +
                                 "   <crs:Exposure2012>-0.35</crs:Exposure2012>\n"
                                 "   <crs:Shadows2012>+20</crs:Shadows2012>\n"
                                 "   <crs:WhiteBalance>As Shot</crs:WhiteBalance>\n"
                                 "   <crs:ConvertToGrayscale>True</crs:ConvertToGrayscale>\n"
                                 "   <crs:GrayMixerRed>-10</crs:GrayMixerRed>\n"
                                 "   <crs:Sharpness>40</crs:Sharpness>\n" +
                                 seq("crs:ToneCurvePV2012", {"0, 0", "128, 140", "255, 255"}) +
                                 seq("crs:ToneCurvePV2012Red", {"0, 10", "255, 245"}) +
                                 seq("crs:ToneCurvePV2012Green", {"0, 0", "255, 255"}) +
                                 seq("crs:ToneCurvePV2012Blue", {"0, 0", "64, 70", "255, 255"}) +
                                 "  </rdf:Description>\n" + PACKET_TAIL;
    // Another prefix bound to the Camera Raw namespace, after byte-order marks and blank
    // lines; no name, group or UUID: the file's stem names it.
    const std::string other_prefix = "\n\n  \n" + PACKET_HEAD +
                                     "  <rdf:Description rdf:about=\"\" xmlns:acr=\"" + CRS +
                                     "\" acr:Clarity2012=\"+18\" acr:Dehaze=\"7\">\n"
                                     "   <acr:IncrementalTemperature>-20</acr:IncrementalTemperature>\n"
                                     "   <acr:IncrementalTint>4</acr:IncrementalTint>\n"
                                     "  </rdf:Description>\n" +
                                     PACKET_TAIL;
    // Shows where ids come from. A UUID is used in lower case. Without one, group and name are
    // joined in lower case with hyphens, and the É of "Soft Évening" drops out, which gives
    // my-looks-soft-vening. The first sample has a group but no crs:Name, so its name is the
    // file's stem. The third has neither and falls into "Imported Presets".
    return {
        {"Warm Attributes.xmp", attributes, "user.xmp.9a1b2c3d4e5f60718293a4b5c6d7e8f9", "Warm Attributes", "Warm Things"},
        {"elements.XMP", elements, "user.xmp.my-looks-soft-vening", "Soft Évening", "My Looks"},
        {"Bound Elsewhere.xmp", other_prefix, "user.xmp.imported-presets-bound-elsewhere", "Bound Elsewhere",
         "Imported Presets", "\xEF\xBB\xBF\xEF\xBB\xBF"},
    };
}

TEST(PresetFilesXmp, SettingsEqualTheTranscriptionOfExiftoolsValues) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    std::string files;
    // The paths are gathered into one argument string, so a single exiftool run answers with one
    // JSON array holding an entry for each file.
    for (const Sample& s : samples()) {
        zorva_test::write_text(tmp / s.file, s.text);
        files += " " + zorva_test::shell_quote(tmp / s.file);
    }
    // Numbers as written (-n): the vignette style is a number to the mapping, a name to exiftool.
    const auto exif = zorva_test::run("exiftool -j -struct -n" + files, zorva_test::Stderr::dropped);
    ASSERT_EQ(exif.status, 0) << exif.output;
    const json read_by_exiftool = zorva::json::parse_text(exif.output);
    // A file that exiftool passed over would leave the array short, and the comparison below would
    // lack its reference.
    ASSERT_EQ(read_by_exiftool.size(), samples().size());
    // exiftool reports a file it cannot make sense of as an "Error" member of that file's entry,
    // so the entries are looked at one by one besides the exit status.
    for (const json& entry : read_by_exiftool) EXPECT_FALSE(entry.contains("Error")) << zorva::json::dump_text(entry);
    // The Python script gets the path of this file as its argument, so exiftool's answer is stored
    // exactly as it came.
    zorva_test::write_text(tmp / "exiftool.json", exif.output);
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/crs_preset_ref.py",
                                       zorva_test::shell_quote(tmp / "exiftool.json"), out));
    // An object with the file names as keys and the settings made from exiftool's values as
    // members.
    const json expected = zorva::json::parse_text(out);

    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.file);
        // The marks are put before the text here and not in the file on disk. The third sample
        // thus reaches the reader with two UTF-8 byte-order marks, then blank lines, then the
        // packet.
        const auto read = presets::parse_preset_file(tmp / s.file, s.marks + zorva_test::read_text(tmp / s.file));
        ASSERT_TRUE(read) << read.error();
        ASSERT_EQ(read->size(), 1u);
        const auto& p = read->front();
        EXPECT_EQ(p.id, s.id);
        EXPECT_EQ(p.name, s.name);
        EXPECT_EQ(p.group, s.group);
        EXPECT_FALSE(p.favorite);
        EXPECT_FALSE(p.builtin);
        // Has to come before the lookups below: operator[] on a const json object requires the key
        // to exist.
        ASSERT_TRUE(expected.contains(s.file)) << out;
        // Without this, a reference that found nothing would equal a reader that found nothing,
        // and the comparison would pass without having tested any setting.
        EXPECT_FALSE(expected[s.file].empty());
        EXPECT_EQ(*p.settings, expected[s.file]) << zorva::json::dump_text(*p.settings) << "\n" << zorva::json::dump_text(expected[s.file]);
    }
}

TEST(PresetFilesXmp, APacketWithOnlyANameAndAUuidHasNoSettings) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    // The packet holds a UUID as an attribute and a name as an element. Both describe the preset
    // and neither is a develop setting, so the reader has nothing to build a preset from.
    const std::string text = PACKET_HEAD + "  <rdf:Description rdf:about=\"\" xmlns:crs=\"" + CRS +
                             "\" crs:UUID=\"0011AABB\">\n" + alt("crs:Name", "Nothing Here") +
                             "  </rdf:Description>\n" + PACKET_TAIL;
    const fs::path file = tmp / "empty.xmp";
    zorva_test::write_text(file, text);
    // exiftool finds the two properties, so the packet itself is sound.
    const auto exif = zorva_test::run("exiftool -j -struct " + zorva_test::shell_quote(file), zorva_test::Stderr::dropped);
    ASSERT_EQ(exif.status, 0) << exif.output;
    // The array has one entry, as one file was given. at(0) throws on an empty array, where
    // operator[] would be undefined.
    const json entry = zorva::json::parse_text(exif.output).at(0);
    EXPECT_EQ(entry.value("Name", ""), "Nothing Here");
    EXPECT_EQ(entry.value("UUID", ""), "0011AABB");

    // The same text is read under three names, two of them without the .xmp extension, and the
    // answer must be the same: the content tells that it is XMP. Only empty.xmp was written to
    // disk, so the text has to be taken from the argument and not from the path.
    for (const char* name : {"empty.xmp", "empty.txt", "empty"}) {
        const auto read = presets::parse_preset_file(tmp / name, text);
        ASSERT_FALSE(read) << name;
        // Kind and message are compared together, so a change of the wording fails here too.
        EXPECT_EQ(read.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Malformed,
                                                         "no develop settings in this XMP file"}))
            << name;
    }
}

}  // namespace
}  // namespace preset_files_xmp
