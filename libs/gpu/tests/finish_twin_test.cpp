// The device's finish against the pipeline's finish::finish: the same prepared planes (made by
// the CPU prepare stage) and mask alphas uploaded, the same FinishParams, display bytes
// compared. The Nikon patch of libjxl-testdata is the photo the finish is held to; a
// landscape of full range (the first EXIF sample) reaches the colours and tones it lacks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "kernel_fixture.h"
#include "same_picture.h"
#include "zorva/gpu/params.h"
#include "zorva/gpu/render/finish.h"
#include "zorva/gpu/testing.h"
#include "zorva/pipeline/finish/finish.h"
#include "zorva/pipeline/local/prepare.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

namespace zorva::gpu::render {
namespace {

using namespace develop::settings;
using pipeline::Prepared;
using pipeline::finish::FinishParams;
using pipeline::output::OutputSpace;
using test::expect_same_picture;
using test::RenderRun;
using test::render_gpu;

// Size of most renders here; for_each_case loads its photos at twice this, 640 × 426, and reduces
// them. The odd height also makes the last band in BandsMeetWithoutASeam a short one.
constexpr std::uint32_t W = 320, H = 213;
// Everything both finishes take apart from the settings and the output space. A comparison hands
// one Render to both sides, so a difference between them comes from the finish and not from two
// preparations.
struct Render {
    pipeline::Plan plan;
    pipeline::SourceInfo source;
    Prepared pr;
};

// Runs the CPU's prepare stage on an image already at render size. With a view, the image stands
// for the window's content and is not cropped here; the view only tells the plan where that
// content lies in the larger frame.
Render prepare(const raster::RgbImage& img, const DevelopSettings& d, bool raw,
               const std::optional<pipeline::geometry::ViewWindow>& view = std::nullopt) {
    Render r;
    r.source.raw = raw;
    const auto w = static_cast<std::uint32_t>(img.width()), h = static_cast<std::uint32_t>(img.height());
    r.plan.settings = std::make_shared<const DevelopSettings>(d);
    r.plan.frame = pipeline::geometry::Frame::with_lens(w, h, d, true, std::nullopt);
    r.plan.frame.view = view;
    r.plan.render_width = w;
    r.plan.render_height = h;
    // Scale is the long edge of the whole frame, not of the window, so that effects sized by it do
    // not change when only a part is rendered. For WINDOW it is max(800, 560) = 800 although the
    // image is 320 wide; without a view it is 320.
    r.plan.scale = view ? std::max(view->full_w, view->full_h) : std::max(w, h);
    pipeline::local::Planes planes;
    r.pr = pipeline::local::prepare(std::make_shared<const raster::RgbImage>(img), d, r.plan, false, planes, nullptr,
                                    r.plan.scale);
    return r;
}

// Lays the planes end to end in one buffer, in the order given. Nothing in the buffer marks where
// one ends, so the caller has to pass on the offset of the second, as on_device does with
// sharp_off.
ctx::Buf upload_planes(std::initializer_list<const raster::Plane*> planes, const ctx::Gpu& gpu) {
    std::vector<float> v;
    for (const auto* p : planes) v.insert(v.end(), p->pixels().begin(), p->pixels().end());
    return gpu.upload(std::span<const float>(v));
}

using Features = std::array<std::uint32_t, params::FINISH_FEATURES.size()>;

// `features`, when given, gets the steps the block turns on.
std::vector<std::uint32_t> on_device(const Render& r, const DevelopSettings& d, OutputSpace space,
                                     std::uint32_t band_rows = 0, Features* features = nullptr,
                                     const ctx::Gpu& gpu = render_gpu()) {
    // Mirrors on the device what on_cpu gets from one call: gathers the parameters, uploads
    // whichever planes the prepare stage made, describes them in `planes`, and runs the finish.
    // All uploads go to `gpu`, the device the run is made on, so a caller can pick another one
    // with a single argument.
    const Prepared& pr = r.pr;
    const std::size_t w = pr.image->width(), h = pr.image->height(), n = w * h;
    const FinishParams p = FinishParams::make(d, r.plan, r.source, w, h, space, pr.scale, pr.airlight);
    std::vector<pipeline::finish::MaskTerms> terms;
    // One entry per mask in the order of pr.masks. The alphas are appended below in the same
    // order, which is all that ties a mask's terms to its alpha plane; reordering one loop alone
    // would apply adjustments through the wrong mask.
    for (const auto& m : pr.masks) terms.push_back(pipeline::finish::mask_terms(m.adjust));

    RenderRun run(gpu);
    const auto image = test::upload(*pr.image, gpu), log_l = test::upload(*pr.log_l, gpu), base = test::upload(*pr.base, gpu);
    // These stay empty for planes the settings did not call for. They are declared at function
    // scope because FinishInputs takes pointers into them, which must hold until the finish has
    // run.
    std::optional<ctx::Buf> clarity, texture, dark, masks;
    params::FinishPlanes planes;
    // The comma keeps the upload and its flag under the one condition, so the block does not
    // announce a plane that has no buffer.
    if (pr.clarity) clarity = test::upload(*pr.clarity, gpu), planes.clarity = true;
    if (pr.dark) dark = test::upload(*pr.dark, gpu), planes.dark = true;
    // Two different planes share the texture slot: texture first, then sharpen from element n on,
    // which is 68160 for 320 × 213. The test compares pointers, because prepare may hand out one
    // plane for both uses, and then a single copy is enough.
    if (pr.texture && pr.sharpen && pr.sharpen != pr.texture) {
        texture = upload_planes({pr.texture.get(), pr.sharpen.get()}, gpu);
        planes.has_sharp = true;
        planes.sharp_off = static_cast<std::uint32_t>(n);
    } else if (pr.texture || pr.sharpen) {
        // Here there is one plane to upload: texture alone, sharpen alone, or one plane serving as
        // both. It starts at the front of the buffer, so sharp_off keeps its default.
        texture = test::upload(pr.texture ? *pr.texture : *pr.sharpen, gpu);
        planes.has_sharp = pr.sharpen != nullptr;
    }
    // Set from the plane and not from the buffer: with sharpening alone the texture buffer exists
    // but holds the sharpen plane, and must not be taken for texture.
    planes.texture = pr.texture != nullptr;
    // Mask alphas and chroma share one buffer as well, alphas first and chroma last. Only a flag
    // is passed for chroma and no offset, so its place behind the last alpha is part of the layout
    // and the order of these appends matters.
    if (!pr.masks.empty() || pr.chroma) {
        std::vector<float> v;
        for (const auto& m : pr.masks) v.insert(v.end(), m.alpha.pixels().begin(), m.alpha.pixels().end());
        if (pr.chroma) {
            const auto c = test::floats(*pr.chroma);
            v.insert(v.end(), c.begin(), c.end());
            planes.chroma = true;
        }
        masks = gpu.upload(std::span<const float>(v));
    }
    // Packs parameters, mask terms and plane flags into the words the kernel reads. It comes after
    // all the uploads because `planes` has to be complete by then. A refusal is thrown, which ends
    // the running test with the block's own message.
    const auto block = params::finish_block(p, terms, planes);
    if (!block) throw std::runtime_error(block.error().message);
    if (features) *features = params::finish_features(block->words);
    // Takes the optional by reference, since the pointer it returns points inside it; a by-value
    // parameter would leave the pointer dangling. An absent plane becomes a null input.
    const auto opt = [](const std::optional<ctx::Buf>& b) { return b ? &*b : nullptr; };
    const FinishInputs in{&image, &log_l, &base, opt(clarity), opt(texture), opt(dark), opt(masks)};
    const ctx::Buf out = finish(run.cx(), *block, in, band_rows);
    const auto words = run.read(out);
    std::vector<std::uint32_t> px(words.size());
    // The run reads buffers back as floats, but each word here is a packed pixel. bit_cast keeps
    // the 32 bits as they are, where a conversion would round the number they happen to spell.
    std::transform(words.begin(), words.end(), px.begin(), [](float f) { return std::bit_cast<std::uint32_t>(f); });
    return px;
}

// The reference side: the pipeline's own finish on the same Render, returned in the form on_device
// uses, one 32-bit word per pixel, so that the two vectors can be compared index by index.
std::vector<std::uint32_t> on_cpu(const Render& r, const DevelopSettings& d, OutputSpace space) {
    const auto img = pipeline::finish::finish(r.pr, d, r.plan, r.source, space, std::nullopt, std::nullopt);
    std::vector<std::uint32_t> px(img.pixels().size());
    // Copies the pixels' bytes as they lie in memory, which relies on a pixel being four bytes,
    // with red, green, blue and alpha landing where the device packs them.
    std::memcpy(px.data(), img.pixels().data(), px.size() * 4);
    return px;
}

// One set of settings to render. `set` edits a fresh DevelopSettings, `raw` is passed on to the
// source description, and an empty `view` means the whole frame.
struct Case {
    std::string name;
    std::function<void(DevelopSettings&)> set;
    OutputSpace space = OutputSpace::Srgb;
    bool raw = false;
    std::optional<pipeline::geometry::ViewWindow> view;
    // for_each_case only asks whether this is 1: then it uses the reduced photo, otherwise the 640
    // × 426 one. Another factor would need a change there.
    double size = 1;  // of the render, relative to W × H
};

// A round mask with a single component and a feather of 70; `adjust` fills in what it does. The id
// is left at its default, so whoever adds several masks has to number them.
Mask radial_mask(double x, double y, double r, std::function<void(LocalAdjustments&)> adjust) {
    RadialShape s;
    s.center = {x, y};
    s.rx = s.ry = r;
    s.feather = 70;
    MaskComponent c;
    c.shape = MaskShape{s};
    Mask m;
    m.components.push_back(c);
    adjust(m.adjust);
    return m;
}

// The parameters are what the cases vary; luminance, variance and range are the same for every
// point.
PointColor point(double hue, double chroma, double hue_shift, double sat_shift, double lum_shift) {
    PointColor p;
    p.hue = hue;
    p.chroma = chroma;
    p.lum = 0.55;
    p.hue_shift = hue_shift;
    p.sat_shift = sat_shift;
    p.lum_shift = lum_shift;
    p.variance = 20;
    p.range = 70;
    return p;
}

// Midpoint and highlights are fixed here; a test that needs another highlights value or a
// roundness sets it on the result afterwards.
Vignette vignette(VignetteStyle style, double amount) {
    Vignette v;
    v.style = style;
    v.amount = amount;
    v.midpoint = 30;
    v.highlights = 70;
    return v;
}

// Origin (90, 60) in a frame of 800 × 560. A 320 × 213 render placed there reaches to (410, 273),
// so it lies wholly inside and its centre is not the frame's centre, which shows up in whatever
// depends on position.
const pipeline::geometry::ViewWindow WINDOW{90, 60, 800, 560};

// The settings shared by the tests that go through for_each_case.
// EachBlocksOwnPipelineGivesTheFullKernelsBytes also requires that each finish feature is on in at
// least one case and off in another, so a new feature needs a case here, and removing a case can
// make that test fail.
std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"defaults", [](DevelopSettings&) {}});
    // Replaces the settings as a whole instead of editing them, and sets the raw flag, so that the
    // source is described as raw too.
    out.push_back({"raw defaults", [](DevelopSettings& d) { d = DevelopSettings::for_raw(5200, 4); }, OutputSpace::Srgb, true});
    out.push_back({"exposure and tone", [](DevelopSettings& d) {
                       d.light = {0.8, 30, -40, 35, 20, -15};
                   }});
    out.push_back({"point and parametric curves, refine saturation", [](DevelopSettings& d) {
                       d.curve.lights = 25;
                       d.curve.darks = -15;
                       // The ends are moved off 0 and 1: black is lifted to 0.02 and white lowered
                       // to 0.97, so the curve matters at its end points as well as in between.
                       d.curve.master = {{0, 0.02}, {0.4, 0.5}, {1, 0.97}};
                       d.curve.red = {{0, 0}, {0.5, 0.6}, {1, 1}};
                       d.curve.blue = {{0, 0.05}, {0.6, 0.5}, {1, 1}};
                       d.curve.refine_saturation = 40;
                   }});
    out.push_back({"mixer", [](DevelopSettings& d) {
                       d.mixer().red = {20, 30, -10};
                       d.mixer().orange = {-10, -20, 15};
                       d.mixer().yellow = {15, 40, -20};
                       d.mixer().green = {-25, 10, 10};
                       d.mixer().aqua = {10, -30, 0};
                       d.mixer().blue = {30, -40, -25};
                   }});
    out.push_back({"eight point colours, one of chroma below 0.02", [](DevelopSettings& d) {
                       // Hues go from 0 to 270 in steps of 45, and the saturation shift 25 − 8k
                       // falls from 25 through 1 at k = 3 to −7 at k = 4 and −23 at k = 6, so both
                       // signs occur. The point added after the loop is the eighth.
                       for (int k = 0; k < 7; ++k) d.point_colors().push_back(point(45.0 * k, 0.08, 12, 25 - 8 * k, 0.05));
                       d.point_colors().push_back(point(0, 0.01, 0, -30, 0.08));
                   }});
    out.push_back({"vibrance with skin", [](DevelopSettings& d) { d.color.vibrance = 45; }});
    out.push_back({"negative vibrance", [](DevelopSettings& d) { d.color.vibrance = -35; }});
    out.push_back({"saturation", [](DevelopSettings& d) { d.color.saturation = 30; }});
    out.push_back({"black and white", [](DevelopSettings& d) {
                       d.treatment = Treatment::Bw;
                       d.bw_mix() = {30, 10, -20, 40, -10, 25, 0, -30};
                   }});
    out.push_back({"grading", [](DevelopSettings& d) {
                       d.grading().shadows = {220, 30, -10};
                       d.grading().midtones = {90, 20, 5};
                       d.grading().highlights = {40, 25, 5};
                       d.grading().global = {300, 10, 0};
                       d.grading().blending = 70;
                       d.grading().balance = -20;
                   }});
    out.push_back({"calibration with shadow tint", [](DevelopSettings& d) {
                       d.calibration().red_hue = 20;
                       d.calibration().green_sat = -15;
                       d.calibration().blue_hue = -10;
                       d.calibration().shadows_tint = 30;
                   }});
    out.push_back({"dehaze", [](DevelopSettings& d) { d.effects.dehaze = 45; }});
    out.push_back({"negative dehaze", [](DevelopSettings& d) { d.effects.dehaze = -45; }});
    // Texture and sharpening are asked for together here, and sharpening without texture in the
    // next case, to reach the different ways on_device fills the texture slot.
    out.push_back({"clarity, texture, sharpening with masking", [](DevelopSettings& d) {
                       d.effects.clarity = 40;
                       d.effects.texture = 30;
                       d.detail.sharpen_amount = 90;
                       d.detail.sharpen_masking = 40;
                       d.detail.sharpen_detail = 60;
                   }});
    out.push_back({"sharpening alone", [](DevelopSettings& d) { d.detail.sharpen_amount = 120; }});
    for (const auto& [name, style] : {std::pair{"highlight priority", VignetteStyle::HighlightPriority},
                                      std::pair{"colour priority", VignetteStyle::ColorPriority},
                                      std::pair{"paint overlay", VignetteStyle::PaintOverlay}}) {
        // `style` is captured by copy because the lambda is kept in the Case and runs long after
        // this loop's variable is gone.
        out.push_back({fmt::format("vignette {}", name), [style](DevelopSettings& d) {
                           d.vignette() = vignette(style, -60);
                       }});
        // The same vignette seen through WINDOW. The name is repeated on purpose of the label:
        // for_each_case appends " in a window" to tell the two apart.
        out.push_back({fmt::format("vignette {}", name), [style](DevelopSettings& d) { d.vignette() = vignette(style, -60); }, OutputSpace::Srgb, false,
                       WINDOW});
    }
    out.push_back({"lightening vignette, squarer", [](DevelopSettings& d) {
                       d.vignette() = vignette(VignetteStyle::ColorPriority, 40);
                       d.vignette().roundness = -40;
                   }});
    // The seed is fixed, so both sides and repeated runs draw the same grain; a comparison of
    // bytes would mean nothing otherwise.
    const auto grain = [](DevelopSettings& d) {
        d.grain().amount = 45;
        d.grain().size = 30;
        d.grain().roughness = 60;
        d.grain().seed = 9;
    };
    out.push_back({"grain", grain});
    out.push_back({"grain at twice the size", grain, OutputSpace::Srgb, false, std::nullopt, 2});
    out.push_back({"grain", grain, OutputSpace::Srgb, false, WINDOW});
    // One set of settings for four output spaces, so the space is all that differs between these
    // cases. The raised saturation and exposure give the conversion stronger colours to handle
    // than the defaults would.
    const auto colourful = [](DevelopSettings& d) {
        d.color.saturation = 35;
        d.light.exposure = 0.4;
    };
    out.push_back({"Adobe RGB", colourful, OutputSpace::AdobeRgb});
    out.push_back({"Display P3", colourful, OutputSpace::DisplayP3});
    out.push_back({"Rec. 709 curve (Rec. 2020)", colourful, OutputSpace::Rec2020});
    out.push_back({"ProPhoto", colourful, OutputSpace::ProPhoto});
    // The three circles overlap, so there are pixels where the terms of several masks have to be
    // combined. The first and the third carry a colour hue and saturation, the two tints of the
    // name; the third also sets an amount of its own.
    out.push_back({"three masks with every local term, two tints", [](DevelopSettings& d) {
                       d.masks.push_back(radial_mask(0.35, 0.4, 0.3, [](LocalAdjustments& a) {
                           a.exposure = 0.6;
                           a.temp = 30;
                           a.tint = -20;
                           a.contrast = 25;
                           a.highlights = -30;
                           a.shadows = 40;
                           a.color_hue = 30;
                           a.color_sat = 40;
                       }));
                       d.masks.push_back(radial_mask(0.6, 0.55, 0.35, [](LocalAdjustments& a) {
                           a.whites = 20;
                           a.blacks = -25;
                           a.texture = 40;
                           a.clarity = 35;
                           a.dehaze = 30;
                           a.saturation = -30;
                           a.hue = 40;
                       }));
                       d.masks.push_back(radial_mask(0.5, 0.5, 0.4, [](LocalAdjustments& a) {
                           a.sharpness = 50;
                           a.noise = 45;
                           a.moire = 40;
                           a.defringe = 60;
                           a.color_hue = 220;
                           a.color_sat = 60;
                           a.amount = 70;
                       }));
                       // Gives the masks the ids 1, 2 and 3, since radial_mask leaves them all
                       // with the same default.
                       for (std::uint32_t k = 0; k < d.masks.size(); ++k) d.masks[k].id = k + 1;
                   }});
    return out;
}

