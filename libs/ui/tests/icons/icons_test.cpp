/*
 * Draws icons into a headless ImGui draw list and measures the geometry that comes out. Most tests
 * go through the fixture's draw, which wraps a painter round a fresh list and hands the list back,
 * while others build a Pen to read its square, scale and stroke, or to map single points. Bounds
 * and vertex groups are read straight from the vertex and index buffers. The single-mesh star is
 * also rasterised in software, so that its covered pixels can be weighed against the area of its
 * outline.
 */
#include "zorva/ui/icons/icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "imgui_headless.h"
#include "zorva/ui/paint/imgui_frame.h"
#include "zorva/ui/paint/softpaint.h"

namespace zorva::ui::icons {
namespace {

using kit::Color32;
using kit::Pos2;
using kit::Rect;

constexpr Color32 OPAQUE_WHITE{255, 255, 255, 255};

struct Bounds {
    // Starts inside out, so the first vertex sets all four sides. A list without vertices leaves
    // x1 below x0.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};

Bounds bounds_of(const ImDrawList& list) {
    Bounds b;
    for (const auto& v : list.VtxBuffer) {
        b.x0 = std::min(b.x0, v.pos.x);
        b.y0 = std::min(b.y0, v.pos.y);
        b.x1 = std::max(b.x1, v.pos.x);
        b.y1 = std::max(b.y1, v.pos.y);
    }
    return b;
}

// Groups of vertices joined by triangles: one filled shape each; a plain stroke is one quad
// per segment.
std::vector<std::size_t> shape_sizes(const ImDrawList& list) {
    // Union-find over the vertices: each one starts as its own root, and every triangle then joins
    // its three corners.
    std::vector<std::size_t> parent(static_cast<std::size_t>(list.VtxBuffer.Size));
    std::iota(parent.begin(), parent.end(), 0);
    // Follows parents to the root and shortens the path on the way, so later look-ups take fewer
    // steps.
    const auto find = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (int i = 0; i + 2 < list.IdxBuffer.Size; i += 3) {
        const std::size_t a = find(list.IdxBuffer[i]), b = find(list.IdxBuffer[i + 1]), c = find(list.IdxBuffer[i + 2]);
        // The root of c is looked up again because joining b to a may just have changed it. When
        // all three already share a root, both writes leave it as it was.
        parent[b] = a;
        parent[find(c)] = a;
    }
    // Sizes are keyed by root, so the result is ordered by root index. Two separate quads give {4,
    // 4}, and a vertex no triangle uses counts as a group of one.
    std::map<std::size_t, std::size_t> sizes;
    for (std::size_t i = 0; i < parent.size(); ++i) ++sizes[find(i)];
    std::vector<std::size_t> out;
    for (const auto& [root, n] : sizes) out.push_back(n);
    return out;
}

class IconsTest : public ::testing::Test {
protected:
    zorva_ui_test::Headless headless;
    ImDrawList* draw(Icon icon, Rect rect, Color32 colour = OPAQUE_WHITE, std::optional<Rotation> rotation = {}) {
        ImDrawList* list = headless.fresh_list();
        kit::Painter painter(list);
        paint_with(painter, rect, icon, colour, rotation);
        return list;
    }
};

TEST_F(IconsTest, TheSquareFollowsTheShorterSideAndChevronsStaySmall) {
    ImDrawList* list = headless.fresh_list();
    kit::Painter painter(list);
    struct Case {
        const char* name;
        Icon icon;
        Rect rect;
        Rect square;
        float scale, stroke;
    };
    // The square's side over the 20-unit grid is the scale, and the stroke is 1.5 grid units but
    // at least one point. A 100 × 40 rectangle gives a centred square of 40, scale 2 and stroke 3.
    // A chevron in 40 gets 16, so it starts at (40 - 16) / 2 = 12, with scale 0.8 and stroke 1.2.
    // In 10 the scale is 0.5, and 0.75 is raised to 1.
    const Case cases[] = {
        {"wide", Icon::Sidebar, {{0, 0}, {100, 40}}, {{30, 0}, {70, 40}}, 2, 3},
        {"tall", Icon::Sidebar, {{0, 0}, {40, 100}}, {{0, 30}, {40, 70}}, 2, 3},
        {"chevron_in_40", Icon::ChevronRight, {{0, 0}, {40, 40}}, {{12, 12}, {28, 28}}, 0.8f, 1.2f},
        {"back_large_in_40", Icon::BackLarge, {{0, 0}, {40, 40}}, {{0, 0}, {40, 40}}, 2, 3},
        {"chevron_in_10", Icon::ChevronDown, {{0, 0}, {10, 10}}, {{0, 0}, {10, 10}}, 0.5f, 1},
        {"ten_points", Icon::Minus, {{0, 0}, {10, 10}}, {{0, 0}, {10, 10}}, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pen pen(painter, c.rect, c.icon, OPAQUE_WHITE, std::nullopt);
        EXPECT_EQ(pen.square(), c.square);
        EXPECT_FLOAT_EQ(pen.scale(), c.scale);
        EXPECT_FLOAT_EQ(pen.stroke().width, c.stroke);
    }
    // BackLarge is left out on purpose: it has to fill the 40-point square like the ordinary
    // icons.
    const std::set<Icon> small = {Icon::Back, Icon::Forward, Icon::ChevronDown, Icon::ChevronRight,
                                  Icon::ChevronLeft, Icon::ChevronUp, Icon::ChevronsLeft, Icon::ChevronsRight};
    // Goes through every icon value below ICON_COUNT, so an icon added to the enum is held to the
    // full square unless it is also listed above.
    for (std::size_t i = 0; i < ICON_COUNT; ++i) {
        const Pen pen(painter, {{0, 0}, {40, 40}}, static_cast<Icon>(i), OPAQUE_WHITE, std::nullopt);
        EXPECT_FLOAT_EQ(pen.square().width(), small.contains(static_cast<Icon>(i)) ? 16.0f : 40.0f) << i;
    }
}

TEST_F(IconsTest, ChevronsDrawInsideTheirSixteenPointSquare) {
    for (Icon icon : {Icon::ChevronRight, Icon::ChevronsLeft, Icon::Back}) {
        const Bounds b = bounds_of(*draw(icon, {{0, 0}, {40, 40}}));
        // The stroke is 1.2 wide here, so half of it, 0.6, may reach past the square from 12 to
        // 28.
        EXPECT_GE(b.x0, 12 - 0.6f);
        EXPECT_LE(b.x1, 28 + 0.6f);
        EXPECT_GE(b.y0, 12 - 0.6f);
        EXPECT_LE(b.y1, 28 + 0.6f);
    }
    const Bounds large = bounds_of(*draw(Icon::BackLarge, {{0, 0}, {40, 40}}));
    // The large one reaches its grid points at scale 2: x from 15, y to 30.
    EXPECT_LT(large.x0, 15.0f);
    EXPECT_GT(large.y1, 30.0f);
    EXPECT_GT(large.x0, 12.0f);
}

TEST_F(IconsTest, StrokeIsNeverThinnerThanOnePoint) {
    // Minus is one level stroke, so the height of its bounds is the stroke's width: 1.5 × 0.5 =
    // 0.75 raised to 1 here, and 1.5 × 2 = 3 in the larger square.
    const Bounds b = bounds_of(*draw(Icon::Minus, {{0, 0}, {10, 10}}));
    EXPECT_NEAR(b.y1 - b.y0, 1.0f, 1e-3);
    const Bounds wide = bounds_of(*draw(Icon::Minus, {{0, 0}, {40, 40}}));
    EXPECT_NEAR(wide.y1 - wide.y0, 3.0f, 1e-3);
}

TEST_F(IconsTest, RotationTurnsPointsAboutTheCentreAndKeepsRectanglesUpright) {
    ImDrawList* list = headless.fresh_list();
    kit::Painter painter(list);
    // Cosine 0 and sine 1 make a quarter turn. The 20-point square has scale 1, so grid units are
    // points: (10, 3) lies 7 above the centre (10, 10) and lands 7 to its right.
    const Pen pen(painter, {{0, 0}, {20, 20}}, Icon::Rotate, OPAQUE_WHITE, Rotation{0, 1});
    const Pos2 p = pen.map({10, 3});
    EXPECT_NEAR(p.x, 17, 1e-5);
    EXPECT_NEAR(p.y, 10, 1e-5);
    pen.rect_fill(4, 6, 16, 10, 0);
    // The rectangle's corners, each turned: an upright rectangle from (10, 4) to (14, 16).
    const Bounds b = bounds_of(*list);
    EXPECT_NEAR(b.x0, 10, 1e-4);
    EXPECT_NEAR(b.x1, 14, 1e-4);
    EXPECT_NEAR(b.y0, 4, 1e-4);
    EXPECT_NEAR(b.y1, 16, 1e-4);
    // Bounds alone would also accept slanted sides, so each vertex must lie on the left or the
    // right side.
    for (const auto& v : list->VtxBuffer) {
        EXPECT_TRUE(std::abs(v.pos.x - 10) < 1e-4 || std::abs(v.pos.x - 14) < 1e-4) << v.pos.x;
    }
}

TEST_F(IconsTest, RoundingIsWholePointsTiesAwayFromZero) {
    struct Case {
        const char* name;
        float rounding;
        float corner;  // where the top edge begins, from the left
    };
    const Case cases[] = {{"one_and_a_half", 1.5f, 2}, {"a_third", 0.3f, 0}, {"two_point_four", 2.4f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImDrawList* list = headless.fresh_list();
        kit::Painter painter(list);
        const Pen pen(painter, {{0, 0}, {20, 20}}, Icon::Detail, OPAQUE_WHITE, std::nullopt);
        pen.rect_fill(0, 0, 20, 20, c.rounding);
        // The top edge starts where the corner's arc ends, so the leftmost vertex at y 0 gives the
        // radius really used. With no vertex there the value stays at 1e9 and the check fails.
        float first_on_top = 1e9f;
        for (const auto& v : list->VtxBuffer)
            if (std::abs(v.pos.y) < 1e-5f) first_on_top = std::min(first_on_top, v.pos.x);
        EXPECT_NEAR(first_on_top, c.corner, 1e-4);
    }
}

TEST_F(IconsTest, MaskingDrawsTwentyOneDots) {
    std::size_t dots = 0;
    // A stroke segment is a quad of four vertices, so only groups with more than four are counted
    // as dots.
    for (std::size_t n : shape_sizes(*draw(Icon::Masking, {{0, 0}, {40, 40}}))) dots += n > 4;
    EXPECT_EQ(dots, 21u);
}

TEST_F(IconsTest, StarFilledIsTenTriangles) {
    const auto sizes = shape_sizes(*draw(Icon::StarFilled, {{0, 0}, {40, 40}}));
    // The triangles meet at the centre but share no vertices, so each is a group of its own.
    EXPECT_EQ(sizes, std::vector<std::size_t>(10, 3));
    const auto pts = star_pts();
    EXPECT_NEAR(pts[0].x, 10, 1e-5);
    EXPECT_NEAR(pts[0].y, 3, 1e-5);
    // The inner points lie at 0.45 of the outer radius, 7.5 × 0.45 = 3.375, about the centre (10,
    // 10.5).
    EXPECT_NEAR(std::hypot(pts[1].x - 10, pts[1].y - 10.5f), 7.5f * 0.45f, 1e-5);
}

// The list's shapes painted white over transparent black, 200 × 200 pixels; its alpha per pixel.
std::vector<int> coverage(const ImDrawList& list) {
    softpaint::Mesh mesh;
    for (const auto& v : list.VtxBuffer)
        mesh.vertices.push_back({v.pos.x, v.pos.y, 0, 0, imgui_frame::premultiplied(v.col)});
    for (const auto i : list.IdxBuffer) mesh.indices.push_back(i);
    // The list's own draw commands are not used: one primitive, clipped to the whole image, takes
    // all vertices and indices.
    const std::vector<softpaint::ClippedPrimitive> prims{{0, 0, 200, 200, std::move(mesh)}};
    const auto img = softpaint::paint(prims, softpaint::TextureStore{}, 200, 200, {0, 0, 0, 0}, 1);
    std::vector<int> alpha;
    for (const auto& p : img.pixels) alpha.push_back(p.a);
    return alpha;
}

TEST_F(IconsTest, OneMeshStarCoversItsOutlineWithoutSeams) {
    const Rect rect{{0, 0}, {200, 200}};
    std::array<Pos2, 10> outline = star_pts();
    for (Pos2& p : outline) p = {p.x * 10, p.y * 10};
    // Shoelace sum over the edges, the modulo joining the last point to the first. The order of
    // star_pts has to make it positive, as the tolerance below is a share of it.
    float area = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Pos2 a = outline[i], b = outline[(i + 1) % outline.size()];
        area += (a.x * b.y - b.x * a.y) / 2;
    }
    ImDrawList* list = headless.fresh_list(true);
    kit::Painter painter(list);
    paint_filled_star(painter, rect, OPAQUE_WHITE);
    EXPECT_EQ(shape_sizes(*list), std::vector<std::size_t>{21}) << "the centre and two rings of ten";
    const std::vector<int> star = coverage(*list);
    EXPECT_NEAR(std::accumulate(star.begin(), star.end(), 0.0) / 255, area, area * 0.01)
        << "the soft edge lies half inside, half outside the outline";
    // Along a spoke (centre to the top tip), where the ten triangles' soft edges overlapped.
    for (int y = 40; y < 100; y += 5) EXPECT_EQ(star[static_cast<std::size_t>(y * 200 + 100)], 255) << y;

    std::array<Pos2, 10> reversed = outline;
    std::reverse(reversed.begin(), reversed.end());
    list = headless.fresh_list(true);
    kit::Painter again(list);
    // The centre (10, 10.5) on the grid, times ten like the outline.
    again.star_shaped({100, 105}, reversed, OPAQUE_WHITE);
    EXPECT_EQ(coverage(*list), star) << "either winding";

    list = headless.fresh_list(false);
    kit::Painter hard(list);
    paint_filled_star(hard, rect, OPAQUE_WHITE);
    EXPECT_EQ(list->VtxBuffer.Size, 11) << "without soft edges: the centre and the outline";
    // Ten triangles round the centre, three indices each.
    EXPECT_EQ(list->IdxBuffer.Size, 30);
}

TEST_F(IconsTest, GradientBarsFade) {
    const ImDrawList* list = draw(Icon::Gradient, {{0, 0}, {40, 40}});
    std::vector<int> alphas;
    for (const auto& v : list->VtxBuffer) {
        const int a = static_cast<int>(v.col >> 24);
        // Keeps one entry per run of equal alphas, so the list shows the bars' order as well as
        // their values.
        if (alphas.empty() || alphas.back() != a) alphas.push_back(a);
    }
    EXPECT_EQ(alphas, (std::vector<int>{255, 199, 143, 87}));
    const Bounds b = bounds_of(*list);
    // At scale 2 the 14 grid units from 3 to 17 are 28 points.
    EXPECT_FLOAT_EQ(b.y1 - b.y0, 28.0f) << "straight segments from y 3 to 17 with square ends";
}

TEST_F(IconsTest, PremultipliedColourReachesTheToolkitStraight) {
    const ImDrawList* list = draw(Icon::Minus, {{0, 0}, {20, 20}}, Color32{64, 32, 0, 128});
    ASSERT_GT(list->VtxBuffer.Size, 0);
    const ImU32 c = list->VtxBuffer[0].col;
    // Red is the lowest byte and alpha the highest. Dividing by alpha undoes the premultiplying:
    // 64 × 255 / 128 = 127.5 becomes 128, and 32 × 255 / 128 = 63.75 becomes 64.
    EXPECT_EQ(c & 0xff, 128u);
    EXPECT_EQ((c >> 8) & 0xff, 64u);
    EXPECT_EQ((c >> 16) & 0xff, 0u);
    EXPECT_EQ(c >> 24, 128u);
}

}  // namespace
}  // namespace zorva::ui::icons
