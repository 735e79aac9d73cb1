/*
 * Runs the software painter on small meshes whose pixels can be worked out by hand. Tests make
 * primitives with `prim` and `at`, pass them to `paint` with a source of textures, an image size
 * in pixels, a ground colour and a scale, and read the image back. Vertex and texel colours are
 * premultiplied. The texture tests go through TextureStore::apply, where new pictures count at
 * once but frees wait for the following call. The last test compares one thread with sixteen.
 */
#include "zorva/ui/paint/softpaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace zorva::ui::softpaint {
namespace {

constexpr Color32 BLACK{0, 0, 0, 255};
// Premultiplied: white at alpha 128 has its colour channels at 128 too, not 255.
constexpr Color32 HALF_WHITE{128, 128, 128, 128};
constexpr Color32 RED{255, 0, 0, 255};

// With no textures at all, lookups find nothing and sample white, so the vertex colours are
// painted as they are.
const TextureStore NO_TEXTURES;

// The clip is min x, min y, max x, max y in points. Its default is far larger than any image here,
// so it cuts only where a test passes its own.
ClippedPrimitive prim(std::vector<Vertex> vertices, std::vector<std::uint32_t> indices, TextureId texture = {},
                      std::array<float, 4> clip = {0, 0, 1e6f, 1e6f}) {
    // Mesh takes its indices before its vertices, the other way round from this function's
    // parameters.
    return {clip[0], clip[1], clip[2], clip[3], Mesh{std::move(indices), std::move(vertices), texture}};
}

// The colour comes before u and v here, unlike in Vertex, so that tests without a texture can
// leave them out.
Vertex at(float x, float y, Color32 c, float u = 0, float v = 0) { return {x, y, u, v, c}; }

Color32 pixel(const ImageRgba& img, std::size_t x, std::size_t y) { return img.pixels[y * img.width + x]; }

TEST(SoftPaint, SizesOutOfBoundsGiveAnEmptyImage) {
    struct Case {
        const char* name;
        std::size_t w, h;
        float ppp;
    };
    // 16384 by 4000 keeps each side within its limit and fails on the product, 65,536,000 pixels.
    // The other cases fail on a side or on the scale alone.
    const Case cases[] = {
        {"zero", 0, 0, 1},
        {"zero_height", 10, 0, 1},
        {"side_over_16384", 16385, 1, 1},
        {"too_many_pixels", 16384, 4000, 1},
        {"nan_scale", 10, 10, std::numeric_limits<float>::quiet_NaN()},
        {"infinite_scale", 10, 10, std::numeric_limits<float>::infinity()},
        {"zero_scale", 10, 10, 0},
    };
    for (const auto& c : cases) {
        const auto img = paint({}, NO_TEXTURES, c.w, c.h, BLACK, c.ppp);
        EXPECT_EQ(img.width, 0u) << c.name;
        EXPECT_TRUE(img.pixels.empty()) << c.name;
    }
    // The longest side itself is still allowed, so the limit is inclusive.
    EXPECT_EQ(paint({}, NO_TEXTURES, 16384, 1, BLACK, 1).pixels.size(), 16384u);
}

TEST(SoftPaint, HalfTransparentWhiteOverBlack) {
    const std::vector<ClippedPrimitive> prims{
        prim({at(0, 0, HALF_WHITE), at(4, 0, HALF_WHITE), at(0, 4, HALF_WHITE), at(4, 4, HALF_WHITE)}, {0, 1, 2, 2, 1, 3})};
    const auto img = paint(prims, NO_TEXTURES, 4, 4, BLACK, 1);
    // Source over ground: each colour is 128 + 0 and the alpha is 128 + 255 × 127 / 255 = 255, so
    // an opaque ground stays opaque.
    for (const auto& p : img.pixels) EXPECT_EQ(p, (Color32{128, 128, 128, 255}));
}

// Every pixel of the square is painted exactly once: twice would be brighter than one coat.
TEST(SoftPaint, TrianglesSharingAnEdgeCoverItsPixelsOnce) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;  // square corners, on whole or half pixels
    };
    const Case cases[] = {
        {"whole_pixels", 1, 1, 9, 9},
        {"half_pixels", 0.5f, 0.5f, 8.5f, 8.5f},
        {"mixed", 1, 0.5f, 7.5f, 9},
    };
    for (const auto& c : cases) {
        for (const bool other_diagonal : {false, true}) {
            // Vertices are upper left, upper right, lower left, lower right. The first list splits
            // the square along 0-3, the second along 1-2, so both slopes of a shared edge are
            // tried.
            std::vector<std::uint32_t> idx = other_diagonal ? std::vector<std::uint32_t>{0, 1, 3, 0, 3, 2}
                                                            : std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3};
            const std::vector<ClippedPrimitive> prims{prim({at(c.x0, c.y0, HALF_WHITE), at(c.x1, c.y0, HALF_WHITE),
                                                            at(c.x0, c.y1, HALF_WHITE), at(c.x1, c.y1, HALF_WHITE)},
                                                           idx)};
            const auto img = paint(prims, NO_TEXTURES, 10, 10, BLACK, 1);
            for (std::size_t y = 0; y < 10; ++y)
                for (std::size_t x = 0; x < 10; ++x) {
                    // A pixel counts by its centre. With corners on half pixels the square's edges
                    // run exactly through centres, where it is left open which side paints them.
                    const bool inside = x + 0.5 > c.x0 && x + 0.5 <= c.x1 && y + 0.5 > c.y0 && y + 0.5 <= c.y1;
                    const bool inside_or_edge = x + 0.5 >= c.x0 && x + 0.5 <= c.x1 && y + 0.5 >= c.y0 && y + 0.5 <= c.y1;
                    const auto p = pixel(img, x, y);
                    // Holds for edge pixels too. A second coat would give about 128 + 128 × 127 /
                    // 255 = 192, which is neither of the two colours allowed.
                    ASSERT_TRUE(p == BLACK || p == (Color32{128, 128, 128, 255}))
                        << c.name << " painted twice at " << x << "," << y;
                    if (inside && !inside_or_edge) ADD_FAILURE();
                    // Centres strictly inside must be painted, those on the diagonal included: a
                    // gap between the two triangles would show here.
                    if (inside_or_edge && x + 0.5 != c.x0 && x + 0.5 != c.x1 && y + 0.5 != c.y0 && y + 0.5 != c.y1)
                        EXPECT_NE(p, BLACK) << c.name << " left out " << x << "," << y;
                    if (!inside_or_edge) EXPECT_EQ(p, BLACK) << c.name << " outside " << x << "," << y;
                }
        }
    }
}

