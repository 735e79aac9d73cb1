/*
 * Tests questions asked of a settings document and the documents derived from it. The first group
 * covers whether a photo counts as edited, the next free mask id, the denoise strength, section
 * switches and section resets. The second covers effective and sdr_rendition, which take a shared
 * const document and return the same handle when there is nothing to change, or a new document
 * otherwise. Callers can therefore compare handles to see whether anything was derived, and the
 * source stays untouched.
 */
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_samples.h"
#include "zorva/develop/control_keys.h"
#include "zorva/develop/document.h"

using namespace zorva::develop::settings;
using zorva::develop::controls::Section;

namespace {

DevelopSettings plain_masks_with_ids(std::vector<std::uint32_t> ids) {
    DevelopSettings d;
    for (auto id : ids) {
        d.masks.emplace_back();
        d.masks.back().id = id;
    }
    return d;
}

}  // namespace

TEST(DocumentQueries, WhiteBalanceAndProcessAreNoEdits) {
    DevelopSettings d;
    // White balance and process number differ from the defaults here, yet the document still
    // counts as unedited; the copies below each add one thing that does count.
    d.wb = {WbMode::Custom, 5200, 12, WbScale::Kelvin};
    d.process.number = 1;
    EXPECT_TRUE(d.is_unedited());
    DevelopSettings masked = d;
    masked.masks.emplace_back();
    EXPECT_FALSE(masked.is_unedited());
    DevelopSettings optics_off = d;
    optics_off.set_section_enabled("optics", false);
    EXPECT_FALSE(optics_off.is_unedited());
    DevelopSettings version = d;
    version.version = 2;
    EXPECT_FALSE(version.is_unedited());
    DevelopSettings nan;
    // NaN compares unequal to everything, itself included, and must count as an edit.
    nan.light.exposure = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan.is_unedited());
    EXPECT_FALSE(DevelopSettings::for_raw(5000, 0).is_unedited());
}

TEST(DocumentQueries, NextMaskId) {
    EXPECT_EQ(plain_masks_with_ids({}).next_mask_id(), 1u);
    // The next id is the highest plus one, so gaps such as 5 to 8 are not filled and the order of
    // the masks does not matter. An empty list starts at 1.
    EXPECT_EQ(plain_masks_with_ids({3, 9, 4}).next_mask_id(), 10u);
    EXPECT_EQ(plain_masks_with_ids({0}).next_mask_id(), 1u);
    // The largest 32-bit value is itself a valid id; only the step after it fails.
    EXPECT_EQ(plain_masks_with_ids({4294967294u}).next_mask_id(), 4294967295u);
}

TEST(DocumentQueries, NextMaskIdNeverWrapsToAnIdInUse) {
    // The sum would wrap to 0, and the next to 1, which the photo already uses.
    auto id = plain_masks_with_ids({1, 4294967295u}).next_mask_id();
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message(),
              "No new mask can be added: this photo's mask ids have reached the largest possible id (4294967295).");
}

TEST(DocumentQueries, DenoiseAmount) {
    struct Case {
        double denoise;
        std::optional<bool> on;
        bool detail_off;
        float expected;
    };
    // The result is denoise / 100 held to 0..1, so 40 gives 0.4 and 150 gives 1. An unset switch
    // lets the amount decide, false forces 0, and true does not add strength to an amount of 0. A
    // switched-off detail section overrides all of this, and NaN or a negative amount gives 0.
    const Case cases[] = {
        {40, std::nullopt, false, 0.4f}, {40, false, false, 0.0f},  {0, true, false, 0.0f},
        {150, true, false, 1.0f},        {40, std::nullopt, true, 0.0f}, {150, true, true, 0.0f},
        {std::numeric_limits<double>::quiet_NaN(), true, false, 0.0f}, {-5, true, false, 0.0f},
    };
    for (const auto& c : cases) {
        DevelopSettings d;
        d.enhance().denoise = c.denoise;
        d.enhance().denoise_on = c.on;
        if (c.detail_off) d.set_section_enabled("detail", false);
        // Expected values are floats because the comparison is exact: 0.4 as a double would not
        // equal 0.4f.
        EXPECT_EQ(d.denoise_amount(), c.expected) << c.denoise;
    }
}

