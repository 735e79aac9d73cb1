// Clipping as the user meets it: a small DNG the test writes, rendered through the render
// bridge into the loupe's main picture, its histogram's clipping fractions against numpy on
// the very pixels it was made from, and the headless screenshot's clipping buttons and loupe
// outlines following numpy's decisions. Also the loupe's guide grid under a tool slider.

#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "fixtures/shared_glyphs.h"
#include "panels/edit/edit_shots.h"
#include "png_file.h"
#include "python_ref.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/tiff/writer.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/edit/histogram_plot.h"
#include "zorva/ui/panels/edit/tool_sliders.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "renderer_probe.h"

namespace zorva::ui::edit_rendered_clipping {
namespace {

namespace zm = catalog::model;
namespace hp = panels::edit::histogram_plot;
using nlohmann::json;

// The width is a multiple of four, which the packing in `ramp_dng` relies on. WIDTH and HEIGHT are
// the size of the drawn window, not of the picture.
constexpr std::uint32_t DNG_W = 96, DNG_H = 64;
constexpr float WIDTH = 900, HEIGHT = 640;

// A 14-bit RGGB mosaic rising evenly from the black level on the left to the white level on
// the right, the same on every site: a neutral grey ramp.
std::vector<std::uint8_t> ramp_dng() {
    std::vector<std::uint8_t> packed;
    std::uint64_t acc = 0;
    unsigned held = 0;
    for (std::uint32_t y = 0; y < DNG_H; ++y)
        for (std::uint32_t x = 0; x < DNG_W; ++x) {
            // Integer interpolation that hits both ends exactly: x = 0 gives 512, x = 1 gives 512
            // + 167 = 679, and x = 95 gives 512 + 15871 = 16383.
            const auto v = static_cast<std::uint64_t>(512 + (16383 - 512) * x / (DNG_W - 1));
            // Samples are packed with the highest bit first. Old bits may run off the top of
            // `acc`, because at most 7 are still waiting when 14 new ones arrive.
            acc = (acc << 14) | v;
            // The waiting bits go 14, 20, 18, 16, so four samples fill exactly 7 bytes. A row of
            // 96 samples takes 168 bytes and ends on a byte boundary, which is why neither padding
            // nor a final flush is needed.
            held += 14;
            while (held >= 8) held -= 8, packed.push_back(static_cast<std::uint8_t>(acc >> held));
        }
    using tiff::Value;
    tiff::IfdBuilder b;
    b.set(50706, Value::Byte{{1, 4, 0, 0}}).set(254, Value::Long{{0}});
    b.set(256, Value::Long{{DNG_W}}).set(257, Value::Long{{DNG_H}}).set(258, Value::Short{{14}});
    b.set(259, Value::Short{{1}}).set(262, Value::Short{{32803}}).set(277, Value::Short{{1}});
    b.set(271, Value::Ascii{"Test"}).set(272, Value::Ascii{"Ramp"});
    b.set(33421, Value::Short{{2, 2}}).set(33422, Value::Byte{{0, 1, 1, 2}});
    // These levels must stay equal to the ends of the ramp above; otherwise its edges would no
    // longer lie exactly at black and white.
    b.set(50714, Value::Short{{512}}).set(50717, Value::Short{{16383}});
    // All 64 rows go into a single strip.
    b.set_image(tiff::StripData{DNG_H, {packed}});
    return tiff::TiffWriter{}.write({b}).value();
}

// The process id keeps test processes running at the same time out of each other's files. Within
// one process the name repeats, so the folder has to be gone before the next test makes its own.
struct Folder {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / fmt::format("rendered-clipping-{}", ::getpid());
    Folder() { std::filesystem::create_directories(dir); }
    ~Folder() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Builds a session holding the DNG as photo 1, both active and selected. A failed probe is
// reported but does not stop the function, so each later use of `info` is guarded.
engine::Session library_of(const std::filesystem::path& path) {
    engine::Session s = engine::Session().with_fs();
    const auto info = s.media.prober->call(path.string());
    EXPECT_TRUE(info && info->raw) << "the DNG probes as a raw";
    auto p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file(path.string()), "ramp.dng", info ? info->format : "DNG",
                               DNG_W, DNG_H, "2026-09-28T09:30:00");
    if (info) p.meta = info->meta;
    p.kind = zm::MediaKind::Raw;
    // The defaults are computed from the photo, so they are taken after its metadata and kind have
    // been filled in.
    p.develop = zm::SharedSettings(p.camera_defaults());
    EXPECT_TRUE(s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)}));
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    return s;
}

// The helper takes the height before the width.
void frame(ZorvaApp& app, double time) { testing_support::edit_shots::shot_frame(app, time, 1, HEIGHT, WIDTH); }