TEST(SoftPaint, WindingDoesNotMatter) {
    // Three different colours at uneven places, so the interpolated colours have to agree as well
    // as the outline, bit for bit.
    const Vertex a = at(1.3f, 0.7f, RED), b = at(9.1f, 3.4f, Color32{0, 255, 0, 255}), c = at(3.8f, 8.6f, HALF_WHITE);
    const std::vector<ClippedPrimitive> abc{prim({a, b, c}, {0, 1, 2})};
    const std::vector<ClippedPrimitive> acb{prim({a, c, b}, {0, 1, 2})};
    EXPECT_EQ(paint(abc, NO_TEXTURES, 10, 10, BLACK, 1).pixels, paint(acb, NO_TEXTURES, 10, 10, BLACK, 1).pixels);
}

TEST(SoftPaint, SkipsWhatCannotBePainted) {
    // Each entry has one defect, and red would show on the black ground if it were painted in
    // spite of it. None of them may stop the paint or touch a pixel.
    const std::vector<ClippedPrimitive> prims{
        prim({at(0, 0, RED), at(8, 0, RED), at(0, 8, RED)}, {0, 1, 2}, {}, {20, 20, 30, 30}),  // clip outside
        prim({at(0, 0, RED), at(8, 0, RED), at(0, 8, RED)}, {0, 1, 7}),                        // bad index
        prim({at(0, 0, RED), at(4, 4, RED), at(8, 8, RED)}, {0, 1, 2}),                        // no area
        prim({at(0, 0, RED), at(NAN, 0, RED), at(0, 8, RED)}, {0, 1, 2}),                      // not finite
        prim({at(0, 0, RED), at(8, 0, RED)}, {0, 1}),                                          // too few indices
        ClippedPrimitive{0, 0, 10, 10, std::nullopt},                                          // a callback
    };
    const auto img = paint(prims, NO_TEXTURES, 10, 10, BLACK, 1);
    for (const auto& p : img.pixels) EXPECT_EQ(p, BLACK);
}

