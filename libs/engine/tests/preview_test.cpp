// Embedded previews: the reason a raw is shown from its preview, reading only the parts of the
// file that hold it (a RAF header, the raw reader's plan), the preview chosen against exiftool's,
// Adobe RGB previews, and the whole-file fallbacks (a plan too large, an orientation only the plan
// found, a plain TIFF that is its own picture).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "../../raw/tests/preview_fixture.h"
#include "zorva/codecs/decode.h"
#include "zorva/engine/files/load.h"
#include "zorva/engine/files/preview.h"
#include "zorva/engine/files/probe.h"
#include "zorva/engine/session/memory.h"
#include "zorva/raw/preview.h"
#include "zorva/raw/probe.h"

namespace {

using namespace zorva_raw_test;
// Named here so that a test batched beside this file with other test helpers in view still finds these.
using zorva_raw_test::read_file;
using zorva_raw_test::TempDir;
using zorva_raw_test::write_file;
namespace files = zorva::engine::files;
using zorva::raw::RawError;

// exiftool's PreviewImage of a file written with `extension`.
Blob exiftool_preview(const Blob& file, const std::string& extension) {
    TempDir dir;
    const auto path = dir / ("f." + extension);
    write_file(path, file);
    return tool_stdout("exiftool", "-b -PreviewImage '" + path.string() + "'");
}

Blob cr3_head() {
    Blob b{0, 0, 0, 0x18};
    add(b, "ftypcrx ");
    add(b, Blob{0, 0, 0, 1});
    add(b, "crx isom");
    return b;
}

TEST(PreviewReason, ClassifiesTheRawReadersFailure) {
    const Blob other(64, 0);
    EXPECT_EQ(files::preview_reason(other, RawError::unsupported("lossy DNG")), "lossy DNG");
    EXPECT_EQ(files::preview_reason(other, RawError::corrupt("cut short")), "corrupt raw data: cut short");
    EXPECT_EQ(files::preview_reason(other, RawError::limit("too big")), "limit exceeded: too big");
    const auto refused = files::preview_reason(other, RawError::not_raw());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "not a recognised raw file");
    // The CR3 rule comes first.
    ASSERT_EQ(zorva::raw::probe(cr3_head()), zorva::raw::RawFormat::Cr3);
    EXPECT_EQ(files::preview_reason(cr3_head(), RawError::not_raw()), "CR3 not a recognised raw file");
}

// A DNG as converters write it: a small RGB thumbnail in IFD0, the raw image and a JPEG
// preview as sub-IFDs.
Blob dng_with_preview(const Blob& jpeg, std::uint32_t jw, std::uint32_t jh, std::uint32_t raw_side,
                      std::uint16_t bits = 16) {
    IfdBuilder ifd0 = rgb_thumb(16, 11, 5);
    ifd0.set(50706, bytes_value({1, 4, 0, 0})).set(271, text("Test")).set(272, text("Camera"));
    IfdBuilder preview;
    preview.set(254, longs({1})).set(256, longs({jw})).set(257, longs({jh})).set(258, shorts({8, 8, 8}));
    preview.set(259, shorts({7})).set(262, shorts({6})).set(277, shorts({3}));
    preview.set_image(StripData{jh, {jpeg}});
    IfdBuilder raw = raw_cfa(raw_side, raw_side);
    raw.set(258, shorts({bits}));
    ifd0.sub_ifds = {raw, preview};
    return write_tiff({ifd0});
}

TEST(PreviewWindow, APlannedReadTakesThePreviewExiftoolNamesFromLessThanMostOfTheFile) {
    const Blob jpeg = make_jpeg(640, 427);
    const Blob file = dng_with_preview(jpeg, 640, 427, 1024);
    ASSERT_EQ(exiftool_preview(file, "dng"), jpeg);
    TempDir dir;
    write_file(dir / "a.dng", file);
    const auto w = files::preview_window((dir / "a.dng").string(), 512);
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(*w);
    EXPECT_TRUE((*w)->planned);
    EXPECT_EQ((*w)->preview, jpeg);
    EXPECT_EQ((*w)->size, file.size());
    EXPECT_LT((*w)->read * 10, file.size() * 6);
    EXPECT_GE((*w)->read, jpeg.size());
    EXPECT_EQ((*w)->colour, 0);
    const auto picture = files::decode_window(**w, 512);
    ASSERT_TRUE(picture);
    EXPECT_EQ(std::max(picture->width(), picture->height()), 512u);
}

