// The screen's profile: loading it from a file or bytes, its description against Pillow's
// reading of the same profiles, and the conversions of finished pictures.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <expected>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/render/display.h"
#include "zorva/json/value_dump.h"

namespace {

namespace display = zorva::engine::display;
using display::Display;
namespace fs = std::filesystem;

// These profiles must be installed on the machine. The tests that load them assert on the result,
// so a missing folder fails the tests and does not skip them.
const std::string COLORD = "/usr/share/color/icc/colord/";
// Each one must be a matrix profile, since the test below expects that kind for all of them. A
// name may not hold a blank, because the script's output is split at whitespace.
const std::vector<std::string> PROFILES{"sRGB.icc", "AdobeRGB1998.icc", "ProPhotoRGB.icc", "BestRGB.icc",
                                        "AppleRGB.icc", "WideGamutRGB.icc"};

TEST(Display, DescribesThePrimariesPillowReads) {
    std::string args;
    for (const auto& p : PROFILES) args += " '" + COLORD + p + "'";
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/display_primaries_ref.py", args, out));
    std::istringstream lines(out);
    std::string name;
    std::size_t seen = 0;
    // The output is a run of records, each a file name and then six numbers. The loop ends when no
    // further name can be read.
    while (lines >> name) {
        std::array<double, 6> want{};
        for (double& v : want) lines >> v;
        auto d = Display::load(COLORD + name);
        ASSERT_TRUE(d) << d.error();
        const auto j = display::describe(*d);
        // The whole path is described, although the script prints the bare file name.
        EXPECT_EQ(j["path"], COLORD + name);
        EXPECT_EQ(j["kind"], "matrix");
        EXPECT_EQ(j["description"], d->profile.description);
        const char* keys[3] = {"red", "green", "blue"};
        // The six numbers are two coordinates for each of red, green and blue in turn, so colour c
        // and coordinate k sit at 2 * c + k. Blue's second one is 2 * 2 + 1 = 5, the last of the
        // array.
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(j["primaries"][keys[c]][k].get<double>(), want[2 * c + k], 1e-3) << name << " " << keys[c];
        ++seen;
    }
    // Empty output would run the loop no times and pass; this count makes each profile necessary.
    EXPECT_EQ(seen, PROFILES.size()) << out;
}

TEST(Display, TheDescriptionsKeysComeInAlphabeticalOrder) {
    const auto d = Display::load(COLORD + "sRGB.icc");
    ASSERT_TRUE(d);
    // Sixteen characters are the opening brace, the quoted key (13), the colon and the quote that
    // opens the value, so the check does not depend on the description itself.
    EXPECT_EQ(zorva::json::dump_text(display::describe(*d)).substr(0, 16), R"({"description":")");
}

// A file of `size` bytes that holds the sRGB profile at its start and zeros after it.
void write_padded(const fs::path& p, std::uint64_t size) {
    auto bytes = zorva_test::read_file(COLORD + "sRGB.icc");
    zorva_test::write_file(p, bytes);
    // Truncating to a larger size lengthens the file with zeros. The helper returns void because a
    // fatal assertion needs that; a failure here ends the helper, not the test that called it.
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(size)), 0);
}

TEST(Display, ThirtyTwoMebibytesAreReadAndOneByteMoreIsRefused) {
    const zorva_test::TempDir dir;
    // The limit itself is still allowed, so the two files lie on either side of the comparison.
    // Changing it from "greater" to "greater or equal" would break the first.
    write_padded(dir / "exact.icc", display::MAX_FILE_BYTES);
    write_padded(dir / "over.icc", display::MAX_FILE_BYTES + 1);
    const auto exact = Display::load((dir / "exact.icc").string());
    // Read and handed to the profile reader, which judges the bytes.
    if (!exact) {
        // The profile reader may accept or refuse the padded bytes; the one thing ruled out is a
        // refusal for size.
        EXPECT_EQ(exact.error().message.find("too large"), std::string::npos) << exact.error();
    }
    const auto over = Display::load((dir / "over.icc").string());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, (dir / "over.icc").string() + ": too large for an ICC profile");
    EXPECT_EQ(over.error().kind, zorva::base::ErrorKind::TooLarge);
}

TEST(Display, BlankPathsMeanNoProfileAndBlanksAroundAreTrimmed) {
    // There are two layers here: the load succeeds, and the pointer it holds is null. No profile
    // is thus told apart from a failed load.
    const auto none = Display::load_opt("   \t ");
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, nullptr);
    const auto some = Display::load_opt("  " + COLORD + "AdobeRGB1998.icc \n");
    ASSERT_TRUE(some && *some);
    // The path is kept in its trimmed form.
    EXPECT_EQ((*some)->path, COLORD + "AdobeRGB1998.icc");
}