// Frames until the loupe's main picture of the current settings is in, with its histogram.
const render::Tex* settled_main(ZorvaApp& app, double& time) {
    // The limit is real time, since the worker threads render in real time, while the app's own
    // clock moves a fixed 0.05 per frame. A null result means the picture did not arrive within
    // two minutes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limit) {
        frame(app, time += 0.05);
        const auto it = probe(app.bridge().renderer()).textures.find(render::Slot::main());
        // An empty request list alone is not enough: the main picture must also be there with its
        // histogram and its pixel copy. The copy depends on `keep_cpu_copies`, so without that
        // flag this waits until the limit. The returned pointer leads into the renderer's own
        // table, so callers read it before drawing again.
        if (probe(app.bridge().renderer()).requested.empty() && it != probe(app.bridge().renderer()).textures.end() && it->second.histogram &&
            it->second.cpu_copy)
            return &it->second;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

// A headless pass after a first one: the panel's scroll bar shows from the second frame of
// the pass's own toolkit state on, as in the window's frames.
std::expected<softpaint::ImageRgba, std::string> shot_of(ZorvaApp& app) {
    (void)app.headless_screenshot(false);
    return app.headless_screenshot(true);
}

// A missing widget fails the test without ending it, and the caller goes on with an empty
// rectangle.
kit::Rect rect_of(const ZorvaApp& app, std::string_view name) {
    for (const auto& w : app.control_state().widget_registry)
        if (w.name == name) return kit::Rect::from_min_size({w.x, w.y}, {w.width, w.height});
    ADD_FAILURE() << "no widget " << name;
    return {};
}

// Layout coordinates are used directly as pixel indices, with fractions cut off, so this fits
// shots of one pixel per point. A place beyond the right or bottom edge gives the default colour.
softpaint::Color32 pixel(const softpaint::ImageRgba& s, float x, float y) {
    const auto ix = static_cast<std::size_t>(x), iy = static_cast<std::size_t>(y);
    return ix < s.width && iy < s.height ? s.pixels[iy * s.width + ix] : softpaint::Color32{};
}

// The brightest grey of the chevron's middle, where its two strokes meet.
int glyph_level(const softpaint::ImageRgba& s, kit::Rect button) {
    // The brightest of 12 pixels, 3 across and 4 down, is taken round the tip 13 points below the
    // button's top, so smoothing or a shift of a pixel does not change the reading. Green alone is
    // enough because the glyph is grey.
    const kit::Pos2 tip{button.center().x, button.min.y + 11 + 2};
    int best = 0;
    for (int dy = -2; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const auto c = pixel(s, tip.x + static_cast<float>(dx), tip.y + static_cast<float>(dy));
            best = std::max(best, static_cast<int>(c.g));
        }
    return best;
}

// Each channel may be off by up to 30, which absorbs blending at the outline's edge. For (255, 60,
// 60) that accepts red from 225 and the other two from 30 to 90, well apart from the blue
// outline's colour.
bool near(softpaint::Color32 c, int r, int g, int b) {
    return std::abs(c.r - r) <= 30 && std::abs(c.g - g) <= 30 && std::abs(c.b - b) <= 30;
}

// Each case is rendered and saved as a PNG, and what the app showed is kept in `seen`. One Python
// run then measures all the PNGs, and its figures decide what the app's fractions, glyphs and
// outlines should have been.
TEST(RenderedClipping, FractionsAndWarningsFollowNumpy) {
    Folder folder;
    const auto dng = folder.dir / "ramp.dng";
    {
        const auto bytes = ramp_dng();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the session probes it.
        std::ofstream(dng, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    struct Case {
        const char* name;
        json settings;
    };
    const Case cases[] = {
        {"ramp", json::object()},
        {"plus_2_ev", {{"light", {{"exposure", 2}}}}},
        {"blacks_minus_100", {{"light", {{"blacks", -100}}}}},
    };
    // Holds plain copies, since they are compared only after the app and its textures are gone.
    struct Seen {
        std::pair<float, float> fractions;
        int shadow_glyph = 0, highlight_glyph = 0;
        softpaint::Color32 top_edge, left_of_image;
    };
    std::vector<Seen> seen;
    std::string files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own toolkit context. The inner block destroys the app before the
        // context is destroyed below, since the app draws through it.
        ImGuiContext* gui = ImGui::CreateContext();
        // Without a file name ImGui neither loads nor saves window settings, so no earlier run can
        // influence the layout.
        ImGui::GetIO().IniFilename = nullptr;
        {
            ZorvaApp app(library_of(dng), Services{});
            app.set_fonts(testing_support::app_fonts());
            app.bridge().renderer() = render::Renderer::with_worker_threads(2);
            // Must follow the line above, which replaces the renderer and would drop a flag set
            // earlier.
            probe(app.bridge().renderer()).keep_cpu_copies = true;
            app.state().view = state::ViewMode::Detail;
            app.state().filmstrip = false;
            app.state().navigator = false;
            app.state().right = state::RightPanel::Edit;
            app.state().open_sections = {};
            // The plain ramp has nothing to merge and keeps the camera defaults. The others are
            // merged before the first frame, so no picture with the old settings is ever
            // requested.
            if (!c.settings.empty()) {
                ASSERT_TRUE(app.session().execute("develop.merge", {{"settings", c.settings}}));
            }
            double time = 0;
            for (int i = 0; i < 4; ++i) frame(app, time += 0.05);
            const render::Tex* tex = settled_main(app, time);
            ASSERT_TRUE(tex) << "the render came back";
            // The pixels the histogram was made from: the picture is opaque, so its
            // premultiplied copy is the rendered one.
            const softpaint::ImageRgba& px = *tex->cpu_copy;
            zorva_test::Rgba8Picture pic{px.width, px.height, {}};
            for (const auto& p : px.pixels) {
                ASSERT_EQ(p.a, 255);
                pic.rgba.insert(pic.rgba.end(), {p.r, p.g, p.b, p.a});
            }
            // The file name is also the key under which the reference figures are looked up later.
            const auto png = folder.dir / fmt::format("{}.png", c.name);
            ASSERT_TRUE(zorva_test::write_png(png, pic));
            // The paths are joined with spaces into one argument string for a single Python run.
            files += " " + png.string();
            Seen s;
            // Copied out now, because the frames below may replace the texture that `tex` points
            // to.
            s.fractions = tex->histogram->clipping();
            // Warnings off: each glyph is lit by its own side's clipping.
            for (int i = 0; i < 3; ++i) frame(app, time += 0.05);
            auto shot = shot_of(app);
            ASSERT_TRUE(shot) << shot.error();
            s.shadow_glyph = glyph_level(*shot, rect_of(app, "histogram:shadows"));
            s.highlight_glyph = glyph_level(*shot, rect_of(app, "histogram:highlights"));
            // Warnings on: the loupe outlines the picture.
            app.state().show_clipping = true;
            for (int i = 0; i < 3; ++i) frame(app, time += 0.05);
            shot = shot_of(app);
            ASSERT_TRUE(shot) << shot.error();
            // Read after the last frames, so the rectangle matches the layout in the shot.
            const NamedRect image = *app.bridge().geometry().image_rect;
            // The two probes look where the outlines differ: the middle of the picture's top edge
            // for the highlight one, and 3 points outside the left edge for the shadow one.
            s.top_edge = pixel(*shot, image.x + image.width / 2, image.y);
            s.left_of_image = pixel(*shot, image.x - 3, image.y + image.height / 2);
            seen.push_back(s);
            (void)app.shutdown(std::chrono::seconds(5));
        }
        ImGui::DestroyContext(gui);
    }
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/clipping_ref.py", files, out));
    const auto ref = zorva_test::parse_named(out);
    const theme::Tokens t = theme::Tokens::for_kind(theme::ThemeKind::Charcoal);
    std::vector<std::pair<bool, bool>> decisions;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& r = ref.at(fmt::format("{}.png", cases[i].name));
        const float shadows = static_cast<float>(r.at(0)), highlights = static_cast<float>(r.at(1));
        const auto [our_shadows, our_highlights] = seen[i].fractions;
        // The difference may be at most one step between neighbouring floats. For a reference of 0
        // that step is the smallest float there is, so the app has to report practically exact
        // zero.
        EXPECT_LE(std::abs(our_shadows - shadows), std::nextafter(shadows, 2.0f) - shadows);
        EXPECT_LE(std::abs(our_highlights - highlights), std::nextafter(highlights, 2.0f) - highlights);
        // A side counts as clipped above 0.3 percent of the pixels; exactly 0.003 does not count.
        // Both decisions use the reference figures, so the checks below do not lean on the app's
        // own result.
        const bool clip_low = shadows > 0.003f, clip_high = highlights > 0.003f;
        decisions.emplace_back(clip_low, clip_high);
        // The glyphs: `text` when their side clips, else the faint text.
        const int lit = t.text.g, faint = t.text_weak.g;
        // The tolerance of 14 leaves room for smoothing. It tells the two states apart only while
        // the theme's two text levels differ by more than 28.
        EXPECT_NEAR(seen[i].shadow_glyph, clip_low ? lit : faint, 14);
        EXPECT_NEAR(seen[i].highlight_glyph, clip_high ? lit : faint, 14);
        EXPECT_EQ(hp::clipping_tip("Shadow clipping", false, clip_low).ends_with(
                      clip_low ? "Clipping detected in this preview." : "No clipping detected in this preview."),
                  true);
        // The outlines: red round the picture for highlights, blue 3 points out for shadows.
        EXPECT_EQ(near(seen[i].top_edge, 255, 60, 60), clip_high) << int(seen[i].top_edge.r) << ","
                                                                   << int(seen[i].top_edge.g) << ","
                                                                   << int(seen[i].top_edge.b);
        // Comparing with the decision works both ways: an outline that is missing fails, and so
        // does one that should not be there.
        EXPECT_EQ(near(seen[i].left_of_image, 60, 120, 255), clip_low);
    }
    // The three pictures are the cases they stand for.
    EXPECT_FALSE(decisions[0].second && decisions[0].first) << "the plain ramp";
    // Without these checks a case could stop clipping and still pass everything above, because
    // reference and app would simply agree on "no clipping".
    EXPECT_TRUE(decisions[1].second) << "+2 EV clips the highlights";
    EXPECT_TRUE(decisions[2].first) << "blacks -100 clips the shadows";
}

// Drags one slider per case and counts the grid lines in the shot while the gesture is still open.
// The straighten slider is the counter-example that must draw none.
TEST(RenderedClipping, GuideGridOnlyForGeometrySliders) {
    Folder folder;
    const auto dng = folder.dir / "ramp.dng";
    {
        const auto bytes = ramp_dng();
        std::ofstream(dng, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    namespace ts = panels::edit::tool_sliders;
    struct Case {
        const char* name;
        ts::ToolSlider slider;
        double value;
        bool grid;
    };
    const Case cases[] = {{"vertical", ts::geometry("geometry.vertical"), 10, true},
                          {"straighten", ts::straighten(), 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImGuiContext* gui = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        {
            ZorvaApp app(library_of(dng), Services{});
            app.set_fonts(testing_support::app_fonts());
            app.bridge().renderer() = render::Renderer::with_worker_threads(2);
            probe(app.bridge().renderer()).keep_cpu_copies = true;
            app.state().view = state::ViewMode::Detail;
            app.state().filmstrip = false;
            app.state().navigator = false;
            app.state().open_sections = {};
            double time = 0;
            // The undisturbed picture has to be in before the gesture begins, so that the later
            // wait concerns the changed settings.
            ASSERT_TRUE(settled_main(app, time));
            // The gesture's first frame: the slider's key is held until its end.
            ts::apply(app, c.slider, {c.value, true, false, false});
            ASSERT_EQ(app.state().runtime.dragged_control, std::optional<std::string>(c.slider.spec.id));
            // The changed value needs a new render, and the shot must show that one with the
            // slider still held.
            ASSERT_TRUE(settled_main(app, time));
            const auto shot = shot_of(app);
            ASSERT_TRUE(shot) << shot.error();
            const NamedRect image = *app.bridge().geometry().image_rect;
            // A grid line lightens its column against the columns beside it.
            int lifted = 0;
            // Eleven lines divide the width into twelve parts, and the picture's own edges are
            // left out. With the image at 100 and 600 wide, they lie at 150, 200 and so on up to
            // 650.
            for (int k = 1; k <= 11; ++k) {
                const float x = std::round(image.x + image.width * static_cast<float>(k) / 12), y = image.y + image.height / 2;
                int line = 0;
                // A thin line may fall on either side of the rounded position, so the brighter of
                // the two pixels counts.
                for (const float d : {-1.0f, 0.0f}) line = std::max(line, static_cast<int>(pixel(*shot, x + d, y).g));
                // The neighbours lie three pixels outside that pair on either side. Their mean
                // cancels the ramp's slope: 97 on the left and 103 on the right give 100, the
                // level expected without a line.
                const int beside = (pixel(*shot, x - 4, y).g + pixel(*shot, x + 3, y).g) / 2;
                // The comparison adds 1 for a column more than 12 levels brighter than its
                // surroundings, else 0.
                lifted += line > beside + 12;
            }
            EXPECT_EQ(lifted, c.grid ? 11 : 0);
            // Ends the gesture without a new value, so the app is not shut down with a slider
            // still held.
            ts::apply(app, c.slider, {std::nullopt, false, true, false});
            (void)app.shutdown(std::chrono::seconds(5));
        }
        ImGui::DestroyContext(gui);
    }
}

}  // namespace
}  // namespace zorva::ui::edit_rendered_clipping
