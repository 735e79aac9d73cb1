// Shapes baked into the glyph atlas: their texels, the quads that draw one, and the grid's
// rating star and format tag's box drawn through them against their own meshes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

#include "imgui_headless.h"
#include "zorva/fonts/carried.h"
#include "zorva/ui/paint/font_atlas.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/paint/imgui_frame.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/paint/softpaint.h"
#include "zorva/ui/widgets/tag_box.h"

namespace zorva::ui {
using theme::AtlasFonts;
using theme::build_atlas;
using theme::FontDefinitions;
using theme::ShapeToBake;
using theme::font_definitions_with_chinese;
using theme::PROPORTIONAL;
namespace {

using kit::Color32;
using kit::Pos2;
using kit::Rect;

// Full white with full alpha changes nothing it is multiplied with, so the alpha of a painted
// pixel is the coverage of the shape alone and can be compared between two ways of drawing it.
constexpr Color32 OPAQUE_WHITE{255, 255, 255, 255};

// The atlas's texels of a baked shape, its ring included, row by row.
std::vector<int> texels_of(const ImFontAtlas& atlas, const kit::BakedShape& shape) {
    // uv is a fraction of the atlas, so multiplying by the atlas size gives the texel back. It is
    // rounded because the float product may come out just under the whole number, and a plain cast
    // would then start one texel early.
    const int x0 = static_cast<int>(std::lround(shape.uv.min.x * static_cast<float>(atlas.TexWidth)));
    const int y0 = static_cast<int>(std::lround(shape.uv.min.y * static_cast<float>(atlas.TexHeight)));
    // The uv rectangle must span the shape's own texel count, ring included. Otherwise the quads
    // would stretch the texels instead of showing them one to one.
    EXPECT_EQ(std::lround(shape.uv.max.x * static_cast<float>(atlas.TexWidth)) - x0, shape.texels);
    EXPECT_EQ(std::lround(shape.uv.max.y * static_cast<float>(atlas.TexHeight)) - y0, shape.texels);
    std::vector<int> out;
    // The alpha form holds one byte per texel with rows TexWidth apart. The result is packed, so
    // callers index it as y * texels + x.
    for (int y = 0; y < shape.texels; ++y)
        for (int x = 0; x < shape.texels; ++x) out.push_back(atlas.TexPixelsAlpha8[(y0 + y) * atlas.TexWidth + x0 + x]);
    return out;
}

// Shoelace formula: the signed halves add up to the area, and the absolute value makes the winding
// irrelevant. The rectangle (2, 3) to (8, 7) gives -9 + 16 + 21 - 4 = 24, which is 6 × 4.
float polygon_area(std::span<const Pos2> outline) {
    float area = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        // The modulo joins the last point to the first, so an outline is given without repeating
        // its start.
        const Pos2 a = outline[i], b = outline[(i + 1) % outline.size()];
        area += (a.x * b.y - b.x * a.y) / 2;
    }
    return std::abs(area);
}

// The points are in units of icons::GRID, not in points or pixels. Whoever bakes or measures them
// has to scale by side / GRID.
std::vector<Pos2> star_outline() {
    const auto star = icons::star_pts();
    return {star.begin(), star.end()};
}

TEST(BakedShapes, TexelsAreTheShapesCoverageAtTheAtlasDensity) {
    // A rectangle from (2, 3) to (8, 7) on a grid of 10, for a square of 10 points: each texel
    // holds the part of its pixel the rectangle covers, a ring of one texel around.
    const std::vector<Pos2> rectangle{{2, 3}, {8, 3}, {8, 7}, {2, 7}};
    // The same corners in the other order flip the sign of the area, so this shape shows whether
    // the rasteriser depends on the winding.
    std::vector<Pos2> reversed = rectangle;
    std::ranges::reverse(reversed);
    // An entry is a name, a side in points, the grid its outline is drawn on, and the outline.
    // With 10 points on a grid of 10, one grid unit of the rectangle is exactly one point.
    const ShapeToBake shapes[] = {{"rectangle", 10, 10, rectangle},
                                  {"reversed", 10, 10, reversed},
                                  {"star", 12, icons::GRID, star_outline()}};
    struct Case {
        float pixels_per_point;
        int texels;  // of the rectangle's square
    };
    // The expected count is 10 points times the density plus one ring texel on either side: 10 +
    // 2, 15 + 2 and 20 + 2.
    for (const Case c : {Case{1, 12}, Case{1.5f, 17}, Case{2, 22}}) {
        SCOPED_TRACE(c.pixels_per_point);
        ImFontAtlas atlas;
        // No font sizes and no characters are asked for, so the shapes are the only input of this
        // build.
        const AtlasFonts built = build_atlas(atlas, FontDefinitions{}, {}, c.pixels_per_point, {}, shapes);
        // Fatal on purpose, because the lookups by name and side below need all three entries.
        ASSERT_EQ(built.shapes.size(), 3u);
        const kit::BakedShape& baked = built.shapes.at({"rectangle", 10.0f});
        EXPECT_EQ(baked.texels, c.texels);
        EXPECT_EQ(baked.pixels_per_point, c.pixels_per_point);
        const std::vector<int> got = texels_of(atlas, baked);
        const float p = c.pixels_per_point;
        // Length shared by two intervals, zero when they lie apart. The product of the x and y
        // lengths is the covered part of a pixel. At 1.5 the rectangle runs from 4.5 to 10.5
        // downwards, so the row at 4 is half covered and expects 127.5, which the tolerance lets
        // round either way.
        const auto overlap = [](float a0, float a1, float b0, float b1) { return std::max(0.0f, std::min(a1, b1) - std::max(a0, b0)); };
        for (int y = 0; y < c.texels; ++y)
            for (int x = 0; x < c.texels; ++x) {
                // Taking the ring off turns a texel index into a pixel of the square. Ring texels
                // land at -1 or just past the side, where the overlap is zero, so this loop checks
                // the ring as well.
                const float px = static_cast<float>(x - kit::BAKED_RING), py = static_cast<float>(y - kit::BAKED_RING);
                const float covered = overlap(px, px + 1, 2 * p, 8 * p) * overlap(py, py + 1, 3 * p, 7 * p);
                EXPECT_NEAR(got[static_cast<std::size_t>(y * c.texels + x)], 255 * covered, 1.5) << x << ", " << y;
            }
        const std::vector<int> reversed_texels = texels_of(atlas, built.shapes.at({"reversed", 10.0f}));
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(reversed_texels[i], got[i], 1) << "either winding, " << i;

        const kit::BakedShape& star = built.shapes.at({"star", 12.0f});
        const std::vector<int> star_texels = texels_of(atlas, star);
        // Pixels per grid unit. The area grows with its square, hence the factor applied twice
        // below.
        const float scale = 12 * p / icons::GRID;
        const float area = polygon_area(star_outline()) * scale * scale;
        // The texels' sum divided by 255 is the area in pixels when each one holds its exact
        // coverage. One percent leaves room for rounding a texel to a byte.
        EXPECT_NEAR(std::accumulate(star_texels.begin(), star_texels.end(), 0.0) / 255, area, area * 0.01);
        // Walks all four edges at once. Texel values are never negative, so the sum is zero only
        // when each of the four is.
        for (int i = 0; i < star.texels; ++i) {
            const auto at = [&](int x, int y) { return star_texels[static_cast<std::size_t>(y * star.texels + x)]; };
            EXPECT_EQ(at(i, 0) + at(i, star.texels - 1) + at(0, i) + at(star.texels - 1, i), 0) << "the ring, " << i;
        }
    }
}

TEST(BakedShapes, GlyphsKeepTheirTexels) {
    // The star fits below the glyphs, or the atlas grows to twice its height for it, or many
    // times for a shape taller than the atlas: text is drawn from the same texels throughout.
    const std::vector<Pos2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const ShapeToBake star{"star", 12, icons::GRID, star_outline()};
    // A unit square on a grid of 1 fills its whole side. At 2 pixels per point it needs 400 + 2
    // texels each way, far more than the star's 24 + 2.
    const ShapeToBake big{"big", 200, 1, square};
    const char32_t chars[] = {U'A', U'g', U'W'};
    const FontDefinitions fonts = font_definitions_with_chinese(zorva::fonts::QUARN_FONTS, nullptr);
    // Each glyph's texel rectangle and the atlas's pixels there.
    const auto glyph_texels = [](const ImFontAtlas& atlas) {
        // Positions and pixels go into one flat list, so a glyph that moved and a glyph that
        // changed both make two atlases compare unequal.
        std::vector<int> out;
        for (const ImFont* font : atlas.Fonts)
            for (const ImFontGlyph& g : font->Glyphs) {
                // The fractions are multiplied back to texels because V depends on the atlas
                // height. A glyph at V0 = 0.25 in 128 rows and at 0.125 in 256 rows is on row 32
                // in both, which is what has to stay the same.
                const float x0 = g.U0 * static_cast<float>(atlas.TexWidth), y0 = g.V0 * static_cast<float>(atlas.TexHeight);
                const float x1 = g.U1 * static_cast<float>(atlas.TexWidth), y1 = g.V1 * static_cast<float>(atlas.TexHeight);
                // In 64ths of a texel, so that a shift smaller than a whole texel is noticed too.
                out.insert(out.end(), {static_cast<int>(x0 * 64), static_cast<int>(y0 * 64), static_cast<int>(x1 * 64),
                                       static_cast<int>(y1 * 64)});
                for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
                    for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x)
                        out.push_back(atlas.TexPixelsAlpha8[y * atlas.TexWidth + x]);
            }
        return out;
    };
    // Collected over all cases and required at the end, since the interesting path is the one
    // where the shape did not fit and the atlas had to grow.
    bool grew = false;
    // Different glyph sizes leave different numbers of free rows under the glyphs.
    for (const float size : {11.0f, 13.0f, 16.0f, 24.0f, 40.0f}) {
        for (const ShapeToBake& shape : {star, big}) {
            SCOPED_TRACE(testing::Message() << size << " " << shape.name);
            const float sizes[] = {size};
            // Both atlases get identical fonts, sizes, density and characters, so a difference
            // between them can only come from the shape.
            ImFontAtlas plain, with_shape;
            (void)build_atlas(plain, fonts, sizes, 2, chars);
            const AtlasFonts built = build_atlas(with_shape, fonts, sizes, 2, chars, std::span(&shape, 1));
            // Only the height may change. A new width would move the glyphs' U coordinates and the
            // row stride.
            EXPECT_EQ(with_shape.TexWidth, plain.TexWidth);
            grew = grew || with_shape.TexHeight > plain.TexHeight;
            EXPECT_EQ(glyph_texels(with_shape), glyph_texels(plain));
            ASSERT_TRUE(built.shapes.contains({shape.name, shape.side}));
            const kit::BakedShape& baked = built.shapes.at({shape.name, shape.side});
            // The star comes to 24 + 2 = 26 texels and the big square to 400 + 2 = 402.
            EXPECT_EQ(baked.texels, static_cast<int>(shape.side * 2) + 2 * kit::BAKED_RING);
            const std::vector<int> texels = texels_of(with_shape, baked);
            const int side = baked.texels;
            // Three probes on the ring must be empty, and the centre must be full, as both shapes
            // are solid there.
            for (const auto& [x, y, want] : {std::tuple{0, 0, 0}, {side / 2, 0, 0}, {side - 1, side / 2, 0},
                                            {side / 2, side / 2, 255}})
                EXPECT_EQ(texels[static_cast<std::size_t>(y * side + x)], want) << x << ", " << y;
        }
    }
    EXPECT_TRUE(grew) << "some atlas had too few rows free for this test to tell";
}