TEST(DocumentQueries, SectionSwitches) {
    DevelopSettings d;
    EXPECT_TRUE(d.section_enabled("color"));
    d.set_section_enabled("color", false);
    d.set_section_enabled("light", false);
    d.set_section_enabled("color", false);
    // Light comes first although color was switched off before it, so the list does not follow
    // call order, and the repeated call adds no second entry.
    EXPECT_EQ(d.disabled_sections(), (std::vector<std::string>{"light", "color"}));
    EXPECT_FALSE(d.section_enabled("color"));
    // Names are matched by exact case, and a name that is not in the list counts as enabled.
    EXPECT_TRUE(d.section_enabled("Color"));
    d.set_section_enabled("color", true);
    d.set_section_enabled("nothing", true);
    EXPECT_EQ(d.disabled_sections(), (std::vector<std::string>{"light"}));
    // Assigning the list directly can leave duplicates; enabling a section has to remove every
    // copy, or it would stay off.
    d.disabled_sections() = {"x", "light", "x"};
    d.set_section_enabled("x", true);
    EXPECT_EQ(d.disabled_sections(), (std::vector<std::string>{"light"}));
}

TEST(DocumentQueries, ResetSection) {
    DevelopSettings d = document_test::busy_document();
    d.curve.split_mid = 60;
    d.curve.darks = 10;
    d.wb.temp = 4000;
    d.light.exposure = 2;
    d.geometry().rotate = 3;
    d.geometry().scale = 120;
    d.crop.geometry.angle = 4;
    d.profile.amount = 50;
    d.enhance().denoise = 30;
    d.detail.sharpen_amount = 70;

    DevelopSettings curve = d;
    curve.reset_section(Section::Curve);
    EXPECT_TRUE(curve.curve.master.empty() && curve.curve.blue.empty());
    EXPECT_EQ(curve.curve, ToneCurve{});
    EXPECT_EQ(curve.light.exposure, 2.0);

    DevelopSettings color = d;
    color.reset_section(Section::Color);
    // The reset ends on the Kelvin scale, not on the Legacy scale of a default document.
    EXPECT_EQ(color.wb, (WhiteBalance{WbMode::AsShot, 6500, 0, WbScale::Kelvin}));

    DevelopSettings geometry = d;
    geometry.reset_section(Section::Geometry);
    // Only rotate and scale go back within geometry; its other fields are kept. The crop angle is
    // reset along with them, while the crop rectangle stays.
    Geometry expected_geometry = d.geometry();
    expected_geometry.rotate = 0;
    expected_geometry.scale = 100;
    EXPECT_EQ(geometry.geometry(), expected_geometry);
    EXPECT_EQ(geometry.crop.geometry.angle, 0.0);
    EXPECT_EQ(geometry.crop.geometry.rect, d.crop.geometry.rect);

    DevelopSettings profile = d;
    profile.reset_section(Section::Profile);
    EXPECT_EQ(profile.profile.amount, 100.0);
    // Only the strength of the profile is reset, not the choice of profile.
    EXPECT_EQ(profile.profile.id, d.profile.id);

    DevelopSettings detail = d;
    detail.reset_section(Section::Detail);
    EXPECT_EQ(detail.detail, Detail{});
    // Denoise is stored under enhance but belongs to the detail section, so the reset has to reach
    // into both. The switch goes back to unset.
    EXPECT_EQ(detail.enhance().denoise, 0.0);
    EXPECT_FALSE(detail.enhance().denoise_on);

    // Resetting these two sections leaves the document exactly as it was.
    for (Section s : {Section::PointColor, Section::RedEye}) {
        DevelopSettings same = d;
        same.reset_section(s);
        EXPECT_EQ(same, d);
    }
}

