// Photos from cameras and other programs, from the shared test material: decoded against
// the PNGs that come with them or against heif-convert.
#include "heif_test_util.h"

namespace zorva::heif::test {
namespace {

const std::filesystem::path DATA = std::filesystem::path(ZORVA_SOURCE_DIR) / "tests/data";

// A failed decode is recorded without ending the test, because the fatal assertions of GoogleTest
// cannot be used in a function that returns a value. The caller then goes on with an empty
// picture. The message reads the error only when the check fails.
Decoded decode_path(const std::filesystem::path& p) {
    const auto d = decode(read_file(p), Options{});
    EXPECT_TRUE(d.has_value()) << p << ": " << d.error().message();
    return d ? *d : Decoded{};
}

TEST(HeifRealFiles, KimageformatsPairs) {
    const auto dir = DATA / "kimageformats";
    ASSERT_TRUE(std::filesystem::exists(dir)) << dir;
    TempDir tmp;
    auto& python = zorva_test::shared_python();
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto p = entry.path();
        // The comparison is case-sensitive, so a file ending in .HEIC would be passed over.
        if (p.extension() != ".heic") continue;
        auto png = p;
        // The extension is changed on a copy, as p is still needed to decode the photo.
        png.replace_extension(".png");
        if (!std::filesystem::exists(png)) continue;  // the orientation files share one picture
        const Decoded d = decode_path(p);
        write_pam(tmp / "ours.pam", d);
        EXPECT_LE(max_difference(python, tmp / "ours.pam", png), 2.0) << p;
        ++compared;
    }
    // Without a lower bound the test would pass with nothing compared, for instance if the PNGs
    // were gone.
    EXPECT_GE(compared, 10);
}

TEST(HeifRealFiles, OtherCodecsAreRefused) {
    for (const char* name : {"heif__uncompressed.heif", "heif__jpeg.heif", "heif__zlib.heif"}) {
        const auto d = decode(read_file(DATA / "kimageformats" / name), Options{});
        ASSERT_FALSE(d) << name;
        // The three files differ in codec but must give the same reason.
        EXPECT_EQ(d.error(), Error::unsupported(NOT_HEVC_REASON)) << name;
    }
}

TEST(HeifRealFiles, CameraFilesMatchHeifConvert) {
    require_tool("heif-convert");
    TempDir tmp;
    auto& python = zorva_test::shared_python();
    for (const auto& p : {DATA / "exif-samples/heic/IMG_5195.HEIC", DATA / "exif-samples/heic/samplefilehub.heif",
                          DATA / "oiio-images/heif/sewing-threads.heic"}) {
        // Checked first so that absent test material is not mistaken for a decoder failure.
        ASSERT_TRUE(std::filesystem::exists(p)) << p;
        const Decoded d = decode_path(p);
        EXPECT_TRUE(d.exif.has_value()) << p;
        const auto conv = run("heif-convert " + q(p) + " " + q(tmp / "ref.png"));
        // Every photo uses the same ref.png, so after a failed conversion the picture of the
        // previous photo could still be there and be compared.
        ASSERT_EQ(conv.status, 0) << conv.output;
        write_pam(tmp / "ours.pam", d);
        // Up to 2.0 of difference is accepted, so the two decoders need not agree exactly.
        EXPECT_LE(max_difference(python, tmp / "ours.pam", tmp / "ref.png"), 2.0) << p;
    }
}

TEST(HeifRealFiles, ProbeOfAnIphonePhoto) {
    const auto p = probe(read_file(DATA / "exif-samples/heic/IMG_5195.HEIC"));
    // Stops here on failure, since the size checks below dereference the result.
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->width, 2566u);
    EXPECT_EQ(p->height, 3313u);
}

}  // namespace
}  // namespace zorva::heif::test
