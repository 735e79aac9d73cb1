// The device's mask planes against the pipeline's mask evaluation, on a landscape photo of full
// range (the first EXIF orientation sample) through frames with a crop, a straightened crop,
// flips and a turned orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "kernel_fixture.h"
#include "zorva/color/perceptual.h"
#include "zorva/gpu/render/masks.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/masks/evaluate.h"
#include "zorva/pipeline/plan.h"

namespace zorva::gpu::render::masks_twin_test {
namespace {

using namespace develop::settings;
using test::RenderRun;
using test::render_gpu;

// The plan's frame is built for a 600 x 400 photo; at two thirds of that the width is 400 and the
// height 266.7, rounded to 267.
constexpr std::uint32_t W = 400, H = 267;
// Shapes are f32 on the device and f64 or exact on the CPU: positions round to about 1e-7 of
// a long edge, and the falloffs' slopes stay below 10 per unit here.
constexpr double PLANE_TOLERANCE = 1e-5;
// The colour range's OkLab distance goes through cube roots (the CPU's own and the device's
// pow), each a few units in the last place, and its falloff multiplies them by up to 1/tol.
constexpr double COLOR_TOLERANCE = 1e-4;
// Feathers of 0 become 0.001: the falloff's slope is then 1,500 per unit of the 0..1 luminance
// scale, and one unit in the last place of that scale (6e-8 near 0.6) moves the alpha by 9e-5.
constexpr double STEEP_TOLERANCE = 2e-4;

// A named change to default settings. It is applied first, and the test then sets exposure and
// masks, so a frame case should touch the crop, flips and orientation alone.
struct FrameCase {
    const char* name;
    std::function<void(DevelopSettings&)> set;
};

const FrameCase FRAMES[] = {
    {"plain", [](DevelopSettings&) {}},
    {"crop",
     [](DevelopSettings& d) {
         d.crop.geometry.rect = {0.1, 0.05, 0.85, 0.9};
     }},
    {"straightened",
     [](DevelopSettings& d) {
         d.crop.geometry.rect = {0.15, 0.15, 0.8, 0.85};
         d.crop.geometry.angle = 4;
     }},
    {"flipped and turned",
     [](DevelopSettings& d) {
         d.crop.flip_h = true;
         d.crop.flip_v = true;
         d.orientation = geom::Orientation::Rotate90;
         d.crop.geometry.rect = {0.05, 0.1, 0.95, 0.8};
     }},
};

// The component's invert is separate from the invert some shapes carry themselves, as RadialShape
// does; a test can set either or both.
MaskComponent component(MaskShape shape, MaskOp op = MaskOp::Add, bool invert = false) {
    MaskComponent c;
    c.shape = std::move(shape);
    c.op = op;
    c.invert = invert;
    return c;
}

// The components decide where the mask lies, and adjust is what the tests pass through mask_terms
// to get the expected terms. This exposure is the mask's own, not the photo's light.exposure.
Mask mask_of(std::vector<MaskComponent> components) {
    Mask m;
    m.components = std::move(components);
    m.adjust.exposure = 0.5;
    return m;
}

MaskShape linear(double x0, double y0, double x1, double y1) {
    LinearShape s;
    s.start = {x0, y0};
    s.end = {x1, y1};
    return MaskShape{s};
}

// The last flag goes into the shape, not into the component around it. Setting both inverts twice,
// which one of the mask cases does.
MaskShape radial(double x, double y, double rx, double ry, double angle, double feather, bool invert = false) {
    RadialShape s;
    s.center = {x, y};
    s.rx = rx;
    s.ry = ry;
    s.angle = angle;
    s.feather = feather;
    s.invert = invert;
    return MaskShape{s};
}

// Both limits come first and then both feathers, each pair low before high. Four doubles in a row
// are easy to swap without a compile error.
MaskShape luminance(double lo, double hi, double lf, double hf) {
    LuminanceRangeShape s;
    s.lo = lo;
    s.hi = hi;
    s.lo_feather = lf;
    s.hi_feather = hf;
    return MaskShape{s};
}

// Feather, flow and density are the same for each stroke made here, and pressure stays empty; a
// test that wants pressures fills them in afterwards, one for each point.
BrushStroke stroke(std::vector<geom::Point> points, double size, bool erase = false, bool auto_mask = false) {
    BrushStroke s;
    s.points = std::move(points);
    s.size = size;
    s.feather = 60;
    s.flow = 70;
    s.density = 90;
    s.erase = erase;
    s.auto_mask = auto_mask;
    return s;
}

MaskShape brush(std::vector<BrushStroke> strokes) {
    BrushShape s;
    s.strokes = std::move(strokes);
    return MaskShape{s};
}

// `count` points so close together that each makes exactly one dab.
BrushStroke dotted(std::size_t count) {
    std::vector<geom::Point> pts;
    // The steps are small enough for thousands of points to stay inside the unit square: point
    // 4095 lies at x = 0.2 + 0.4914 = 0.6914 and y = 0.3 + 0.20475 = 0.50475.
    for (std::size_t k = 0; k < count; ++k) pts.push_back({0.2 + 0.00012 * double(k), 0.3 + 0.00005 * double(k)});
    return stroke(std::move(pts), 0.02);
}

// The two inputs that both evaluations share, so a difference between their planes cannot come
// from the photo or from its luminance.
struct Scene {
    raster::RgbImage image;
    raster::Plane log_l;
};

const Scene& scene() {
    // A function-local static decodes the photo once, on the first call, and later calls get the
    // same constant scene.
    static const Scene s = [] {
        Scene sc{test::cut_to(test::decoded_file(test::orientation_sample(1)).to_working(), W, H), {}};
        // Taken from the image after the cut, so that both have W x H pixels and one index fits
        // both.
        sc.log_l = pipeline::local::log_lum(sc.image);
        return sc;
    }();
    return s;
}

// Both sides and the dab count build their plan here, so they agree on the frame. The plan holds
// its own copy of the settings, and a later change to d does not reach it.
pipeline::Plan plan_for(const DevelopSettings& d) {
    pipeline::Plan p;
    p.settings = std::make_shared<const DevelopSettings>(d);
    p.frame = pipeline::geometry::Frame::with_lens(600, 400, d, true, std::nullopt);
    p.render_width = W;
    p.render_height = H;
    return p;
}

// What one device run gave: the planes end to end, W * H floats for each mask that takes one, the
// terms in the same order, and whether the image was read back to the host.
struct Evaluation {
    std::vector<float> planes;
    std::vector<pipeline::finish::MaskTerms> terms;
    bool host_read = false;
};

Evaluation on_device(const DevelopSettings& d) {
    RenderRun run;
    const auto img = test::upload(scene().image);
    const auto ll = test::upload(scene().log_l);
    // A new Host for each run starts without an image, so a non-null image afterwards shows that
    // this very run needed the CPU.
    Host host;
    const auto plan = plan_for(d);
    const MaskPlanes mp = masks(run.cx(), img, ll, nullptr, plan, host);
    Evaluation e;
    // Without a visible mask there is no plane buffer to read, and the vector stays empty.
    if (mp.planes) e.planes = run.read(*mp.planes);
    e.terms = mp.terms;
    e.host_read = host.image != nullptr;
    return e;
}

std::vector<float> on_cpu(const DevelopSettings& d) {
    const auto plan = plan_for(d);
    const auto ev = pipeline::masks::evaluate(d.masks, plan.frame, W, H, scene().image, scene().log_l, nullptr,
                                              static_cast<float>(d.light.exposure));
    std::vector<float> out;
    // Appends the alphas mask after mask, which gives the layout of the device's plane buffer and
    // lets the two be compared index by index.
    for (const auto& m : ev) out.insert(out.end(), m.alpha.pixels().begin(), m.alpha.pixels().end());
    return out;
}

// Some masks under one name, with the largest difference allowed between device and CPU. Cases
// with steep falloffs or cube roots name a wider tolerance than the default.
struct MaskCase {
    const char* name;
    std::vector<Mask> masks;
    double tolerance = PLANE_TOLERANCE;
};

std::vector<MaskCase> mask_cases() {
    std::vector<MaskCase> out;
    out.push_back({"linear, inverted component", {mask_of({component(linear(0.2, 0.3, 0.7, 0.6), MaskOp::Add, true)})}});
    out.push_back({"linear of no length: all 1, then inverted", {mask_of({component(linear(0.4, 0.4, 0.4, 0.4), MaskOp::Add, true)})}});
    out.push_back({"radial turned", {mask_of({component(radial(0.45, 0.5, 0.3, 0.15, 30, 60))})}});
    out.push_back({"radial inverted twice", {mask_of({component(radial(0.5, 0.4, 0.2, 0.25, 0, 40, true), MaskOp::Add, true)})}});
    out.push_back({"luminance with zero feathers", {mask_of({component(luminance(0.3, 0.6, 0, 0))})}, STEEP_TOLERANCE});
    out.push_back({"luminance feathered", {mask_of({component(luminance(0.2, 0.55, 0.1, 0.2))})}});
    {
        // Samples where the photo is: two of its own pixels through the exposure's gain.
        ColorRangeShape s;
        s.refine = 20;
        for (const auto& at : {std::pair{100u, 80u}, std::pair{300u, 200u}}) {
            const auto c = scene().image(at.first, at.second);
            // This 0.7 has to match the light.exposure that the plane test sets. If one changes
            // alone, the samples no longer lie on the photo's colours and the case tests little.
            const float g = std::exp2(0.7f);
            // Applies the gain and then x / (1 + x), which keeps each channel below 1: 0.5 times
            // 1.62 is 0.81, and 0.81 / 1.81 is about 0.45.
            const std::array<float, 3> v{c.r * g / (1 + c.r * g), c.g * g / (1 + c.g * g), c.b * g / (1 + c.b * g)};
            const auto& k = color::mats();
            // OkLab in two steps: the first matrix and a cube root give lms, and the second matrix
            // turns those roots into lab. Rows lie together, so row i starts at 3 * i.
            std::array<double, 3> lms{}, lab{};
            for (int i = 0; i < 3; ++i)
                lms[i] = std::cbrt(double(k.rgb_to_lms[3 * i]) * v[0] + double(k.rgb_to_lms[3 * i + 1]) * v[1] +
                                   double(k.rgb_to_lms[3 * i + 2]) * v[2]);
            for (int i = 0; i < 3; ++i)
                lab[i] = double(k.lms_to_lab[3 * i]) * lms[0] + double(k.lms_to_lab[3 * i + 1]) * lms[1] +
                         double(k.lms_to_lab[3 * i + 2]) * lms[2];
            s.samples.push_back(lab);
        }
        out.push_back({"colour range", {mask_of({component(MaskShape{s})})}, COLOR_TOLERANCE});
        out.push_back({"colour range without samples, inverted",
                       {mask_of({component(MaskShape{ColorRangeShape{}}, MaskOp::Add, true)})}});
    }
    out.push_back({"brush with an erasing stroke",
                   {mask_of({component(brush({stroke({{0.2, 0.2}, {0.5, 0.3}, {0.7, 0.6}}, 0.05),
                                              stroke({{0.4, 0.2}, {0.45, 0.5}}, 0.03, true)}))})}});
    out.push_back({"brush with edge-aware strokes, inverted",
                   {mask_of({component(brush({stroke({{0.3, 0.3}, {0.6, 0.4}}, 0.06, false, true),
                                              stroke({{0.1, 0.7}, {0.3, 0.8}}, 0.04),
                                              stroke({{0.4, 0.35}, {0.5, 0.3}}, 0.02, true, true)}),
                                        MaskOp::Add, true)})}});
    {
        BrushStroke p = stroke({{0.3, 0.6}, {0.5, 0.5}, {0.7, 0.7}}, 0.05);
        // One pressure for each of the three points. Strokes with pressures are evaluated on the
        // CPU, so this case checks that such a plane lands in the right place.
        p.pressure = {0.2f, 1.0f, 0.5f};
        out.push_back({"brush with pressures", {mask_of({component(brush({p}))})}});
    }
    // This case and the next stand on either side of the device's limit, so the planes are
    // compared both for the longest stroke it draws itself and for the first it hands over.
    out.push_back({"4096 dabs", {mask_of({component(brush({dotted(4096)}))})}});
    out.push_back({"4097 dabs", {mask_of({component(brush({dotted(4097)}))})}});
    {
        SubjectShape s;
        s.seg = develop::segmask::SegMask{4, "not a grid", std::nullopt};
        // Both drawn on the CPU beside a device radial; the sky inverted there, once.
        out.push_back({"learned shape whose grid does not decode, inverted sky",
                       {mask_of({component(radial(0.5, 0.6, 0.3, 0.2, 0, 50)), component(MaskShape{s}),
                                 component(MaskShape{SkyShape{}}, MaskOp::Add, true)})}});
    }
    // The last Add follows the Intersect, so an evaluation that took the components in another
    // order would give a different plane.
    out.push_back({"add, subtract, intersect",
                   {mask_of({component(linear(0.1, 0.2, 0.8, 0.9)),
                             component(radial(0.5, 0.5, 0.2, 0.2, 0, 50), MaskOp::Subtract),
                             component(luminance(0.1, 0.7, 0.1, 0.1), MaskOp::Intersect),
                             component(radial(0.2, 0.7, 0.1, 0.1, 0, 80), MaskOp::Add)})}});
    {
        Mask m = mask_of({component(radial(0.5, 0.5, 0.3, 0.2, 10, 50))});
        m.adjust.amount = 50;
        // Scaling and inverting do not commute: with a factor of one half, an alpha of 0 ends at
        // 0.5 when inverted first, but at 1 when scaled first.
        m.invert = true;
        out.push_back({"amount 50 after the invert", {m}});
    }
    {
        Mask hidden = mask_of({component(linear(0, 0, 1, 1))});
        hidden.visible = false;
        Mask empty = mask_of({});
        Mask sub = mask_of({component(radial(0.4, 0.4, 0.2, 0.2, 0, 50), MaskOp::Subtract)});
        Mask inter = mask_of({component(radial(0.6, 0.6, 0.2, 0.2, 0, 50), MaskOp::Intersect)});
        Mask later = mask_of({component(linear(0.9, 0.1, 0.1, 0.9))});
        // Gives this mask other terms than its neighbours. Five masks yield three planes here, and
        // terms matched to the wrong mask would otherwise look equal.
        later.adjust.saturation = 30;
        out.push_back({"hidden and empty masks take no plane; first subtract shows, first intersect stays empty",
                       {hidden, sub, empty, inter, later}});
    }
    return out;
}

TEST(GpuMasksTest, PlanesEqualTheCpuEvaluation) {
    const auto cases = mask_cases();
    for (const FrameCase& f : FRAMES) {
        for (const MaskCase& c : cases) {
            DevelopSettings d;
            f.set(d);
            d.light.exposure = 0.7;
            d.masks = c.masks;
            const std::string what = fmt::format("{} / {}", f.name, c.name);
            const Evaluation gpu = on_device(d);
            const std::vector<float> cpu = on_cpu(d);
            // Stops before the comparison, because planes of different total size cannot be paired
            // pixel by pixel. The message splits the flat index: with 106,800 pixels a plane,
            // index 213,700 is pixel 100 of plane 2.
            ASSERT_EQ(gpu.planes.size(), cpu.size()) << what;
            const auto w = test::worst(gpu.planes, cpu);
            EXPECT_LE(w.diff, c.tolerance) << what << ": plane " << w.at / (W * H) << " pixel " << w.at % (W * H)
                                           << " gpu " << gpu.planes[w.at] << " cpu " << cpu[w.at];
            std::size_t shown = 0;
            for (const Mask& m : d.masks) {
                // The same rule the device follows: a hidden mask or one without components has
                // neither plane nor terms, so shown counts just the masks that remain.
                if (!m.visible || m.components.empty()) continue;
                ASSERT_LT(shown, gpu.terms.size()) << what;
                EXPECT_EQ(gpu.terms[shown], pipeline::finish::mask_terms(m.adjust)) << what;
                ++shown;
            }
            // The loop finds missing or wrong terms; this finds extra ones at the end.
            EXPECT_EQ(gpu.terms.size(), shown) << what;
        }
    }
}

TEST(GpuMasksTest, TheMostDabsStayOnTheDeviceAndPressuresGoToTheCpu) {
    struct Case {
        const char* name;
        BrushStroke stroke;
        bool on_cpu;
    };
    BrushStroke pressed = stroke({{0.3, 0.6}, {0.5, 0.5}}, 0.05);
    pressed.pressure = {0.3f, 0.9f};
    const Case cases[] = {{"4096 dabs", dotted(4096), false}, {"4097 dabs", dotted(4097), true}, {"pressures", pressed, true}};
    for (const Case& c : cases) {
        DevelopSettings d;
        d.masks = {mask_of({component(brush({c.stroke}))})};
        const auto plan = plan_for(d);
        // Counts the dabs on the same plan, to prove that the strokes really meet the limit and
        // pass it by one. A change in dab spacing would otherwise leave the test passing for the
        // wrong reason.
        const auto dabs = pipeline::masks::brush_dabs(c.stroke, plan.frame, W, H);
        if (c.stroke.pressure.empty()) EXPECT_EQ(dabs.dabs.size(), c.on_cpu ? 4097u : 4096u) << c.name;
        EXPECT_EQ(on_device(d).host_read, c.on_cpu) << c.name;
    }
}

TEST(GpuMasksTest, NoVisibleMaskGivesNoPlanes) {
    DevelopSettings d;
    Mask hidden = mask_of({component(linear(0, 0, 1, 1))});
    hidden.visible = false;
    // Covers both reasons for a mask to take no plane: one is hidden, and the other is visible but
    // has no components.
    d.masks = {hidden, mask_of({})};
    const Evaluation e = on_device(d);
    EXPECT_TRUE(e.planes.empty());
    EXPECT_TRUE(e.terms.empty());
}

TEST(GpuMasksTest, ARefinedMaskIsTheCpuEvaluationOfThatMask) {
    for (const FrameCase& f : FRAMES) {
        DevelopSettings d;
        f.set(d);
        // The CPU call below gets the same exposure as a literal, -0.3f, so the two have to change
        // together.
        d.light.exposure = -0.3;
        Mask plain = mask_of({component(radial(0.3, 0.3, 0.2, 0.2, 0, 50))});
        Mask refined = mask_of({component(linear(0.2, 0.2, 0.8, 0.7)),
                                component(luminance(0.2, 0.6, 0.1, 0.1), MaskOp::Intersect)});
        refined.refine = 60;
        refined.invert = true;
        refined.adjust.amount = 80;
        // The plain mask goes first to put the refined one at plane 1, which shows that a plane
        // computed on the CPU is written at its own offset.
        d.masks = {plain, refined};
        const Evaluation gpu = on_device(d);
        const auto plan = plan_for(d);
        const raster::Plane cpu = pipeline::masks::evaluate_one(refined, plan.frame, W, H, scene().image,
                                                                scene().log_l, nullptr, -0.3f);
        ASSERT_EQ(gpu.planes.size(), 2u * W * H) << f.name;
        // Skips the plain mask's W * H floats and compares the rest exactly, without a tolerance,
        // since the refined plane is the CPU's own result.
        test::expect_exact(std::span(gpu.planes).subspan(W * H), test::floats(cpu), f.name);
    }
}

TEST(GpuMasksTest, BrushTableHoldsRecordsThenCentres) {
    pipeline::masks::BrushDabs a, b, none;
    a.dabs = {{10, 20}, {30, 5}};
    a.radius = 4;
    a.inner = 1;
    a.flow = 0.5f;
    a.density = 0.75f;
    a.erase = true;
    b.dabs = {{7, 8}};
    b.radius = 2;
    b.auto_mask = true;
    none.erase = true;
    const pipeline::masks::BrushDabs list[] = {a, none, b};
    const auto t = brush_aux(list, true);
    // Strokes of a few dabs have no tile grid.
    ASSERT_EQ(t.size(), 3 * STROKE_WORDS + 2 * 3);
    const std::vector<float> first(t.begin(), t.begin() + 13);
    // In order: index of the first centre, dab count, radius, inner, flow, density, erase, box,
    // auto mask and grid index. The box is the centres widened by the radius: 10 - 4 = 6, 5 - 4 =
    // 1, 30 + 4 = 34, 20 + 4 = 24.
    EXPECT_EQ(first, (std::vector<float>{39, 2, 4, 1, 0.5f, 0.75f, 1, 6, 1, 34, 24, 0, 0}));
    // Three records of 13 words put the first centre at 39, and the two dabs before this stroke
    // take 2 * 2 words. The next stroke also starts at 43, since this one adds no centres.
    EXPECT_EQ(t[13], 43.0f);  // a stroke without dabs: no centres, an empty box
    EXPECT_EQ(t[14], 0.0f);
    EXPECT_TRUE(std::isinf(t[13 + 7]) && t[13 + 7] > 0 && std::isinf(t[13 + 9]) && t[13 + 9] < 0);
    EXPECT_EQ(t[26], 43.0f);
    EXPECT_EQ(t[26 + 11], 1.0f);
    EXPECT_EQ(t[26 + 12], 0.0f);
    EXPECT_EQ(std::vector<float>(t.begin() + 39, t.end()), (std::vector<float>{10, 20, 30, 5, 7, 8}));
    // With the flag false the erase word is 0 even for strokes that erase; the calls differ in
    // nothing else.
    EXPECT_EQ(brush_aux(list, false)[6], 0.0f);
    EXPECT_EQ(brush_aux(list, false)[13 + 6], 0.0f);
}

// A stroke of many dabs gets a tile grid: every dab within the radius of a pixel, by the
// kernel's f32 distance, lies in the range of that pixel's tile, so the kernel lays the same
// dabs in the same order; and tiles the stroke does not reach have empty ranges.
TEST(GpuMasksTest, BrushTilesHoldEveryDabThatReachesTheirPixels) {
    constexpr std::uint32_t PW = 300, PH = 200;
    const auto line = [](std::size_t n, double x0, double y0, double dx, double dy, double radius) {
        pipeline::masks::BrushDabs s;
        for (std::size_t k = 0; k < n; ++k) s.dabs.push_back({x0 + dx * double(k), y0 + dy * double(k)});
        s.radius = radius;
        return s;
    };
    pipeline::masks::BrushDabs loop;  // a circle drawn twice: its tiles are reached early and late
    // 80 steps of pi / 40 make one full turn, so dabs 0 and 80 share a centre and the range of
    // their tile has to reach from the first round into the second.
    for (int k = 0; k < 160; ++k) {
        const double a = k * std::numbers::pi / 40;
        loop.dabs.push_back({150 + 60 * std::cos(a), 100 + 60 * std::sin(a)});
    }
    loop.radius = 6.3;
    struct Case {
        const char* name;
        pipeline::masks::BrushDabs stroke;
    };
    const Case cases[] = {
        {"dense line", line(400, 20.25, 30.5, 0.6, 0.3, 3.5)},
        {"a circle twice", loop},
        {"large dabs", line(40, 10, 10, 7, 4.5, 90)},
        {"off the top left", line(60, -30, -20, 1.5, 1.25, 8)},
        {"dabs on pixel edges", line(64, 16, 32, 4, 2, 16)},
    };
    for (const Case& c : cases) {
        const pipeline::masks::BrushDabs list[] = {c.stroke};
        const auto t = brush_aux(list, false);
        // Word 12 is the index of the stroke's grid in the table, with 0 for none. The grid opens
        // with tile side, first column, first row, columns and rows, followed by two words for
        // each tile.
        const auto grid = static_cast<std::uint32_t>(t[12]);
        ASSERT_NE(grid, 0u) << c.name;
        const auto side = static_cast<std::uint32_t>(t[grid]), col0 = static_cast<std::uint32_t>(t[grid + 1]),
                   row0 = static_cast<std::uint32_t>(t[grid + 2]), cols = static_cast<std::uint32_t>(t[grid + 3]),
                   rows = static_cast<std::uint32_t>(t[grid + 4]);
        const float r = t[2];
        const auto first = static_cast<std::uint32_t>(t[0]), count = static_cast<std::uint32_t>(t[1]);
        bool some_empty = false;
        // Reads the end of each tile's range. An end of 0 means an empty range, as no dab index is
        // below 0.
        for (std::uint32_t tile = 0; tile < cols * rows; ++tile) some_empty = some_empty || t[grid + 6 + 2 * tile] == 0;
        EXPECT_TRUE(some_empty) << c.name;
        for (std::uint32_t y = 0; y < PH; ++y)
            for (std::uint32_t x = 0; x < PW; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                // Passes over pixels outside the stroke's box. The grid need not cover them, and
                // left of or above its first tile the unsigned subtraction below would wrap
                // around.
                if (px < t[7] || py < t[8] || px > t[9] || py > t[10]) continue;
                const std::uint32_t col = x / side - col0, row = y / side - row0;
                ASSERT_TRUE(col < cols && row < rows) << c.name << " pixel " << x << "," << y << " outside the grid";
                // Tiles are stored row by row after the five header words: with 10 columns, row 2
                // and column 3 is tile 23, whose range starts at grid + 5 + 46.
                const std::uint32_t at = grid + 5 + 2 * (row * cols + col);
                const auto lo = static_cast<std::uint32_t>(t[at]), hi = static_cast<std::uint32_t>(t[at + 1]);
                for (std::uint32_t k = 0; k < count; ++k) {
                    const float dx = px - t[first + 2 * k], dy = py - t[first + 2 * k + 1];
                    // The range is half open and may also hold dabs that miss this pixel; what
                    // must not happen is that a dab which reaches the pixel is left out.
                    if (std::sqrt(dx * dx + dy * dy) <= r)
                        ASSERT_TRUE(k >= lo && k < hi) << c.name << " pixel " << x << "," << y << " dab " << k
                                                       << " outside [" << lo << ", " << hi << ")";
                }
            }
    }
}

}  // namespace
}  // namespace zorva::gpu::render::masks_twin_test