using CaseCheck = std::function<void(const Render&, const DevelopSettings&, const Case&, const std::string& what)>;

// Every case on both photos, prepared by the CPU.
void for_each_case(const CaseCheck& check) {
    for (const auto& [photo, image] : test::photos(2 * W, 2 * H)) {
        // Reduced once per photo and shared by its cases of size 1.
        const raster::RgbImage small = raster::resize(image, W, H, raster::ResampleFilter::Triangle);
        for (const Case& c : cases()) {
            // Fresh for each case, so no setting carries over from the one before.
            DevelopSettings d;
            c.set(d);
            const std::string what = fmt::format("{} / {}{}", photo, c.name, c.view ? " in a window" : "");
            check(prepare(c.size == 1 ? small : image, d, c.raw, c.view), d, c, what);
        }
    }
}

void expect_same_words(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want,
                       const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    std::size_t differ = 0, first = 0;
    // Runs from the end so that `first` is left at the lowest differing index: with differences at
    // 5 and 9 it is set to 9 and then to 5. The decrement inside the condition lets the unsigned
    // index stop after 0.
    for (std::size_t i = got.size(); i-- > 0;)
        if (got[i] != want[i]) ++differ, first = i;
    // The streamed text is evaluated only when the check fails, so got[first] is not touched for
    // two empty vectors.
    EXPECT_EQ(differ, 0u) << what << ": first at pixel " << first << ", " << fmt::format("{:08x}", got[first])
                          << " instead of " << fmt::format("{:08x}", want[first]);
}

