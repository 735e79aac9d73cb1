/*
 * Checks how a mask's components merge into one alpha plane and what is done to that plane
 * afterwards. Expected planes are built from shape_alpha on the same scene plus plain arithmetic
 * and mostly compared bit for bit, so the form of each float expression matters, not just its
 * value. The tests follow the steps in order: op, component invert, refine, mask invert, amount.
 * The last two cover evaluate, which takes a list of masks, and shapes rendered to outputs without
 * pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mask_scenes.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/masks/evaluate.h"
#include "zorva/pipeline/masks/shapes.h"

using namespace zorva::pipeline::masks;
using namespace zorva::develop::settings;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

// The refine test spells the long edge out as 72.0f, so a change here must be made there too.
constexpr std::uint32_t W = 72, H = 48;

// The brightness step at x = 40 gives the guided filter an edge to follow, and green rises
// slightly by row so that rows differ.
struct Scene {
    Frame frame = zorva_test::frame_of(W, H);
    RgbImage image = RgbImage::from_fn(W, H, [](std::size_t x, std::size_t y) {
        const float v = x < 40 ? 0.03f : 0.6f;
        return Rgb{v, v * (1 + 0.002f * y), v};
    });
    // Computed from image, so it must stay declared after it: members initialise in declaration
    // order.
    Plane log_l = zorva_test::log_luminance(image);

    Plane one(const Mask& m) const { return evaluate_one(m, frame, W, H, image, log_l, nullptr, 0); }
    // The bare shape, before any op, invert, refine or amount; expected planes start from this.
    Plane shape(const MaskShape& s) const { return shape_alpha(s, frame, W, H, image, log_l, nullptr, 0); }
};

const MaskShape LINEAR{LinearShape{{0.1, 0.5}, {0.9, 0.5}}};
MaskShape radial() {
    RadialShape r;
    r.center = {0.5, 0.5};
    r.rx = r.ry = 0.2;
    r.feather = 50;
    return {r};
}

MaskComponent comp(MaskShape s, MaskOp op = MaskOp::Add, bool invert = false) {
    return MaskComponent{std::nullopt, op, invert, std::move(s)};
}

// Leaves refine, invert and amount at their defaults, which change nothing, so a test sees the
// merged components alone.
Mask mask_of(std::vector<MaskComponent> c) {
    Mask m;
    m.components = std::move(c);
    return m;
}

// f is a plain function pointer, so only lambdas without captures fit.
Plane zip(const Plane& a, const Plane& b, float (*f)(float, float)) { return *a.zip_map(b, f); }

}  // namespace

TEST(Evaluate, ComponentsCombineByTheirOps) {
    const Scene s;
    const Plane lin = s.shape(LINEAR), rad = s.shape(radial());
    EXPECT_EQ(s.one(mask_of({comp(LINEAR), comp(radial(), MaskOp::Subtract)})),
              zip(lin, rad, [](float a, float c) { return a * (1 - c); }));
    // Add takes the larger alpha, not the sum: 0.8 and 0.5 give 0.8. Subtract and intersect would
    // both give 0.4 here.
    EXPECT_EQ(s.one(mask_of({comp(LINEAR), comp(radial(), MaskOp::Add)})),
              zip(lin, rad, [](float a, float c) { return std::max(a, c); }));
    EXPECT_EQ(s.one(mask_of({comp(LINEAR), comp(radial(), MaskOp::Intersect)})),
              zip(lin, rad, [](float a, float c) { return a * c; }));
    // A first subtract replaces the empty start; a first intersect meets it and stays empty,
    // though later components still add.
    EXPECT_EQ(s.one(mask_of({comp(radial(), MaskOp::Subtract)})), rad);
    EXPECT_EQ(s.one(mask_of({comp(radial(), MaskOp::Intersect)})), Plane::filled(W, H, 0.0f));
    EXPECT_EQ(s.one(mask_of({comp(radial(), MaskOp::Intersect), comp(LINEAR)})), lin);
    // Depth range and landscape select nothing, so intersecting with them clears the mask.
    EXPECT_EQ(s.one(mask_of({comp(LINEAR), comp({DepthRangeShape{}}, MaskOp::Intersect)})), Plane::filled(W, H, 0.0f));
    EXPECT_EQ(s.one(mask_of({comp(LINEAR), comp({LandscapeShape{}}, MaskOp::Intersect)})), Plane::filled(W, H, 0.0f));
}

TEST(Evaluate, ComponentInvertComesBeforeTheMasksOwn) {
    const Scene s;
    const Plane lin = s.shape(LINEAR), rad = s.shape(radial());
    const Plane inv_c = s.one(mask_of({comp(LINEAR), comp(radial(), MaskOp::Intersect, true)}));
    // Inverting the component first turns an intersect into a subtract: 0.8 × (1 - 0.5) = 0.4. The
    // mask's own invert then makes that 0.6.
    EXPECT_EQ(inv_c, zip(lin, rad, [](float a, float c) { return a * (1 - c); }));
    Mask m = mask_of({comp(LINEAR), comp(radial(), MaskOp::Intersect, true)});
    m.invert = true;
    EXPECT_EQ(s.one(m), inv_c.map([](float v) { return 1 - v; }));
    // A lone intersect inverted by the mask: all ones, times the amount.
    Mask lone = mask_of({comp(LINEAR, MaskOp::Intersect)});
    lone.invert = true;
    lone.adjust.amount = 40;
    EXPECT_EQ(s.one(lone), Plane::filled(W, H, 0.4f));
}

TEST(Evaluate, RefineThenInvertThenAmount) {
    const Scene s;
    Mask m = mask_of({comp(radial())});
    const Plane raw = s.one(m);
    // Zero and negative refine skip the filter altogether, so the plane stays identical.
    m.refine = -5;
    EXPECT_EQ(s.one(m), raw);
    m.refine = 0;
    EXPECT_EQ(s.one(m), raw);

    m.refine = 60;
    m.invert = true;
    m.adjust.amount = 50;
    const float sf = 0.6f;
    // 72 × 0.04 × 0.6 = 1.728 px; the floor of 1 matters for small pictures or weak refine.
    const float radius = std::fmax(72.0f * 0.04f * sf, 1.0f);
    const Plane r = zorva::pipeline::local::guided_cross(s.log_l, raw, radius, 0.02f);
    Plane want = raw;
    for (std::size_t i = 0; i < want.pixel_count(); ++i) {
        float a = want.pixels()[i];
        // The filtered plane is mixed in by the square root of the strength, about 0.77 at refine
        // 60, not by 0.6.
        a = a + std::sqrt(sf) * (r.pixels()[i] - a);
        // Invert has to precede amount: a refined 0.2 becomes 0.8, then 0.4. Scaling first would
        // give 0.9.
        a = 1 - a;
        want.pixels()[i] = a * 0.5f;
    }
    EXPECT_EQ(s.one(m), want);

    // Above 100 refines as 100.
    Mask full = mask_of({comp(radial())});
    full.refine = 100;
    Mask over = full;
    over.refine = 250;
    EXPECT_EQ(s.one(over), s.one(full));
    // Without this, the check above would also pass if refine did nothing.
    EXPECT_NE(s.one(full), raw);
}

TEST(Evaluate, RefineRadiusFollowsTheWholePictureOfAViewWindow) {
    Scene s;
    s.frame.view = zorva::pipeline::geometry::ViewWindow{100, 80, 6000.7, 4000};
    Mask m = mask_of({comp(radial())});
    m.refine = 10;
    // Taken after the view is set, so that shape and mask are rendered with the same frame.
    const Plane raw = s.shape(radial());
    // The radius is 6000 × 0.04 × 0.1 = 24 px. The 72 px output would give 0.288, raised to 1.
    const Plane r = zorva::pipeline::local::guided_cross(s.log_l, raw, 6000.0f * 0.04f * 0.1f, 0.02f);
    Plane want = raw;
    for (std::size_t i = 0; i < want.pixel_count(); ++i)
        want.pixels()[i] = raw.pixels()[i] + std::sqrt(0.1f) * (r.pixels()[i] - raw.pixels()[i]);
    EXPECT_EQ(s.one(m), want);
}

TEST(Evaluate, AmountScalesExceptAtAHundred) {
    const Scene s;
    Mask m = mask_of({comp(LINEAR)});
    const Plane lin = s.shape(LINEAR);
    EXPECT_EQ(s.one(m), lin);
    // Too close to 100 for a float to tell apart, so the plane must come out unchanged.
    m.adjust.amount = 100.00000001;
    EXPECT_EQ(s.one(m), lin);
    m.adjust.amount = 50;
    EXPECT_EQ(s.one(m), lin.map([](float v) { return v * 0.5f; }));
}

TEST(Evaluate, EveryVisibleMaskWithComponentsInOrder) {
    const Scene s;
    Mask a = mask_of({comp(LINEAR)});
    a.id = 7;
    a.adjust.exposure = 1.5;
    Mask hidden = mask_of({comp(LINEAR)});
    hidden.id = 8;
    hidden.visible = false;
    Mask empty;
    empty.id = 9;
    Mask b = mask_of({comp(radial())});
    // Lower than a's id, so sorting the results by id instead of keeping list order would fail.
    b.id = 3;
    const std::vector<Mask> masks{a, hidden, empty, b};
    const auto out = evaluate(masks, s.frame, W, H, s.image, s.log_l, nullptr, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].id, 7u);
    EXPECT_EQ(out[0].adjust, a.adjust);
    EXPECT_EQ(out[0].alpha, s.one(a));
    EXPECT_EQ(out[1].id, 3u);
    EXPECT_EQ(out[1].alpha, s.one(b));
    // evaluate_one does not look at visibility.
    EXPECT_EQ(s.one(hidden), s.shape(LINEAR));
}

TEST(Evaluate, EveryKindOnAnEmptyOutput) {
    const Scene s;
    for (std::size_t k = 0; k < MaskShape::KINDS.size(); ++k) {
        // emplace needs its index at compile time, so the fold below runs through all indexes and
        // acts on the one equal to k.
        MaskShape shape;
        // Each alternative, default-built.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((k == I ? (shape.value.emplace<I>(), 0) : 0), ...);
        }(std::make_index_sequence<std::variant_size_v<MaskShape::Value>>{});
        // Ties the order of the variant's alternatives to KINDS; reordering just one of them
        // breaks here.
        ASSERT_EQ(shape.kind(), MaskShape::KINDS[k]);
        // One side is zero at a time, and the result must keep the other side's size instead of
        // becoming 0 × 0.
        for (const auto& [w, h] : {std::pair{0u, H}, {W, 0u}}) {
            const Plane p = shape_alpha(shape, s.frame, w, h, s.image, s.log_l, nullptr, 0);
            EXPECT_TRUE(p.empty()) << shape.kind();
            EXPECT_EQ(p.width(), w);
            EXPECT_EQ(p.height(), h);
        }
        EXPECT_EQ(s.shape(shape).pixel_count(), std::size_t{W} * H) << shape.kind();
    }
}
