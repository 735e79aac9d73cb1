// The render driver: what a cached render reuses, deep renders, the HDR histogram, profiling
// lines, and whole renders of small pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>
#include <variant>

#include "rerun_child.h"
#include "settings_handle.h"
#include "zorva/pipeline/plan.h"
#include "zorva/base/large_pages.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace ds = zorva::develop::settings;
namespace visualize = zorva::pipeline::visualize;
using namespace zorva::pipeline;
using zorva::raster::Histogram;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

std::shared_ptr<const RgbImage> source_image(std::size_t w = 64, std::size_t h = 48) {
    return std::make_shared<const RgbImage>(RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{0.05f + 0.3f * (0.5f + 0.5f * std::sin(fx * 0.3f)), 0.08f + 0.25f * (0.5f + 0.5f * std::cos(fy * 0.2f)),
                   0.04f + 0.003f * (fx + fy)};
    }));
}

using zorva_test::handle;

RenderRequest request(std::uint64_t w = 64, std::uint64_t h = 48) {
    RenderRequest r;
    r.width = w;
    r.height = h;
    return r;
}

TEST(Render, ZeroSizeRequestGivesOnePixel) {
    const auto src = source_image();
    const Rendered r = render(*src, SourceInfo{}, handle({}), request(0, 0));
    EXPECT_EQ(r.image.width(), 1u);
    EXPECT_EQ(r.image.height(), 1u);
    EXPECT_EQ(r.histogram.total, 1u);
}

// Which stages a second cached render takes from the cache, seen through the images the
// cache entry holds afterwards: the same shared image is a reused stage.
TEST(Render, CachedRendersReuseTheirStages) {
    const auto src = source_image();
    const SourceInfo info;
    ds::DevelopSettings d;
    d.effects.clarity = 30;
    d.detail.nr_color = 25;
    const RenderRequest req = request();
    StageCache cache(2);
    const auto entry = [&](const ds::DevelopSettings& s, const std::shared_ptr<const RgbImage>& image) {
        const Plan p = plan(*image, info, handle(s), req);
        auto e = cache.lookup(p.sample_key, image);
        EXPECT_TRUE(e.has_value());
        return *e;
    };
    const Rendered first = render_cached(src, info, handle(d), req, &cache);
    const CacheEntry e1 = entry(d, src);
    ASSERT_TRUE(e1.planes.clarity && e1.planes.log_l && e1.nr);

    // The same settings and source: every stage is reused, the picture is the same.
    const Rendered again = render_cached(src, info, handle(d), req, &cache);
    const CacheEntry e2 = entry(d, src);
    EXPECT_EQ(e2.sampled, e1.sampled);
    EXPECT_EQ(e2.nr, e1.nr);
    EXPECT_EQ(e2.planes.log_l, e1.planes.log_l);
    EXPECT_EQ(e2.planes.clarity->second, e1.planes.clarity->second);
    EXPECT_EQ(again.image, first.image);

    // Only the exposure: sample, noise reduction and planes reused; a brighter picture.
    ds::DevelopSettings brighter = d;
    brighter.light.exposure = 0.7;
    const Rendered lit = render_cached(src, info, handle(brighter), req, &cache);
    const CacheEntry e3 = entry(brighter, src);
    EXPECT_EQ(e3.sampled, e1.sampled);
    EXPECT_EQ(e3.nr, e1.nr);
    EXPECT_EQ(e3.planes.log_l, e1.planes.log_l);
    EXPECT_EQ(e3.planes.clarity->second, e1.planes.clarity->second);
    EXPECT_GT(lit.image.at(10, 10).g, first.image.at(10, 10).g);

    // Only the colour noise reduction: the sample is reused, noise reduction runs again, and
    // the planes that do not depend on it are kept (a render that is not exact).
    ds::DevelopSettings noisier = brighter;
    noisier.detail.nr_color = 60;
    render_cached(src, info, handle(noisier), req, &cache);
    const CacheEntry e4 = entry(noisier, src);
    EXPECT_EQ(e4.sampled, e1.sampled);
    EXPECT_NE(e4.nr, e1.nr);
    EXPECT_NE(e4.planes.log_l, e1.planes.log_l);
    EXPECT_EQ(e4.planes.clarity->second, e1.planes.clarity->second);

    // An equal-pixel but other shared source reuses nothing.
    const auto twin = std::make_shared<const RgbImage>(*src);
    const Rendered other = render_cached(twin, info, handle(noisier), req, &cache);
    const CacheEntry e5 = entry(noisier, twin);
    EXPECT_NE(e5.sampled, e4.sampled);
    EXPECT_NE(e5.nr, e4.nr);
    EXPECT_NE(e5.planes.clarity->second, e4.planes.clarity->second);
    EXPECT_EQ(*e5.sampled, *e4.sampled);
}

