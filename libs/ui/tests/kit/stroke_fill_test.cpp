// The toolkit's strokes and convex fills with exact edge normals, against the library's own
// (reached through the link's __real_ names): the same vertices, indices and draw commands,
// positions apart only by the library's square-root estimate.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
// Declared as plain C functions under the mangled member names, so that the compiler does not
// mangle them again. The object goes in as the first argument, where the Itanium C++ ABI passes
// this. The parameters must match the types spelt in the name, since the linker checks nothing but
// the name.
void __real__ZN10ImDrawList11AddPolylineEPK6ImVec2ijif(ImDrawList* list, const ImVec2* points, int count,
                                                       ImU32 col, ImDrawFlags flags, float thickness);
void __real__ZN10ImDrawList19AddConvexPolyFilledEPK6ImVec2ij(ImDrawList* list, const ImVec2* points, int count,
                                                             ImU32 col);
}

namespace {

// A toolkit context with its atlas built (the white texel and the baked line widths) and a
// frame begun, for draw lists of the test's own.
class Edges : public ::testing::Test {
protected:
    Edges() : context_(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        // No settings file is read or written.
        io.IniFilename = nullptr;
        io.DisplaySize = {200, 200};
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Building the atlas has to come before NewFrame, which expects finished fonts and a valid
        // display size. The pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
    }
    // Closes the frame the constructor began before its context goes away.
    ~Edges() override {
        ImGui::EndFrame();
        ImGui::DestroyContext(context_);
    }
    static ImDrawList fresh(ImDrawListFlags flags) {
        ImDrawList list(ImGui::GetDrawListSharedData());
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        // Set after the reset, which loads the shared default flags and would overwrite these.
        list.Flags = flags;
        list._FringeScale = 1.0f;
        return list;
    }

