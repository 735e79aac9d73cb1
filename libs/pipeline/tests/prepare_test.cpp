/*
 * Checks which blurred planes the settings ask for, at what radius, and how prepare() builds and
 * reuses them. plane_sigmas() is tested alone first; then prepare() runs with a Planes object that
 * the caller owns and that carries planes from one run to the next. Reuse is proved by comparing
 * pointers, rebuilt content by exact equality with the functions that make it. The last test
 * starts itself again in a child process to read the profiling lines.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "rerun_child.h"
#include "zorva/pipeline/local/airlight.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/local/prepare.h"
#include "zorva/pipeline/plan.h"
#include "zorva/raster/blur.h"

namespace ds = zorva::develop::settings;
using zorva::pipeline::Plan;
using zorva::pipeline::Prepared;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using namespace zorva::pipeline::local;

// A namespace of its own: batch-mates have their own W, H and plan helpers.
namespace prepare_test {
namespace {

constexpr std::uint32_t W = 120, H = 80;

// Each call returns a new image with the same pixels, so a second call stands for another input
// image without changing any expected value.
std::shared_ptr<const RgbImage> picture() {
    return std::make_shared<const RgbImage>(RgbImage::from_fn(W, H, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{0.2f + 0.15f * std::sin(fx * 0.2f), 0.25f + 0.1f * std::cos(fy * 0.15f), 0.15f + 0.001f * fx};
    }));
}

// Fills in a Plan by hand instead of calling plan(), so its keys keep their defaults. The radii in
// these tests follow the last argument of prepare(), which is often not this plan's scale.
Plan plan_for(const ds::DevelopSettings& d) {
    Plan p;
    p.settings = std::make_shared<const ds::DevelopSettings>(d);
    p.frame = zorva::pipeline::geometry::Frame::with_lens(W, H, d, true, std::nullopt);
    p.render_width = W;
    p.render_height = H;
    p.scale = W;
    return p;
}

ds::Mask mask_with(void (*set)(ds::LocalAdjustments&)) {
    ds::Mask m;
    m.visible = false;  // hidden masks still ask for planes
    set(m.adjust);
    return m;
}

TEST(PlaneSigmas, RadiiFollowTheScale) {
    ds::DevelopSettings shadows;
    shadows.light.shadows = 20;
    // The base radius is 0.006 of the scale without the flag, 4000 * 0.006 = 24, and 0.015 with
    // it, giving 60. The median stays at 6 either way.
    auto sig = plane_sigmas(shadows, false, 4000);
    EXPECT_EQ(sig.base, 24.0f);
    EXPECT_EQ(sig.median, 6u);
    sig = plane_sigmas(shadows, true, 4000);
    EXPECT_EQ(sig.base, 60.0f);
    EXPECT_EQ(sig.median, 6u);
    ds::DevelopSettings first = shadows;
    first.process.number = 1;
    // Process 1 has no median, while its base radius is unchanged.
    EXPECT_EQ(plane_sigmas(first, false, 4000).median, 0u);
    EXPECT_EQ(plane_sigmas(first, false, 4000).base, 24.0f);
    // The median is held to 24.
    EXPECT_EQ(plane_sigmas(shadows, true, 40000).median, 24u);

    // Nothing asked: no planes, no median.
    EXPECT_EQ(plane_sigmas(ds::DevelopSettings{}, false, 4000), PlaneSigmas{});

    // Every plane at its minimum radius.
    ds::DevelopSettings all;
    all.light.highlights = -10;
    all.effects.clarity = 5;
    all.effects.texture = 5;
    all.effects.dehaze = 5;
    all.detail.sharpen_amount = 40;
    all.masks.push_back(mask_with([](ds::LocalAdjustments& a) { a.moire = 10; }));
    // At scale 10 the shares fall far below a pixel, 0.006 * 10 = 0.06 for the base, so the lower
    // limits show: 0.6 for texture and sharpen, 1 for the others. The median has no such limit and
    // drops to 0.
    sig = plane_sigmas(all, false, 10);
    EXPECT_EQ(sig.base, 1.0f);
    EXPECT_EQ(sig.clarity, 1.0f);
    EXPECT_EQ(sig.dark, 1.0f);
    EXPECT_EQ(sig.chroma, 1.0f);
    EXPECT_EQ(sig.texture, 0.6f);
    EXPECT_EQ(sig.sharpen, 0.6f);
    EXPECT_EQ(sig.median, 0u);

    // What masks ask for.
    struct Case {
        const char* name;
        void (*set)(ds::LocalAdjustments&);
        bool base, clarity, texture, dark, chroma;
    };
    // Default settings ask for nothing, as checked above, so each plane here is owed to the mask.
    // Sign matters for some sliders: positive noise also needs chroma, and negative defringe needs
    // no plane. A NaN still counts as asked.
    const Case cases[] = {
        {"highlights", [](ds::LocalAdjustments& a) { a.highlights = 1; }, true, false, false, false, false},
        {"clarity", [](ds::LocalAdjustments& a) { a.clarity = -1; }, false, true, false, false, false},
        {"sharpness", [](ds::LocalAdjustments& a) { a.sharpness = 1; }, false, false, true, false, false},
        {"positive_noise", [](ds::LocalAdjustments& a) { a.noise = 1; }, false, false, true, false, true},
        {"negative_noise", [](ds::LocalAdjustments& a) { a.noise = -1; }, false, false, true, false, false},
        {"positive_defringe", [](ds::LocalAdjustments& a) { a.defringe = 1; }, false, false, true, false, false},
        {"negative_defringe", [](ds::LocalAdjustments& a) { a.defringe = -1; }, false, false, false, false, false},
        {"dehaze", [](ds::LocalAdjustments& a) { a.dehaze = 1; }, false, false, false, true, false},
        {"nan_shadows", [](ds::LocalAdjustments& a) { a.shadows = std::nan(""); }, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        ds::DevelopSettings d;
        d.masks.push_back(mask_with(c.set));
        const auto s = plane_sigmas(d, false, 1000);
        EXPECT_EQ(s.base.has_value(), c.base) << c.name;
        EXPECT_EQ(s.clarity.has_value(), c.clarity) << c.name;
        EXPECT_EQ(s.texture.has_value(), c.texture) << c.name;
        EXPECT_EQ(s.dark.has_value(), c.dark) << c.name;
        EXPECT_EQ(s.chroma.has_value(), c.chroma) << c.name;
    }
}

TEST(Prepare, NothingAskedGivesOnlyLogLuminance) {
    Planes planes;
    const ds::DevelopSettings d;
    const auto img = picture();
    const Prepared p = prepare(img, d, plan_for(d), false, planes, nullptr, W);
    ASSERT_TRUE(p.log_l);
    // With no base asked for, base is the log luminance plane itself, not a copy, so users of base
    // need no null check in this case.
    EXPECT_EQ(p.base.get(), p.log_l.get());
    EXPECT_FALSE(p.clarity || p.texture || p.sharpen || p.dark || p.chroma);
    EXPECT_EQ(p.airlight, 1.0f);
    EXPECT_TRUE(p.masks.empty());
    EXPECT_EQ(p.image.get(), img.get());
    EXPECT_EQ(*p.log_l, log_lum(*img));
}

TEST(Prepare, SharpenTakesTheTexturePlaneAtTheSameRadius) {
    ds::DevelopSettings d;
    d.effects.texture = 30;
    d.detail.sharpen_amount = 40;
    d.detail.sharpen_radius = 1;
    Planes planes;
    const Prepared p = prepare(picture(), d, plan_for(d), false, planes, nullptr, 1000);
    ASSERT_TRUE(p.texture);
    // At radius 1 both blurs come out the same, so one plane serves both; radius 2 needs its own.
    // The second run gets fresh Planes so that nothing carries over from the first.
    EXPECT_EQ(p.sharpen.get(), p.texture.get());
    d.detail.sharpen_radius = 2;
    Planes others;
    const Prepared q = prepare(picture(), d, plan_for(d), false, others, nullptr, 1000);
    ASSERT_TRUE(q.sharpen);
    EXPECT_NE(q.sharpen.get(), q.texture.get());
}

TEST(Prepare, DarkPlaneCarriesItsAirlight) {
    ds::DevelopSettings d;
    d.effects.dehaze = 40;
    Planes planes;
    const Prepared p = prepare(picture(), d, plan_for(d), false, planes, nullptr, W);
    ASSERT_TRUE(p.dark);
    EXPECT_EQ(p.airlight, airlight_of(airlight_samples(*p.dark)));
    // The radius is 0.02 * 120 = 2.4 pixels, above the minimum of 1. The comparison is exact, so a
    // change in how the blur or its radius is computed shows up here.
    EXPECT_EQ(*p.dark, zorva::raster::gaussian(dark_plane(*p.image), std::max(0.02f * W, 1.0f)));
}

// Asks for every kind of plane at once. Sharpen radius 2 keeps that plane apart from the texture
// plane, and the moire of the mask is what asks for chroma.
ds::DevelopSettings everything() {
    ds::DevelopSettings d;
    d.light.highlights = -30;
    d.effects.clarity = 20;
    d.effects.texture = 20;
    d.effects.dehaze = 20;
    d.detail.sharpen_amount = 40;
    d.detail.sharpen_radius = 2;
    ds::Mask m;
    m.adjust.moire = 20;
    ds::MaskComponent c;
    ds::RadialShape r;
    r.center = {0.5, 0.5};
    r.rx = r.ry = 0.3;
    c.shape = ds::MaskShape{r};
    m.components.push_back(c);
    d.masks.push_back(m);
    return d;
}

TEST(Prepare, SecondRunReusesEveryPlane) {
    const ds::DevelopSettings d = everything();
    const Plan plan = plan_for(d);
    const auto img = picture();
    Planes planes;
    const Prepared a = prepare(img, d, plan, false, planes, nullptr, 1000);
    const Prepared b = prepare(img, d, plan, false, planes, nullptr, 1000);
    for (const auto& [x, y] : {std::pair{a.base, b.base}, {a.log_l, b.log_l}, {a.clarity, b.clarity},
                               {a.texture, b.texture}, {a.sharpen, b.sharpen}, {a.dark, b.dark}}) {
        ASSERT_TRUE(x);
        EXPECT_EQ(x.get(), y.get());
    }
    EXPECT_EQ(a.chroma.get(), b.chroma.get());
    EXPECT_EQ(a.airlight, b.airlight);
    ASSERT_EQ(b.masks.size(), 1u);

    // Another noise reduction keeps the base, clarity and chroma planes only.
    planes.nr_key = 7;
    planes.linear_key = 9;
    // The linear key survives because the kept planes still belong to the same linear image; the
    // noise reduction key goes back to 0 along with the planes that depended on it.
    Planes kept = Planes::for_other_nr(std::move(planes));
    EXPECT_EQ(kept.nr_key, 0u);
    EXPECT_EQ(kept.linear_key, 9u);
    EXPECT_FALSE(kept.log_l || kept.texture || kept.sharpen || kept.dark);
    const auto other = picture();
    const Prepared c = prepare(other, d, plan, false, kept, nullptr, 1000);
    // These planes are reused although the image object is new, so prepare() does not notice a
    // changed input by itself: whoever changes it has to drop the stale planes first. The earlier
    // results are still held, so a rebuilt plane cannot land on an old address and pass for a
    // reused one.
    EXPECT_EQ(c.base.get(), a.base.get());
    EXPECT_EQ(c.clarity.get(), a.clarity.get());
    EXPECT_EQ(c.chroma.get(), a.chroma.get());
    EXPECT_NE(c.log_l.get(), a.log_l.get());
    EXPECT_NE(c.texture.get(), a.texture.get());
    EXPECT_NE(c.sharpen.get(), a.sharpen.get());
    EXPECT_NE(c.dark.get(), a.dark.get());
    // A new radius rebuilds that plane.
    const Prepared e = prepare(other, d, plan, false, kept, nullptr, 1200);
    EXPECT_NE(e.clarity.get(), c.clarity.get());
}

TEST(Prepare, PlaneAtBuildsOnlyForANewKey) {
    Slot<std::uint32_t, Plane> slot;
    int builds = 0;
    const auto build = [&] {
        ++builds;
        // The fill value is the number of the build, so a plane's content tells which build made
        // it.
        return Plane::filled(2, 2, static_cast<float>(builds));
    };
    const auto a = plane_at(slot, 1u, build);
    const auto b = plane_at(slot, 1u, build);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(a.get(), b.get());
    const auto c = plane_at(slot, 2u, build);
    EXPECT_EQ(builds, 2);
    EXPECT_NE(c.get(), a.get());
    EXPECT_EQ((*a)(0, 0), 1.0f);  // the old plane lives on with its holders
}

// With ZORVA_PROFILE set, each built plane prints one line; a second run with the same
// planes prints only the masks' line. The switch is read once per process, so this runs in
// a child started with the variable set.
TEST(Prepare, ProfilingLinesOfBuiltPlanes) {
    // Only the child has this variable set. Without the branch the child would start a child of
    // its own, and so on.
    if (std::getenv("ZORVA_PREPARE_PROFILE_CHILD")) {
        const ds::DevelopSettings d = everything();
        const Plan plan = plan_for(d);
        const auto img = picture();
        Planes planes;
        prepare(img, d, plan, false, planes, nullptr, 1000);
        std::fputs("second\n", stderr);
        prepare(img, d, plan, false, planes, nullptr, 1000);
        // _exit does not flush stdio, hence the flush. It also skips the end of the test run, so
        // no closing report follows the profiling lines.
        std::fflush(stderr);
        ::_exit(0);
    }
    // A step's time and its large buffers.
    const std::string STEP_TAIL = R"(: \d+\.\d ms, allocated \d+\.\d MiB, peak \d+\.\d MiB\n)";
    const auto run = zorva_test::rerun_in_child("Prepare.ProfilingLinesOfBuiltPlanes",
                                                {{"ZORVA_PROFILE", ""}, {"ZORVA_PREPARE_PROFILE_CHILD", "1"}}, 2);
    const std::string& text = run.text;
    ASSERT_TRUE(run.ok) << text;
    const auto split = text.find("second\n");
    // Checked before the cut below: 7 is the length of the marker with its line break, and adding
    // it to npos would wrap round.
    ASSERT_NE(split, std::string::npos) << text;
    const std::string first = text.substr(0, split), second = text.substr(split + 7);
    for (const char* label : {"log_l", "chroma", "base", "clarity", "texture", "dehaze", "sharpen", "masks"}) {
        EXPECT_TRUE(std::regex_search(first, std::regex(std::string("(^|\n)    ") + label + STEP_TAIL)))
            << label << "\n" << first;
    }
    // A full match, not a search: any plane rebuilt in the second run would print a further line
    // and fail here.
    EXPECT_TRUE(std::regex_match(second, std::regex(std::string("    masks") + STEP_TAIL))) << second;
}

}  // namespace
}  // namespace prepare_test
