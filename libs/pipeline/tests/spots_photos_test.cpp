// Dark discs healed on real photos with automatic sources, beside OpenCV's Telea inpainting;
// the scores come from tests/py/spot_photos.py.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "spot_scenes.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/spots.h"

namespace {

using namespace zorva::pipeline;
using namespace zorva_test;
using zorva::geom::Point;

RgbImage read_linear(const std::filesystem::path& path, std::size_t w, std::size_t h) {
    const auto bytes = read_file(path);
    if (bytes.size() != w * h * sizeof(Rgb)) return {};
    zorva::raster::PixelVec<Rgb> px(w * h);
    std::memcpy(px.data(), bytes.data(), bytes.size());
    return RgbImage(w, h, std::move(px));
}

void write_linear(const std::filesystem::path& path, const RgbImage& img) {
    const auto px = img.pixels();
    write_file(path, std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(px.data()),
                                               reinterpret_cast<const std::uint8_t*>(px.data() + px.size())));
}

TEST(SpotPhotos, DarkDiscsHealedBesideTelea) {
    const TempDir dir;
    const std::string script = std::string(ZORVA_TEST_DIR) + "/py/spot_photos.py";
    std::string out;
    ASSERT_TRUE(shared_python().run(script, "prepare " + shell_quote(dir.path()) + " " + shell_quote(ZORVA_SOURCE_DIR), out));

    std::ifstream cases(dir / "cases.txt");
    std::string line;
    std::size_t photos = 0;
    while (std::getline(cases, line)) {
        std::istringstream in(line);
        std::string name;
        std::size_t w = 0, h = 0;
        if (!(in >> name >> w >> h)) continue;
        RgbImage img = read_linear(dir / (name + ".marked.f32"), w, h);
        ASSERT_EQ(img.width(), w) << name;
        const double long_side = static_cast<double>(std::max(w, h));
        // A heal spot as the spot commands make one: its full-strength core (0.6 of the
        // radius at the default feather) over the disc, its source chosen automatically.
        std::vector<Spot> list;
        std::ifstream discs(dir / (name + ".discs"));
        double cx = 0, cy = 0, r = 0;
        while (discs >> cx >> cy >> r) {
            Spot s = circle(SpotMode::Heal, cx / static_cast<double>(w), cy / static_cast<double>(h),
                            (r / 0.6 + 1.5) / long_side, std::nullopt);
            s.source_offset = spots::pick_source(img, SourceInfo{}, zorva::develop::settings::DevelopSettings{}, s,
                                                 std::nullopt);
            list.push_back(s);
        }
        ASSERT_FALSE(list.empty()) << name;
        // Beside it, the same spots all copying from two and a half radii to their right: what
        // a search that found nothing gives.
        RgbImage fixed = img;
        std::vector<Spot> fixed_list = list;
        for (Spot& s : fixed_list) s.source_offset = Point{2.5 * s.size * long_side / static_cast<double>(w), 0.0};
        spots::apply(img, list, whole_picture_plan(w, h), long_side);
        spots::apply(fixed, fixed_list, whole_picture_plan(w, h), long_side);
        write_linear(dir / (name + ".ours.f32"), img);
        write_linear(dir / (name + ".fixed.f32"), fixed);
        ++photos;
    }
    ASSERT_EQ(photos, 12u) << "the eleven camera JPEGs and the flower";

    ASSERT_TRUE(shared_python().run(script, "evaluate " + shell_quote(dir.path()), out));
    std::printf("set.radius.method mean-PSNR mean-SSIM discs\n%s", out.c_str());
    const auto scores = parse_named(out);
    for (const char* key : {"photos.all.marked", "photos.all.fixed", "photos.all.ours", "photos.all.telea",
                            "thumbs.all.marked", "thumbs.all.ours"}) {
        ASSERT_TRUE(scores.contains(key)) << key << "\n" << out;
    }
    const auto& ours = scores.at("photos.all.ours");
    const auto& marked = scores.at("photos.all.marked");
    // A heal copies other content than what the disc hid: full-reference scores favour
    // Telea's diffusion, which guesses smoothly. What must hold: the discs are gone, and the
    // searched sources do about as well as a plain copy from beside the spot.
    EXPECT_GE(ours[0], marked[0] + 9.0) << "mean PSNR inside the discs hardly above the marked photo's";
    EXPECT_GE(ours[1], marked[1] + 0.2) << "mean SSIM inside the discs hardly above the marked photo's";
    EXPECT_GE(ours[0], scores.at("photos.all.fixed")[0] - 3.0) << "searched sources far below a fixed offset";
    // On the thumbnails, 100 pixels wide, few candidate rings fit, and a fixed offset often
    // leaves the picture.
    EXPECT_GE(scores.at("thumbs.all.ours")[0], scores.at("thumbs.all.marked")[0] + 3.0);
}

}  // namespace