// A draw list of a context without a window, whose font texture the software painter knows
// as 1, with the baked shapes of `atlas` installed.
class BakedShapesPainting : public ::testing::Test {
protected:
    BakedShapesPainting() {
        // The members are constructed before this body runs, so `headless` is already there when
        // GetIO asks for the current context.
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        kit::set_installed_fonts(&installed);
    }
    // Runs before the members are destroyed, so the registered pointer never outlives `installed`.
    ~BakedShapesPainting() override { kit::set_installed_fonts(nullptr); }

    // Replaces the installed shapes, and tests call it again for each density. A BakedShape
    // reference taken before a call must not be used after it, so look the shape up again.
    void bake(float pixels_per_point) {
        // The tag box uses its height as side and as grid, so its outline is already in points.
        // The star's outline is on the icon grid and is scaled to its side.
        const ShapeToBake shapes[] = {
            {std::string(icons::BAKED_STAR), icons::BAKED_STAR_SIDE, icons::GRID, star_outline()},
            {std::string(BAKED_TAG_BOX), TAG_BOX_HEIGHT, TAG_BOX_HEIGHT, tag_box_outline()}};
        // Only the shapes of the result are kept. Their texels stay in `atlas`, which coverage()
        // reads later, so the two always belong to the same bake.
        installed.shapes = build_atlas(atlas, FontDefinitions{}, {}, pixels_per_point, {}, shapes).shapes;
    }