// A render told to stop gives nothing, and what it leaves in the view's cache is only whole
// stages: the next render through that cache draws the same picture as a fresh one.
TEST(Render, ACancelledRenderGivesNothingAndLeavesNoHalfMadeStage) {
    const auto src = source_image(1200, 800);
    const SourceInfo info;
    ds::DevelopSettings d;
    d.effects.clarity = 30;
    d.effects.texture = 20;
    d.detail.nr_luminance = 30;
    d.detail.nr_color = 25;
    const RenderRequest req = request(1200, 800);
    const auto settings = handle(d);
    const auto reference = [&] {
        StageCache fresh(2);
        return render_cached(src, info, settings, req, &fresh).image;
    }();

    zorva::base::CancelFlag cancel{true};
    StageCache cache(2);
    EXPECT_FALSE(render_unless_cancelled(src, info, settings, req, &cache, cancel));
    EXPECT_FALSE(render_unless_cancelled(src, info, settings, req, nullptr, cancel));
    EXPECT_EQ(cache.size(), 0u);
    cancel = false;
    const auto whole = render_unless_cancelled(src, info, settings, req, &cache, cancel);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->image, reference);
    EXPECT_EQ(cache.size(), 1u);

    // Stopped at points through the render.
    const auto t0 = std::chrono::steady_clock::now();
    {
        StageCache timing(2);
        (void)render_cached(src, info, settings, req, &timing);
    }
    const auto uncancelled = std::chrono::steady_clock::now() - t0;
    int cancelled = 0;
    for (int percent = 5; percent < 100; percent += 10) {
        SCOPED_TRACE(percent);
        StageCache view(2);
        zorva::base::CancelFlag flag{false};
        std::jthread setter([&] {
            std::this_thread::sleep_for(uncancelled * percent / 100);
            flag = true;
        });
        const auto r = render_unless_cancelled(src, info, settings, req, &view, flag);
        setter.join();
        if (r) {
            EXPECT_EQ(r->image, reference);
        } else {
            ++cancelled;
        }
        EXPECT_EQ(render_cached(src, info, settings, req, &view).image, reference);
    }
    EXPECT_GT(cancelled, 0);
}

TEST(Render, ExactRendersRebuildPlanesAfterANoiseChange) {
    const auto src = source_image();
    ds::DevelopSettings d;
    d.effects.clarity = 30;
    d.detail.nr_color = 25;
    RenderRequest req = request();
    req.exact = true;
    StageCache cache(2);
    render_cached(src, SourceInfo{}, handle(d), req, &cache);
    const Plan p = plan(*src, SourceInfo{}, handle(d), req);
    const auto before = cache.lookup(p.sample_key, src)->planes.clarity->second;
    d.detail.nr_color = 60;
    render_cached(src, SourceInfo{}, handle(d), req, &cache);
    const auto after = cache.lookup(p.sample_key, src);
    EXPECT_NE(after->planes.clarity->second, before);
    EXPECT_EQ(after->planes.nr_key, plan(*src, SourceInfo{}, handle(d), req).nr_key);
}

