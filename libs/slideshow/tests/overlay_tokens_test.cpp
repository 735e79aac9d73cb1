/*
 * Fills slide text templates from a photo and checks the result: `expand` replaces `{token}`
 * placeholders, `unknown_tokens` lists those it does not recognise, and separate helpers format
 * shutter, aperture and exposure. One fixture photo supplies known values, and a copy stripped of
 * its metadata shows what missing values turn into. Tables pair inputs with expected texts, while
 * the exposure checks change a single record step by step.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/model/photo.h"
#include "zorva/slideshow/overlay_tokens.h"

namespace {

namespace so = zorva::slideshow::tokens;
namespace zm = zorva::catalog::model;

// The capture time (14 January) differs from the timestamp handed to `create` (1 February), so an
// expanded `{date}` reveals which of the two was used.
zm::Photo shot() {
    zm::Photo p = zm::Photo::create(zm::PhotoId{7}, zm::Source::file("/Trips/Lofoten/DSC_0815.NEF"), "DSC_0815.NEF",
                                    "NEF", 6000, 4000, "2026-02-01T09:00:00");
    p.captured = "2026-01-14T05:58:48";
    p.rating = 3;
    p.meta.camera = "Nikon Z 8";
    p.meta.lens = "NIKKOR Z 24-120mm f/4 S";
    p.meta.title = "Reine";
    p.meta.caption = "Dawn over the fjord";
    p.meta.creator = "Maren Holt";
    p.meta.copyright = "© 2026 Maren Holt";
    p.meta.shutter = "1/250";
    p.meta.aperture = 8.0f;
    p.meta.focal_mm = 23.6f;
    p.meta.iso = 400;
    return p;
}

TEST(SlideTokens, ExpandsTheSlideTokensFirstThenTheFileNamingOnes) {
    const zm::Photo p = shot();
    // Without a capture time `{date}` falls back to the timestamp from `create`, giving 2026-02-01
    // instead of 2026-01-14.
    zm::Photo bare = p;
    bare.meta = {};
    bare.captured.reset();
    struct Case {
        const zm::Photo* photo;
        const char* text;
        const char* expanded;
    };
    // Token names match in any case and with spaces inside the braces. A recognised token without
    // a value expands to nothing, whereas an unrecognised one stays as typed, braces included;
    // `{n}` and `{seq:3}` belong to the second group. The part after the colon is a format for
    // `{date}` and has no effect on `{file}`.
    const std::vector<Case> cases = {
        {&p, "no braces at all", "no braces at all"},
        {&p, "open { without close", "open { without close"},
        {&p, "{file}", "DSC_0815.NEF"},
        {&p, "{FILE} and { File }", "DSC_0815.NEF and DSC_0815.NEF"},
        {&p, "{file:xyz}", "DSC_0815.NEF"},
        {&p, "{date}", "2026-01-14"},
        {&bare, "{date}", "2026-02-01"},
        {&p, "{date:%d.%m.%Y}", "14.01.2026"},
        {&p, "{caption} / {copyright}", "Dawn over the fjord / © 2026 Maren Holt"},
        {&p, "{shutter}, {aperture}", "1/250 s, f/8"},
        {&p, "{exposure}   ISO {iso}", "1/250 s at f/8   ISO 400"},
        {&p, "{focal}", "24 mm"},
        {&bare, "[{focal}][{exposure}][{iso}][{caption}]", "[][][][]"},
        {&p, "{n} {seq:3}", "{n} {seq:3}"},
        {&p, "{name}.{ext} in {folder}", "DSC_0815.NEF in Lofoten"},
        {&p, "{title} by {creator}, {rating}★, {camera}, {lens}, #{num}",
         "Reine by Maren Holt, 3★, Nikon Z 8, NIKKOR Z 24-120mm f/4 S, #0815"},
        {&p, "{nonsense} {}", "{nonsense} {}"},
    };
    for (const auto& c : cases) EXPECT_EQ(so::expand(c.text, *c.photo), c.expanded) << c.text;
}

TEST(SlideTokens, FormatsShutterApertureExposureAndFocal) {
    struct Shutter {
        const char* text;
        const char* shown;
    };
    // Outer spaces are trimmed and " s" is added to a plain number or fraction, so "30" becomes
    // "30 s". Text that already carries a unit, such as "0.5s" or 1", is left alone.
    for (const Shutter& c : std::vector<Shutter>{{"1/250", "1/250 s"}, {"0.5s", "0.5s"}, {"  1/60 ", "1/60 s"},
                                                 {"2s", "2s"}, {"1\"", "1\""}, {"", ""}, {"  ", ""}, {"30", "30 s"}})
        EXPECT_EQ(so::shutter(c.text), c.shown) << c.text;
    struct Aperture {
        std::optional<float> f;
        const char* shown;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // One decimal is kept and a trailing zero dropped: 1.04 rounds to 1.0 and shows as f/1. Zero,
    // negative, non-finite and missing values are not shown as an f-number.
    for (const Aperture& c : std::vector<Aperture>{{1.0f, "f/1"},
                                                   {10.0f, "f/10"},
                                                   {5.6f, "f/5.6"},
                                                   {2.8f, "f/2.8"},
                                                   {11.0f, "f/11"},
                                                   {1.04f, "f/1"},
                                                   {0.0f, ""},
                                                   {-2.0f, ""},
                                                   {inf, ""},
                                                   {std::numeric_limits<float>::quiet_NaN(), ""},
                                                   {std::nullopt, ""}})
        EXPECT_EQ(so::aperture(c.f), c.shown) << (c.f ? *c.f : -1);
    // The steps build on one record, so their order matters. " at " appears only while both parts
    // are present.
    zm::Meta m;
    EXPECT_EQ(so::exposure(m), "");
    m.shutter = "1/250";
    EXPECT_EQ(so::exposure(m), "1/250 s");
    m.aperture = 4.0f;
    EXPECT_EQ(so::exposure(m), "1/250 s at f/4");
    m.shutter.clear();
    EXPECT_EQ(so::exposure(m), "f/4");

    zm::Photo p = shot();
    struct Focal {
        std::optional<float> mm;
        const char* shown;
    };
    // Halves round to the even neighbour: 22.5 gives 22 but 23.5 gives 24.
    for (const Focal& c : std::vector<Focal>{{23.6f, "24 mm"}, {50.0f, "50 mm"}, {22.5f, "22 mm"}, {23.5f, "24 mm"},
                                             {0.0f, ""}, {-5.0f, ""}, {inf, ""}, {std::nullopt, ""}}) {
        p.meta.focal_mm = c.mm;
        EXPECT_EQ(so::expand("{focal}", p), c.shown);
    }
}

TEST(SlideTokens, UnknownTokensEachOnceInOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> unknown;
    };
    // Tokens are reported with their braces and inner spaces as typed. The lone `{` after `{
    // nonsense }` has no closing brace and is not reported.
    const std::vector<Case> cases = {
        {"{file} {date} {date:%Y} {exposure} {focal} {iso} {title}", {}},
        {"{a} {b} {a}", {"{a}", "{b}"}},
        {"{n} and {seq:3}", {"{n}", "{seq:3}"}},
        {"{}", {"{}"}},
        {"{ nonsense } {", {"{ nonsense }"}},
    };
    for (const auto& c : cases) EXPECT_EQ(so::unknown_tokens(c.text), c.unknown) << c.text;
}

}  // namespace