TEST(PreviewWindow, APlanBeyondSixtyPercentOfTheFileLeavesItToTheWholeFile) {
    const Blob jpeg = make_jpeg(3000, 2000, 3, "-quality 100");
    ASSERT_GT(jpeg.size(), 200'000u);
    const Blob file = dng_with_preview(jpeg, 3000, 2000, 32);
    TempDir dir;
    write_file(dir / "a.dng", file);
    const auto w = files::preview_window((dir / "a.dng").string(), 512);
    ASSERT_TRUE(w) << w.error();
    EXPECT_FALSE(*w);
    // The hook still shows the preview, from the whole file.
    const auto picture = files::fs_preview_loader()->call((dir / "a.dng").string(), 300);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 300u);
    EXPECT_NEAR(static_cast<double>(picture->height()), 200.0, 1.0);
    EXPECT_EQ(zorva::engine::memory::work_gate().usage().first, 0u);
}

TEST(PreviewWindow, ARafJpegPastTheFirstBlockIsReadWithTheHeaderAlone) {
    const Blob jpeg = make_jpeg(800, 600);
    Blob file(160, 0);
    std::memcpy(file.data(), "FUJIFILMCCD-RAW 0201FF383501", 28);
    std::memcpy(file.data() + 28, "X-T3", 4);
    const std::uint32_t at = 6000;
    put32_at(file, 84, at, ByteOrder::Big);
    put32_at(file, 88, static_cast<std::uint32_t>(jpeg.size()), ByteOrder::Big);
    file.resize(at, 0);
    add(file, jpeg);
    file.resize(file.size() + 200'000, 0);  // the raw data that stays unread
    TempDir dir;
    write_file(dir / "a.raf", file);
    const auto w = files::preview_window((dir / "a.raf").string(), 256);
    ASSERT_TRUE(w && *w);
    EXPECT_FALSE((*w)->planned);
    EXPECT_EQ((*w)->preview, jpeg);
    // The first 4096 bytes, then once more up to the JPEG's end.
    EXPECT_EQ((*w)->read, at + jpeg.size());
    EXPECT_EQ((*w)->header.size(), at + jpeg.size());
}

TEST(PreviewWindow, AFileThatCannotBeOpenedIsAnError) {
    const auto w = files::preview_window("/nonexistent/a.dng", 256);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound,
                                                  "/nonexistent/a.dng: No such file or directory"}));
    EXPECT_FALSE(files::fs_preview_loader()->call("/nonexistent/a.dng", 256));
}

// A NEF whose maker note says Adobe RGB around a JPEG without a profile.
Blob nef_adobe(const Blob& preview, std::uint16_t note_colour) {
    IfdBuilder ifd0 = rgb_thumb(8, 6, 3);
    ifd0.set(271, text("NIKON CORPORATION")).set(272, text("NIKON D850"));
    ifd0.sub_ifds = {raw_cfa()};
    IfdBuilder exif;
    exif.set(40961, shorts({1}));
    exif.set(37500, Value::Undefined{nikon_maker_note(preview, note_colour)});
    ifd0.set_child(34665, exif);
    return write_tiff({ifd0});
}

TEST(EmbeddedPreviews, TheMakerNotesAdobeRgbDecidesTheSpace) {
    const Blob jpeg = make_jpeg(320, 240);
    const auto options = files::preview_options(1000);
    const auto adobe = files::decode_raw_preview(nef_adobe(jpeg, 2), options, true, 1000);
    ASSERT_TRUE(adobe);
    EXPECT_EQ(adobe->space.named, zorva::codecs::space::NamedSpace::AdobeRgb);
    const auto srgb = files::decode_raw_preview(nef_adobe(jpeg, 1), options, true, 1000);
    ASSERT_TRUE(srgb);
    EXPECT_EQ(srgb->space.named, zorva::codecs::space::NamedSpace::Srgb);
}

// A DNG stored turned by `orientation` (EXIF value; 0 writes none) around `jpeg`, with a raw
// image of raw_side x raw_side.
Blob turned_dng(const Blob& jpeg, std::uint32_t jw, std::uint32_t jh, std::uint16_t orientation,
                std::uint32_t raw_side = 64) {
    IfdBuilder ifd0 = rgb_thumb(16, 11, 5);
    ifd0.set(50706, bytes_value({1, 4, 0, 0})).set(271, text("Test")).set(272, text("Camera"));
    if (orientation != 0) ifd0.set(274, shorts({orientation}));
    IfdBuilder preview;
    preview.set(254, longs({1})).set(256, longs({jw})).set(257, longs({jh})).set(258, shorts({8, 8, 8}));
    preview.set(259, shorts({7})).set(262, shorts({6})).set(277, shorts({3}));
    preview.set_image(StripData{jh, {jpeg}});
    ifd0.sub_ifds = {raw_cfa(raw_side, raw_side), preview};
    return write_tiff({ifd0});
}

