// The histogram box: its plot against a numpy re-implementation, the HDR bands and headroom,
// the clipping decisions (numpy on the pixels the histogram was made from), the tooltips,
// the shooting line, the box's geometry and clicks, and which histogram it shows while a
// slider is dragged on an HDR photo.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "fixtures/render_harness.h"
#include "panels/edit/edit_fixture.h"
#include "python_ref.h"
#include "png_file.h"
#include "zorva/ui/panels/edit/histogram_plot.h"
#include "zorva/ui/render/renderer.h"
#include "renderer_probe.h"

namespace zorva::ui::edit_histogram {
namespace {

using namespace testing_support::edit_panel;
using raster::Histogram;
using zm::PhotoId;
namespace hp = panels::edit::histogram_plot;

// Flattens the image into one run of r, g, b, a bytes in the order pixels() yields them, the form
// write_png takes. The PNG that Python reads therefore holds the same pixels the histogram was
// made from.
zorva_test::Rgba8Picture picture_of(const raster::Rgba8Image& img) {
    zorva_test::Rgba8Picture p;
    p.width = img.width();
    p.height = img.height();
    for (const raster::Rgba8& c : img.pixels()) p.rgba.insert(p.rgba.end(), {c.r, c.g, c.b, c.a});
    return p;
}

// The height comes from px.size() / w, an integer division, so the pixel count has to be a
// multiple of w: 9000 pixels at width 90 make 100 rows.
Histogram of_pixels(const std::vector<raster::Rgba8>& px, std::size_t w) {
    return Histogram::of_srgb8(raster::Rgba8Image(w, px.size() / w, raster::PixelVec<raster::Rgba8>(px.begin(), px.end())));
}

struct PlotCase {
    std::string name;
    Histogram h;
};

// The order matters: the checks at the end of EqualsNumpyOnTheSameHistograms pick cases 0 to 3 by
// index, so new cases belong after those four.
std::vector<PlotCase> plot_cases() {
    std::vector<PlotCase> out;
    std::vector<raster::Rgba8> ramp;
    // 40 rows that each run through 0 to 255, so every bin of every channel holds exactly 40.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 256; ++x) ramp.push_back({std::uint8_t(x), std::uint8_t(x), std::uint8_t(x), 255});
    out.push_back({"grey_ramp", of_pixels(ramp, 256)});
    std::vector<raster::Rgba8> colour;
    // The ranges stay inside a byte and off both ends: red 40 to 219, green 90 to 189, blue 51 to
    // 200. Nothing wraps and no channel has a clipped bin.
    for (int i = 0; i < 9000; ++i)
        colour.push_back({std::uint8_t(40 + i % 180), std::uint8_t(90 + (i * 7) % 100), std::uint8_t(200 - i % 150), 255});
    out.push_back({"colour", of_pixels(colour, 90)});
    // A few colour steps on grey: under the grey test's 2 %.
    auto nearly = ramp;
    // XOR with 8 moves red by 8 up or down, never out of range. The step of 97 touches 60
    // different pixels out of 10240, the last at index 5723.
    for (std::size_t i = 0; i < 60; ++i) nearly[i * 97].r = std::uint8_t(nearly[i * 97].r ^ 8);
    out.push_back({"nearly_grey", of_pixels(nearly, 256)});
    // Spikes at the ends: clipped pixels must not set the scale.
    std::vector<raster::Rgba8> spikes = ramp;
    // Overwrites the first 7000 of the ramp's 10240 pixels. Bin 0 ends up with 4012 and bin 255
    // with 3013, while the bins between hold only 12 or 13.
    for (std::size_t i = 0; i < 4000; ++i) spikes[i] = {0, 0, 0, 255};
    for (std::size_t i = 4000; i < 7000; ++i) spikes[i] = {255, 255, 255, 255};
    out.push_back({"spikes_at_both_ends", of_pixels(spikes, 256)});
    std::vector<raster::Rgba8> high(3000, {255, 250, 240, 255});
    // The first 300 pixels leave the spike, so 2700 remain at red 255. Green and blue peak at 250
    // and 240, just short of the last bin, and bin 0 stays empty.
    for (std::size_t i = 0; i < 300; ++i) high[i] = {std::uint8_t(30 + i % 200), 120, 80, 255};
    out.push_back({"spike_at_255_only", of_pixels(high, 100)});
    out.push_back({"empty", Histogram::empty()});
    std::vector<raster::Rgb> linear;
    for (int i = 0; i < 5000; ++i) {
        // Exposure runs from -3 to +1.95 stops in steps of 1/20, so v goes from 0.125 to about
        // 3.86. It passes 1.0 at i % 100 == 60, which puts samples on both sides of SDR white.
        const float v = std::exp2(static_cast<float>(i % 100) / 20 - 3);
        linear.push_back({v, v * 0.9f, v * 0.7f});
    }
    out.push_back({"hdr", Histogram::of_hdr(linear, 2.4f)});
    return out;
}

TEST(HistogramPlot, EqualsNumpyOnTheSameHistograms) {
    const auto cases = plot_cases();
    // The process id keeps test processes running at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("histogram-plot-{}", ::getpid());
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the stream, which flushes it, before Python opens the file. Each
        // case is five lines: the name, then the counts of r, g, b and luma.
        std::ofstream f(dir / "cases.txt");
        for (const auto& c : cases) {
            f << c.name << '\n';
            for (const auto* bins : {&c.h.r, &c.h.g, &c.h.b, &c.h.luma}) f << fmt::format("{}\n", fmt::join(*bins, " "));
        }
    }
    // These have to agree with the "6 92" passed to the script below, because the reference
    // computes its y values from those arguments.
    constexpr float TOP = 6, BOTTOM = 92;
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/histogram_plot_ref.py",
                                       (dir / "cases.txt").string() + " 6 92", out));
    std::filesystem::remove_all(dir);
    const auto ref = zorva_test::parse_named(out);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hp::Plot p = hp::plot_of(c.h);
        // The return type is spelled out so that the lambda hands back a reference into ref; a
        // deduced type would copy the vector on each call. A name missing from the reference
        // throws from at().
        const auto want = [&](std::string what) -> const std::vector<double>& { return ref.at(c.name + "." + what); };
        for (std::size_t ch = 0; ch < 4; ++ch) {
            // Turns the channel index into the letter used in the reference's names: 0 gives "r",
            // 3 gives "l" for luma. This is the same order in which the bins were written to the
            // file.
            const std::string name(1, "rgbl"[ch]);
            const auto& smooth = want("smooth." + name);
            const auto& ys = want("y." + name);
            ASSERT_EQ(smooth.size(), 256u);
            for (std::size_t i = 0; i < 256; ++i) {
                // Exact equality, not a tolerance: the C++ smoothing has to reproduce the
                // reference bit for bit. ASSERT stops at the first differing bin, where EXPECT
                // could print up to 2048 failures for one case.
                ASSERT_EQ(p.smoothed[ch][i], smooth[i]) << name << " bin " << i;
                ASSERT_EQ(hp::point_y(p.smoothed[ch][i], p.peak, TOP, BOTTOM), static_cast<float>(ys[i])) << name << " " << i;
            }
        }
        EXPECT_EQ(p.peak, want("peak").at(0));
        // The tolerance is absolute for ratios up to 1 and relative above that, so a large ratio
        // of a colourful picture isn't held to more digits than a double carries.
        EXPECT_NEAR(p.grey_ratio, want("ratio").at(0), 1e-12 * std::max(1.0, p.grey_ratio));
        EXPECT_EQ(p.neutral, want("neutral").at(0) == 1);
    }
    // What the cases are there for.
    EXPECT_TRUE(hp::plot_of(cases[0].h).neutral);
    EXPECT_FALSE(hp::plot_of(cases[1].h).neutral);
    EXPECT_TRUE(hp::plot_of(cases[2].h).neutral);
    const hp::Plot spikes = hp::plot_of(cases[3].h);
    // Bin 0 of red holds the black spike. Its smoothed value exceeds peak, so point_y has to clamp
    // it to TOP instead of returning a y above the plot.
    EXPECT_LT(spikes.peak, spikes.smoothed[0][0]) << "the spike is above the scale";
    EXPECT_EQ(hp::point_y(spikes.smoothed[0][0], spikes.peak, TOP, BOTTOM), TOP) << "drawn held at the top";
    // With no counts the peak is 1, not 0, which leaves point_y a scale it can divide by.
    EXPECT_EQ(hp::plot_of(Histogram::empty()).peak, 1);
}