ds::DevelopSettings with_mask() {
    ds::DevelopSettings d;
    ds::RadialShape s;
    s.center = {0.5, 0.5};
    s.rx = s.ry = 0.3;
    ds::MaskComponent c;
    c.shape = ds::MaskShape{s};
    ds::Mask m;
    m.id = 3;
    m.components.push_back(c);
    m.adjust.exposure = 1;
    d.masks.push_back(m);
    return d;
}

TEST(Render, DeepRendersDrawNoOverlayAndKeepTheWindow) {
    const auto src = source_image();
    const auto d = handle(with_mask());
    RenderRequest plain = request();
    plain.kind = OutputKind::Deep16;
    RenderRequest shown = plain;
    shown.overlay.kind = visualize::AllMasks{{255, 0, 0}, 80, visualize::MaskView::Color};
    const Rendered a = render(*src, SourceInfo{}, d, plain), b = render(*src, SourceInfo{}, d, shown);
    ASSERT_TRUE(a.deep && b.deep);
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(a.histogram.r, Histogram::of_srgb8(a.image).r);
    EXPECT_EQ(a.image, a.deep->to_rgba8());
    // Without the 8-bit copy: the same samples and histogram, no picture.
    RenderRequest bare = plain;
    bare.picture = false;
    const Rendered c = render(*src, SourceInfo{}, d, bare);
    ASSERT_TRUE(c.deep);
    EXPECT_TRUE(c.deep->samples == a.deep->samples);
    EXPECT_TRUE(c.image.get().empty());
    for (const auto bins : {&Histogram::r, &Histogram::g, &Histogram::b, &Histogram::luma})
        EXPECT_EQ(c.histogram.*bins, a.histogram.*bins);
    EXPECT_EQ(c.histogram.total, a.histogram.total);
    RenderRequest windowed = plain;
    windowed.window = PixelWindow{50, 40, 30, 30};  // clamped to 14 × 8
    const Rendered w = render(*src, SourceInfo{}, d, windowed);
    EXPECT_EQ(w.image.width(), 14u);
    EXPECT_EQ(w.image.height(), 8u);
    EXPECT_EQ(w.deep->width, 14u);
}

TEST(Render, MaskOverlays) {
    const auto src = source_image();
    const auto d = handle(with_mask());
    const Rendered plain = render(*src, SourceInfo{}, d, request());
    RenderRequest missing = request();
    missing.overlay.kind = visualize::SingleMask{{255, 0, 0}, 80, visualize::MaskView::Color, 9};
    EXPECT_EQ(render(*src, SourceInfo{}, d, missing).image, plain.image);
    RenderRequest named = missing;
    std::get<visualize::SingleMask>(named.overlay.kind).id = 3;
    const Rendered shown = render(*src, SourceInfo{}, d, named);
    EXPECT_NE(shown.image.at(32, 24), plain.image.at(32, 24));  // inside the mask
    EXPECT_EQ(shown.histogram.r, plain.histogram.r);  // taken before the overlay
}

// A "lut:" profile is what the request's set holds under its name: none renders as no
// profile, and the deep output takes the same table.
TEST(Render, LutProfilesComeFromTheRequestsSet) {
    const auto src = source_image();
    ds::DevelopSettings d;
    d.profile.id = "lut:invert";
    lut::Lut3d invert;
    invert.size = 2;
    for (int i = 0; i < 8; ++i)
        invert.data.push_back({static_cast<float>(1 - (i & 1)), static_cast<float>(1 - ((i >> 1) & 1)),
                               static_cast<float>(1 - (i >> 2))});
    const Rendered plain = render(*src, SourceInfo{}, handle({}), request());
    EXPECT_EQ(render(*src, SourceInfo{}, handle(d), request()).image, plain.image);
    RenderRequest with = request();
    with.luts = std::make_shared<const lut::LutSet>(lut::LutSet{}.with("lut:other", invert));
    EXPECT_EQ(render(*src, SourceInfo{}, handle(d), with).image, plain.image);
    with.luts = std::make_shared<const lut::LutSet>(with.luts->with("lut:invert", invert));
    const Rendered inverted = render(*src, SourceInfo{}, handle(d), with);
    const auto a = plain.image.at(10, 10), b = inverted.image.at(10, 10);
    EXPECT_NEAR(int{a.r} + int{b.r}, 255, 2);
    EXPECT_NEAR(int{a.g} + int{b.g}, 255, 2);
    with.kind = OutputKind::Deep16;
    RenderRequest deep_plain = request();
    deep_plain.kind = OutputKind::Deep16;
    EXPECT_NE(render(*src, SourceInfo{}, handle(d), with).deep->samples,
              render(*src, SourceInfo{}, handle(d), deep_plain).deep->samples);
}

