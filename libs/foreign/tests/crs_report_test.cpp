// The Camera Raw report: what had no effect, in its order; the questions callers ask first;
// the white-balance target of a photo; XMP presets; and reports made on many threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "crs_samples.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/develop/presets.h"
#include "zorva/foreign/crs.h"
#include "zorva/json/value_dump.h"

namespace crs_report {
namespace {

namespace crs = zorva::foreign::crs;
namespace zm = zorva::catalog::model;
using crs::Target;
using crs_samples::fields;
using crs_samples::list;
using crs_samples::props;
using crs_samples::PropertyMap;
using crs_samples::text;
using crs_samples::ValueMap;
using nlohmann::json;
using Names = std::vector<std::string>;

// Feeds hand-written property maps to the crs functions and compares the answers with literal
// names, flags and JSON. The maps come from the crs_samples builders, directly or by parsing a
// packet, and a conversion splits them into a partial settings document and a list of unmapped
// names. The last test drives by hand the recording that collects noted names and skipped reasons
// while it is open. It then compares reports made by eight threads with those made by one. Table
// tests put the row's name in a trace, so a failure points at its input.
constexpr Target UNBOUND{Target::Kind::Unbound};

// Keeps the unmapped names and drops the partial document. Unless `values` is given a null pointer
// goes in, so the table below runs on flat properties alone.
Names report_of(const PropertyMap& p, Target target = UNBOUND, const ValueMap* values = nullptr) {
    return crs::to_partial_report(p, values, target, 1.5).unmapped;
}

TEST(CrsReport, UnmappedNamesInOrder) {
    struct Row {
        const char* name;
        PropertyMap props;
        Names want;
        // Rows that leave this out run without a white-balance target; the last but one sets
        // RawRelative to get the line about a balance kept As Shot.
        Target target = UNBOUND;
    };
    // Reading a property takes it off the list even if its text makes no sense: Exposure2012 = abc
    // is not reported. Reading can hinge on a second property: CropLeft is read when HasCrop is
    // True, Tint when Temperature is present. Names match by case, so AutoTone is passed over and
    // Autotone reported. PointColors counts as unset while its parts are -1 or blank; a single 0.5
    // gets it reported.
    const std::vector<Row> rows{
        {"mapped_is_not_reported", props({{"crs:Exposure2012", "0.5"}, {"crs:FooBar", "3"}}), {"FooBar"}},
        {"read_but_unreadable", props({{"crs:Exposure2012", "abc"}}), {}},
        {"without_effect",
         props({{"crs:EnableCalibration", "True"}, {"crs:ToneCurveName2012", "Linear"}, {"crs:AutoTone", "True"},
                {"crs:AutoGrayscaleMix", "True"}, {"crs:Autotone", "1"}}),
         {"Autotone"}},
        {"point_colors_unset", PropertyMap{{"crs:PointColors", {"-1, -1, ,-1.0", " "}}}, {}},
        {"point_colors_set", PropertyMap{{"crs:PointColors", {"-1, 0.5"}}}, {"PointColors"}},
        {"bookkeeping",
         props({{"crs:Version", "15"}, {"crs:ProcessVersion", "11.0"}, {"crs:RawFileName", "a.CR3"},
                {"crs:AlreadyApplied", "False"}, {"crs:HasCrop", "False"}, {"crs:AsShotTint", "3"},
                {"crs:UUID", "A"}}),
         {}},
        {"crop_edges_unread_without_crop", props({{"crs:CropLeft", "0.1"}, {"crs:HasCrop", "False"}}), {"CropLeft"}},
        {"crop_edges_unread_when_missing", props({{"crs:CropLeft", "0.1"}}), {"CropLeft"}},
        {"crop_edges_read_with_crop", props({{"crs:CropLeft", "0.1"}, {"crs:HasCrop", "True"}}), {}},
        {"tint_without_temperature", props({{"crs:Tint", "10"}}), {"Tint"}},
        {"tint_with_temperature", props({{"crs:Tint", "10"}, {"crs:Temperature", "5000"}}), {}},
        {"other_prefixes", props({{"xmp:Rating", "3"}, {"tiff:Make", "X"}}), {}},
        {"structure_fields_once", props({{"crs:Look/crs:Name", "Vivid"}, {"crs:Look/crs:Amount", "1"}}), {"Look"}},
        {"sorted_by_name", props({{"crs:Zeta", "1"}, {"crs:Alpha", "1"}, {"crs:Mid/crs:X", "1"}}),
         {"Alpha", "Mid", "Zeta"}},
        {"white_balance_kept_as_shot",
         props({{"crs:WhiteBalance", "Custom"}, {"crs:Temperature", "5000"}, {"crs:Zebra", "1"}}),
         {"Zebra", "Temperature, Tint (custom white balance without AsShotTemperature: kept As Shot)"},
         Target{Target::Kind::RawRelative}},
        {"masks_without_structured_values",
         props({{"crs:MaskGroupBasedCorrections", ""}, {"crs:MaskGroupBasedCorrections/crs:What", "Mask/Paint"}}),
         {"MaskGroupBasedCorrections"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Order is part of the check. Names are sorted, and a structure gives its first path step
        // once, so Look/Name and Look/Amount become one Look. The white-balance line follows the
        // sorted names: by spelling it would stand before Zebra.
        EXPECT_EQ(report_of(row.props, row.target), row.want);
    }
}

// With structured values passed in, the two structure properties stay off the list and their
// failing parts are named instead. Under a null pointer the table above expects
// MaskGroupBasedCorrections itself.
TEST(CrsReport, MasksAndSpotsJoinTheReport) {
    // An empty brush and a colour range fail; a good radial converts.
    const ValueMap values{
        {"crs:MaskGroupBasedCorrections",
         list({fields({{"crs:CorrectionMasks", list({fields({{"crs:What", text("Mask/Paint")}})})}}),
               fields({{"crs:LocalExposure2012", text("0.25")},
                       {"crs:LocalGrain", text("10")},
                       {"crs:CorrectionMasks",
                        list({fields({{"crs:What", text("Mask/CircularGradient")}}),
                              fields({{"crs:What", text("Mask/RangeMask")}, {"crs:Type", text("1")}})})}})})},
        {"crs:RetouchAreas", list({fields({{"crs:SpotType", text("heal")}})})},
    };
    // The same structures as flat paths. None of these may turn up as unmapped, while crs:Unknown
    // must.
    const PropertyMap p{{"crs:MaskGroupBasedCorrections", {"", ""}},
                        {"crs:MaskGroupBasedCorrections/crs:CorrectionMasks", {""}},
                        {"crs:RetouchAreas", {""}},
                        {"crs:RetouchAreas/crs:SpotType", {"heal"}},
                        {"crs:Exposure2012", {"0.5"}},
                        {"crs:Unknown", {"1"}}};
    const crs::PartialReport report = crs::to_partial_report(p, &values, UNBOUND, 1.5);
    // Three groups follow one another: property names, then masks, then spots. Within the masks
    // the order is by spelling and not by position: the empty brush sits in the first correction
    // but comes last, and capitals sort before small letters.
    EXPECT_EQ(report.unmapped, (Names{"Unknown", "Mask: LocalGrain", "Mask: colour range", "Mask: empty brush",
                                      "Spot: spot without a mask"}));
    const json& partial = report.partial;
    EXPECT_EQ(partial["light"]["exposure"], 0.5);
    // Fatal, because the next check indexes the first mask. The correction holding just the empty
    // brush yields no mask; the second one survives the loss of its colour range.
    ASSERT_EQ(partial["masks"].size(), 1u);
    // A local exposure is scaled by four, 0.25 to 1.0, while the global 0.5 above passes
    // unchanged.
    EXPECT_EQ(partial["masks"][0]["adjust"]["exposure"], 1.0);
    // When no spot converts the key is absent, not an empty array.
    EXPECT_FALSE(partial.contains("spots"));
}

TEST(CrsReport, HasAdjustments) {
    struct Row {
        const char* name;
        PropertyMap props;
        bool want;
    };
    // A property without effect still counts as an adjustment, so AutoTone alone answers true
    // although the report passes over it. AlreadyApplied must be exactly True to turn the answer
    // off: with a leading space it does not. A path is judged by its first step, so
    // crs:Name/crs:Lang is bookkeeping like crs:Name.
    const std::vector<Row> rows{
        {"bookkeeping_only", props({{"crs:Version", "15"}, {"crs:ProcessVersion", "11"}, {"crs:RawFileName", "a"}}),
         false},
        {"with_exposure", props({{"crs:Version", "15"}, {"crs:Exposure2012", "0.5"}}), true},
        {"already_applied", props({{"crs:Exposure2012", "0.5"}, {"crs:AlreadyApplied", "True"}}), false},
        {"already_applied_spaced", props({{"crs:Exposure2012", "0.5"}, {"crs:AlreadyApplied", " True"}}), true},
        {"already_applied_false", props({{"crs:Exposure2012", "0.5"}, {"crs:AlreadyApplied", "False"}}), true},
        {"without_effect_counts", props({{"crs:AutoTone", "True"}}), true},
        {"structure_path_of_bookkeeping", props({{"crs:Name/crs:Lang", "x"}}), false},
        {"other_prefix", props({{"xmp:Rating", "2"}}), false},
        {"empty", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(crs::has_adjustments(row.props), row.want);
    }
}

TEST(CrsReport, ProfileAndUprightQuestions) {
    // Blanks around the name are trimmed, and a name that is blank throughout counts as missing.
    EXPECT_EQ(crs::camera_profile_name(props({{"crs:CameraProfile", " Adobe Neutral "}})), "Adobe Neutral");
    EXPECT_EQ(crs::camera_profile_name(props({{"crs:CameraProfile", "  "}})), std::nullopt);
    EXPECT_EQ(crs::camera_profile_name({}), std::nullopt);
    // The underscore is what matters: nothing has to follow it, but UprightTransform without it
    // does not match.
    EXPECT_TRUE(crs::has_saved_upright_transform(props({{"crs:UprightTransform_", "1 0 0"}})));
    // One text that is not blank, in whichever of the numbered properties, is enough; here it is
    // the second text of the second property.
    EXPECT_TRUE(crs::has_saved_upright_transform(
        PropertyMap{{"crs:UprightTransform_0", {" ", ""}}, {"crs:UprightTransform_3", {"", "0.5"}}}));
    EXPECT_FALSE(crs::has_saved_upright_transform(PropertyMap{{"crs:UprightTransform_0", {" ", ""}}}));
    EXPECT_FALSE(crs::has_saved_upright_transform(props({{"crs:UprightTransform", "1"}})));
    EXPECT_FALSE(crs::has_saved_upright_transform(props({{"crs:UprightVersion", "6"}})));
}

TEST(CrsReport, TargetForPhoto) {
    struct Row {
        const char* name;
        zm::MediaKind kind;
        bool preview_only;
        const char* format;
        Target::Kind want;
    };
    // A raw with a preview alone is treated like a rendered image, whatever its format. Among real
    // raws the format decides here: DNG gets the kelvin scale even from an unknown camera, NEF a
    // relative one.
    const std::vector<Row> rows{
        {"jpeg", zm::MediaKind::Image, false, "JPG", Target::Kind::Rendered},
        {"preview_only_raw", zm::MediaKind::Raw, true, "NEF", Target::Kind::Rendered},
        {"dng", zm::MediaKind::Raw, false, "DNG", Target::Kind::RawKelvin},
        {"unknown_camera_nef", zm::MediaKind::Raw, false, "nef", Target::Kind::RawRelative},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zm::Photo p;
        p.kind = row.kind;
        p.format = row.format;
        // The same unknown camera in each row, so different targets can come only from kind,
        // format and preview_only.
        p.meta.camera = "Nobody Knows This Camera";
        // The field holds a text, not a flag, so it is left untouched for the other rows.
        if (row.preview_only) p.preview_only = "no decoder";
        EXPECT_EQ(Target::for_photo(p), Target{row.want});
    }
}

TEST(CrsReport, PresetFromXmp) {
    using crs_samples::packet;
    EXPECT_EQ(crs::preset_from_xmp("not xmp <", "x"), std::nullopt);
    // A name and a UUID set nothing, and a packet without settings makes no preset.
    EXPECT_EQ(crs::preset_from_xmp(packet(R"(crs:Name="N" crs:UUID="ABC")"), "x"), std::nullopt);

    const auto named = crs::preset_from_xmp(packet(R"(crs:Name=" Warm Look " crs:Exposure2012="+0.5")"), "file");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "Warm Look");
    EXPECT_EQ(named->group, "Imported Presets");
    // Without a UUID the id is built from group and name, in small letters with hyphens for
    // spaces. Changing the default group would therefore change the ids of such presets.
    EXPECT_EQ(named->id, "user.xmp.imported-presets-warm-look");
    EXPECT_EQ(*named->settings, zorva::json::parse_text(R"({"light": {"exposure": 0.5}})"));
    EXPECT_FALSE(named->favorite);
    EXPECT_FALSE(named->builtin);

    const auto ided = crs::preset_from_xmp(
        packet(R"(crs:UUID=" 0A1B-CDEF " crs:Group="Mine" crs:Temperature="5000")"), "from file");
    ASSERT_TRUE(ided);
    // A UUID takes the place of group and name in the id; it is trimmed and put in small letters.
    EXPECT_EQ(ided->id, "user.xmp.0a1b-cdef");
    // No crs:Name in the packet, so the second argument serves as the name.
    EXPECT_EQ(ided->name, "from file");
    EXPECT_EQ(ided->group, "Mine");
    // A temperature alone is enough for a custom white balance, without crs:WhiteBalance.
    EXPECT_EQ(*ided->settings, zorva::json::parse_text(R"({"wb": {"mode": "custom", "temp": 5000, "scale": "kelvin"}})"));

    // Masks and spots are left out of presets.
    const auto masked = crs::preset_from_xmp(
        packet(R"(crs:Exposure2012="1")",
               "<crs:MaskGroupBasedCorrections><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
               "<crs:CorrectionMasks><rdf:Seq><rdf:li crs:What=\"Mask/CircularGradient\"/></rdf:Seq>"
               "</crs:CorrectionMasks></rdf:li></rdf:Seq></crs:MaskGroupBasedCorrections>"),
        "m");
    ASSERT_TRUE(masked);
    // The JSON library compares numbers by value across integer and floating types, so 1 here also
    // matches 1.0.
    EXPECT_EQ(*masked->settings, zorva::json::parse_text(R"({"light": {"exposure": 1}})"));
}

TEST(CrsReport, OwnPacketStyleAndOtherPrefix) {
    // Camera Raw writes attributes on the description; another prefix may name the same
    // namespace.
    const auto data = crs_samples::parsed(crs_samples::packet(
        R"(cr:Exposure2012="+0.70" cr:WhiteBalance="As Shot" cr:Odd="1" xmp:Rating="3")", "", "cr"));
    const crs::PartialReport report = crs::to_partial_report(data.props, &data.values, UNBOUND, 1.5);
    EXPECT_EQ(*report.partial, zorva::json::parse_text(R"({"light": {"exposure": 0.7}, "wb": {"mode": "asShot"}})"));
    // The name is reported without its prefix, and xmp:Rating is left out because it belongs to
    // another namespace.
    EXPECT_EQ(report.unmapped, Names{"Odd"});
}

TEST(CrsReport, RecordingIsPerThreadAndClosedAfterwards) {
    // Outside a report nothing is recorded, and a report leaves nothing open behind it.
    crs::note("crs:Foo");
    crs::skipped("x");
    {
        // Notes count from here until take.
        crs::Recording r;
        crs::note("crs:A");
        crs::skipped("one");
        const crs::Recorded got = r.take();
        EXPECT_EQ(got.read, (std::set<std::string, std::less<>>{"crs:A"}));
        EXPECT_EQ(got.skipped, Names{"one"});
        crs::note("crs:B");  // taken: closed again
        // A second take is allowed and gives an empty result; crs:B must not show up in it.
        EXPECT_TRUE(r.take().read.empty());
    }
    crs::Recording fresh;
    EXPECT_TRUE(fresh.take().read.empty());

    // Eight threads at once give what one thread alone gives.
    std::vector<std::pair<PropertyMap, Target>> inputs;
    // Each input has an unmapped name of its own, so a name that strayed between threads would
    // show. Targets and HasCrop vary as well: inputs 0, 4, 8 and 12 are RawRelative, odd ones have
    // a crop.
    for (int i = 0; i < 16; ++i) {
        PropertyMap p = props({{"crs:Exposure2012", std::to_string(i * 0.1)},
                               {"crs:Unmapped" + std::to_string(i), "1"},
                               {"crs:WhiteBalance", "Custom"},
                               {"crs:Temperature", "5000"}});
        if (i % 2) p["crs:HasCrop"] = {"True"};
        inputs.emplace_back(std::move(p), Target{i % 4 == 0 ? Target::Kind::RawRelative : Target::Kind::Rendered});
    }
    std::vector<crs::PartialReport> alone;
    for (const auto& [p, t] : inputs) alone.push_back(crs::to_partial_report(p, nullptr, t, 1.5));
    // Sized before the threads start and not resized while they run, so the references to its
    // elements stay valid. Each thread appends to its own element, which is why no lock is needed.
    std::vector<std::vector<crs::PartialReport>> together(8);
    std::vector<std::thread> threads;
    for (auto& out : together)
        threads.emplace_back([&inputs, &out] {
            for (int round = 0; round < 50; ++round)
                for (const auto& [p, t] : inputs) out.push_back(crs::to_partial_report(p, nullptr, t, 1.5));
        });
    // Joining comes before the results are read; it also makes the threads' writes visible here.
    for (auto& t : threads) t.join();
    for (const auto& out : together) {
        ASSERT_EQ(out.size(), alone.size() * 50);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Each thread went through the 16 inputs 50 times in order, so result 37 belongs to
            // input 37 % 16 = 5.
            EXPECT_EQ(out[i].unmapped, alone[i % alone.size()].unmapped);
            EXPECT_EQ(out[i].partial, alone[i % alone.size()].partial);
        }
    }
}

}  // namespace
}  // namespace crs_report