TEST(SoftPaint, ClipRectangleInPixelsRoundsHalfAwayFromZero) {
    // Clip 1.25 ... 2.25 points at 2 pixels per point: pixels 3 (2.5 → 3) to 5 (4.5 → 5).
    const std::vector<ClippedPrimitive> prims{
        prim({at(0, 0, RED), at(10, 0, RED), at(0, 10, RED), at(10, 10, RED)}, {0, 1, 2, 2, 1, 3}, {}, {1.25f, 0, 2.25f, 5})};
    // Ten pixels at 2 per point show 5 points. The square is 10 points wide and fills the image,
    // so only the clip decides which pixels are red.
    const auto img = paint(prims, NO_TEXTURES, 10, 10, BLACK, 2);
    // The end is exclusive: pixels 3 and 4 are red, 5 is not.
    for (std::size_t x = 0; x < 10; ++x) EXPECT_EQ(pixel(img, x, 0), (x >= 3 && x < 5) ? RED : BLACK) << x;
}

// `px` holds the texels row by row and has to have w × h of them.
std::shared_ptr<ImageRgba> texture_image(std::size_t w, std::size_t h, std::vector<Color32> px) {
    return std::make_shared<ImageRgba>(ImageRgba{w, h, std::move(px)});
}

TEST(SoftPaint, NearestAndLinearSampling) {
    TextureStore store;
    const TextureId id{false, 0};
    // A delta is a list of pictures to set and a list of ids to free. An entry without a position
    // replaces the whole texture.
    store.apply({{{id, {texture_image(2, 1, {Color32{0, 0, 0, 255}, Color32{255, 255, 255, 255}}),
                        {Filter::nearest, Filter::nearest}, std::nullopt}}},
                 {}});
    const Color32 white{255, 255, 255, 255};
    // u runs from 0 to 1 over four pixels, so the two texels are magnified to two pixels each.
    auto quad = [&](TextureId tex) {
        return std::vector<ClippedPrimitive>{prim({at(0, 0, white, 0, 0), at(4, 0, white, 1, 0), at(0, 1, white, 0, 1),
                                                   at(4, 1, white, 1, 1)},
                                                  {0, 1, 2, 2, 1, 3}, tex)};
    };
    // The centres at u = 1/8 and 3/8 fall into the left texel (0.25 and 0.75 of a texel along),
    // those at 5/8 and 7/8 into the right one.
    const auto nearest = paint(quad(id), store, 4, 1, BLACK, 1);
    EXPECT_EQ(pixel(nearest, 0, 0).r, 0);
    EXPECT_EQ(pixel(nearest, 1, 0).r, 0);
    EXPECT_EQ(pixel(nearest, 2, 0).r, 255);
    EXPECT_EQ(pixel(nearest, 3, 0).r, 255);

    // The same picture again under the same id, now with the other filter: setting an id a second
    // time replaces what it had.
    store.apply({{{id, {texture_image(2, 1, {Color32{0, 0, 0, 255}, Color32{255, 255, 255, 255}}),
                        {Filter::linear, Filter::linear}, std::nullopt}}},
                 {}});
    const auto linear = paint(quad(id), store, 4, 1, BLACK, 1);
    // Centres at u = 1/8, 3/8, 5/8, 7/8: texel positions -0.25, 0.25, 0.75, 1.25, clamped at the edges.
    EXPECT_EQ(pixel(linear, 0, 0).r, 0);
    // A quarter of the way from 0 to 255 is 63.75, rounded to 64; three quarters are 191.25,
    // rounded to 191.
    EXPECT_EQ(pixel(linear, 1, 0).r, 64);
    EXPECT_EQ(pixel(linear, 2, 0).r, 191);
    EXPECT_EQ(pixel(linear, 3, 0).r, 255);
    // A missing texture samples white.
    const auto missing = paint(quad({true, 99}), store, 4, 1, BLACK, 1);
    for (const auto& p : missing.pixels) EXPECT_EQ(p, white);
}

 
// A 2 × 2 picture drawn over 4 × 4 pixels: the middle rows and columns sample between its
// texels (positions 0.25 and 0.75), the outer ones at its clamped edges; a premultiplied
// translucent texel lets the ground through.
TEST(SoftPaint, LinearSamplesBetweenTexelsBlendOverTheGround) {
    const Color32 white{255, 255, 255, 255};
    struct Case {
        const char* name;
        Color32 left, right, ground;
        std::array<Color32, 4> row;
    };
    // In the translucent case the second pixel samples a quarter of 200, which is 50 in all
    // channels. Over red that leaves 50 + 255 × 205 / 255 = 255 for red and 50 for the others. The
    // third samples 150 and works the same way.
    const Case cases[] = {
        {"opaque", BLACK, white, RED, {BLACK, Color32{64, 64, 64, 255}, Color32{191, 191, 191, 255}, white}},
        {"translucent",
         Color32{0, 0, 0, 0},
         Color32{200, 200, 200, 200},
         RED,
         {RED, Color32{255, 50, 50, 255}, Color32{255, 150, 150, 255}, Color32{255, 200, 200, 255}}},
    };
    for (const auto& c : cases) {
        TextureStore store;
        const TextureId id{true, 1};
        // Both rows of the picture are alike, so sampling between them changes nothing and all
        // four painted rows must equal `row`.
        store.apply({{{id, {texture_image(2, 2, {c.left, c.right, c.left, c.right}), {Filter::linear, Filter::linear},
                            std::nullopt}}},
                     {}});
        const std::vector<ClippedPrimitive> quad{prim({at(0, 0, white, 0, 0), at(4, 0, white, 1, 0), at(0, 4, white, 0, 1),
                                                       at(4, 4, white, 1, 1)},
                                                      {0, 1, 2, 2, 1, 3}, id)};
        const auto img = paint(quad, store, 4, 4, c.ground, 1);
        for (std::size_t y = 0; y < 4; ++y)
            for (std::size_t x = 0; x < 4; ++x) EXPECT_EQ(pixel(img, x, y), c.row[x]) << c.name << " at " << x << "," << y;
    }
}