// A caller that gives its image up gets the same pictures: plain, deep, and with the HDR range
// overlay, which reads the image again at the end (so that one keeps it to the end). The image
// is freed by the render when the caller's was the last reference.
TEST(Render, ARenderThatTakesTheImageDrawsTheSamePictures) {
    ds::DevelopSettings d;
    d.detail.nr_color = 25;
    d.hdr().enabled = true;
    struct Case {
        const char* name;
        void (*change)(RenderRequest&);
    };
    const Case cases[] = {
        {"plain", [](RenderRequest&) {}},
        {"deep", [](RenderRequest& r) { r.kind = OutputKind::Deep16; }},
        {"hdr_range_overlay", [](RenderRequest& r) { r.overlay = visualize::Overlay{visualize::HdrRange{}}; }},
    };
    for (const Case& c : cases) {
        RenderRequest r = request();
        c.change(r);
        const auto kept = source_image();
        const Rendered expected = render(*kept, SourceInfo{}, handle(d), r);
        auto given = source_image();
        const std::weak_ptr<const RgbImage> seen = given;
        const Rendered got = render_releasing(std::move(given), SourceInfo{}, handle(d), r);
        EXPECT_TRUE(seen.expired()) << c.name;
        EXPECT_EQ(got.image, expected.image) << c.name;
        EXPECT_EQ(got.deep.has_value(), expected.deep.has_value()) << c.name;
        if (got.deep && expected.deep) EXPECT_TRUE(got.deep->samples == expected.deep->samples) << c.name;
    }
}

// A full-size render of pixels handed over works on them: it allocates at least one
// picture's worth less than the same render from a released shared source, which copies.
TEST(Render, HandedOverSourceAtItsOwnSizeIsNotCopied) {
    const RgbImage image = RgbImage::from_fn(1024, 768, [](std::size_t x, std::size_t y) {
        return Rgb{0.001f * static_cast<float>(x % 500), 0.3f, 0.001f * static_cast<float>(y % 400)};
    });
    RenderRequest r;
    r.width = image.width();
    r.height = image.height();
    r.exact = true;
    r.kind = OutputKind::Deep16;
    const auto allocated = [] { return zorva::base::large_buffer_use().allocated; };
    const std::uint64_t a0 = allocated();
    const Rendered released = render_releasing(std::make_shared<const RgbImage>(image), SourceInfo{}, handle({}), r);
    const std::uint64_t a1 = allocated();
    const Rendered owned = render_owned(image, SourceInfo{}, handle({}), r);
    const std::uint64_t a2 = allocated();
    EXPECT_GE(static_cast<std::int64_t>(a1 - a0) - static_cast<std::int64_t>(a2 - a1),
              static_cast<std::int64_t>(image.pixel_count() * sizeof(Rgb)));
    ASSERT_TRUE(released.deep && owned.deep);
    EXPECT_TRUE(released.deep->samples == owned.deep->samples);
}

