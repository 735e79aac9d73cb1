// Camera Raw settings in sidecars that exiftool wrote (its lists, language alternatives and
// nested structures), converted for a DNG photo and applied to its settings, directly and
// through reading the sidecar into the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crs_samples.h"
#include "exiftool_session.h"
#include "shared_tools.h"
#include "sidecar_samples.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/develop/presets.h"
#include "zorva/foreign/crs.h"
#include "zorva/foreign/crs_masks.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/files/sidecars.h"

namespace crs_exiftool {
namespace {

namespace fs = std::filesystem;
namespace crs = zorva::foreign::crs;
namespace cm = zorva::foreign::crs_masks;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;

// The tags go into the shell command as they are, so the caller has to quote them. With -struct,
// exiftool takes the nested braces as structures; with -o it makes a new file and refuses to write
// over an existing one, so the sidecar may not exist yet. A failed ASSERT here leaves only this
// helper, and the calling test goes on to the read.
void exiftool_writes(const fs::path& sidecar, const std::string& tags) {
    const auto r = zorva_test::exiftool_run("-q -struct -o " + zorva_test::shell_quote(sidecar) + " " + tags);
    ASSERT_EQ(r.status, 0) << r.output;
}

// Exposure, white balance, a tone curve, a radial and a brushed correction, a cloned spot, a
// preset name (a language alternative), keywords (a bag), and two settings without a mapping.
const std::string PHOTO_TAGS =
    "'-XMP-crs:MaskGroupBasedCorrections=[{CorrectionAmount=1,LocalExposure2012=0.25,CorrectionMasks=["
    "{What=Mask/CircularGradient,Top=0.2,Left=0.1,Bottom=0.6,Right=0.5,Version=2,Flipped=false}]}]' "
    "'-XMP-crs:PaintBasedCorrections=[{CorrectionAmount=0.5,LocalContrast2012=0.3,CorrectionMasks=["
    "{What=Mask/Paint,Radius=0.05,Flow=1,CenterWeight=0.5,MaskValue=1,Dabs=[d 0.1 0.2,d 0.3 0.4]}]}]' "
    "'-XMP-crs:RetouchAreas=[{SpotType=clone,SourceState=sourceSetExplicitly,SourceX=0.6,OffsetY=0.5,Opacity=1,"
    "Feather=0.25,Masks=[{What=Mask/Ellipse,X=0.5,Y=0.5,SizeX=0.05,SizeY=0.05}]}]' "
    "-XMP-crs:Exposure2012=+0.5 -XMP-crs:ColorTemperature=5500 -XMP-crs:Tint=+10 -XMP-crs:WhiteBalance=Custom "
    "'-XMP-crs:ToneCurvePV2012=0, 0' '-XMP-crs:ToneCurvePV2012=128, 140' '-XMP-crs:ToneCurvePV2012=255, 255' "
    "-XMP-crs:Name=Evening -XMP-crs:Version=15.0 -XMP-crs:LensProfileName=Foo -XMP-crs:GrainSeed=7 "
    "-XMP-dc:Subject=a -XMP-dc:Subject=b";

// Sorted by name, not in the order of the tags, and compared in that order.
const std::vector<std::string> PHOTO_UNMAPPED = {"GrainSeed", "LensProfileName"};

// What the develop document holds of the sidecar, its radials fitted to 64 x 48.
void expect_the_sidecars_settings(const json& doc) {
    EXPECT_EQ(doc["light"]["exposure"], 0.5);
    EXPECT_EQ(doc["wb"]["mode"], "custom");
    EXPECT_EQ(doc["wb"]["temp"], 5500);
    EXPECT_EQ(doc["wb"]["tint"], 10);
    // Temperature and tint are kept as Kelvin values, which fits the RawKelvin target that the DNG
    // gets.
    EXPECT_EQ(doc["wb"]["scale"], "kelvin");
    ASSERT_EQ(doc["curve"]["master"].size(), 3u);
    // The radial correction comes first and the brushed one second; the indexes below depend on
    // it.
    ASSERT_EQ(doc["masks"].size(), 2u) << zorva::json::dump_text(doc["masks"]);
    const json& radial_mask = doc["masks"][0];
    // LocalExposure2012 is scaled by four: 0.25 becomes 1.0, as -0.5 becomes -2.0 in the last
    // test. CorrectionAmount turns into a percentage, 1 into 100 and 0.5 into 50.
    EXPECT_EQ(radial_mask["adjust"]["exposure"], 1.0);
    EXPECT_EQ(radial_mask["adjust"]["amount"], 100.0);
    const json& radial = radial_mask["components"][0]["shape"];
    EXPECT_EQ(radial["kind"], "radial");
    // Left 0.1 and Right 0.5 give half a width of 0.2. Top 0.2 and Bottom 0.6 give 0.2 of the
    // height too, and 0.2 × 48 / 64 = 0.15. The centre lies midway, at (0.1 + 0.5) / 2 = 0.3.
    EXPECT_NEAR(radial["rx"].get<double>(), 0.2, 1e-12);   // wider than tall: the width is the longer side
    EXPECT_NEAR(radial["ry"].get<double>(), 0.15, 1e-12);  // 0.2 of the height, 0.75 of the width
    EXPECT_NEAR(radial["center"]["x"].get<double>(), 0.3, 1e-12);
    // The sidecar says Flipped=false, so the flag arrives here the other way round.
    EXPECT_EQ(radial["invert"], true);
    const json& brush_mask = doc["masks"][1];
    // Contrast is scaled by a hundred, 0.3 to 30, and compared with a tolerance because 0.3 has no
    // exact binary form.
    EXPECT_NEAR(brush_mask["adjust"]["contrast"].get<double>(), 30, 1e-12);
    EXPECT_EQ(brush_mask["adjust"]["amount"], 50.0);
    const json& stroke = brush_mask["components"][0]["shape"]["strokes"][0];
    // Each "d x y" entry of Dabs is one point of the stroke.
    EXPECT_EQ(stroke["points"].size(), 2u);
    EXPECT_EQ(stroke["size"], 0.05);
    ASSERT_EQ(doc["spots"].size(), 1u);
    const json& spot = doc["spots"][0];
    EXPECT_EQ(spot["mode"], "clone");
    EXPECT_EQ(spot["size"], 0.05);
    EXPECT_EQ(spot["feather"], 25.0);
    // The offset runs from the spot to its source: SourceX 0.6 less the centre's 0.5. The vertical
    // offset is 0, although the tags give an OffsetY of 0.5.
    EXPECT_NEAR(spot["source_offset"]["x"].get<double>(), 0.1, 1e-12);
    EXPECT_EQ(spot["source_offset"]["y"], 0.0);
}

zm::Photo dng_photo(const fs::path& dng) {
    // The size of 64 × 48 matters: the radial's expected radii hold for this shape of photo only.
    zm::Photo p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file(dng.string()), dng.filename().string(), "DNG", 64,
                                    48, "2025-03-03T03:03:03");
    p.kind = zm::MediaKind::Raw;
    return p;
}

// Goes through the conversion step by step, with no library: parse the packet, choose the target
// from the photo, convert to a partial, refit its radials, apply it to the photo's settings.
TEST(CrsExiftool, SidecarOfADngAppliedToItsSettings) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    const fs::path dng = sidecar_samples::tagged_dng(tmp);
    const fs::path sidecar = tmp / "IMG_1.xmp";
    exiftool_writes(sidecar, PHOTO_TAGS);
    const zm::Photo photo = dng_photo(dng);

