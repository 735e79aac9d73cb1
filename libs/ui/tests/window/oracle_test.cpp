// The software painter against OpenGL (Mesa's llvmpipe under Xvfb) on the same ImGui frame.
#include <gtest/gtest.h>

#include "imgui_oracle_frame.h"
#include "save_for_a_look.h"

namespace zorva_test::imgui_oracle::oracle_test {
namespace {

TEST(SoftpaintOracle, OpenGlAndThePainterAgreeOnAFullFrame) {
    Oracle oracle;
    ASSERT_EQ(oracle.error(), "");
    const auto gl = oracle.draw_gl();
    const auto soft = oracle.draw_software();
    save_for_a_look(gl, "oracle-gl");
    save_for_a_look(soft, "oracle-software");
    ASSERT_EQ(soft.width, gl.width);
    ASSERT_EQ(soft.height, gl.height);
    // Not a blank frame on either side: most of it differs from the clear colour.
    std::size_t drawn = 0;
    for (const auto& p : gl.pixels) drawn += !(p == CLEAR);
    EXPECT_GT(drawn, gl.pixels.size() / 2);
    const double share = share_within(gl, soft, 2);
    EXPECT_GE(share, 0.999) << "renderer " << oracle.renderer() << ": " << share * 100 << " % within 2 levels";
}

}  // namespace
}  // namespace zorva_test::imgui_oracle::oracle_test