TEST(Render, HdrHistogramOnlyForWholeExactUnproofedDisplayRenders) {
    const auto src = source_image();
    ds::DevelopSettings hdr;
    hdr.hdr().enabled = true;
    RenderRequest good = request(640, 480);
    good.exact = true;
    struct Case {
        const char* name;
        bool hdr_on;
        void (*change)(RenderRequest&);
        bool expected;
    };
    const Case cases[] = {
        {"whole_exact_display", true, [](RenderRequest&) {}, true},
        {"hdr_off", false, [](RenderRequest&) {}, false},
        {"windowed", true, [](RenderRequest& r) { r.window = PixelWindow{0, 0, 10, 10}; }, false},
        {"proofed", true, [](RenderRequest& r) { r.proof = output::Proof{}; }, false},
        {"not_exact", true, [](RenderRequest& r) { r.exact = false; }, false},
        {"deep", true, [](RenderRequest& r) { r.kind = OutputKind::DeepFloat; }, false},
    };
    for (const Case& c : cases) {
        RenderRequest r = good;
        c.change(r);
        const auto h = hdr_histogram(*src, SourceInfo{}, handle(c.hdr_on ? hdr : ds::DevelopSettings{}), r);
        EXPECT_EQ(h.has_value(), c.expected) << c.name;
        if (h) {
            ASSERT_TRUE(h->hdr.has_value()) << c.name;
            EXPECT_EQ(h->hdr->stops, 5.0f);
            EXPECT_EQ(h->total, 384u * 288u);  // 640 × 480 scaled to 384 on the long side
        }
    }
}

// The default develop of a grey ramp stays grey and rises from left to right.
TEST(Render, GreyRampStaysNeutralAndMonotone) {
    const auto ramp = std::make_shared<const RgbImage>(RgbImage::from_fn(64, 8, [](std::size_t x, std::size_t) {
        const float v = 0.002f * std::exp2(static_cast<float>(x) / 6.0f);
        return Rgb{v, v, v};
    }));
    const Rendered r = render(*ramp, SourceInfo{}, handle({}), request(64, 8));
    int last = -1;
    for (std::size_t x = 0; x < 64; ++x) {
        const auto px = r.image.at(x, 4);
        EXPECT_LE(std::abs(px.r - px.g), 1) << x;
        EXPECT_LE(std::abs(px.b - px.g), 1) << x;
        EXPECT_GE(static_cast<int>(px.g), last) << x;
        last = px.g;
    }
    EXPECT_GT(last, 200);
}

// Measures of a rendered picture for the section table below.
struct Look {
    double mean = 0;    // mean of all channels
    double spread = 0;  // standard deviation of the green channel
    double warmth = 0;  // mean red minus mean blue
    double chroma = 0;  // mean of max − min channel
    double green = 0;   // mean green minus the mean of red and blue
    double corner = 0;  // mean green of the four corner pixels minus the centre's
};

Look look(const zorva::raster::Rgba8Image& p) {
    Look l;
    double g2 = 0, n = 0;
    for (const auto& px : p.pixels()) {
        l.mean += (px.r + px.g + px.b) / 3.0;
        l.warmth += px.r - px.b;
        l.chroma += std::max({px.r, px.g, px.b}) - std::min({px.r, px.g, px.b});
        l.green += px.g - (px.r + px.b) / 2.0;
        g2 += static_cast<double>(px.g) * px.g;
        l.spread += px.g;
        ++n;
    }
    l.mean /= n;
    l.warmth /= n;
    l.chroma /= n;
    l.green /= n;
    l.spread /= n;
    l.spread = std::sqrt(std::max(g2 / n - l.spread * l.spread, 0.0));
    const std::size_t w = p.width(), h = p.height();
    l.corner = (p.at(0, 0).g + p.at(w - 1, 0).g + p.at(0, h - 1).g + p.at(w - 1, h - 1).g) / 4.0 - p.at(w / 2, h / 2).g;
    return l;
}