TEST(GpuFinishTest, DisplayBytesEqualTheCpuFinish) {
    for_each_case([](const Render& r, const DevelopSettings& d, const Case& c, const std::string& what) {
        expect_same_picture(on_device(r, d, c.space), on_cpu(r, d, c.space), what);
    });
}

// The software device runs each block's own pipeline, with the steps the block turns off
// compiled out; its bytes must be the full kernel's, which leaves every step to the words.
// The cases turn each step on somewhere and off elsewhere.
TEST(GpuFinishTest, EachBlocksOwnPipelineGivesTheFullKernelsBytes) {
    // The switch outlives a single call, and on_device can throw. Resetting it in a destructor
    // keeps later tests from running on the full kernels however this one ends.
    struct FullBack {
        ~FullBack() { testing::run_full_kernels(false); }
    } full_back;
    Features seen_on{}, seen_off{};
    for_each_case([&](const Render& r, const DevelopSettings& d, const Case& c, const std::string& what) {
        Features features{};
        // Needed on each turn, because the previous turn left the switch on full kernels.
        testing::run_full_kernels(false);
        const auto own = on_device(r, d, c.space, 0, &features);
        testing::run_full_kernels(true);
        const auto full = on_device(r, d, c.space);
        expect_same_words(own, full, what);
        // Marks feature k in one of the two records, depending on this block; over all cases both
        // records should fill up.
        for (std::size_t k = 0; k < features.size(); ++k) (features[k] ? seen_on : seen_off)[k] = 1;
    });
    // A step that is never on, or never off, would leave the comparison above silent about it, so
    // gaps in the cases count as failures.
    for (std::size_t k = 0; k < seen_on.size(); ++k) {
        EXPECT_TRUE(seen_on[k]) << params::FINISH_FEATURES[k] << " is on in no case";
        EXPECT_TRUE(seen_off[k]) << params::FINISH_FEATURES[k] << " is off in every case";
    }
}

