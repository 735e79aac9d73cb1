// Fill quality on crops of real photos, beside OpenCV's Telea and Navier-Stokes inpainting and
// G'MIC's PatchMatch; the scores come from tests/py/fill_quality.py.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "python_ref.h"
#include "python_session.h"
#include "scratch_files.h"
#include "zorva/inpaint/membrane.h"
#include "zorva/inpaint/patchmatch.h"

namespace {

using namespace zorva::inpaint;

TEST(FillQuality, RealPhotosBesideOtherInpainters) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/gmic")) << "gmic is missing: run scripts/install-deps";
    const inpaint_test::ScratchDir dir("zorva-fill-quality");
    const std::string script = std::string(ZORVA_TEST_DIR) + "/py/fill_quality.py";
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(script, "prepare " + dir.file("").string() + " " + ZORVA_SOURCE_DIR, out));

    std::ifstream cases(dir.file("cases.txt"));
    std::string line;
    bool any = false;
    while (std::getline(cases, line)) {
        std::istringstream in(line);
        std::string name, set;
        std::size_t w = 0, h = 0;
        if (!(in >> name >> w >> h >> set)) continue;
        const auto pixels = inpaint_test::read_raw<float>(dir.file(name + ".lin.f32"));
        const auto hole = inpaint_test::read_raw<std::uint8_t>(dir.file(name + ".hole.u8"));
        ASSERT_EQ(pixels.size(), w * h * 3) << name;
        auto membrane_fill = membrane::membrane_fill(w, h, 3, pixels, hole);
        // As spot heal and clone does: the membrane fill where completion gives none.
        auto ours = patchmatch::complete(w, h, 3, pixels, hole, {3, 8, 2, 2, 96, 1});
        EXPECT_TRUE(ours) << name << ": no completion";
        inpaint_test::write_raw<float>(dir.file(name + ".ours.f32"), ours ? *ours : membrane_fill);
        inpaint_test::write_raw<float>(dir.file(name + ".membrane.f32"), membrane_fill);
        any = true;
    }
    ASSERT_TRUE(any) << "no cases were made";

    ASSERT_TRUE(zorva_test::shared_python().run(script, "evaluate " + dir.file("").string(), out));
    std::printf("set.method mean-PSNR mean-SSIM cases\n%s", out.c_str());
    const auto scores = zorva_test::parse_named(out);
    for (const char* set : {"textured", "smooth"}) {
        for (const char* method : {"ours", "membrane", "telea", "ns", "gmic"}) {
            ASSERT_TRUE(scores.contains(std::string(set) + "." + method)) << set << "." << method << "\n" << out;
        }
    }
    // On textured holes the full-reference scores favour diffusion, which blurs across the edge
    // the hole covered, over copied texture that does not line up with the lost content (SSIM
    // too: a fill uncorrelated with the truth adds its own variance, a blur adds none). Both
    // PatchMatch fills, ours and G'MIC's, score alike and below Telea's and Navier-Stokes' on the
    // textured discs and strokes. A PatchMatch fill is held to G'MIC's PatchMatch and kept near
    // Telea's: about 0.02 of SSIM and 0.4 dB below it here, so these bounds catch a fill that
    // falls apart, not that gap.
    const auto& ours = scores.at("textured.ours");
    const auto& gmic = scores.at("textured.gmic");
    const auto& telea = scores.at("textured.telea");
    EXPECT_GE(ours[1], gmic[1] - 0.01) << "mean SSIM on textured holes below G'MIC's PatchMatch";
    EXPECT_GE(ours[0], gmic[0] - 0.5) << "mean PSNR on textured holes below G'MIC's PatchMatch";
    EXPECT_GE(ours[1], telea[1] - 0.03) << "mean SSIM on textured holes far below Telea's";
    EXPECT_GE(ours[0], telea[0] - 1.0) << "mean PSNR on textured holes far below Telea's";
    // The membrane fill is the smoothest surface: on smooth holes it is at least Telea's.
    EXPECT_GE(scores.at("smooth.membrane")[1], scores.at("smooth.telea")[1]);
    EXPECT_GE(scores.at("smooth.membrane")[0], scores.at("smooth.telea")[0]);
}

}  // namespace
