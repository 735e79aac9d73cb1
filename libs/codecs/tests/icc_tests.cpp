/*
 * Checks the ICC writer, parser and colour engine against fixed bytes, against each other and
 * against outside programs. Most tests start from named(), which turns a built-in space into
 * profile bytes; these are compared with hex literals, parsed back, altered tag by tag to provoke
 * other outcomes, or sent through the engine. The remaining tests read profiles installed under
 * /usr/share/color/icc and run exiftool and transicc on files in a temporary directory, so they
 * depend on the machine's setup. The tests share no state, and results are mostly checked with
 * ASSERT before they are dereferenced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "profiles.h"
#include "tools.h"
#include "zorva/codecs/icc.h"
#include "zorva/codecs/icc_convert.h"
#include "zorva/codecs/icc_write.h"

namespace zorva::codecs {
namespace {

using space::NamedSpace;
using space::Trc;
using test::Bytes;

// A fatal ASSERT needs a function returning void, so a failed write is recorded with EXPECT and
// yields empty bytes. The calling test carries on, and has to check the size itself before
// indexing.
Bytes named(NamedSpace s) {
    auto b = icc::write_named(s);
    EXPECT_TRUE(b) << (b ? std::string() : b.error().message());
    return b ? *b : Bytes{};
}

// There is no bounds check: at + n must not exceed b.size().
std::string text(const Bytes& b, std::size_t at, std::size_t n) { return std::string(b.begin() + at, b.begin() + at + n); }

// Spaces may separate bytes but not the two digits of one byte, since digits are taken in pairs:
// "0000 03E8" gives 00 00 03 E8. A lone last digit is dropped by the loop condition, and std::stoi
// throws if a pair starts with something that is not a hex digit.
Bytes hex(const std::string& h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size();) {
        if (h[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Pins the complete layout, so a change in tag order, padding or text length shows up here first.
// The numbers follow from one another: for sRGB, three colorants of 20 and a chad of 44 put the
// curves at 356, three curves of 32 put wtpt at 452, desc follows at 472, cprt at 508, and 508 +
// 76 gives the length of 584.
TEST(IccWrite, LayoutOfTheNamedSpaces) {
    struct Case {
        NamedSpace space;
        std::size_t length;
        // A curve takes 12 bytes plus 4 for each parameter: 16 for a plain gamma, 32 for five
        // parameters. A description takes 28 bytes plus 2 for each character, so "sRGB" needs 36
        // and the 27 characters of the Adobe RGB name need 82.
        std::uint32_t trc_size, desc_at, desc_size, cprt_at;
        std::string desc;
    };
    const std::vector<Case> cases = {
        {NamedSpace::Srgb, 584, 32, 472, 36, 508, "sRGB"},
        {NamedSpace::DisplayP3, 596, 32, 472, 48, 520, "Display P3"},
        {NamedSpace::AdobeRgb, 584, 16, 424, 82, 508, "Adobe RGB (1998) compatible"},
        {NamedSpace::ProPhotoRgb, 552, 16, 424, 52, 476, "ProPhoto RGB"},
        {NamedSpace::Rec2020, 592, 32, 472, 44, 516, "Rec.2020"},
    };
    const std::vector<std::string> order{"rXYZ", "gXYZ", "bXYZ", "chad", "rTRC", "gTRC", "bTRC", "wtpt", "desc", "cprt"};
    for (const auto& c : cases) {
        const Bytes p = named(c.space);
        // Fatal because the iterator ranges below would run past the end of a shorter profile.
        ASSERT_EQ(p.size(), c.length) << c.desc;
        EXPECT_EQ(p, named(c.space)) << "writing twice gives the same bytes";
        EXPECT_EQ(test::be32_at(p, 0), c.length);
        // Bytes 4 to 7 are the preferred colour engine, left at zero, and bytes 8 to 11 the
        // version, which exiftool prints as 4.4.0 in the test further down.
        EXPECT_EQ(Bytes(p.begin() + 4, p.begin() + 12), hex("00000000 04400000"));
        // Three four-byte fields in a row: the profile class at 12, the data space at 16 and the
        // connection space at 20. The trailing spaces are part of the signatures.
        EXPECT_EQ(text(p, 12, 12), std::string("mntrRGB XYZ "));
        EXPECT_EQ(Bytes(p.begin() + 24, p.begin() + 36), Bytes(12, 0)) << "no date";
        EXPECT_EQ(text(p, 36, 4), "acsp");
        EXPECT_EQ(Bytes(p.begin() + 40, p.begin() + 68), Bytes(28, 0)) << "platform to intent";
        EXPECT_EQ(Bytes(p.begin() + 68, p.begin() + 80), hex("0000F6D6 00010000 0000D32D")) << "D50 illuminant";
        EXPECT_EQ(Bytes(p.begin() + 80, p.begin() + 128), Bytes(48, 0)) << "creator, profile ID, reserved";

        const auto tags = test::tag_table(p);
        ASSERT_EQ(tags.size(), 10u);
        const std::vector<std::uint32_t> sizes{20, 20, 20, 44, c.trc_size, c.trc_size, c.trc_size, 20, c.desc_size, 76};
        // The first tag's data follows the 128-byte header, the 4-byte tag count and ten table
        // entries of 12 bytes: 128 + 4 + 120 = 252.
        std::uint32_t expected_at = 252;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            EXPECT_EQ(tags[i].sig, order[i]) << c.desc;
            EXPECT_EQ(tags[i].offset, expected_at) << c.desc << " " << order[i];
            EXPECT_EQ(tags[i].size, sizes[i]) << c.desc << " " << order[i];
            // Rounds the end of this tag up to a multiple of four. Adobe RGB's description ends at
            // 424 + 82 = 506, so the next tag is expected at 508; an end already on a multiple of
            // four stays where it is.
            expected_at = (tags[i].offset + tags[i].size + 3) / 4 * 4;
        }
        EXPECT_EQ(tags[8].offset, c.desc_at);
        EXPECT_EQ(tags[9].offset, c.cprt_at);
        // After the signature and four reserved bytes come three signed 16.16 numbers: 0xF6D6 /
        // 65536 is 0.9642, 0x00010000 is 1 and 0xD32D / 65536 is 0.8249, the same values as the
        // header's illuminant.
        EXPECT_EQ(test::tag_data(p, "wtpt"), hex("58595A20 00000000 0000F6D6 00010000 0000D32D"));

        const auto info = icc::parse(p);
        ASSERT_TRUE(info) << c.desc;
        EXPECT_EQ(info->description, c.desc);
    }
    // The gap before Adobe RGB's copyright is zero-filled.
    const Bytes adobe = named(NamedSpace::AdobeRgb);
    EXPECT_EQ(adobe[506], 0);
    EXPECT_EQ(adobe[507], 0);
}

TEST(IccWrite, TagBytes) {
    const Bytes srgb = named(NamedSpace::Srgb);
    // "para" type 3: g 2.4, a 1/1.055, b 0.055/1.055, c 1/12.92, d 0.04045.
    EXPECT_EQ(test::tag_data(srgb, "rTRC"),
              hex("70617261 00000000 00030000 00026666 0000F2A7 00000D59 000013D0 00000A5B"));
    EXPECT_EQ(test::tag_data(srgb, "bTRC"), test::tag_data(srgb, "rTRC"));
    // Function type 0 has gamma as its only parameter: 0x00023300 is 2 + 13056 / 65536 =
    // 2.19921875.
    EXPECT_EQ(test::tag_data(named(NamedSpace::AdobeRgb), "gTRC"), hex("70617261 00000000 00000000 00023300"));
    // The same five-parameter form as sRGB, with g 1/0.45, a 1/1.099, b 0.099/1.099, c 1/4.5 and d
    // 0.081.
    EXPECT_EQ(test::tag_data(named(NamedSpace::Rec2020), "rTRC"),
              hex("70617261 00000000 00030000 000238E4 0000E8F0 00001710 000038E4 000014BC"));
    // "mluc": one en-US record, UTF-16BE text at 28.
    EXPECT_EQ(test::tag_data(srgb, "desc"), hex("6D6C7563 00000000 00000001 0000000C 656E5553 00000008 0000001C "
                                                "00730052 00470042"));
    // The D50 white: the adaptation is the identity and the colorants are unadapted.
    const Bytes prophoto = named(NamedSpace::ProPhotoRgb);
    EXPECT_EQ(test::tag_data(prophoto, "chad"), hex("73663332 00000000 00010000 00000000 00000000 00000000 00010000 "
                                                    "00000000 00000000 00000000 00010000"));
    // sRGB's red colorant: Bradford-adapted from its own white to D50.
    const color::Mat3 m = space::rgb_to_xyz_d50(color::SRGB);
    const Bytes red = test::tag_data(srgb, "rXYZ");
    // Column 0 of the matrix is the red primary; its X, Y and Z are stored at bytes 8, 12 and 16,
    // after the signature and reserved bytes.
    for (int i = 0; i < 3; ++i) {
        const auto v = static_cast<std::int32_t>(test::be32_at(red, 8 + 4 * i));
        // Rounds to the nearest 1/65536, halves upwards. The comparison is exact, so the writer
        // has to round the same way; truncating would put some values one step low.
        EXPECT_EQ(v, static_cast<std::int32_t>(std::floor(m.at(i, 0) * 65536.0 + 0.5)));
    }
}

TEST(IccWrite, CurvesAndFailures) {
    const auto linear = icc::write_matrix_trc(color::SRGB, Trc::linear());
    ASSERT_TRUE(linear);
    EXPECT_EQ(icc::parse(*linear)->description, "sRGB (linear)");
    // The "(linear)" suffix depends on a tolerance: a gamma 0.00005 above 1 still counts as
    // linear, while 0.0002 above 1, on the next check, does not.
    EXPECT_EQ(icc::parse(*icc::write_matrix_trc(color::REC2020, Trc::gamma_of(1.00005f)))->description,
              "Rec.2020 (linear)");
    EXPECT_EQ(icc::parse(*icc::write_matrix_trc(color::REC2020, Trc::gamma_of(1.0002f)))->description, "Rec.2020");

    const auto table = icc::write_matrix_trc(color::SRGB, Trc::sampled({0, 1000, 65535}));
    ASSERT_TRUE(table);
    // A "curv" tag holding the count 3 and the entries as 16-bit numbers, 1000 being 03E8. That
    // makes 18 bytes, a size that is not a multiple of four, which is why the total length is
    // checked as well.
    EXPECT_EQ(test::tag_data(*table, "gTRC"), hex("63757276 00000000 00000003 0000 03E8 FFFF"));
    EXPECT_EQ(table->size() % 4, 0u);

    // A profile that cannot be written is an error to the caller, never empty bytes.
    struct Bad {
        const char* what;
        color::RgbSpace space;
        Trc curve;
    };
    color::RgbSpace degenerate = color::SRGB;
    // Turning a chromaticity into XYZ divides by y, so this white has no finite XYZ and no
    // adaptation to D50 can be derived from it.
    degenerate.white = {0.3127, 0.0};
    color::RgbSpace accented = color::SRGB;
    accented.name = "caf\xC3\xA9";
    // The parametric functions of the ICC format take 1, 3, 4, 5 or 7 parameters, so neither two
    // nor six fits one of them.
    const std::vector<Bad> bad = {
        {"six parameters", color::SRGB, Trc::parametric({1, 2, 3, 4, 5, 6})},
        {"two parameters", color::SRGB, Trc::parametric({1, 2})},
        {"a NaN gamma", color::SRGB, Trc::gamma_of(NAN)},
        {"a white with y = 0", degenerate, Trc::srgb()},
        {"a name that is not ASCII", accented, Trc::srgb()},
    };
    for (const auto& b : bad) {
        const auto r = icc::write_matrix_trc(b.space, b.curve);
        // Fatal because error() on the next line is only meaningful when the write failed.
        ASSERT_FALSE(r) << b.what;
        EXPECT_FALSE(r.error().message().empty()) << b.what;
    }
}

TEST(IccRead, NamedSpacesRoundTrip) {
    for (NamedSpace s : space::ALL_NAMED) {
        const auto info = icc::parse(named(s));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->data_space, icc::IccDataSpace::Rgb);
        ASSERT_EQ(info->kind.tag, icc::IccKind::Tag::Matrix);
        // Nothing but the profile bytes reaches the parser, so the space has to be recognised from
        // what they contain.
        EXPECT_EQ(info->named, s);
        // Storing a parameter in 1/65536 steps moves it by up to about 0.000008, so exact equality
        // cannot be expected after the round trip.
        for (const Trc& c : info->kind.curves) EXPECT_TRUE(c.approx_eq(space::curve(s), 2e-5f));
        const color::Mat3 ref = space::rgb_to_xyz_d50(space::rgb_space(s));
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(info->kind.to_xyz_d50.m[i], ref.m[i], 1.0 / 65536);
    }
}

// Builds a version 2 "desc" tag: ASCII count and text, language, Unicode count and text, then the
// script part. The counts are the sizes of the strings passed in, so a terminating NUL is counted
// only when the caller includes it. The Unicode count is in 16-bit units, not bytes.
Bytes desc_v2(const std::string& ascii, const std::u16string& unicode) {
    Bytes t = hex("64657363 00000000");
    const auto put = [&t](std::uint32_t v) {
        // Writes the highest byte first. The shift counter has to be signed, as the loop ends when
        // it drops below zero.
        for (int s = 24; s >= 0; s -= 8) t.push_back(static_cast<std::uint8_t>(v >> s));
    };
    put(static_cast<std::uint32_t>(ascii.size()));
    t.insert(t.end(), ascii.begin(), ascii.end());
    put(0);  // language
    put(static_cast<std::uint32_t>(unicode.size()));
    for (char16_t c : unicode) {
        // High byte first as well: U+00C4 becomes 00 C4.
        t.push_back(static_cast<std::uint8_t>(c >> 8));
        t.push_back(static_cast<std::uint8_t>(c));
    }
    t.insert(t.end(), {0, 0, 0});  // script code
    // The text field of the script part has a fixed 67 bytes even when unused.
    t.resize(t.size() + 67, 0);
    return t;
}

TEST(IccRead, Kinds) {
    const Bytes srgb = named(NamedSpace::Srgb);
    Bytes lab_pcs = srgb;
    // Byte 20 of the header holds the connection space; the four characters replace "XYZ " and
    // leave the length unchanged.
    std::copy_n("Lab ", 4, lab_pcs.begin() + 20);
    struct Case {
        const char* what;
        Bytes profile;
        icc::IccKind::Tag kind;
        icc::IccDataSpace data_space;
    };
    // A zero green colorant, or a blue one equal to red, leaves the colorant matrix with no
    // inverse. The grey profile is usable by itself but not once an A2B0 table is added, so the
    // table's presence outweighs the curve.
    const std::vector<Case> cases = {
        {"zero green colorant", test::with_tags(srgb, {{"gXYZ", hex("58595A20 00000000 00000000 00000000 00000000")}}),
         icc::IccKind::Tag::Unusable, icc::IccDataSpace::Rgb},
        {"Lab connection space", lab_pcs, icc::IccKind::Tag::Unusable, icc::IccDataSpace::Rgb},
        {"no blue curve", test::with_tags(srgb, {{"bTRC", {}}}), icc::IccKind::Tag::Unusable, icc::IccDataSpace::Rgb},
        {"unknown para function", test::with_tags(srgb, {{"rTRC", hex("70617261 00000000 00050000 00010000")}}),
         icc::IccKind::Tag::Unusable, icc::IccDataSpace::Rgb},
        {"colorants in a plane",
         test::with_tags(srgb, {{"bXYZ", test::tag_data(srgb, "rXYZ")}}), icc::IccKind::Tag::Unusable,
         icc::IccDataSpace::Rgb},
        {"grey with a curve", test::grey_profile(2.2), icc::IccKind::Tag::Grey, icc::IccDataSpace::Grey},
        {"grey with an A2B0 table",
         test::with_tags(test::grey_profile(2.2), {{"A2B0", test::tag_data(test::cmyk_profile(), "A2B0")}}),
         icc::IccKind::Tag::Unusable, icc::IccDataSpace::Grey},
        {"CMYK", test::cmyk_profile(), icc::IccKind::Tag::Unusable, icc::IccDataSpace::Cmyk},
    };
    for (const auto& c : cases) {
        const auto info = icc::parse(c.profile);
        // Being unusable is not a parse error: each of these profiles must still parse and report
        // its data space.
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->kind.tag, c.kind) << c.what;
        EXPECT_EQ(info->data_space, c.data_space) << c.what;
        if (c.kind != icc::IccKind::Tag::Matrix) EXPECT_EQ(info->named, std::nullopt) << c.what;
    }
    // Dereferenced without a check because the loop above has already parsed the same profile
    // successfully.
    const Trc grey = icc::parse(test::grey_profile(2.2))->kind.curve;
    EXPECT_EQ(grey.kind, Trc::Kind::Parametric);
    ASSERT_EQ(grey.params.size(), 1u);
    // The limit is finer than the 1/256 steps of a one-entry curve, which would turn 2.2 into 563
    // / 256 = 2.19921875, about 0.0008 away.
    EXPECT_NEAR(grey.params[0], 2.2f, 1e-4f);

    // A single-entry curve of 563 with the Adobe RGB primaries.
    const auto adobe = icc::parse(*icc::write_matrix_trc(color::ADOBE_RGB, Trc::sampled({563})));
    ASSERT_TRUE(adobe);
    // A table with one entry is not sampled but read as a gamma in 1/256 steps: 563 / 256 =
    // 2.19921875. That value is exact in a float, so equality can be required.
    EXPECT_EQ(adobe->kind.curves[0], Trc::gamma_of(2.19921875f));
    EXPECT_EQ(adobe->named, NamedSpace::AdobeRgb);
}

TEST(IccRead, DescriptionsAndRefusals) {
    const Bytes srgb = named(NamedSpace::Srgb);
    struct Case {
        const char* what;
        Bytes desc;
        std::optional<std::string> expected;
    };
    // Unicode text wins over ASCII when there is some, and text left empty by trimming counts as
    // no description. The explicit length 13 keeps the three NULs, which a plain C string would
    // lose. In the text case, 20 20 41 62 63 20 0A 00 loses its spaces, newline and NUL to give
    // "Abc".
    const std::vector<Case> cases = {
        {"v2 ASCII with NULs, empty Unicode", desc_v2(std::string("Camera RGB\0\0\0", 13), u""), "Camera RGB"},
        {"v2 with Unicode", desc_v2("Camera RGB", u"Kamera-RGB \u00C4"), "Kamera-RGB \u00C4"},
        {"only spaces", desc_v2("   ", u""), std::nullopt},
        {"text type, trimmed", hex("74657874 00000000 2020416263200A00"), "Abc"},
        {"mluc with no records", hex("6D6C7563 00000000 00000000 0000000C"), std::nullopt},
        {"mluc, no-break spaces trimmed", hex("6D6C7563 00000000 00000001 0000000C 656E5553 00000008 0000001C 00A00058 0059 3000"),
         "XY"},
    };
    for (const auto& c : cases) {
        const auto info = icc::parse(test::with_tags(srgb, {{"desc", c.desc}}));
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->description, c.expected) << c.what;
        // A missing or blank description must not affect how the colour data is classified.
        EXPECT_EQ(info->kind.tag, icc::IccKind::Tag::Matrix) << c.what;
    }
    EXPECT_EQ(icc::parse(test::with_tags(srgb, {{"desc", {}}}))->description, std::nullopt);

    // Empty input, a cut inside the 128-byte header, a full-length buffer of 0xFF, and a colorant
    // tag holding its signature but no numbers.
    for (const Bytes& bad : {Bytes{}, Bytes(srgb.begin(), srgb.begin() + 100), Bytes(584, 0xFF),
                             test::with_tags(srgb, {{"rXYZ", hex("58595A20")}})}) {
        const auto info = icc::parse(bad);
        // Invalid bytes give none; a damaged colorant at least never gives a Matrix kind.
        if (info) EXPECT_NE(info->kind.tag, icc::IccKind::Tag::Matrix);
    }
    // The loop above also accepts a profile that parses as some other kind; these two inputs must
    // be refused outright.
    EXPECT_FALSE(icc::parse(Bytes{}));
    EXPECT_FALSE(icc::parse(Bytes(584, 0xFF)));
}

TEST(IccRead, ReferenceProfiles) {
    struct Case {
        const char* path;
        std::optional<NamedSpace> named;
        std::string desc;
    };
    // Wide Gamut RGB is a usable matrix profile that corresponds to no named space, so it has to
    // parse as Matrix with named left empty.
    const std::vector<Case> cases = {
        {"/usr/share/color/icc/colord/sRGB.icc", NamedSpace::Srgb, "sRGB"},
        {"/usr/share/color/icc/sRGB.icc", NamedSpace::Srgb, "sRGB"},
        {"/usr/share/color/icc/colord/AdobeRGB1998.icc", NamedSpace::AdobeRgb, "Compatible with Adobe RGB (1998)"},
        {"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", NamedSpace::AdobeRgb, "Compatible with Adobe RGB (1998)"},
        {"/usr/share/color/icc/colord/ProPhotoRGB.icc", NamedSpace::ProPhotoRgb, "ProPhoto RGB"},
        {"/usr/share/color/icc/colord/WideGamutRGB.icc", std::nullopt, "Wide Gamut RGB"},
    };
    for (const auto& c : cases) {
        const Bytes b = test::read_file(c.path);
        // A missing profile fails the test instead of skipping it, and ends it at the first one
        // not found.
        ASSERT_FALSE(b.empty()) << c.path << " is missing: run scripts/install-deps";
        const auto info = icc::parse(b);
        ASSERT_TRUE(info) << c.path;
        EXPECT_EQ(info->kind.tag, icc::IccKind::Tag::Matrix) << c.path;
        EXPECT_EQ(info->named, c.named) << c.path;
        EXPECT_EQ(info->description, c.desc) << c.path;
    }
    const auto v2_srgb = icc::parse(test::read_file("/usr/share/color/icc/sRGB.icc"));
    // This profile stores its curve as a table, yet the loop above expects it to be named sRGB, so
    // recognition has to compare curve values and not the form they are stored in.
    EXPECT_EQ(v2_srgb->kind.curves[0].kind, Trc::Kind::Table);
    EXPECT_TRUE(v2_srgb->kind.curves[0].approx_eq(Trc::srgb(), 1e-4f));
}

TEST(IccWrite, ExiftoolReadsOurProfilesWithoutWarnings) {
    test::require_tool("exiftool");
    test::TempDir dir;
    for (NamedSpace s : space::ALL_NAMED) {
        const auto path = dir / ("p" + std::to_string(static_cast<int>(s)) + ".icc");
        test::write_file(path, named(s));
        const auto check = test::exiftool("-a -validate -warning " + test::shell_quote(path));
        ASSERT_EQ(check.status, 0) << check.output;
        // The run of spaces is exiftool's column padding and part of the match, here and in the
        // strings below.
        EXPECT_NE(check.output.find("Validate                        : OK"), std::string::npos) << check.output;
        EXPECT_EQ(check.output.find("Warning"), std::string::npos) << check.output;
        const auto r = test::exiftool("-a -G1 " + test::shell_quote(path));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("Warning"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Profile Version                 : 4.4.0"), std::string::npos) << r.output;
        // The description in the profile has to contain the space's own name, so renaming a space
        // in the library changes what is expected here.
        EXPECT_NE(r.output.find("Profile Description             : " + std::string(space::rgb_space(s).name)),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("Profile Copyright               : No copyright, use freely"), std::string::npos);
        EXPECT_NE(r.output.find("Profile Class                   : Display Device Profile"), std::string::npos);
    }
}

// XYZ (0..1) of each input through the profile, by transicc with the relative colorimetric intent.
std::vector<std::array<double, 3>> transicc_xyz(const std::filesystem::path& profile, const std::string& input) {
    // The input is placed between single quotes and used as printf's format, so it must contain no
    // single quote or percent sign. printf turns each backslash-n in it into a line end, giving
    // transicc one colour per line.
    const auto r = test::run("printf '" + input + "' | transicc -t1 -n -i " + test::shell_quote(profile) + " -o '*XYZ'");
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::array<double, 3>> out;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::array<double, 3> v{};
        // Lines that do not begin with three numbers are skipped, so the result can be shorter
        // than the input and callers have to compare counts. transicc's scale of 0 to 100 is
        // brought down to 0 to 1.
        if (f >> v[0] >> v[1] >> v[2]) out.push_back({v[0] / 100, v[1] / 100, v[2] / 100});
    }
    return out;
}

TEST(IccWrite, TransiccAgreesWithReferenceProfiles) {
    test::require_tool("transicc");
    test::TempDir dir;
    std::string input;
    std::vector<bool> neutral;
    for (int v : {16, 48, 96, 128, 160, 200, 235, 255}) {
        // Each colour adds one line to input and one flag to neutral; the two must grow together,
        // because result i is later judged by neutral[i]. There are 8 greys and 10 colours, 18
        // lines in all.
        input += std::to_string(v) + " " + std::to_string(v) + " " + std::to_string(v) + "\\n";
        neutral.push_back(true);
    }
    for (const char* c : {"255 0 0", "0 255 0", "0 0 255", "255 255 0", "0 255 255", "255 0 255", "200 120 40",
                          "30 160 220", "90 200 110", "180 60 150"}) {
        input += std::string(c) + "\\n";
        neutral.push_back(false);
    }
    struct Case {
        NamedSpace space;
        const char* reference;
    };
    const std::vector<Case> cases = {
        {NamedSpace::Srgb, "/usr/share/color/icc/colord/sRGB.icc"},
        {NamedSpace::Srgb, "/usr/share/color/icc/sRGB.icc"},
        {NamedSpace::AdobeRgb, "/usr/share/color/icc/colord/AdobeRGB1998.icc"},
        {NamedSpace::AdobeRgb, "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"},
    };
    for (const auto& c : cases) {
        const auto ours_path = dir / "ours.icc";
        test::write_file(ours_path, named(c.space));
        const auto ours = transicc_xyz(ours_path, input);
        const auto ref = transicc_xyz(c.reference, input);
        // With a line missing, the later results would be paired with the wrong colours, so the
        // counts are checked before any values.
        ASSERT_EQ(ours.size(), neutral.size()) << c.reference;
        ASSERT_EQ(ref.size(), neutral.size()) << c.reference;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const auto& a = ours[i];
            const auto& b = ref[i];
            // Dividing by the sum removes brightness and leaves chromaticity. Black is not among
            // the inputs, which would make both sums zero.
            const double sa = a[0] + a[1] + a[2], sb = b[0] + b[1] + b[2];
            // Chromaticity and tone agree within 1e-4.
            EXPECT_NEAR(a[0] / sa, b[0] / sb, 1e-4) << c.reference << " #" << i;
            EXPECT_NEAR(a[1] / sa, b[1] / sb, 1e-4) << c.reference << " #" << i;
            // A grey's Y is the curve's value times the white's Y of 1, so it compares the curves
            // alone, whatever X and Z each D50 white has.
            if (neutral[i]) EXPECT_NEAR(a[1], b[1], 1e-4) << c.reference << " #" << i;
            // Absolute XYZ within 3e-4: our D50 is xy (0.3457, 0.3585), i.e. X 0.96429,
            // Z 0.82510, where the references adapt to 0.9642, 0.8249.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 3e-4) << c.reference << " #" << i << " " << k;
        }
    }
}

TEST(IccConvert, ThroughTheEngine) {
    // Our sRGB profile through the engine agrees with the sRGB-to-Rec. 2020 matrix.
    const Bytes srgb = named(NamedSpace::Srgb);
    // Four pixels of three samples: pure red, green, blue and a mid grey. A pure primary picks out
    // one matrix column, so pixel col is compared with column col below.
    const std::vector<float> samples{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
    const auto px = icc::cms_to_linear_rec2020(srgb, samples, 3);
    ASSERT_TRUE(px);
    ASSERT_EQ(px->size(), 4u);
    const color::Mat3 m = color::SRGB.to_space(color::REC2020);
    for (int col = 0; col < 3; ++col) {
        const raster::Rgb p = (*px)[static_cast<std::size_t>(col)];
        EXPECT_NEAR(p.r, m.at(0, col), 2e-3) << col;
        EXPECT_NEAR(p.g, m.at(1, col), 2e-3) << col;
        EXPECT_NEAR(p.b, m.at(2, col), 2e-3) << col;
    }
    // Both spaces have the same white, so grey keeps equal channels through the matrix and only
    // the curve acts on it: 0.5 becomes about 0.214.
    const float grey = Trc::srgb().to_linear(0.5f);
    EXPECT_NEAR((*px)[3].r, grey, 2e-3);
    EXPECT_NEAR((*px)[3].g, grey, 2e-3);

    // The data space must match the channel count.
    const Bytes cmyk = test::cmyk_profile();
    EXPECT_FALSE(icc::cms_to_linear_rec2020(cmyk, samples, 3));
    // Eight samples are two whole four-channel pixels, so the refusal comes from the RGB profile
    // and not from a leftover sample.
    EXPECT_FALSE(icc::cms_to_linear_rec2020(srgb, std::vector<float>(8), 4));
    EXPECT_FALSE(icc::cms_to_linear_rec2020(test::grey_profile(2.2), samples, 3));
    EXPECT_FALSE(icc::cms_to_linear_rec2020(Bytes{1, 2, 3}, samples, 3));
    // The same twelve samples are accepted as twelve grey pixels, which shows that the refusal two
    // lines up is about the channel count.
    EXPECT_TRUE(icc::cms_to_linear_rec2020(test::grey_profile(2.2), samples, 1));

    // CMYK: no ink is white, full black ink is black.
    const auto ink = icc::cms_to_linear_rec2020(cmyk, std::vector<float>{0, 0, 0, 0, 0, 0, 0, 1}, 4);
    // Two pixels in the order C, M, Y, K, with 1 meaning full ink.
    ASSERT_TRUE(ink);
    EXPECT_NEAR((*ink)[0].g, 1.0f, 0.02f);
    EXPECT_NEAR((*ink)[1].g, 0.0f, 0.02f);
}

TEST(IccConvert, ChunksCoverEveryPixel) {
    // 200,000 pixels: three chunks of 65,536 and one of 3,392, all converted alike.
    const std::size_t n = 200000;
    std::vector<float> samples(3 * n);
    // Red repeats every 256 pixels while green and blue stay constant, so pixel i has the same
    // input as pixel i % 256.
    for (std::size_t i = 0; i < n; ++i) {
        samples[3 * i] = static_cast<float>(i % 256) / 255.0f;
        samples[3 * i + 1] = 0.25f;
        samples[3 * i + 2] = 0.75f;
    }
    const auto px = icc::cms_to_linear_rec2020(named(NamedSpace::AdobeRgb), samples, 3);
    ASSERT_TRUE(px);
    ASSERT_EQ(px->size(), n);
    // The indices include both sides of the first and last chunk joins, 65535/65536 and
    // 196607/196608, and the final pixel of the short chunk.
    for (std::size_t i : {std::size_t{0}, std::size_t{65535}, std::size_t{65536}, std::size_t{196607},
                          std::size_t{196608}, n - 1}) {
        // The reference lies in the first chunk: pixel 199999 is compared with pixel 63. Equality
        // is exact, so a pixel's result must not depend on its chunk or its place in it.
        const raster::Rgb& ref = (*px)[i % 256];
        EXPECT_EQ((*px)[i], ref) << i;
    }
}

}  // namespace
}  // namespace zorva::codecs