    // The list's shapes painted over transparent black at `pixels_per_point`, `side` points
    // square; each pixel's alpha.
    std::vector<int> coverage(ImDrawList* list, float pixels_per_point, float side) {
        // Filled in by hand, as no ImGui frame is rendered here. CmdLists points at the parameter
        // itself, so this data is valid only until the function returns.
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = &list;
        data.CmdListsCount = 1;
        data.TotalVtxCount = list->VtxBuffer.Size;
        data.TotalIdxCount = list->IdxBuffer.Size;
        data.DisplaySize = {side, side};
        data.FramebufferScale = {pixels_per_point, pixels_per_point};
        const ImTextureID font = ImGui::GetIO().Fonts->TexID;
        auto image = std::make_shared<softpaint::ImageRgba>();
        image->width = static_cast<std::size_t>(atlas.TexWidth);
        image->height = static_cast<std::size_t>(atlas.TexHeight);
        // The coverage goes into all four channels, which is white premultiplied by it, the form
        // the painter blends.
        for (int i = 0; i < atlas.TexWidth * atlas.TexHeight; ++i) {
            const std::uint8_t a = atlas.TexPixelsAlpha8[i];
            image->pixels.push_back({a, a, a, a});
        }
        softpaint::TextureStore store;
        softpaint::TexturesDelta delta;
        // The fixture's atlas is stored under the id of the context's font texture. The lists'
        // commands carry that id, so their quads sample the baked texels.
        delta.set.push_back({imgui_frame::texture_id(font, font),
                             {image, {softpaint::Filter::linear, softpaint::Filter::linear}, std::nullopt}});
        store.apply(std::move(delta));
        const auto pixels = static_cast<std::size_t>(std::lround(side * pixels_per_point));
        // The ground is fully transparent. Over an opaque one the alpha would be 255 everywhere
        // and say nothing about coverage.
        const auto painted =
            softpaint::paint(imgui_frame::primitives_of(data, font), store, pixels, pixels, {0, 0, 0, 0}, pixels_per_point);
        std::vector<int> alpha;
        for (const auto& p : painted.pixels) alpha.push_back(p.a);
        return alpha;
    }