TEST(EmbeddedPreviews, ThePreviewsOwnOrientationWinsOverTheRawsAndStandsInWhenMissing) {
    // Stored as 450 x 600 with orientation 8: upright it is 600 wide and 450 high.
    const Blob eight = read_file(std::filesystem::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/orientation/landscape_8.jpg");
    const auto own = files::embedded_preview_srgb(turned_dng(eight, 450, 600, 6), 1000);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->width(), 600u);
    EXPECT_EQ(own->height(), 450u);
    // A JPEG that states nothing is turned by the raw's orientation 6.
    const Blob plain = make_jpeg(300, 200);
    const auto fallback = files::embedded_preview_srgb(turned_dng(plain, 300, 200, 6), 1000);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->width(), 200u);
    EXPECT_EQ(fallback->height(), 300u);
    const auto loaded = files::load_embedded_preview(turned_dng(plain, 300, 200, 6), 1000);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->picture.width(), 200u);
}

// The writer lays IFD0 out after its sub-IFDs and their data: behind a raw image of 2 MiB its
// orientation lies past the first 64 KiB, and only the plan reads it. The preview and the header
// state none, so the planned read cannot tell how to turn the picture: the whole file does.
TEST(PreviewWindow, AnOrientationThatOnlyThePlanReadLeavesItToTheWholeFile) {
    const Blob jpeg = make_jpeg(300, 200);
    const Blob file = turned_dng(jpeg, 300, 200, 6, 1024);
    const auto at = value_positions(file, 274);
    ASSERT_EQ(at.size(), 1u);
    ASSERT_GT(at[0], 65536u);
    TempDir dir;
    write_file(dir / "turned.dng", file);
    write_file(dir / "upright.dng", turned_dng(jpeg, 300, 200, 0, 1024));

    const auto turned = files::preview_window((dir / "turned.dng").string(), 512);
    ASSERT_TRUE(turned) << turned.error();
    EXPECT_FALSE(*turned);
    const auto picture = files::fs_preview_loader()->call((dir / "turned.dng").string(), 512);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 200u);
    EXPECT_EQ(picture->height(), 300u);

    // Without an orientation anywhere the plan serves, from a small part of the file.
    const auto upright = files::preview_window((dir / "upright.dng").string(), 512);
    ASSERT_TRUE(upright && *upright);
    EXPECT_TRUE((*upright)->planned);
    EXPECT_EQ((*upright)->preview, jpeg);
    EXPECT_LT((*upright)->read * 10, file.size());
}

// A plain TIFF with an RGB picture in IFD0 and a copy four times larger in a sub-IFD: the raw
// reader calls it OtherTiff (a reduced copy in front of a private block), cannot develop it and
// finds no preview in it. The whole file is then decoded as
// the TIFF picture it is, by the hook, the sRGB preview and the source loader alike.
TEST(EmbeddedPreviews, APlainTiffIsReadWholeAsItsOwnPicture) {
    const auto rgb = [](std::uint32_t w, std::uint32_t h, const Blob& px) {
        IfdBuilder ifd;
        ifd.set(256, longs({w})).set(257, longs({h})).set(258, shorts({8, 8, 8})).set(259, shorts({1}));
        ifd.set(262, shorts({2})).set(277, shorts({3})).set(284, shorts({1}));
        ifd.set_image(StripData{h, {px}});
        return ifd;
    };
    const std::uint32_t w = 40, h = 30;
    Blob px(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 7) % 251);
    px[0] = px[1] = px[2] = 128;  // a grey first pixel
    IfdBuilder ifd0 = rgb(w, h, px);
    ifd0.sub_ifds = {rgb(4 * w, 4 * h, Blob(std::size_t{16} * w * h * 3, 90))};
    const Blob file = write_tiff({ifd0});
    ASSERT_EQ(zorva::raw::probe(file), zorva::raw::RawFormat::OtherTiff);
    ASSERT_FALSE(zorva::raw::decode(file));
    ASSERT_FALSE(zorva::raw::preview::embedded_preview(file));

    const auto same_pixels = [&](const zorva::raster::Rgba8Image& picture) {
        ASSERT_EQ(picture.width(), w);
        ASSERT_EQ(picture.height(), h);
        for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
            const auto p = picture.pixels()[i];
            const std::array<int, 4> want{px[3 * i], px[3 * i + 1], px[3 * i + 2], 255};
            ASSERT_EQ((std::array<int, 4>{p.r, p.g, p.b, p.a}), want) << "pixel " << i;
        }
    };
    const auto srgb = files::embedded_preview_srgb(file, 1000);
    ASSERT_TRUE(srgb);
    same_pixels(*srgb);
    TempDir dir;
    write_file(dir / "plain.tif", file);
    const auto hooked = files::fs_preview_loader()->call((dir / "plain.tif").string(), 1000);
    ASSERT_TRUE(hooked);
    same_pixels(*hooked);

    const auto loaded = files::load_bytes(file, 1000);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_FALSE(loaded->info.raw);
    ASSERT_EQ(loaded->picture.width(), w);
    const auto grey = loaded->picture.pixels()[0];
    const double linear = std::pow((128 / 255.0 + 0.055) / 1.055, 2.4);  // sRGB 128, linear light
    EXPECT_NEAR(grey.r, linear, 1e-3);
    EXPECT_NEAR(grey.g, linear, 1e-3);
    EXPECT_NEAR(grey.b, linear, 1e-3);
}