TEST(TextureStoreTest, PartsUpdateACopyAndFreesWaitForTheNextPass) {
    TextureStore store;
    const TextureId id{false, 1};
    // Kept by the test as well, so it can see later whether the store wrote into the shared
    // picture.
    auto whole = texture_image(3, 2, std::vector<Color32>(6, BLACK));
    store.apply({{{id, {whole, {}, std::nullopt}}}, {}});
    EXPECT_EQ(store.texture(id)->image, whole);  // shared, not copied

    // A part reaching past the image is cut off; the shared image is left as it was.
    store.apply({{{id, {texture_image(2, 2, std::vector<Color32>(4, RED)), {Filter::nearest, Filter::linear},
                        std::pair<std::size_t, std::size_t>{2, 1}}}},
                 {}});
    const auto* tex = store.texture(id);
    // A new image was made for the part. Whoever else holds the first one keeps reading unchanged
    // pixels.
    EXPECT_NE(tex->image, whole);
    EXPECT_EQ(whole->pixels[5], BLACK);
    // The part lies at column 2, row 1 of a 3 × 2 picture, so only its first texel fits, at index
    // 1 × 3 + 2 = 5.
    EXPECT_EQ(tex->image->pixels, (std::vector<Color32>{BLACK, BLACK, BLACK, BLACK, BLACK, RED}));
    // The part's sampling options replace the texture's earlier ones along with the pixels.
    EXPECT_EQ(tex->options.magnification, Filter::nearest);
    // A part placed beyond the image copies nothing; one for an unknown id is ignored.
    store.apply({{{id, {texture_image(1, 1, {RED}), {}, std::pair<std::size_t, std::size_t>{3, 0}}},
                  {{false, 7}, {texture_image(1, 1, {RED}), {}, std::pair<std::size_t, std::size_t>{0, 0}}}},
                 {}});
    // The picture is three wide, so column 3 is the first one outside it.
    EXPECT_EQ(store.texture(id)->image->pixels[2], BLACK);
    // A part needs a picture to change and does not create a texture by itself.
    EXPECT_EQ(store.texture({false, 7}), nullptr);

    store.apply({{}, {id}});
    EXPECT_NE(store.texture(id), nullptr);  // a paint before the next pass still finds it
    // Even an empty delta counts as the next pass and carries out the frees that were waiting.
    store.apply({});
    EXPECT_EQ(store.texture(id), nullptr);
}