// The software device reads the finish's planes and tables through texel buffers; a GPU
// reads them from storage buffers. Both give the same bytes on every case.
TEST(GpuFinishTest, TexelReadsGiveTheStorageReadsBytes) {
    // If both devices read the same way, the comparison would pass without showing anything, so
    // the test stops here.
    ASSERT_TRUE(render_gpu().texel_reads());
    ASSERT_FALSE(test::storage_reads_gpu().texel_reads());
    for_each_case([](const Render& r, const DevelopSettings& d, const Case& c, const std::string& what) {
        const auto texel = on_device(r, d, c.space);
        const auto storage = on_device(r, d, c.space, 0, nullptr, test::storage_reads_gpu());
        expect_same_words(texel, storage, what);
    });
}

// Vignette and grain both depend on a pixel's place in the frame, so a band that counted its rows
// from its own top would differ from the undivided picture. Bands of 37 rows cut 213 into five
// full ones and a last one of 28.
TEST(GpuFinishTest, BandsMeetWithoutASeam) {
    const raster::RgbImage img = test::nikon(W, H);
    DevelopSettings d;
    d.vignette() = vignette(VignetteStyle::HighlightPriority, -50);
    d.grain().amount = 30;
    const Render r = prepare(img, d, false);
    EXPECT_EQ(on_device(r, d, OutputSpace::Srgb, 37), on_device(r, d, OutputSpace::Srgb));
}