// A Phase One IIQ: a 1 x 1 placeholder first image, the maker's raw data in its own block (the
// EXIF maker note), a larger JPEG preview in the next IFD. The placeholder is never the photo:
// the file is a raw that is not decoded, shown from its preview.
TEST(EmbeddedPreviews, APhaseOneRawShowsItsPreviewNotItsPlaceholder) {
    const Blob jpeg = make_jpeg(320, 240);
    IfdBuilder ifd0 = rgb_thumb(1, 1, 200);
    ifd0.set(271, text("Phase One")).set(272, text("IQ180"));
    Blob block{'I', 'I', 'I', 'I', 'T', 'w', 'a', 'R'};
    block.resize(4096, 7);
    IfdBuilder exif;
    exif.set(37500, Value::Undefined{block});
    ifd0.set_child(34665, exif);
    IfdBuilder preview;
    preview.set(254, longs({1})).set(256, longs({320})).set(257, longs({240})).set(258, shorts({8, 8, 8}));
    preview.set(259, shorts({7})).set(262, shorts({6})).set(277, shorts({3}));
    preview.set_image(StripData{240, {jpeg}});
    const Blob file = write_tiff({ifd0, preview});
    ASSERT_EQ(zorva::raw::probe(file), zorva::raw::RawFormat::OtherTiff);
    EXPECT_EQ(zorva::raw::preview::embedded_preview(file), jpeg);

    const auto loaded = files::load_bytes(file, 1000);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->picture.width(), 320u);
    EXPECT_EQ(loaded->picture.height(), 240u);
    const auto probed = files::probe_bytes("/x/a.iiq", file);
    ASSERT_TRUE(probed) << probed.error();
    EXPECT_TRUE(probed->raw);
    EXPECT_EQ(probed->preview_reason, "OtherTiff files are not decoded yet");
    EXPECT_EQ(probed->width, 320u);
    EXPECT_EQ(probed->height, 240u);
}

TEST(EmbeddedPreviews, AnUndevelopableRawLoadsAndProbesFromItsPreview) {
    const Blob jpeg = make_jpeg(640, 427);
    const Blob file = dng_with_preview(jpeg, 640, 427, 64, 99);  // samples of 99 bits: not developable
    const auto loaded = files::load_bytes(file, 320);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->picture.width(), 320u);
    EXPECT_EQ(loaded->picture.height(), 214u);
    EXPECT_FALSE(loaded->info.raw);
    EXPECT_EQ(loaded->info.as_shot_temp, 6500.0);
    const auto probed = files::probe_bytes("/x/a.dng", file);
    ASSERT_TRUE(probed) << probed.error();
    EXPECT_TRUE(probed->raw);
    EXPECT_EQ(probed->preview_reason, "99-bit integer samples");
    EXPECT_FALSE(probed->as_shot_wb);
    EXPECT_EQ(probed->width, 640u);
    EXPECT_EQ(probed->height, 427u);
    // Without a preview it cannot be shown at all.
    IfdBuilder ifd0 = raw_cfa(64, 64);
    ifd0.set(50706, bytes_value({1, 4, 0, 0})).set(258, shorts({99}));
    const Blob bare = write_tiff({ifd0});
    const std::string want = "unsupported raw (99-bit integer samples) without an embedded preview";
    const auto refused = files::load_bytes(bare, 320);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, want}));
    const auto unprobed = files::probe_bytes("/x/a.dng", bare);
    ASSERT_FALSE(unprobed);
    EXPECT_EQ(unprobed.error().message, want);
    EXPECT_EQ(unprobed.error().kind, refused.error().kind);
}

}  // namespace