// One render per develop section moved off its default, against the default render of the
// same 64 × 48 source: the direction each control must move the picture.
TEST(Render, EachSectionMovesThePictureItsWay) {
    const auto src = source_image();
    const Look base = look(render(*src, SourceInfo{}, handle({}), request()).image);
    struct Case {
        const char* name;
        void (*set)(ds::DevelopSettings&);
        bool (*holds)(const Look& base, const Look& got);
    };
    const Case cases[] = {
        {"exposure_brightens", [](ds::DevelopSettings& d) { d.light.exposure = 1; },
         [](const Look& b, const Look& g) { return g.mean > b.mean + 20; }},
        {"contrast_spreads", [](ds::DevelopSettings& d) { d.light.contrast = 80; },
         [](const Look& b, const Look& g) { return g.spread > b.spread + 2; }},
        // The source is mostly mid-tones: shadows and blacks move its mean a little.
        {"shadows_lift", [](ds::DevelopSettings& d) { d.light.shadows = 100; },
         [](const Look& b, const Look& g) { return g.mean > b.mean + 0.2; }},
        {"blacks_lower", [](ds::DevelopSettings& d) { d.light.blacks = -100; },
         [](const Look& b, const Look& g) { return g.mean < b.mean - 0.2; }},
        {"warmer_white_balance", [](ds::DevelopSettings& d) {
             d.wb.mode = ds::WbMode::Custom;
             d.wb.temp = 8000;
         },
         [](const Look& b, const Look& g) { return g.warmth > b.warmth + 5; }},
        {"tint_towards_magenta", [](ds::DevelopSettings& d) {
             d.wb.mode = ds::WbMode::Custom;
             d.wb.tint = 60;
         },
         [](const Look& b, const Look& g) { return g.green < b.green - 3; }},
        {"saturation_adds_chroma", [](ds::DevelopSettings& d) { d.color.saturation = 60; },
         [](const Look& b, const Look& g) { return g.chroma > b.chroma + 5; }},
        {"desaturation_removes_it", [](ds::DevelopSettings& d) { d.color.saturation = -100; },
         [](const Look& b, const Look& g) { return g.chroma < 2 && b.chroma > 10; }},
        {"black_and_white", [](ds::DevelopSettings& d) { d.treatment = ds::Treatment::Bw; },
         [](const Look&, const Look& g) { return g.chroma < 2; }},
        {"dark_vignette", [](ds::DevelopSettings& d) { d.vignette().amount = -100; },
         [](const Look& b, const Look& g) { return g.corner < b.corner - 10; }},
        {"lighter_curve", [](ds::DevelopSettings& d) { d.curve.lights = 80; },
         [](const Look& b, const Look& g) { return g.mean > b.mean + 2; }},
        {"grain_adds_texture", [](ds::DevelopSettings& d) {
             d.grain().amount = 100;
             d.grain().size = 10;
         },
         [](const Look& b, const Look& g) { return g.spread > b.spread + 0.5 && std::fabs(g.mean - b.mean) < 3; }},
        {"grading_shadows_blue", [](ds::DevelopSettings& d) { d.grading().shadows = {240, 80, 0}; },
         [](const Look& b, const Look& g) { return g.warmth < b.warmth - 2; }},
        {"calibration_shadow_tint_magenta", [](ds::DevelopSettings& d) { d.calibration().shadows_tint = 100; },
         [](const Look& b, const Look& g) { return g.green < b.green - 1; }},
    };
    for (const Case& c : cases) {
        ds::DevelopSettings d;
        c.set(d);
        const Look got = look(render(*src, SourceInfo{}, handle(d), request()).image);
        EXPECT_TRUE(c.holds(base, got)) << c.name << ": mean " << got.mean << " (" << base.mean << "), spread "
                                        << got.spread << " (" << base.spread << "), warmth " << got.warmth << " ("
                                        << base.warmth << "), chroma " << got.chroma << " (" << base.chroma
                                        << "), green " << got.green << " (" << base.green << "), corner " << got.corner
                                        << " (" << base.corner << ")";
    }
}