TEST(GpuFinishTest, AWindowIsVignettedAsTheWholeFrameAtTheSamePlaces) {
    const raster::RgbImage img = test::nikon(W, H);
    constexpr std::uint32_t X0 = 100, Y0 = 50, WW = 120, WH = 80;
    for (const VignetteStyle style : {VignetteStyle::HighlightPriority, VignetteStyle::PaintOverlay}) {
        DevelopSettings d;
        d.vignette() = vignette(style, -70);
        d.vignette().roundness = -30;
        const auto whole = on_device(prepare(img, d, false), d, OutputSpace::Srgb);
        // The crop is prepared as a window at (100, 50) of a 320 × 213 frame, which gives it the
        // same plan scale, 320, as the whole render. The vignette then has to take its centre and
        // extent from the frame and not from the 120 × 80 piece.
        const auto part = on_device(prepare(img.crop(X0, Y0, WW, WH), d, false, pipeline::geometry::ViewWindow{X0, Y0, W, H}),
                                    d, OutputSpace::Srgb);
        std::size_t differ = 0;
        // Pixel (0, 0) of the part is compared with index 50 · 320 + 100 = 16100 of the whole, and
        // (119, 79) with 129 · 320 + 219 = 41499.
        for (std::uint32_t y = 0; y < WH; ++y)
            for (std::uint32_t x = 0; x < WW; ++x) differ += part[y * WW + x] != whole[(Y0 + y) * W + X0 + x];
        EXPECT_EQ(differ, 0u) << int(style);
    }
}

