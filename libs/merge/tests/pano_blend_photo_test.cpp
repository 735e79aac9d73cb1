// The blender on the real photo: two overlapping crops of linear flower.png, the second 1.5
// times brighter and vignetted, blended in logs with 0/1 seam weights after the hole fill of
// their uncovered parts, as the stitch driver does (tests/py/pano_blend_photo.py makes them).
// The finest band comes from the seam winner alone, and the seam stays hidden: the mean log
// gradient on the seam over its mean on the photo is at most 1.2 and level with OpenCV's
// multi-band blender's on the same crops and seam masks.

#include <gtest/gtest.h>

#include <fstream>

#include "tools.h"
#include "zorva/merge/pano/blend.h"

namespace merge_pano_blend_photo {
namespace {

namespace bl = zorva::merge::pano::blend;

bl::Buf read_buf(const std::filesystem::path& path, std::size_t w, std::size_t h, std::size_t c) {
    bl::Buf b = bl::Buf::unset(w, h, c);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(b.data.data()), static_cast<std::streamsize>(b.data.size() * sizeof(float)));
    if (!in) ADD_FAILURE() << "cannot read " << path;
    return b;
}

struct Tile {
    std::string name;
    std::size_t x = 0, y = 0, w = 0, h = 0;
};

TEST(PanoBlendPhoto, SeamHiddenNextToOpenCv) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(merge_test::run_served("pano_blend_photo.py", "make " + zorva_test::shell_quote(dir.path()), out));
    std::size_t photo_w = 0, photo_h = 0, levels = 0, canvas_w = 0, canvas_h = 0, seam = 0;
    std::vector<Tile> tiles;
    for (const auto& words : merge_test::words_of(out)) {
        if (words[0] == "photo") {
            photo_w = std::stoul(words.at(1)), photo_h = std::stoul(words.at(2)), levels = std::stoul(words.at(4));
            canvas_w = std::stoul(words.at(6)), canvas_h = std::stoul(words.at(7)), seam = std::stoul(words.at(9));
        }
        if (words[0] == "tile")
            tiles.push_back({words.at(1), std::stoul(words.at(2)), std::stoul(words.at(3)), std::stoul(words.at(4)), std::stoul(words.at(5))});
    }
    ASSERT_EQ(tiles.size(), 2u) << out;

    bl::Blender blender(canvas_w, canvas_h, levels);
    std::vector<bl::Buf> finest;  // each tile's band 0, the tile less the doubling of its halving
    for (const auto& t : tiles) {
        bl::Buf img = read_buf(dir / (t.name + ".img.f32"), t.w, t.h, 3);
        const bl::Buf cov = read_buf(dir / (t.name + ".cov.f32"), t.w, t.h, 1);
        bl::push_pull(img, cov.data);
        bl::Buf band = img;
        const bl::Buf doubled = bl::up(bl::down(img), t.w, t.h);
        for (std::size_t i = 0; i < band.data.size(); ++i) band.data[i] -= doubled.data[i];
        finest.push_back(std::move(band));
        blender.add(t.x, t.y, std::move(img), read_buf(dir / (t.name + ".seam.f32"), t.w, t.h, 1));
    }
    // Band 0 of the photo's pixels in the overlap comes from the seam winner alone.
    const Tile& a = tiles[0];
    const Tile& b = tiles[1];
    for (std::size_t y = 0; y < photo_h; ++y) {
        for (std::size_t x = b.x; x < a.x + a.w; ++x) {
            const bool first = x < seam;
            const bl::Buf& band = finest[first ? 0 : 1];
            const std::size_t tx = x - (first ? a.x : b.x);
            ASSERT_EQ(blender.weights()[0].data[y * canvas_w + x], 1.0f) << x << ", " << y;
            for (std::size_t ch = 0; ch < 3; ++ch) {
                ASSERT_EQ(blender.bands()[0].data[(y * canvas_w + x) * 3 + ch], band.data[(y * band.width + tx) * 3 + ch])
                    << x << ", " << y;
            }
        }
    }

    const bl::Buf result = std::move(blender).finish();
    {
        std::ofstream file(dir / "ours.f32", std::ios::binary);
        for (std::size_t y = 0; y < photo_h; ++y)
            file.write(reinterpret_cast<const char*>(result.row(y)), static_cast<std::streamsize>(photo_w * 3 * sizeof(float)));
    }
    ASSERT_TRUE(merge_test::run_served("pano_blend_photo.py", "measure " + zorva_test::shell_quote(dir.path()), out));
    std::map<std::string, double> visibility;
    for (const auto& words : merge_test::words_of(out)) visibility[words.at(0)] = std::stod(words.at(1));
    ASSERT_EQ(visibility.count("ours") + visibility.count("opencv") + visibility.count("unblended"), 3u) << out;
    RecordProperty("seam_ours", std::to_string(visibility["ours"]));
    RecordProperty("seam_opencv", std::to_string(visibility["opencv"]));
    std::printf("seam visibility: ours %.4f, OpenCV %.4f, unblended %.4f\n", visibility["ours"], visibility["opencv"],
                visibility["unblended"]);
    EXPECT_LE(visibility["ours"], 1.2);
    // Both blenders bring the seam down to the photo's own texture on those columns (1.186
    // there); what is left between them is a few parts in 10,000, of either sign as the seam
    // moves, so ours may exceed OpenCV's by at most 0.1 %.
    EXPECT_LE(visibility["ours"], visibility["opencv"] * 1.001);
    EXPECT_GT(visibility["unblended"], 1.2) << "the crops should show a seam without blending";
}

}  // namespace
}  // namespace merge_pano_blend_photo