TEST(TextureStoreTest, TheCallersTexturesComeFirst) {
    TextureStore store;
    const TextureId id{true, 5};
    store.apply({{{id, {texture_image(1, 1, {BLACK}), {}, std::nullopt}}}, {}});
    std::unordered_map<TextureId, CpuTexture, TextureIdHash> upper{{id, {texture_image(1, 1, {RED}), {}}}};
    // Asks the caller's map first and the store only for ids the map does not have.
    const Layered layered(upper, store);
    EXPECT_EQ(layered.texture(id)->image->pixels[0], RED);
    // The cleared map is noticed by the existing Layered, so it refers to the map instead of
    // copying it. The map therefore has to live as long as the Layered does.
    upper.clear();
    EXPECT_EQ(layered.texture(id)->image->pixels[0], BLACK);
}

TEST(SoftPaint, OneThreadOrSixteenPaintTheSame) {
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 rng(7);
    // Positions reach 20 beyond the 400 pixel width and well below the 300 pixel height, so many
    // triangles cross the image's border.
    std::uniform_real_distribution<float> pos(-20, 420), uv(0, 1);
    std::uniform_int_distribution<int> byte(0, 255);
    TextureStore store;
    std::vector<Color32> texels(16 * 16);
    for (auto& t : texels) t = {std::uint8_t(byte(rng)), std::uint8_t(byte(rng)), std::uint8_t(byte(rng)), 255};
    store.apply({{{{false, 0}, {texture_image(16, 16, texels), {Filter::linear, Filter::nearest}, std::nullopt}}}, {}});
    std::vector<ClippedPrimitive> prims;
    for (int m = 0; m < 40; ++m) {
        std::vector<Vertex> verts;
        std::vector<std::uint32_t> idx;
        for (int v = 0; v < 12; ++v) {
            // The alpha is drawn first and the colours are scaled by it, which keeps every channel
            // at or below the alpha, as premultiplied colours must be.
            const auto a = std::uint8_t(byte(rng));
            verts.push_back(at(pos(rng), pos(rng), Color32{std::uint8_t(byte(rng) * a / 255), std::uint8_t(byte(rng) * a / 255),
                                                           std::uint8_t(byte(rng) * a / 255), a},
                               uv(rng), uv(rng)));
            // Twelve vertices used once each make four separate triangles per mesh, 160 in all.
            // They overlap, so the order of blending matters too.
            idx.push_back(static_cast<std::uint32_t>(v));
        }
        // The clip's upper left corner varies between -10 and 210, so meshes are cut at different
        // rows and columns.
        prims.push_back(prim(verts, idx, {false, 0}, {pos(rng) / 2, pos(rng) / 2, 400, 300}));
    }
    // The last argument is the number of threads. The results must be equal to the bit, not just
    // close.
    const auto one = paint(prims, store, 400, 300, BLACK, 1, 1);
    const auto many = paint(prims, store, 400, 300, BLACK, 1, 16);
    EXPECT_EQ(one.pixels, many.pixels);
    // Guards against two blank images passing as equal: the scene must have painted something.
    EXPECT_NE(one.pixels, paint({}, store, 400, 300, BLACK, 1, 1).pixels);
}

}  // namespace
}  // namespace zorva::ui::softpaint