// Rows of chosen values: negative and zero luminance, the toe below −14 EV, mid greys and a
// white far above the curve's end.
raster::RgbImage edge_image() {
    const float values[] = {-0.2f, 0.0f, 1e-7f, 2e-6f, 8e-6f, 3e-5f, 0.01f, 0.18f, 0.7f, 50.0f, 1000.0f};
    return raster::RgbImage::from_fn(W, H, [&](std::size_t x, std::size_t y) {
        // Splits the width into eleven bands of about 29 columns: x = 29 gives 319 / 320 = 0, the
        // first value, x = 30 gives 330 / 320 = 1, the second, and x = 319 gives 10, the last.
        // Even rows have less green, odd rows are neutral, so both kinds meet every value.
        const float v = values[(x * std::size(values)) / W];
        return raster::Rgb{v, y % 2 ? v : 0.8f * v, v};
    });
}

TEST(GpuFinishTest, EdgeValuesEqualTheCpuFinish) {
    const auto img = edge_image();
    // A positive exposure cannot lift zero or a negative value above zero, so the check for black
    // below holds at both settings. It looks at column 0, in the band of −0.2, and column 32, in
    // the band of 0, on a tinted and a neutral row.
    for (const double exposure : {0.0, 3.0}) {
        DevelopSettings d;
        d.light.exposure = exposure;
        const Render r = prepare(img, d, false);
        const auto gpu = on_device(r, d, OutputSpace::Srgb);
        expect_same_picture(gpu, on_cpu(r, d, OutputSpace::Srgb), fmt::format("exposure {}", exposure));
        // Luminance at or below 0: black.
        for (std::size_t x : {std::size_t{0}, std::size_t{W / 11 + 3}})
            for (std::size_t y : {std::size_t{0}, std::size_t{1}}) EXPECT_EQ(gpu[y * W + x], 0xff000000u) << x << "," << y;
    }
}