TEST(HistogramPlot, HdrBandsAndHeadroom) {
    struct Bands {
        float stops;
        std::size_t from, want;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Stops are rounded to the nearest whole band, 2.4 to 2 and 2.5 to 3, then kept between 1 and
    // the bins left above from: 1000 stops from 128 give 128, 1e30 from 200 give 56. Infinity and
    // NaN give 1, not the upper limit. A start at or past the last bin also gives 1.
    for (const Bands& c : {Bands{0.3f, 128, 1}, Bands{2.4f, 128, 2}, Bands{2.5f, 128, 3}, Bands{3.0f, 128, 3},
                           Bands{-2.0f, 128, 1}, Bands{0, 128, 1}, Bands{inf, 128, 1}, Bands{-inf, 128, 1},
                           Bands{nan, 128, 1}, Bands{1000, 128, 128}, Bands{1e30f, 200, 56}, Bands{5, 255, 1},
                           Bands{5, 300, 1}})
        EXPECT_EQ(hp::band_count({c.from, c.stops}), c.want) << c.stops << " from " << c.from;
    struct Headroom {
        float max_ev, stops;
        std::optional<float> at;
    };
    // The mark sits at max_ev / stops, so 2 of 4 gives 0.5. There is none once the maximum
    // practically reaches the top: 2.9 of 3 still has a mark, 2.96 of 3 has not. Negative,
    // infinite and NaN maxima have none either, while exactly 0 is a valid mark at the left end.
    for (const Headroom& c : {Headroom{3, 3, std::nullopt}, Headroom{2, 4, 0.5f}, Headroom{2.9f, 3, 2.9f / 3},
                              Headroom{2.96f, 3, std::nullopt}, Headroom{-1, 3, std::nullopt}, Headroom{0, 3, 0.0f},
                              Headroom{inf, 3, std::nullopt}, Headroom{nan, 3, std::nullopt}, Headroom{1, inf, 0.0f}})
        EXPECT_EQ(hp::headroom(c.max_ev, c.stops), c.at) << c.max_ev << " of " << c.stops;
    // Lit bands have four colours; from index 3 on they share the last one, as index 9 shows. An
    // unlit band is a neutral light grey.
    const std::vector<kit::Color32> lit{hp::band_colour(0, true), hp::band_colour(1, true), hp::band_colour(2, true),
                                        hp::band_colour(3, true), hp::band_colour(9, true)};
    EXPECT_EQ(lit, (std::vector<kit::Color32>{{0xff, 0xd6, 0x5c, 255}, {0xff, 0x96, 0x28, 255}, {0xeb, 0x40, 0x34, 255},
                                              {0xd6, 0x3c, 0xd2, 255}, {0xd6, 0x3c, 0xd2, 255}}));
    EXPECT_EQ(hp::band_colour(1, false), (kit::Color32{0xe4, 0xe4, 0xe6, 255}));
}

TEST(HistogramPlot, ShootingLine) {
    struct Case {
        const char* name;
        std::function<void(catalog::model::Meta&)> set;
        std::string want;
    };
    // Only the fields that are set appear, in a fixed order and without stray separators. Focal
    // length is rounded to whole millimetres (35.4 to 35, 23.6 to 24), the aperture keeps one
    // decimal even for 8, and the shutter text is passed through untouched.
    const Case cases[] = {
        {"iso_and_aperture", [](auto& m) { m.iso = 100, m.aperture = 2.8f; }, "ISO 100 · f/2.8"},
        {"all_four", [](auto& m) { m.iso = 3200, m.focal_mm = 35.4f, m.aperture = 8, m.shutter = "1/250"; },
         "ISO 3200 · 35mm · f/8.0 · 1/250"},
        {"focal_rounds", [](auto& m) { m.focal_mm = 23.6f; }, "24mm"},
        {"shutter_as_stored", [](auto& m) { m.shutter = "2"; }, "2"},
        {"nothing", [](auto&) {}, ""},
    };
    for (const Case& c : cases) {
        catalog::model::Meta m;
        c.set(m);
        EXPECT_EQ(hp::shooting_line(m), c.want) << c.name;
    }
}

TEST(HistogramPlot, ClippingTooltips) {
    const std::string show = "Click to show clipping warnings for shadows and highlights.";
    const std::string hide = "Click to hide clipping warnings for shadows and highlights.";
    struct Case {
        bool on;
        // Three states: nullopt means there is no histogram to judge yet, which has to read
        // differently from false, a histogram without clipping.
        std::optional<bool> clipped;
        std::string want;
    };
    for (const Case& c : {Case{false, std::nullopt, "Shadow clipping\n" + show + "\nHistogram not yet available."},
                          Case{true, true, "Shadow clipping\n" + hide + "\nClipping detected in this preview."},
                          Case{false, false, "Shadow clipping\n" + show + "\nNo clipping detected in this preview."}})
        EXPECT_EQ(hp::clipping_tip("Shadow clipping", c.on, c.clipped), c.want);
}

// 1,000 samples: 3 at white is 0.003 (not clipped), 4 is over.
TEST(HistogramPlot, ClippingBoundaryAgainstNumpy) {
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("histogram-clip-{}", ::getpid());
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::size_t white, black;
        // Shadows come first, highlights second, the opposite of the white and black counts before
        // it.
        hp::Clipped want;
    };
    const Case cases[] = {{"three_white", 3, 0, {false, false}}, {"four_white", 4, 0, {false, true}},
                          {"three_black", 0, 3, {false, false}}, {"four_black_five_white", 5, 4, {true, true}}};
    std::vector<Histogram> ours;
    std::string files;
    for (const Case& c : cases) {
        std::vector<raster::Rgba8> px(1000, {128, 120, 110, 255});
        // One channel at the end is enough to count a pixel as clipped: here only red is 255, and
        // in the dark ones only green is 0. White lands on indices 10 to 62 and black on 500 to
        // 521, so neither overwrites the other.
        for (std::size_t i = 0; i < c.white; ++i) px[10 + i * 13] = {255, 200, 100, 255};
        for (std::size_t i = 0; i < c.black; ++i) px[500 + i * 7] = {40, 0, 30, 255};
        const raster::Rgba8Image img(40, 25, raster::PixelVec<raster::Rgba8>(px.begin(), px.end()));
        ours.push_back(Histogram::of_srgb8(img));
        const auto path = dir / fmt::format("{}.png", c.name);
        ASSERT_TRUE(zorva_test::write_png(path, picture_of(img)));
        files += " " + path.string();
    }
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/clipping_ref.py", files, out));
    std::filesystem::remove_all(dir);
    const auto ref = zorva_test::parse_named(out);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The script's results are looked up by bare file name, without the directory that was
        // passed in.
        const auto& r = ref.at(fmt::format("{}.png", cases[i].name));
        const auto [shadows, highlights] = ours[i].clipping();
        EXPECT_EQ(shadows, static_cast<float>(r.at(0)));
        EXPECT_EQ(highlights, static_cast<float>(r.at(1)));
        const hp::Clipped got = hp::clipped(ours[i]);
        // The comparison is strict. 0.003f widened to double lies slightly above 0.003, so a share
        // of exactly 3/1000 stays below the limit and 4/1000 passes it.
        EXPECT_EQ(got.shadows, r.at(0) > 0.003f);
        EXPECT_EQ(got.highlights, r.at(1) > 0.003f);
        // The table is checked as well as the reference, so the expected flags stay pinned even if
        // the share computed on both sides were to change together.
        EXPECT_EQ(got.shadows, cases[i].want.shadows);
        EXPECT_EQ(got.highlights, cases[i].want.highlights);
    }
}

