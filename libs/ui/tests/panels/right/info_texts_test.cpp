// The Info tab's composed texts, case by case: sizes, exposure values, positions and their map
// link, the culling and availability lines, the virtual-copy line.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "zorva/catalog/model/analysis.h"
#include "zorva/meta/focus.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/right/info_texts.h"

namespace zorva::ui::info_texts {
namespace {

namespace it = panels::right::info_text;

TEST(InfoTexts, FileSizesChangeUnitAtAKibibyteAndAMebibyte) {
    const struct {
        std::uint64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0 B"},           {1023, "1023 B"},        {1024, "1 KB"},          {2047, "1 KB"},
        {1048575, "1023 KB"}, {1048576, "1.0 MB"},     {25899827, "24.7 MB"},   {5368709120, "5120.0 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(it::file_size(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(it::size_line(6000, 4000, 1024), "6000 \u00d7 4000  \u00b7  1 KB");
}

// The value is rounded to one decimal before a zero decimal is dropped, so 24.96 becomes 25.0 and
// then 25. The zeros of 10 and 100 belong to the whole number and must stay.
TEST(InfoTexts, FocalLengthsAndAperturesDropAZeroDecimal) {
    const struct {
        float value;
        const char *focal, *aperture;
    } cases[] = {
        {50.0f, "50 mm", "f / 50"},   {18.5f, "18.5 mm", "f / 18.5"}, {24.96f, "25 mm", "f / 25"},
        {11.0f, "11 mm", "f / 11"},   {1.4f, "1.4 mm", "f / 1.4"},    {4.5f, "4.5 mm", "f / 4.5"},
        {10.0f, "10 mm", "f / 10"},   {100.04f, "100 mm", "f / 100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(it::focal_length(c.value), c.focal) << c.value;
        EXPECT_EQ(it::aperture(c.value), c.aperture) << c.value;
    }
}

TEST(InfoTexts, ShutterSpeedsTakeTheLanguagesUnit) {
    EXPECT_EQ(it::shutter("1/250"), "1/250 sec");
    i18n::set_language(i18n::Locale::German);
    EXPECT_EQ(it::shutter("2"), "2 s");
    // The language outlives the test, so it goes back to English here; otherwise later tests that
    // expect English texts would fail.
    i18n::set_language(i18n::Locale::English);
}

TEST(InfoTexts, FocusWordsAreJoinedOrNamedFocusPoint) {
    meta::focus::FocusPoint focus;
    EXPECT_EQ(it::focus_words(focus), "Focus point");
    focus.mode = "AF-C";
    focus.tracking = "Eye";
    EXPECT_EQ(it::focus_words(focus), "AF-C \u00b7 Eye");
    focus.area = "Zone";
    // The area is set last but shown between mode and tracking: the order does not depend on which
    // field was filled first, and an empty field leaves no separator.
    EXPECT_EQ(it::focus_words(focus), "AF-C \u00b7 Zone \u00b7 Eye");
}

// The field has six signed decimals; the map row has five, without a sign but with a letter. Zero
// counts as north and east, and -0.0 must lose its sign in the field and the link.
TEST(InfoTexts, PositionsShowSignedInTheFieldAndByHemisphereInTheMapRow) {
    const struct {
        double lat, lon;
        const char *field, *place, *query;
    } cases[] = {
        {51.5072, -0.1276, "51.507200, -0.127600", "51.50720° N, 0.12760° W",
         "/?mlat=51.507200&mlon=-0.127600#map=15/51.507200/-0.127600"},
        {-33.8688, 151.2093, "-33.868800, 151.209300", "33.86880° S, 151.20930° E",
         "/?mlat=-33.868800&mlon=151.209300#map=15/-33.868800/151.209300"},
        {0.0, -0.0, "0.000000, 0.000000", "0.00000° N, 0.00000° E", "/?mlat=0.000000&mlon=0.000000#map=15/0.000000/0.000000"},
        {-90, 180, "-90.000000, 180.000000", "90.00000° S, 180.00000° E",
         "/?mlat=-90.000000&mlon=180.000000#map=15/-90.000000/180.000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(it::gps_field(c.lat, c.lon), c.field);
        EXPECT_EQ(it::gps_place(c.lat, c.lon), c.place);
        EXPECT_EQ(it::map_link(c.lat, c.lon), std::string("https://www.openstreetmap.org") + c.query);
    }
}

// The limit is strict: 0.02 adds nothing, while 0.021 does and is then rounded to 2%. Burst group
// 0 is still a burst, because having a group counts and not its number.
TEST(InfoTexts, TheCullingLineAddsClippingAboveTwoPercentAndTheBurst) {
    const struct {
        float sharpness, clipped;
        std::optional<std::uint32_t> group;
        bool best;
        const char* shown;
    } cases[] = {
        {87.4f, 0.02f, std::nullopt, false, "Focus 87"},
        {87.6f, 0.021f, std::nullopt, false, "Focus 88 \u00b7 2% clipped"},
        {12.0f, 0.0f, 3u, true, "Focus 12 \u00b7 best of its burst"},
        {12.0f, 0.5f, 3u, false, "Focus 12 \u00b7 50% clipped \u00b7 in a burst"},
        {0.0f, 1.0f, 0u, false, "Focus 0 \u00b7 100% clipped \u00b7 in a burst"},
    };
    for (const auto& c : cases) {
        const auto analysis = catalog::model::Analysis::make(c.sharpness, c.clipped, c.group, c.best);
        // Stops the test when no analysis was made, since the next line dereferences it.
        ASSERT_TRUE(analysis);
        EXPECT_EQ(it::culling_line(*analysis), c.shown);
    }
}

TEST(InfoTexts, AvailabilityLinesForOfflineAndSmartPreviews) {
    EXPECT_EQ(it::availability_line(true, true), "Original offline \u00b7 editing the smart preview");
    EXPECT_EQ(it::availability_line(true, false), "Original offline \u00b7 no smart preview");
    EXPECT_EQ(it::availability_line(false, true), "Smart preview available");
    // With the original present and no smart preview there is no line at all, which differs from
    // an empty text.
    EXPECT_EQ(it::availability_line(false, false), std::nullopt);
}

TEST(InfoTexts, TheVirtualCopyLineFollowsTheLanguage) {
    EXPECT_EQ(it::virtual_copy_line("Warm", "IMG_1.CR3"), "Virtual copy \u201cWarm\u201d of IMG_1.CR3");
    i18n::set_language(i18n::Locale::French);
    EXPECT_EQ(it::virtual_copy_line("Warm", "IMG_1.CR3"), "Copie virtuelle « Warm » de IMG_1.CR3");
    i18n::set_language(i18n::Locale::English);
}

}  // namespace
}  // namespace zorva::ui::info_texts