// The kind tells the settings a profile that is gone from one that is damaged or too big.
TEST(Display, FailuresNameThePathOrTheProfileAndTheirKind) {
    using zorva::base::ErrorKind;
    const zorva_test::TempDir dir;
    // An ordinary open of a FIFO for reading waits until something writes to it, so a loader that
    // opened it that way would hang here instead of failing.
    const auto fifo = dir / "screen.icc";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // This is longer than the 128-byte ICC header, so the bytes are refused for what they hold and
    // not for being too short for a header.
    const std::vector<std::uint8_t> junk(200, 7);
    struct Case {
        const char* name;
        std::expected<Display, zorva::base::ErrorCause> got;
        std::string text;  // the whole message, else its start
        bool whole;
        ErrorKind kind;
    };
    // The loads run while this table is built, before the loop and its traces begin.
    const Case cases[] = {
        {"missing", Display::load("/nonexistent/screen.icc"), "/nonexistent/screen.icc: No such file or directory", true,
         ErrorKind::NotFound},
        {"fifo", Display::load(fifo.string()), fifo.string() + ": not a regular file", true, ErrorKind::Unsupported},
        {"junk_bytes", Display::from_bytes("screen", junk), "screen: ", false, ErrorKind::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.got);
        if (c.whole) EXPECT_EQ(c.got.error().message, c.text);
        else EXPECT_TRUE(c.got.error().message.starts_with(c.text)) << c.got.error();
        EXPECT_EQ(c.got.error().kind, c.kind) << c.got.error();
    }
    // A path that is not blank but leads nowhere is an error, not the null of a blank one, and the
    // kind survives the trimming.
    const auto opt = Display::load_opt(" /nonexistent/screen.icc ");
    ASSERT_FALSE(opt);
    EXPECT_EQ(opt.error().kind, ErrorKind::NotFound);
}

// 4000 x 3000 becomes 1000 x 750, a sixteenth of the pixels. The picture of one million pixels
// keeps its full width.
TEST(Display, AHistogramSampleOfTwelveMegapixelsIsOneInFourEachWay) {
    const zorva::raster::Rgba8Image picture(4000, 3000, zorva::raster::PixelVec<zorva::raster::Rgba8>(12'000'000));
    const auto sample = display::histogram_sample(picture);
    EXPECT_EQ(sample.width(), 1000u);
    EXPECT_EQ(sample.height(), 750u);
    const zorva::raster::Rgba8Image small(1000, 1000, zorva::raster::PixelVec<zorva::raster::Rgba8>(1'000'000));
    EXPECT_EQ(display::histogram_sample(small).width(), 1000u);
}

// The largest values are 63 * 4 = 252 and 7 * 30 = 210, and the smallest blue is 255 - 252 = 3, so
// no channel wraps round in its byte.
zorva::raster::Rgba8Image ramp() {
    return zorva::raster::Rgba8Image::from_fn(64, 8, [](std::size_t x, std::size_t y) {
        return zorva::raster::Rgba8{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 30),
                                    static_cast<std::uint8_t>(255 - x * 4), 255};
    });
}

TEST(Display, PresentConvertsOnceAndMarksTheResult) {
    const auto d = Display::load(COLORD + "AdobeRGB1998.icc");
    ASSERT_TRUE(d);
    auto picture = ramp();
    const auto srgb = picture;
    // Empty means not yet converted; afterwards it holds the id of the profile the pixels were
    // converted for.
    std::optional<std::uint64_t> displayed;
    display::present(picture, displayed, *d);
    EXPECT_EQ(displayed, d->id());
    EXPECT_NE(picture.vec(), srgb.vec());
    const auto once = picture;
    // The id matches now, so the pixels must stay. Converting them a second time would shift the
    // colours again.
    display::present(picture, displayed, *d);
    EXPECT_EQ(picture.vec(), once.vec());
}

TEST(Display, FinishingKeepsAnSrgbCopyOnlyWhenAsked) {
    const auto d = Display::load(COLORD + "AdobeRGB1998.icc");
    ASSERT_TRUE(d);
    auto picture = ramp();
    const auto kept = display::finish_render(picture, *d, true);
    ASSERT_TRUE(kept.srgb && kept.histogram);
    // All 512 pixels are counted: a picture this small is not thinned out for its histogram.
    EXPECT_EQ(kept.histogram->total, 64u * 8u);
    auto other = ramp();
    const auto plain = display::finish_render(other, *d, false);
    EXPECT_FALSE(plain.srgb);
    ASSERT_TRUE(plain.histogram);
    // Asking for the copy changes neither the histogram nor the finished pixels.
    EXPECT_EQ(plain.histogram->r, kept.histogram->r);
    EXPECT_EQ(other.vec(), picture.vec());
}

}  // namespace