    ImGuiContext* context_;
};

// Spreads n points over 1.7 π, or 306 degrees, so the ends stay apart. With n = 25 there are 24
// steps of 12.75 degrees. It needs n of at least 2, because the angle is divided by n - 1.
std::vector<ImVec2> arc(ImVec2 c, float r, int n) {
    std::vector<ImVec2> pts;
    for (int i = 0; i < n; ++i) {
        const float a = 1.7f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n - 1);
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return pts;
}

struct Shape {
    const char* name;
    std::vector<ImVec2> points;
};

// The repeated point makes an edge of length zero, which has no direction to take a normal from.
// The sharp turn nearly doubles back on itself, where a join stretches furthest.
std::vector<Shape> shapes() {
    return {
        {"segment", {{10, 10}, {30, 10}}},
        {"slanted", {{10.25f, 3.5f}, {47.75f, 21.125f}}},
        {"chevron", {{62.5f, 25}, {37.5f, 50}, {62.5f, 75}}},
        {"repeated point", {{5, 5}, {5, 5}, {20, 9}, {31, 2}}},
        {"sharp turn", {{10, 10}, {60, 11}, {10, 12}}},
        {"arc", arc({100, 100}, 37.5f, 25)},
    };
}

// Two lists written by the two implementations agree but for positions, which stay within the
// estimate's error: under 1/2048 of the largest offset from the path, half the width and the
// soft edge, which a sharp join stretches up to ten times.
void expect_same_but_positions(const ImDrawList& ours, const ImDrawList& theirs, const std::string& what,
                               float width = 1.0f) {
    // For width 1 this is 1.5 × 10 / 2048, about 0.007 points; for width 70 it is 36 × 10 / 2048,
    // about 0.18.
    const float tolerance = (width / 2 + 1) * 10 / 2048;
    // The sizes are asserted first because the loops below index both lists by the size of ours. A
    // failed assertion leaves only this helper, and the caller goes on with its next shape.
    ASSERT_EQ(ours.VtxBuffer.Size, theirs.VtxBuffer.Size) << what;
    ASSERT_EQ(ours.IdxBuffer.Size, theirs.IdxBuffer.Size) << what;
    ASSERT_EQ(ours.CmdBuffer.Size, theirs.CmdBuffer.Size) << what;
    for (int i = 0; i < ours.IdxBuffer.Size; ++i) ASSERT_EQ(ours.IdxBuffer[i], theirs.IdxBuffer[i]) << what << " index " << i;
    for (int i = 0; i < ours.CmdBuffer.Size; ++i) EXPECT_EQ(ours.CmdBuffer[i].ElemCount, theirs.CmdBuffer[i].ElemCount) << what;
    for (int i = 0; i < ours.VtxBuffer.Size; ++i) {
        const ImDrawVert &a = ours.VtxBuffer[i], &b = theirs.VtxBuffer[i];
        EXPECT_EQ(a.col, b.col) << what << " vertex " << i;
        EXPECT_EQ(a.uv.x, b.uv.x) << what << " vertex " << i;
        EXPECT_EQ(a.uv.y, b.uv.y) << what << " vertex " << i;
        EXPECT_NEAR(a.pos.x, b.pos.x, tolerance) << what << " vertex " << i;
        EXPECT_NEAR(a.pos.y, b.pos.y, tolerance) << what << " vertex " << i;
    }
}

TEST_F(Edges, StrokesAreTheLibrarysButForTheSquareRoot) {
    // The three sets reach the textured, the soft-edged and the hard-edged strokes. The baked
    // texture serves whole widths up to a limit, so 1.5, 4.25 and 70 are built from geometry even
    // with its flag set.
    const ImDrawListFlags flag_sets[] = {ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex,
                                         ImDrawListFlags_AntiAliasedLines, ImDrawListFlags_None};
    for (const ImDrawListFlags flags : flag_sets)
        for (const float thickness : {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.25f, 70.0f})
            for (const ImDrawFlags closed : {ImDrawFlags_None, ImDrawFlags_Closed})
                for (const auto& shape : shapes()) {
                    ImDrawList ours = fresh(flags), theirs = fresh(flags);
                    const int n = static_cast<int>(shape.points.size());
                    ours.AddPolyline(shape.points.data(), n, IM_COL32(200, 100, 50, 180), closed, thickness);
                    __real__ZN10ImDrawList11AddPolylineEPK6ImVec2ijif(&theirs, shape.points.data(), n,
                                                                      IM_COL32(200, 100, 50, 180), closed, thickness);
                    // Strokes thinner than one point are laid out as one point wide, so the
                    // tolerance is not taken from a smaller width.
                    expect_same_but_positions(ours, theirs,
                                              std::string(shape.name) + " flags " + std::to_string(flags) + " width " +
                                                  std::to_string(thickness) + (closed ? " closed" : " open"),
                                              std::max(thickness, 1.0f));
                }
}

TEST_F(Edges, FillsAreTheLibrarysButForTheSquareRoot) {
    // Points on a circle always form a convex polygon, so the open arc, closed by a chord, can
    // serve as a disc with one flat side.
    const std::vector<Shape> polygons = {
        {"triangle", {{10, 10}, {40, 12}, {20, 35}}},
        {"rectangle", {{10, 10}, {50, 10}, {50, 30}, {10, 30}}},
        {"with a repeated point", {{10, 10}, {50, 10}, {50, 10}, {30, 40}}},
        {"disc", arc({100, 100}, 37.5f, 25)},
    };
    for (const ImDrawListFlags flags : {ImDrawListFlags_AntiAliasedFill, ImDrawListFlags_None})
        for (const auto& shape : polygons) {
            ImDrawList ours = fresh(flags), theirs = fresh(flags);
            const int n = static_cast<int>(shape.points.size());
            ours.AddConvexPolyFilled(shape.points.data(), n, IM_COL32(20, 40, 60, 255));
            __real__ZN10ImDrawList19AddConvexPolyFilledEPK6ImVec2ij(&theirs, shape.points.data(), n,
                                                                    IM_COL32(20, 40, 60, 255));
            // A fill moves its vertices only by the soft edge, so the default width of 1 gives
            // tolerance enough.
            expect_same_but_positions(ours, theirs, std::string(shape.name) + " flags " + std::to_string(flags));
        }
}

TEST_F(Edges, ALevelStrokesEdgesLieExactlyWhereItsWidthSays) {
    ImDrawList list = fresh(ImDrawListFlags_AntiAliasedLines);
    const ImVec2 points[] = {{10, 10}, {30, 10}};
    list.AddPolyline(points, 2, IM_COL32_WHITE, ImDrawFlags_None, 1.5f);
    // Core half a quarter point either side, soft edges a point beyond: 8.75, 9.75, 10.25, 11.25.
    ASSERT_EQ(list.VtxBuffer.Size, 8);
    const float want[] = {8.75f, 9.75f, 10.25f, 11.25f};
    // Compared exactly: the offsets are quarters, which a float holds without rounding, so any
    // error in the edge's normal would show.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list.VtxBuffer[i].pos.y, want[i % 4]) << i;
}

// The library's own shapes (a line, a filled triangle) take the same strokes and fills, and
// the estimate would have moved them.
TEST_F(Edges, TheLibrarysOwnShapesTakeThemToo) {
    const ImVec2 a{10, 10}, b{40, 17}, c{22, 35};
    {
        // Three lists of one line: drawn by the library's AddLine, by our stroke directly, and by
        // the library's own stroke.
        ImDrawList shape = fresh(ImDrawListFlags_AntiAliasedLines), ours = fresh(ImDrawListFlags_AntiAliasedLines),
                   theirs = fresh(ImDrawListFlags_AntiAliasedLines);
        shape.AddLine(a, b, IM_COL32_WHITE, 1.5f);
        // AddLine strokes from the centres of pixels.
        const ImVec2 line[] = {{a.x + 0.5f, a.y + 0.5f}, {b.x + 0.5f, b.y + 0.5f}};
        ours.AddPolyline(line, 2, IM_COL32_WHITE, ImDrawFlags_None, 1.5f);
        __real__ZN10ImDrawList11AddPolylineEPK6ImVec2ijif(&theirs, line, 2, IM_COL32_WHITE, ImDrawFlags_None, 1.5f);
        ASSERT_EQ(shape.VtxBuffer.Size, ours.VtxBuffer.Size);
        // One coordinate that differs is enough. The line is slanted so that its length is not a
        // round number and the estimate has an error to show.
        bool moved = false;
        for (int i = 0; i < ours.VtxBuffer.Size; ++i) {
            EXPECT_EQ(shape.VtxBuffer[i].pos.x, ours.VtxBuffer[i].pos.x) << i;
            EXPECT_EQ(shape.VtxBuffer[i].pos.y, ours.VtxBuffer[i].pos.y) << i;
            moved |= theirs.VtxBuffer[i].pos.x != ours.VtxBuffer[i].pos.x || theirs.VtxBuffer[i].pos.y != ours.VtxBuffer[i].pos.y;
        }
        EXPECT_TRUE(moved) << "the estimate gives other positions, or this test shows nothing";
    }
    {
        ImDrawList shape = fresh(ImDrawListFlags_AntiAliasedFill), ours = fresh(ImDrawListFlags_AntiAliasedFill);
        // Unlike AddLine, this takes the corners as given, so they go to the fill below without
        // the half-pixel shift.
        shape.AddTriangleFilled(a, b, c, IM_COL32_WHITE);
        const ImVec2 triangle[] = {a, b, c};
        ours.AddConvexPolyFilled(triangle, 3, IM_COL32_WHITE);
        ASSERT_EQ(shape.VtxBuffer.Size, ours.VtxBuffer.Size);
        for (int i = 0; i < ours.VtxBuffer.Size; ++i) {
            EXPECT_EQ(shape.VtxBuffer[i].pos.x, ours.VtxBuffer[i].pos.x) << i;
            EXPECT_EQ(shape.VtxBuffer[i].pos.y, ours.VtxBuffer[i].pos.y) << i;
        }
    }
}

}  // namespace