TEST(DerivedDocuments, EffectiveNeutralisesSwitchedOffSections) {
    auto plain = std::make_shared<const DevelopSettings>(document_test::busy_document());
    // The busy document switches off "optics" and "light".
    DevelopSettings optics_only = *plain;
    optics_only.disabled_sections() = {"optics"};
    auto optics = std::make_shared<const DevelopSettings>(optics_only);
    // With only optics off, the very same handle comes back, still listing optics as disabled;
    // whoever uses the result must look at that switch itself.
    EXPECT_EQ(DevelopSettings::effective(optics), optics);

    DevelopSettings source = *plain;
    source.light.exposure = 1;
    source.hdr().max_ev = 4;
    source.hdr().sdr_contrast = 20;
    source.wb.temp = 3000;
    source.mixer().red.hue = 10;
    source.grading().blending = 80;
    source.enhance().denoise = 50;
    source.detail.sharpen_amount = 40;
    // This replaces the busy document's own list, so optics is on again here.
    source.disabled_sections() = {"light", "color", "detail"};
    auto handle = std::make_shared<const DevelopSettings>(source);
    auto e = DevelopSettings::effective(handle);
    ASSERT_NE(e, handle);
    EXPECT_EQ(e->light, Light{});
    // HDR ends up enabled even with light off; only its values fall back, max_ev from 4 to 3 and
    // sdr_contrast from 20 to 0.
    EXPECT_TRUE(e->hdr().enabled);
    EXPECT_EQ(e->hdr().max_ev, 3.0);
    EXPECT_EQ(e->hdr().sdr_contrast, 0.0);
    EXPECT_EQ(e->curve, ToneCurve{});
    EXPECT_EQ(e->wb.temp, 6500.0);
    EXPECT_EQ(e->wb.mode, WbMode::AsShot);
    EXPECT_EQ(e->mixer(), Mixer{});
    EXPECT_EQ(e->grading().blending, 50.0);
    EXPECT_TRUE(e->point_colors().empty());
    EXPECT_EQ(e->enhance().denoise, 0.0);
    EXPECT_FALSE(e->enhance().denoise_on);
    EXPECT_EQ(e->detail, Detail{});
    EXPECT_EQ(e->masks, source.masks);
    // The source is never changed.
    EXPECT_EQ(handle->light.exposure, 1.0);
}

TEST(DerivedDocuments, SdrRendition) {
    auto off = std::make_shared<const DevelopSettings>();
    // With HDR disabled there is nothing to convert, so no copy is made.
    EXPECT_EQ(DevelopSettings::sdr_rendition(off), off);

    DevelopSettings hdr;
    hdr.hdr().enabled = true;
    hdr.hdr().max_ev = 4;
    hdr.hdr().sdr_brightness = 80;
    hdr.hdr().sdr_contrast = 30;
    hdr.hdr().sdr_whites = -150;
    hdr.hdr().sdr_clarity = 10;
    hdr.light.exposure = 4.5;
    hdr.light.contrast = 90;
    hdr.light.blacks = 7;
    hdr.effects.clarity = 5;
    auto handle = std::make_shared<const DevelopSettings>(hdr);
    auto sdr = DevelopSettings::sdr_rendition(handle);
    ASSERT_NE(sdr, handle);
    EXPECT_FALSE(sdr->hdr().enabled);
    // Only the enabled flag is turned off; the HDR values themselves stay in the document.
    EXPECT_EQ(sdr->hdr().max_ev, 4.0);
    EXPECT_EQ(sdr->hdr().sdr_brightness, 80.0);
    // Brightness is added in hundredths, 4.5 + 80 / 100 = 5.3, and held to 5. The others add
    // directly: contrast 90 + 30 is held to 100, whites at -150 to -100, and clarity becomes 5 +
    // 10 = 15.
    EXPECT_EQ(sdr->light.exposure, 5.0);
    EXPECT_EQ(sdr->light.contrast, 100.0);
    EXPECT_EQ(sdr->light.whites, -100.0);
    EXPECT_EQ(sdr->light.blacks, 7.0);
    EXPECT_EQ(sdr->effects.clarity, 15.0);
    DevelopSettings small = hdr;
    small.light.exposure = 0.25;
    small.hdr().sdr_brightness = 30;
    // The expected value is written as the sum so that its rounding matches in an exact
    // comparison.
    EXPECT_EQ(DevelopSettings::sdr_rendition(std::make_shared<const DevelopSettings>(small))->light.exposure,
              0.25 + 30 / 100.0);
}