// The left half is far above white and the right half a dark grey, under the strongest settings
// used here. The corners are compared because they lie farthest from the centre.
TEST(GpuFinishTest, HighlightPriorityVignetteKeepsWhite) {
    const auto img = raster::RgbImage::from_fn(W, H, [](std::size_t x, std::size_t) {
        return x < W / 2 ? raster::Rgb{1000, 1000, 1000} : raster::Rgb{0.1f, 0.1f, 0.1f};
    });
    DevelopSettings plain, vignetted;
    vignetted.vignette() = vignette(VignetteStyle::HighlightPriority, -100);
    vignetted.vignette().highlights = 100;
    // Each picture is prepared with its own settings, since those go into the prepare stage as
    // well as into the finish.
    const Render a = prepare(img, plain, false), b = prepare(img, vignetted, false);
    const auto without = on_device(a, plain, OutputSpace::Srgb), with = on_device(b, vignetted, OutputSpace::Srgb);
    expect_same_picture(with, on_cpu(b, vignetted, OutputSpace::Srgb), "vignetted");
    // The white half stays white; the grey half's corner darkens.
    EXPECT_EQ(with[0], without[0]);
    // The lower left corner, still in the white half. The check after it pins the value to opaque
    // white, so that equality cannot come from two equally darkened corners.
    EXPECT_EQ(with[(H - 1) * W], without[(H - 1) * W]);
    EXPECT_EQ(without[0], 0xffffffffu);
    // The lower right corner. Masking with 255 compares one channel, which is enough for a grey,
    // and keeps the other bytes of the packed word out of the comparison.
    EXPECT_LT(with[H * W - 1] & 255, without[H * W - 1] & 255);
}

}  // namespace
}  // namespace zorva::gpu::render