// The light section on flat greys, against values worked out by hand from the two tone
// curves (contrast c, whites w and blacks b in hundredths; a grey stays grey, and its byte is
// 255 × the sRGB curve of the curve's value v, rounded).
// Raw sources: e = k·log2(Y/0.18) (k = 1 + 0.55c, or 1 + 0.4c below 0), l_w = 0.18·2^(2.9 −
// 1.6w), g = 1 + 0.18/l_w, x = g·0.18·2^e, v = min(x(1 + x/l_w²)/(1 + x), 1), lifted by 0.03b
// above 0 or pressed by the soft knee below.
// Other sources: in x = Y^(1/2.2) the contrast bends around 0.18^(1/2.2) by
// (1 − (2x − 1)²)·0.35c·(x − pivot), blacks act below 0.45, and v = u^2.2: the identity at
// the defaults.
TEST(Render, LightSectionOnFlatGreysGivesTheHandWorkedBytes) {
    struct Case {
        const char* name;
        bool raw;
        float grey;
        double exposure, contrast, whites, blacks;
        int byte;
    };
    const Case cases[] = {
        {"raw_mid_grey", true, 0.18f, 0, 0, 0, 0, 120},              // v 0.18868, 120.26
        {"raw_exposure_one_stop", true, 0.18f, 1, 0, 0, 0, 161},     // x at e = 1: v 0.35545, 160.80
        {"raw_contrast_keeps_mid_grey", true, 0.18f, 0, 50, 0, 0, 120},
        {"raw_two_stops_up", true, 0.72f, 0, 0, 0, 0, 211},          // v 0.65277, 211.20
        {"raw_contrast_lifts_two_stops_up", true, 0.72f, 0, 50, 0, 0, 244},  // k 1.275: v 0.90505, 244.05
        {"raw_whites_clip_two_stops_up", true, 0.72f, 0, 0, 50, 0, 255},     // l_w 0.7740: v 1
        {"raw_deep_shadow", true, 0.02f, 0, 0, 0, 0, 41},            // v 0.022455, 41.29
        {"raw_blacks_lower_it", true, 0.02f, 0, 0, 0, -50, 17},      // knee q 0.0175: v 0.005534, 16.83
        {"raw_blacks_raise_it", true, 0.02f, 0, 0, 0, 50, 54},       // 0.015 + 0.985 v: v 0.037118, 54.18
        {"mid_grey_unchanged", false, 0.18f, 0, 0, 0, 0, 118},       // v 0.18, 117.65
        {"exposure_doubles", false, 0.18f, 1, 0, 0, 0, 162},         // v 0.36, 161.73
        {"contrast_lifts_half", false, 0.5f, 0, 50, 0, 0, 197},      // u 0.76708: v 0.55815, 196.97
        {"negative_contrast_lowers_half", false, 0.5f, 0, -50, 0, 0, 178},  // v 0.44532, 178.02
        {"deep_shadow_unchanged", false, 0.02f, 0, 0, 0, 0, 39},     // v 0.02, 38.68
        {"blacks_lower_it", false, 0.02f, 0, 0, 0, -50, 27},         // q 0.06: v 0.011132, 27.27
        {"blacks_raise_it", false, 0.02f, 0, 0, 0, 50, 47},          // u + 0.05 r (1 − u): v 0.028144, 46.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceInfo info;
        info.raw = c.raw;
        const RgbImage grey = RgbImage::filled(64, 48, Rgb{c.grey, c.grey, c.grey});
        ds::DevelopSettings d;
        d.light.exposure = c.exposure;
        d.light.contrast = c.contrast;
        d.light.whites = c.whites;
        d.light.blacks = c.blacks;
        const Rendered r = render(grey, info, handle(d), request());
        for (const auto& px : r.image.pixels()) {
            ASSERT_EQ(px.r, c.byte);
            ASSERT_EQ(px.g, c.byte);
            ASSERT_EQ(px.b, c.byte);
        }
    }
}