// ---- the box in the panel -------------------------------------------------------------

render::Tex tex_with(Histogram h, PhotoId photo = PhotoId{1}) {
    render::Tex t;
    t.histogram = std::move(h);
    // The default PhotoId{1} is the fixture's own photo. Passing another id makes a texture that
    // the panel must not use for it.
    t.photo = photo;
    t.key = 7;
    return t;
}

// Bins from 128 up belong to the HDR range. The counts are the same for any stops, and all lie in
// bin 40, so the HDR strip in the box comes from the HdrBins and not from bright samples.
Histogram hdr_histogram(float stops) {
    Histogram h = Histogram::empty(raster::HdrBins{128, stops});
    h.r[40] = h.g[40] = h.b[40] = h.luma[40] = 100;
    h.total = 100;
    return h;
}

TEST(HistogramBox, GeometryAndRegistry) {
    struct Case {
        const char* name;
        std::optional<Histogram> main, thumb;
        float height;
    };
    const Case cases[] = {
        {"none_yet", std::nullopt, std::nullopt, 118},
        {"sdr", Histogram::empty(), std::nullopt, 118},
        {"hdr_strip", hdr_histogram(2.4f), std::nullopt, 144},
        {"thumbnail_when_no_main", std::nullopt, hdr_histogram(1), 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f;
        // The texture is placed straight into the renderer's map, so no render has to run. It has
        // to be there before frame(), which lays out the box; the HDR strip adds 26 to its height,
        // 118 to 144.
        if (c.main) probe(f.app.bridge().renderer()).textures.insert_or_assign(render::Slot::main(), tex_with(*c.main));
        if (c.thumb) probe(f.app.bridge().renderer()).textures.insert_or_assign(render::Slot::thumb(f.photo), tex_with(*c.thumb));
        f.frame();
        const kit::Rect box = f.widget("histogram").rect;
        EXPECT_EQ(box.height(), c.height);
        EXPECT_EQ(box.width(), 270);
        EXPECT_EQ(box.min.y, 0) << "first in the panel";
        const kit::Rect shadows = f.widget("histogram:shadows").rect, highlights = f.widget("histogram:highlights").rect;
        // The buttons are inset from both edges by the same amount, scrollbar width included, so
        // the pair stays symmetric in the box.
        const float inset = 20 + ImGui::GetStyle().ScrollbarSize;
        EXPECT_EQ(shadows.center().x, box.min.x + inset);
        EXPECT_EQ(highlights.center().x, box.max.x - inset);
        EXPECT_EQ(shadows.size(), (kit::Vec2{24, 22}));
        EXPECT_EQ(shadows.min.y, box.min.y + 6 + 3);
    }
    EditPanel off;
    off.app.state().histogram = false;
    off.frame();
    EXPECT_FALSE(off.has("histogram"));
}

TEST(HistogramBox, PreviewHistogramTakesMainThenThumb) {
    EditPanel f;
    EXPECT_EQ(panels::edit::preview_histogram(f.app, f.photo), std::nullopt) << "no results at all";
    const Histogram main = hdr_histogram(3), thumb = Histogram::empty();
    probe(f.app.bridge().renderer()).textures.insert_or_assign(render::Slot::thumb(f.photo), tex_with(thumb));
    EXPECT_EQ(panels::edit::preview_histogram(f.app, f.photo), thumb);
    // A main texture exists now, but for photo 2. The lookup has to compare the photo and fall
    // through to the thumbnail rather than stop at the first filled slot.
    probe(f.app.bridge().renderer()).textures.insert_or_assign(render::Slot::main(), tex_with(main, PhotoId{2}));
    EXPECT_EQ(panels::edit::preview_histogram(f.app, f.photo), thumb) << "the main picture is another photo's";
    probe(f.app.bridge().renderer()).textures.insert_or_assign(render::Slot::main(), tex_with(main));
    EXPECT_EQ(panels::edit::preview_histogram(f.app, f.photo), main);
    render::Tex bare = tex_with(main);
    bare.histogram.reset();
    probe(f.app.bridge().renderer()).textures.insert_or_assign(render::Slot::main(), std::move(bare));
    EXPECT_EQ(panels::edit::preview_histogram(f.app, f.photo), thumb) << "a main picture without one";
}

TEST(HistogramBox, SteadyHdrHistogram) {
    EditPanel f;
    struct Step {
        const char* name;
        std::optional<Histogram> given;
        bool hdr_on;
        std::optional<Histogram> want;
    };
    const Histogram a = hdr_histogram(2), b = hdr_histogram(3), sdr = Histogram::empty();
    // The steps share one panel and build on each other, so their order matters. An HDR histogram
    // is stored and returned even with HDR off; the stored one replaces a missing or SDR histogram
    // only while HDR is on.
    const Step steps[] = {
        {"nothing_kept_yet", sdr, true, sdr},
        {"an_hdr_one_is_kept_and_shown", a, true, a},
        {"kept_while_hdr_is_on", sdr, true, a},
        {"kept_in_place_of_none", std::nullopt, true, a},
        {"hdr_off_the_given_one", sdr, false, sdr},
        {"a_newer_one_replaces_it", b, false, b},
        {"the_newer_one_kept", std::nullopt, true, b},
    };
    for (const Step& s : steps) {
        std::optional<Histogram> got;
        // The closure writes to got by reference, so the value is read only after frame() has run,
        // and got has to be alive until then.
        f.draw_with([&](kit::Ui& ui) { got = panels::edit::steady_hdr_histogram(ui, f.photo, s.given, s.hdr_on); });
        f.frame();
        EXPECT_EQ(got, s.want) << s.name;
    }
    std::optional<Histogram> other;
    // By now a newer HDR histogram is kept for the fixture's photo and HDR is on, so a lookup that
    // ignored the photo would return it here.
    f.draw_with([&](kit::Ui& ui) { other = panels::edit::steady_hdr_histogram(ui, PhotoId{2}, std::nullopt, true); });
    f.frame();
    EXPECT_EQ(other, std::nullopt) << "kept per photo";
}

TEST(HistogramBox, ViewClippingOncePerFrame) {
    struct Case {
        const char* name;
        std::vector<std::string> targets;  // clicked in one frame
        std::size_t want;
    };
    const Case cases[] = {{"plot", {"plot"}, 1}, {"button", {"histogram:shadows"}, 1},
                          {"both_buttons", {"histogram:shadows", "histogram:highlights"}, 1},
                          {"plot_and_button", {"plot", "histogram:highlights"}, 1}, {"nothing", {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f;
        // A first frame is needed to register the widgets, whose rectangles give the click
        // positions below.
        f.frame();
        std::vector<shell::Event> events;
        for (const std::string& t : c.targets) {
            // "plot" isn't a widget name; it stands for the centre of the whole box, away from the
            // two buttons near its edges.
            const kit::Pos2 p = t == "plot" ? f.widget("histogram").rect.center() : f.widget(t).rect.center();
            events.push_back(shell::PointerMoved{p.x, p.y});
            events.push_back(shell::PointerButton{p.x, p.y, shell::Button::primary, true, {}});
            events.push_back(shell::PointerButton{p.x, p.y, shell::Button::primary, false, {}});
        }
        f.sent.clear();
        const bool before = f.app.state().show_clipping;
        f.frame(events);
        // This frame gets no events of its own. The count below covers both frames, so a command
        // sent late or repeated would show up.
        f.frame();
        std::size_t runs = 0;
        for (const auto& s : f.sent) runs += s.id == "view.clipping";
        EXPECT_EQ(runs, c.want);
        // Two toggles would cancel out and leave the flag as it was, so the flag and the number of
        // commands are checked separately.
        EXPECT_EQ(f.app.state().show_clipping, c.want == 1 ? !before : before);
    }
}

// While a slider is dragged on an HDR photo: one small render per changed job key, its HDR
// histogram shown, the last one kept meanwhile; with HDR off the preview's as it comes.
TEST(HistogramBox, DragOnAnHdrPhoto) {
    EditPanel f;
    // Jobs wait in run() until let_all(), which lets the test look at the panel while a request is
    // still open.
    auto latches = std::make_shared<render::testing::Latches>();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;
    std::mutex m;
    f.app.bridge().renderer() = render::Renderer(1, {[l = latches, &sizes, &m](engine::RenderJob&& j) {
                                              {
                                                  // The lock is limited to the inner block. Held
                                                  // across run(), it would stay locked for as long as
                                                  // the job waits on its latch.
                                                  std::lock_guard lock(m);
                                                  sizes.emplace_back(j.options.width, j.options.height);
                                              }
                                              l->set(j.key, {.hdr = true});
                                              return l->run(j.key, j.photo, j.stamp);
                                          },
                                          [l = latches](engine::QuickJob&& j) { return l->run(j.key, j.photo, j.stamp); }});
    f.app.bridge().renderer().limit_texture_side([] { return std::optional<std::size_t>(16384); });
    ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", {{"hdr", {{"enabled", true}}}}}}));
    // The preview has an SDR histogram, so a box height of 144 further down can only come from the
    // HDR result or its kept copy.
    probe(f.app.bridge().renderer()).textures.insert_or_assign(render::Slot::main(), tex_with(Histogram::empty()));
    const auto height = [&] { return f.widget("histogram").rect.height(); };
    std::size_t requests = 0;
    std::uint64_t last_stamp = 0;
    const auto step = [&] {
        f.frame();
        const auto it = probe(f.app.bridge().renderer()).stamps.find(render::Slot::hdr_histogram());
        // A new stamp in the slot counts as a new request. last_stamp starts at 0, so the first
        // request is noticed only because its stamp differs from 0.
        if (it != probe(f.app.bridge().renderer()).stamps.end() && it->second != last_stamp) {
            ++requests;
            last_stamp = it->second;
        }
    };
    step();
    EXPECT_EQ(requests, 0u) << "nothing asked outside a gesture";
    EXPECT_EQ(height(), 118);

    ASSERT_TRUE(f.app.session().execute("develop.beginInteraction", {{"label", "Exposure"}}));
    step();
    // The second frame has the same job key and must not ask again, although the first request is
    // still waiting.
    step();
    EXPECT_EQ(requests, 1u) << "one per job key";
    ASSERT_TRUE(f.app.session().execute("develop.set", {{"control", "light.exposure"}, {"value", 0.5}}));
    step();
    step();
    EXPECT_EQ(requests, 2u) << "a changed key asks again";
    EXPECT_EQ(height(), 118) << "no HDR histogram yet: the preview's";

    latches->let_all();
    // The deadline only keeps a lost result from hanging the test; the assertions after the loop
    // tell a finished render from a timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Until the newest key's result is in.
    while (probe(f.app.bridge().renderer()).requested.contains(render::Slot::hdr_histogram()) && std::chrono::steady_clock::now() < deadline) {
        // Takes one finished job from the pool, waiting up to 50 ms, and parks it in held for
        // collect() to pick up. A result already parked is left alone, since assigning over it
        // would lose it. An older key's result can arrive first, hence the loop.
        if (!probe(f.app.bridge().renderer()).pool->held) probe(f.app.bridge().renderer()).pool->held = probe(f.app.bridge().renderer()).pool->done().recv_for(std::chrono::milliseconds(50));
        f.app.bridge().renderer().collect(f.app.kit(), f.app.session());
    }
    ASSERT_TRUE(probe(f.app.bridge().renderer()).hdr_histogram);
    ASSERT_FALSE(probe(f.app.bridge().renderer()).requested.contains(render::Slot::hdr_histogram()));
    step();
    EXPECT_EQ(height(), 144) << "the small render's HDR histogram";
    EXPECT_EQ(requests, 2u) << "its key is the newest";
    {
        // sizes is also written from the render jobs, so it is read under the same mutex.
        std::lock_guard lock(m);
        for (const auto& s : sizes) EXPECT_EQ(s, (std::pair<std::uint64_t, std::uint64_t>{192, 192}));
    }

    // The bridge's result goes (another photo's): the kept copy stays on screen.
    probe(f.app.bridge().renderer()).hdr_histogram->photo = PhotoId{2};
    // The renderer's result now carries another photo's id and the main texture is still SDR, so
    // only the copy kept by the panel can give the taller box.
    step();
    EXPECT_EQ(height(), 144) << "the last HDR histogram stays";

    ASSERT_TRUE(f.app.session().execute("develop.endInteraction", json::object()));
    ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", {{"hdr", {{"enabled", false}}}}}}));
    step();
    EXPECT_EQ(height(), 118) << "HDR off: the preview's histogram as it comes";
    // Releases whatever may still be waiting on a latch before the pool is taken down.
    latches->let_all();
    // The job callback refers to sizes and m, which are declared after f and so destroyed before
    // it. Dropping the pool here ends its use of them while they still exist.
    probe(f.app.bridge().renderer()).pool.reset();
}

}  // namespace
}  // namespace zorva::ui::edit_histogram