    // Declared first and therefore destroyed last, after `installed` and `atlas`.
    zorva_ui_test::Headless headless;
    kit::InstalledFonts installed;
    ImFontAtlas atlas;
};

TEST_F(BakedShapesPainting, AQuadWithItsTexelsOnWholePixels) {
    struct Case {
        float pixels_per_point;
        Pos2 square_min;
        Pos2 quad_min;  // the rounded corner less the ring
    };
    // The corner is rounded in pixels, moved out by the ring and turned back into points. At 2
    // pixels per point 10.3 becomes 20.6, then 21, then 20 with the ring, so 10 points; 20.2
    // becomes 40, then 39, so 19.5.
    const Case cases[] = {{1, {10, 20}, {9, 19}},
                          {1, {10.4f, 20.6f}, {9, 20}},
                          {2, {10.3f, 20.2f}, {10, 19.5f}},
                          {2, {10.76f, 20}, {10.5f, 19.5f}},
                          {1.5f, {10, 10}, {9.333333f, 9.333333f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels_per_point << " at " << c.square_min.x << ", " << c.square_min.y);
        bake(c.pixels_per_point);
        // Looked up after bake(), which has just replaced the shapes.
        const kit::BakedShape& star = *installed.shape(icons::BAKED_STAR, icons::BAKED_STAR_SIDE);
        ImDrawList* list = headless.fresh_list(true);
        kit::Painter painter(list);
        painter.baked_shape(star, c.square_min, {200, 100, 50, 255});
        // Fatal, because vertices 0 and 2 are read below. Four vertices and six indices are the
        // two triangles of one quad.
        ASSERT_EQ(list->VtxBuffer.Size, 4);
        ASSERT_EQ(list->IdxBuffer.Size, 6);
        // The whole texel square, ring included, in points. At this size one texel covers exactly
        // one pixel.
        const float side = static_cast<float>(star.texels) / c.pixels_per_point;
        // Vertices 0 and 2 are opposite corners, so together they fix the quad's place, its size
        // and its part of the atlas.
        const ImDrawVert& first = list->VtxBuffer[0];
        const ImDrawVert& third = list->VtxBuffer[2];
        EXPECT_NEAR(first.pos.x, c.quad_min.x, 1e-4);
        EXPECT_NEAR(first.pos.y, c.quad_min.y, 1e-4);
        EXPECT_NEAR(third.pos.x, c.quad_min.x + side, 1e-4);
        EXPECT_NEAR(third.pos.y, c.quad_min.y + side, 1e-4);
        EXPECT_EQ(Pos2(first.uv), star.uv.min);
        EXPECT_EQ(Pos2(third.uv), star.uv.max);
        EXPECT_EQ(first.col, (Color32{200, 100, 50, 255}.to_imgui()));
    }
}

TEST_F(BakedShapesPainting, DrawnOverAnotherTextureItComesFromTheAtlasAndTheOtherStays) {
    bake(1);
    ImDrawList* list = headless.fresh_list(true);
    // Any id other than the font texture's 1 will do; it is only compared, never sampled.
    const auto picture = ImTextureID(std::uintptr_t{7});
    list->PushTextureID(picture);
    kit::Painter painter(list);
    painter.baked_shape(*installed.shape(icons::BAKED_STAR, icons::BAKED_STAR_SIDE), {0, 0}, OPAQUE_WHITE);
    // The caller's texture must be current again afterwards, or whatever it draws next would
    // sample the atlas.
    EXPECT_EQ(list->_CmdHeader.TextureId, picture);
    // Starts a new command, so the quad's own is finished before the buffer is searched. Commands
    // may be empty, which is why the search below also asks for elements.
    list->AddDrawCmd();
    const auto uses_atlas = [&](const ImDrawCmd& cmd) { return cmd.ElemCount > 0 && cmd.TextureId == ImGui::GetIO().Fonts->TexID; };
    EXPECT_TRUE(std::ranges::any_of(list->CmdBuffer, uses_atlas));
}

TEST_F(BakedShapesPainting, TheGridStarIsOneQuadCoveringWhatItsMeshCovers) {
    // Starts on a whole point, so at both densities the rounding of the quad's corner does not
    // move it and the mesh lies in the same place.
    const Rect square = Rect::from_min_size({4, 4}, {icons::BAKED_STAR_SIDE, icons::BAKED_STAR_SIDE});
    for (const float pixels_per_point : {1.0f, 2.0f}) {
        SCOPED_TRACE(pixels_per_point);
        bake(pixels_per_point);
        ImDrawList* list = headless.fresh_list(true);
        kit::Painter painter(list);
        icons::paint_filled_star(painter, square, OPAQUE_WHITE);
        EXPECT_EQ(list->VtxBuffer.Size, 4) << "the baked side: one quad";
        // Read before the next fresh_list, so the comparison does not depend on this list keeping
        // its contents.
        const std::vector<int> quad = coverage(list, pixels_per_point, 20);

        // Without a baked star the same call falls back to the mesh, which makes the reference
        // picture.
        kit::InstalledFonts none;
        kit::set_installed_fonts(&none);
        list = headless.fresh_list(true);
        kit::Painter mesh_painter(list);
        icons::paint_filled_star(mesh_painter, square, OPAQUE_WHITE);
        EXPECT_EQ(list->VtxBuffer.Size, 21) << "nothing baked: the mesh";
        const std::vector<int> mesh = coverage(list, pixels_per_point, 20);
        // Put back before `none` goes out of scope, and because the next density needs the baked
        // star again.
        kit::set_installed_fonts(&installed);

        // The sums compare only the size: a star moved by a pixel would have the same sum. The
        // largest difference of a single pixel, taken next, is what catches a shift.
        const double quad_sum = std::accumulate(quad.begin(), quad.end(), 0.0);
        const double mesh_sum = std::accumulate(mesh.begin(), mesh.end(), 0.0);
        EXPECT_NEAR(quad_sum, mesh_sum, mesh_sum * 0.04) << "the same size";
        int worst = 0;
        for (std::size_t i = 0; i < quad.size(); ++i) worst = std::max(worst, std::abs(quad[i] - mesh[i]));
        // The mesh's soft edge is a point wide (two pixels at 2×); the baked star's is the exact
        // coverage, and its tips are not drawn longer.
        EXPECT_LE(worst, pixels_per_point == 1 ? 64 : 96) << "in the same place";
        // The star's middle is at point 10. At 2 pixels per point that is pixel 20 of 40 in a row,
        // index 20 × 40 + 20 = 820, and it must be solid.
        const auto centre = static_cast<std::size_t>(std::lround(10 * pixels_per_point));
        EXPECT_EQ(quad[centre * static_cast<std::size_t>(std::lround(20 * pixels_per_point)) + centre], 255);
    }
    // A shape is found by name and side together, so a star of 14 points does not get the baked
    // one stretched but the mesh.
    bake(1);
    ImDrawList* list = headless.fresh_list(true);
    kit::Painter painter(list);
    icons::paint_filled_star(painter, Rect::from_min_size({0, 0}, {14, 14}), OPAQUE_WHITE);
    EXPECT_EQ(list->VtxBuffer.Size, 21) << "another side: the mesh";
}

TEST_F(BakedShapesPainting, TheTagBoxIsThreeQuadsCoveringWhatItsMeshCovers) {
    // Whole and fractional places, as wide as high (no middle) and wider; what the toolkit's
    // rounded rectangle covers, but for its corners' few chords and its soft edge's width (a
    // point, two pixels at 2×).
    struct Case {
        // `worst` is looser above 1 pixel per point, where the mesh's soft edge spreads over more
        // pixels than the exact coverage does.
        float pixels_per_point;
        Rect box;
        int worst;  // the largest difference of one pixel's alpha allowed
    };
    const Case cases[] = {{1, Rect::from_min_size({4, 5}, {30, TAG_BOX_HEIGHT}), 56},
                          {1, Rect::from_min_size({4.3f, 5.6f}, {27.45f, TAG_BOX_HEIGHT}), 56},
                          {1, Rect::from_min_size({4.5f, 5}, {TAG_BOX_HEIGHT, TAG_BOX_HEIGHT}), 56},
                          {2, Rect::from_min_size({4.3f, 5.2f}, {25.1f, TAG_BOX_HEIGHT}), 100},
                          {1.5f, Rect::from_min_size({4, 5.5f}, {19.7f, TAG_BOX_HEIGHT}), 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels_per_point << " at " << c.box.min.x << ", " << c.box.min.y << ", "
                                        << c.box.width() << " wide");
        bake(c.pixels_per_point);
        ImDrawList* list = headless.fresh_list(true);
        kit::Painter painter(list);
        paint_tag_box(painter, c.box, OPAQUE_WHITE);
        // Also expected for the box as wide as high: its middle has no width, yet the number of
        // vertices stays at 12.
        EXPECT_EQ(list->VtxBuffer.Size, 12) << "three quads";
        const std::vector<int> quads = coverage(list, c.pixels_per_point, 40);

        // rect_filled draws the mesh even while shapes are installed, so nothing has to be
        // uninstalled for the reference here.
        list = headless.fresh_list(true);
        kit::Painter mesh_painter(list);
        mesh_painter.rect_filled(c.box, TAG_BOX_ROUNDING, OPAQUE_WHITE);
        const std::vector<int> mesh = coverage(list, c.pixels_per_point, 40);

        const double quads_sum = std::accumulate(quads.begin(), quads.end(), 0.0);
        const double mesh_sum = std::accumulate(mesh.begin(), mesh.end(), 0.0);
        EXPECT_NEAR(quads_sum, mesh_sum, mesh_sum * 0.01) << "the same size";
        int worst = 0;
        for (std::size_t i = 0; i < quads.size(); ++i) worst = std::max(worst, std::abs(quads[i] - mesh[i]));
        EXPECT_LE(worst, c.worst) << "in the same place";
    }
}

TEST_F(BakedShapesPainting, OtherTagBoxesAreTheMesh) {
    bake(1);
    // The vertex count of the plain rounded rectangle, used below as the sign that the mesh was
    // drawn.
    const std::size_t mesh = [&] {
        ImDrawList* list = headless.fresh_list(true);
        kit::Painter(list).rect_filled(Rect::from_min_size({0, 0}, {30, TAG_BOX_HEIGHT}), TAG_BOX_ROUNDING, OPAQUE_WHITE);
        return static_cast<std::size_t>(list->VtxBuffer.Size);
    }();
    // The count can tell the two ways apart only if the mesh has more vertices than three quads.
    ASSERT_GT(mesh, 12u);
    const auto vertices = [&](Rect box) {
        ImDrawList* list = headless.fresh_list(true);
        kit::Painter painter(list);
        paint_tag_box(painter, box, OPAQUE_WHITE);
        return static_cast<std::size_t>(list->VtxBuffer.Size);
    };
    EXPECT_EQ(vertices(Rect::from_min_size({0, 0}, {30, TAG_BOX_HEIGHT + 1})), mesh) << "another height";
    // Only more than three quads is required here, not the same count as the wider box.
    EXPECT_GT(vertices(Rect::from_min_size({0, 0}, {TAG_BOX_HEIGHT - 1, TAG_BOX_HEIGHT})), 12u) << "narrower than high";
    kit::InstalledFonts none;
    kit::set_installed_fonts(&none);
    EXPECT_EQ(vertices(Rect::from_min_size({0, 0}, {30, TAG_BOX_HEIGHT})), mesh) << "nothing baked";
    // `none` is local, so the fixture's own shapes are registered again before it is destroyed.
    kit::set_installed_fonts(&installed);
}

// The software painter's texture of an atlas, made from its coverage alone, is ImGui's RGBA form
// of it premultiplied, texel for texel, before that form exists and beside it.
TEST(BakedShapes, ThePaintersTextureFromTheCoverageIsThePremultipliedRgbaForm) {
    // Needs a context of its own, because font_atlas reads the atlas that belongs to the io
    // object.
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    const ShapeToBake shapes[] = {{std::string(icons::BAKED_STAR), icons::BAKED_STAR_SIDE, icons::GRID, star_outline()}};
    const float sizes[] = {13.0f};
    const auto chars = theme::base_characters();
    (void)build_atlas(*io.Fonts, font_definitions_with_chinese(zorva::fonts::QUARN_FONTS, nullptr), sizes, 1.5f, chars,
                      shapes);
    // ImGui makes the RGBA form only on demand. If it existed already, the check after font_atlas
    // would prove nothing.
    ASSERT_FALSE(io.Fonts->TexPixelsRGBA32);
    const auto from_coverage = imgui_frame::font_atlas(io);
    EXPECT_FALSE(io.Fonts->TexPixelsRGBA32) << "no RGBA form made on the way";

    unsigned char* rgba = nullptr;
    int width = 0, height = 0;
    // This call creates the RGBA form from the coverage: white, with the coverage as alpha. From
    // here on both forms exist.
    io.Fonts->GetTexDataAsRGBA32(&rgba, &width, &height);
    ASSERT_EQ(from_coverage->width, static_cast<std::size_t>(width));
    ASSERT_EQ(from_coverage->height, static_cast<std::size_t>(height));
    ASSERT_EQ(from_coverage->pixels.size(), from_coverage->width * from_coverage->height);
    std::size_t differing = 0, partial = 0;
    for (std::size_t i = 0; i < from_coverage->pixels.size(); ++i) {
        ImU32 texel;
        // Copied because `rgba` points at bytes; reading them through an ImU32 pointer would break
        // the aliasing rules.
        std::memcpy(&texel, rgba + 4 * i, 4);
        if (from_coverage->pixels[i] != imgui_frame::premultiplied(texel)) ++differing;
        // ImGui packs alpha into the top byte by default. Texels between empty and full are
        // counted because only there does premultiplying give a value other than all zeros or all
        // 255.
        const auto alpha = texel >> 24;
        if (alpha > 0 && alpha < 255) ++partial;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(partial, 1000u) << "the glyphs' edges tell a texel's channels apart";
    EXPECT_EQ(imgui_frame::font_atlas(io)->pixels, from_coverage->pixels) << "beside the RGBA form";
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace zorva::ui