    const auto packet = zorva::meta::xmp::parse_xmp(zorva_test::read_text(sidecar));
    ASSERT_TRUE(packet) << packet.error().message();
    ASSERT_TRUE(crs::has_adjustments(packet->props));
    const crs::Target target = crs::Target::for_photo(photo);
    EXPECT_EQ(target, crs::Target{crs::Target::Kind::RawKelvin});
    // Converted for an aspect of 1.5 on purpose, which isn't the photo's own. At 1.5 the radial's
    // ry would be 0.2 / 1.5 = 0.133.
    crs::PartialReport report = crs::to_partial_report(packet->props, &packet->values, target, 1.5);
    EXPECT_EQ(report.unmapped, PHOTO_UNMAPPED);
    // Moves the radials from 1.5 to the photo's 64 / 48, which brings ry to the expected 0.15. It
    // has to run between the conversion and apply_partial, since it works on the partial's masks.
    cm::refit_radials(*report.partial, 1.5, 64.0 / 48.0);
    const auto applied = zorva::develop::presets::apply_partial(*photo.develop, *report.partial, 1.0);
    ASSERT_TRUE(applied) << applied.error().message();
    expect_the_sidecars_settings(applied->to_json());
}

// The same sidecar and the same expected settings, this time through the library's own reading,
// which has to find the file, the target and the aspect from the photo alone.
TEST(CrsExiftool, SidecarReadIntoTheLibraryWithItsWarning) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    const fs::path dng = sidecar_samples::tagged_dng(tmp);
    exiftool_writes(tmp / "IMG_1.xmp", PHOTO_TAGS);
    zorva::engine::Session s;
    ASSERT_TRUE(s.apply_system(zo::AddPhoto{dng_photo(dng)}));

    const auto read = zorva::engine::Sidecars{s}.read_op(zm::PhotoId{1});
    ASSERT_TRUE(read) << read.error().message();
    // The result has two layers: an error if the reading failed, and inside it an optional that is
    // empty when there is nothing to apply.
    ASSERT_TRUE(*read);
    const zorva::engine::sidecar::SidecarRead& got = **read;
    ASSERT_EQ(got.warnings.size(), 1u);
    EXPECT_EQ(got.warnings[0].code, zorva::engine::ImportWarningCode::UnmappedXmp);
    EXPECT_EQ(got.warnings[0].fields, PHOTO_UNMAPPED);
    // The warning names the photo's file, not the sidecar that held the settings.
    EXPECT_EQ(got.warnings[0].path, dng.string());

    const auto* batch = std::get_if<zo::Batch>(&got.op.value);
    ASSERT_TRUE(batch);
    // The settings may sit in the outer batch or in one nested directly inside it, so both levels
    // are searched, and the last one found counts. The pointer leads into the result of the read,
    // which has to stay alive until the check at the end.
    const zo::SetDevelop* set = nullptr;
    for (const zo::Op& op : batch->ops) {
        if (const auto* b = std::get_if<zo::Batch>(&op.value))
            for (const zo::Op& inner : b->ops)
                if (const auto* d = std::get_if<zo::SetDevelop>(&inner.value)) set = d;
        if (const auto* d = std::get_if<zo::SetDevelop>(&op.value)) set = d;
    }
    ASSERT_TRUE(set) << "no develop settings read";
    expect_the_sidecars_settings(set->settings->to_json());
}

