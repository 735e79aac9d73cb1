/*
 * Feeds hand-built TIFF streams to the EXIF summary and checks the two facts it draws from them,
 * the orientation and whether the picture is Adobe RGB. Most inputs differ from a well-formed one
 * in a single respect, such as value type, byte order or where the value is stored. Unusable input
 * gives an empty summary, not an error.
 */
#include <gtest/gtest.h>

#include "tools.h"
#include "zorva/codecs/exif.h"

namespace zorva::codecs {
namespace {

using exif::ExifSummary;
using test::ascii;
using test::Bytes;
using test::ifd_refs;
using test::longs;
using test::shorts;
using test::TiffEntry;

// IFD0 with `ifd0`, an EXIF IFD with ColorSpace `color_space`, and an interoperability IFD
// whose index entry is `index`.
Bytes with_interop(bool le, std::vector<TiffEntry> ifd0, std::uint32_t color_space, TiffEntry index) {
    // The references are positions in the list built below: 0 is `ifd0`, 1 the EXIF IFD and 2 the
    // interoperability IFD. `ifd0` is a copy, so adding the pointer entry leaves the caller's list
    // alone.
    ifd0.push_back(ifd_refs(34665, {1}));
    return test::tiff_stream(le, {ifd0, {shorts(40961, {color_space}), ifd_refs(40965, {2})}, {index}});
}

TEST(ExifSummary, OrientationAndAdobeRgb) {
    struct Case {
        const char* what;
        Bytes bytes;
        ExifSummary expected;
    };
    // The explicit length keeps the terminating NUL, which the string literal alone would lose.
    const TiffEntry r03 = ascii(1, std::string("R03\0", 4));
    // Orientations 1 to 8 count and others give none. The LONG 65542 is 65536 + 6 and is expected
    // to read as 6, so its low 16 bits decide. Adobe RGB needs both colour space 65535 and an
    // index starting with "R03".
    const std::vector<Case> cases = {
        {"not a TIFF stream", Bytes{'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}, {}},
        {"empty", {}, {}},
        {"orientation 6", test::tiff_stream(true, {{shorts(274, {6})}}), {base::from_exif_value(6), false}},
        {"orientation 0", test::tiff_stream(true, {{shorts(274, {0})}}), {}},
        {"orientation 9", test::tiff_stream(true, {{shorts(274, {9})}}), {}},
        {"orientation as LONG 65542", test::tiff_stream(true, {{longs(274, {65542})}}), {base::from_exif_value(6), false}},
        {"orientation as BYTE", test::tiff_stream(true, {{TiffEntry{274, 1, {}, std::string("\x03", 1), {}}}}), {base::from_exif_value(3), false}},
        {"orientation as ASCII", test::tiff_stream(true, {{ascii(274, "6")}}), {}},
        {"a later 0 replaces 6", test::tiff_stream(true, {{shorts(274, {6}), shorts(274, {0})}}), {}},
        {"Adobe RGB", with_interop(true, {}, 65535, r03), {std::nullopt, true}},
        {"Adobe RGB big-endian, with orientation", with_interop(false, {shorts(274, {8})}, 65535, r03), {base::from_exif_value(8), true}},
        {"R98 is not Adobe RGB", with_interop(true, {}, 65535, ascii(1, std::string("R98\0", 4))), {}},
        {"colour space sRGB", with_interop(true, {}, 1, r03), {}},
        {"index as UNDEFINED", with_interop(true, {}, 65535, TiffEntry{1, 7, {}, "R03", {}}), {std::nullopt, true}},
        {"index of 2 bytes", with_interop(true, {}, 65535, TiffEntry{1, 7, {}, "R0", {}}), {}},
        {"index stored out of line", with_interop(true, {}, 65535, ascii(1, "R03 and more")), {std::nullopt, true}},
    };
    for (const auto& c : cases) {
        const ExifSummary s = exif::summarize(c.bytes);
        EXPECT_EQ(s.orientation, c.expected.orientation) << c.what;
        EXPECT_EQ(s.adobe_rgb, c.expected.adobe_rgb) << c.what;
    }
}

}  // namespace
}  // namespace zorva::codecs