// A dark vignette (amount −100, midpoint 50, feather 50, roundness 0) on a flat grey 0.18 of a
// display-referred source, 64 × 48, worked out by hand: the frame's aspect 4/3 mixed halfway
// gives the scales 7/6 across and 7/8 down, so u = (2(x + ½)/64 − 1) and
// v = (2(y + ½)/48 − 1)·6/7; the distance √(u² + v²) goes through a smoothstep from 0.625 to
// 1.225, and the grey is multiplied by 1 − t.
TEST(Render, DarkVignetteOnAFlatGreyGivesTheHandWorkedBytes) {
    const RgbImage grey = RgbImage::filled(64, 48, Rgb{0.18f, 0.18f, 0.18f});
    ds::DevelopSettings d;
    d.vignette().amount = -100;
    const Rendered r = render(grey, SourceInfo{}, handle(d), request());
    struct Pixel {
        std::size_t x, y;
        int byte;
    };
    const Pixel pixels[] = {
        {32, 24, 118},  // distance 0.0237: untouched, 117.65
        {16, 12, 118},  // distance 0.6351: t 0.00083, 117.60
        {0, 24, 71},    // distance 0.9845: t 0.64689, 0.18 × 0.35311, 71.31
        {0, 0, 0},      // distance 1.2936: t 1, black
    };
    for (const Pixel& p : pixels) {
        const auto px = r.image.at(p.x, p.y);
        EXPECT_EQ(px.r, p.byte) << p.x << "," << p.y;
        EXPECT_EQ(px.g, p.byte) << p.x << "," << p.y;
        EXPECT_EQ(px.b, p.byte) << p.x << "," << p.y;
    }
}

// Point curves on a flat grey of a display-referred source whose sRGB value is 0.4 (linear
// 0.132868; its tone curve is the identity at the defaults): a curve through (0.4, 0.6) takes
// it to 0.6, byte 153; on the master curve every channel moves, on the red curve only red
// (green and blue stay 0.4, byte 102).
TEST(Render, PointCurvesOnAFlatGreyGiveTheHandWorkedBytes) {
    const float grey = 0.13286832f;
    const RgbImage image = RgbImage::filled(64, 48, Rgb{grey, grey, grey});
    const std::vector<zorva::geom::Point> lift{{0, 0}, {0.4, 0.6}, {1, 1}};
    struct Case {
        const char* name;
        bool master;
        zorva::raster::Rgba8 want;
    };
    const Case cases[] = {{"master", true, {153, 153, 153, 255}}, {"red_only", false, {153, 102, 102, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds::DevelopSettings d;
        (c.master ? d.curve.master : d.curve.red) = lift;
        const Rendered r = render(image, SourceInfo{}, handle(d), request());
        for (const auto& px : r.image.pixels()) ASSERT_EQ(px, c.want);
    }
}

// With ZORVA_PROFILE set the stage lines come in order; without it nothing is written. The
// switch is read once per process: both run in children.
TEST(Render, ProfilingLines) {
    if (std::getenv("ZORVA_RENDER_PROFILE_CHILD")) {
        const auto src = source_image();
        render(*src, SourceInfo{}, handle({}), request());
        RenderRequest deep = request();
        deep.kind = OutputKind::DeepFloat;
        render(*src, SourceInfo{}, handle({}), deep);
        std::fflush(stderr);
        ::_exit(0);
    }
    const auto on = zorva_test::rerun_in_child("Render.ProfilingLines",
                                               {{"ZORVA_PROFILE", ""}, {"ZORVA_RENDER_PROFILE_CHILD", "1"}}, 2);
    ASSERT_TRUE(on.ok) << on.text;
    // The driver's lines, without the prepare stage's own (four spaces).
    std::string driver;
    const std::regex line(R"(^  (\S[^:]*): \d+\.\d ms, allocated \d+\.\d MiB, peak \d+\.\d MiB$)");
    std::size_t start = 0;
    while (start < on.text.size()) {
        const std::size_t end = on.text.find('\n', start);
        const std::string l = on.text.substr(start, end - start);
        std::smatch m;
        if (std::regex_match(l, m, line)) driver += m[1].str() + ";";
        start = end == std::string::npos ? on.text.size() : end + 1;
    }
    EXPECT_EQ(driver, "sample;wb/spots/nr;prepare;finish;histogram;sample;wb/spots/nr;prepare;finish (deep);")
        << on.text;
    const auto off =
        zorva_test::rerun_in_child("Render.ProfilingLines", {{"ZORVA_PROFILE", std::nullopt}, {"ZORVA_RENDER_PROFILE_CHILD", "1"}}, 2);
    ASSERT_TRUE(off.ok);
    EXPECT_EQ(off.text, "");
}

}  // namespace
