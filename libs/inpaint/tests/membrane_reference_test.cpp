// The membrane fill against the exact solution of the same 4-neighbour system (scipy).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fixtures.h"
#include "python_ref.h"
#include "python_session.h"
#include "scratch_files.h"
#include "zorva/inpaint/membrane.h"

namespace {

using inpaint_test::Picture;

struct HarmonicCase {
    const char* what;
    std::function<Picture()> make;
};

Picture with(Picture p, const std::function<void(Picture&)>& holes) {
    holes(p);
    return p;
}

TEST(MembraneAgainstSparseSolve, HolesInSmoothAndNoisyImages) {
    const HarmonicCase cases[] = {
        {"disc, smooth",
         [] { return with(inpaint_test::smooth_picture(96, 80, 3), [](Picture& p) { inpaint_test::add_disc(p, 40, 45, 18); }); }},
        {"disc, noisy",
         [] { return with(inpaint_test::smooth_picture(96, 80, 3, 0.4f), [](Picture& p) { inpaint_test::add_disc(p, 50, 30, 12); }); }},
        {"small discs, noisy",
         [] {
             return with(inpaint_test::smooth_picture(70, 60, 1, 0.6f), [](Picture& p) {
                 inpaint_test::add_disc(p, 15, 15, 3);
                 inpaint_test::add_disc(p, 50, 40, 5);
             });
         }},
        {"ring, smooth",
         [] { return with(inpaint_test::smooth_picture(120, 110, 3), [](Picture& p) { inpaint_test::add_ring(p, 60, 55, 20, 30); }); }},
        {"ring, noisy",
         [] { return with(inpaint_test::smooth_picture(120, 110, 2, 0.4f), [](Picture& p) { inpaint_test::add_ring(p, 60, 55, 25, 31); }); }},
        {"hole on two borders",
         [] { return with(inpaint_test::smooth_picture(90, 70, 3, 0.2f), [](Picture& p) { inpaint_test::add_rect(p, 60, 0, 90, 25); }); }},
        {"100000 pixels",
         [] {
             return with(inpaint_test::smooth_picture(420, 400, 3, 0.1f),
                         [](Picture& p) { inpaint_test::add_rect(p, 40, 30, 390, 316); });
         }},
    };
    const inpaint_test::ScratchDir dir("zorva-membrane-ref");
    const std::string script = std::string(ZORVA_TEST_DIR) + "/py/harmonic.py";
    // One Python for the seven solves: a start with scipy cost more than most of them.
    zorva_test::PythonSession python;
    for (const HarmonicCase& c : cases) {
        const Picture p = c.make();
        const auto ours = zorva::inpaint::membrane::membrane_fill(p.width, p.height, p.channels, p.pixels, p.hole);
        inpaint_test::write_raw<float>(dir.file("in.f32"), p.pixels);
        inpaint_test::write_raw<std::uint8_t>(dir.file("hole.u8"), p.hole);
        std::string out;
        ASSERT_TRUE(python.run(script,
                               std::to_string(p.width) + " " + std::to_string(p.height) + " " +
                                   std::to_string(p.channels) + " " + dir.file("in.f32").string() + " " +
                                   dir.file("hole.u8").string() + " " + dir.file("out.f32").string(),
                               out));
        const auto exact = inpaint_test::read_raw<float>(dir.file("out.f32"));
        ASSERT_EQ(exact.size(), ours.size()) << c.what;
        double worst = 0.0, sum = 0.0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const double d = std::fabs(ours[i] - exact[i]);
            worst = std::max(worst, d);
            if (p.hole[i / p.channels]) sum += d;
        }
        const double mean = sum / double(inpaint_test::hole_count(p) * p.channels);
        std::printf("%-22s %6zu hole pixels: difference largest %.3g, mean %.3g\n", c.what,
                    inpaint_test::hole_count(p), worst, mean);
        // The relaxation stops once a sweep changes no value by 2e-5 and runs at most 30 sweeps
        // after each upsampling, which leaves a few thousandths on wide holes: what is left is
        // the smooth difference between a coarse level's solution and the fine one, which a
        // sweep barely changes. Without the 30-sweep limit the 100,000-pixel hole still ends
        // 4e-3 off (each sweep then changes less than the tolerance); with a tolerance of 1e-6
        // it comes within 1e-3.
        EXPECT_LT(worst, 1e-2) << c.what;
        EXPECT_LT(mean, 2.5e-3) << c.what;
    }
}

}  // namespace