TEST(CrsExiftool, ItsOtherStructures) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    const fs::path sidecar = tmp / "s.xmp";
    // Covers what the other tags leave out: a linear gradient, range masks, a look, a spot written
    // as one flat text, and the exposure and shadows tags without the 2012 suffix.
    exiftool_writes(sidecar,
                    "'-XMP-crs:GradientBasedCorrections=[{CorrectionActive=true,LocalExposure2012=-0.5,CorrectionMasks=["
                    "{What=Mask/Gradient,ZeroX=0.5,ZeroY=0.8,FullX=0.5,FullY=0.2}]}]' "
                    "'-XMP-crs:PaintBasedCorrections=[{CorrectionMasks=[{What=Mask/RangeMask,"
                    "CorrectionRangeMask={Type=2,LumRange=0 0.25 0.75 1}},{What=Mask/RangeMask,"
                    "CorrectionRangeMask={Type=1}}]}]' "
                    "'-XMP-crs:Look={Name=Vivid,Amount=1}' "
                    "'-XMP-crs:RetouchInfo=centerX = 0.5, centerY = 0.5, radius = 0.04, sourceState = "
                    "sourceSetExplicitly, sourceX = 0.6, sourceY = 0.5, spotType = clone' "
                    "-XMP-crs:Exposure=1.5 -XMP-crs:Shadows=5");
    const auto packet = crs_samples::parsed(zorva_test::read_text(sidecar));
    const crs::PartialReport report = crs::to_partial_report(packet.props, &packet.values, {}, 1.5);
    // The older exposure is taken over as 1.5, while a Shadows value of 5 comes out as blacks 0.
    const json& partial = report.partial;
    // An older process version: its tone settings are converted.
    EXPECT_EQ(partial["light"], zorva::json::parse_text(R"({"exposure": 1.5, "blacks": 0})"));
    ASSERT_EQ(partial["masks"].size(), 2u);
    // The gradient starts at the Full point, y 0.2, and ends at the Zero point, y 0.8, the reverse
    // of the order in the tags.
    EXPECT_EQ(partial["masks"][0]["components"][0]["shape"],
              zorva::json::parse_text(R"({"kind": "linear", "start": {"x": 0.5, "y": 0.2}, "end": {"x": 0.5, "y": 0.8}})"));
    EXPECT_EQ(partial["masks"][0]["adjust"]["exposure"], -2.0);
    // Of the two range masks, the one with Type 2 becomes a luminance range. The one with Type 1
    // has no counterpart and is named in the unmapped list instead.
    EXPECT_EQ(partial["masks"][1]["components"][0]["shape"]["kind"], "luminanceRange");
    ASSERT_EQ(partial["spots"].size(), 1u);
    // This spot comes from the RetouchInfo text, whose fields are written as "name = value", and
    // not from a RetouchAreas structure as in the other tests.
    EXPECT_EQ(partial["spots"][0]["mode"], "clone");
    EXPECT_EQ(report.unmapped, (std::vector<std::string>{"Look", "Mask: colour range"}));
}

}  // namespace
}  // namespace crs_exiftool
