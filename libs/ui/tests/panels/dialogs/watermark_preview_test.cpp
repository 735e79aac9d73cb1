// The Export dialog's watermark preview over the application's frames and a library of JPEG
// files: the preview size and key, one render thread per key (a runner that counts the
// threads and holds them until the test runs them), an edit of the mark recomposed without a
// render, a failing render after a thumbnail, "Preview unavailable" with its reason, a thread
// ending after the application, and the composed preview against exported files (numpy).

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/gui_frames.h"
#include "fixtures/gui_input.h"
#include "fixtures/shared_glyphs.h"
#include "png_file.h"
#include "python_ref.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/engine/render/display.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/dialogs/watermark_preview.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
namespace ex = engine::export_;
namespace kinds = state::dialogs;
using catalog::model::PhotoId;
using panels::dialogs::WATERMARK_PREVIEW_THREAD;

// The shots are 3:2, and `add` records the same two numbers in the catalog, so the files and their
// catalog entries agree. The aspect check on the drawn preview expects 400 / 600, about 0.667.
constexpr std::uint32_t SHOT_W = 600, SHOT_H = 400;

// Diagonal bands with a bright disc: enough structure that a misplaced or missing mark shows.
std::vector<std::uint8_t> shot_pixels(std::uint8_t tint) {
    // Packed RGB rows without padding: the pixel at x = 1, y = 1 starts at byte (1 * 600 + 1) * 3
    // = 1803.
    std::vector<std::uint8_t> rgb(std::size_t{SHOT_W} * SHOT_H * 3);
    for (std::uint32_t y = 0; y < SHOT_H; ++y)
        for (std::uint32_t x = 0; x < SHOT_W; ++x) {
            std::uint8_t* p = &rgb[(std::size_t{y} * SHOT_W + x) * 3];
            const double dx = x - 200.0, dy = y - 150.0;
            const bool disc = dx * dx + dy * dy < 80.0 * 80.0;
            // Outside the disc red stays in 40 to 159 and green in 60 to 159, so neither wraps in
            // a byte. Blue adds up to 59 to the tint, which therefore has to stay at or below 196;
            // the callers pass 20, 60 and 90. The disc fixes red and green only, so the blue bands
            // run through it.
            p[0] = disc ? 230 : static_cast<std::uint8_t>(40 + (x + y) % 120);
            p[1] = disc ? 200 : static_cast<std::uint8_t>(60 + (x / 4) % 100);
            p[2] = static_cast<std::uint8_t>(tint + (y / 5) % 60);
        }
    return rgb;
}

// Returns void because ASSERT_TRUE needs that. A failed encode leaves this helper only: the caller
// goes on, with the failure recorded.
void write_shot(const fs::path& path, std::uint8_t tint) {
    const auto pixels = shot_pixels(tint);
    const auto jpeg = codecs::jpeg::encode_baseline({pixels, SHOT_W, SHOT_H, 3}, 95);
    ASSERT_TRUE(jpeg) << jpeg.error().message();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything reads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()),
                                                static_cast<std::streamsize>(jpeg->size()));
}

ex::Watermark test_mark() {
    ex::Watermark w;
    w.text = "© Test";
    return w;
}

// Photos 1 and 2 are JPEG files, 3 names a file that is not there; the threads the preview
// starts are counted by name and held until the test runs them.
class PreviewFrames {
public:
    static constexpr std::uint64_t MISSING = 3;

    // The process id in the directory name keeps test processes running at the same time apart,
    // and the first remove_all clears what an earlier run with the same id left. Both files are
    // written before the session that names them is built.
    PreviewFrames() : dir_(fs::temp_directory_path() / ("zorva-wm-preview-" + std::to_string(::getpid()))), gui_(1280, 2400) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        write_shot(dir_ / "a.jpg", 90);
        write_shot(dir_ / "b.jpg", 20);
        engine::Session session = engine::Session().with_fs();
        add(session, 1, dir_ / "a.jpg");
        add(session, 2, dir_ / "b.jpg");
        // The catalog accepts the entry although nothing was written at this path, so the failure
        // appears only when a job reads the file.
        add(session, MISSING, dir_ / "gone.jpg");
        make_app(std::move(session));
    }
    // Members are destroyed in reverse order of declaration, which would end `gui_` before `app`.
    // Resetting the application here makes it go first, and the files are removed only after it.
    ~PreviewFrames() {
        app.reset();
        fs::remove_all(dir_);
    }

    // The hooks are set before the first frame, so a thread started by that frame is already
    // caught. The thread hook captures `this`, so the fixture must stay at its address for as long
    // as the application lives.
    void make_app(engine::Session session) {
        app = std::make_unique<ZorvaApp>(std::move(session), Services{});
        app->set_fonts(testing_support::app_fonts());
        app->app_tasks().tasks.context_known = true;
        // Captures a copy of the shared pointer, not the fixture, so the counter stays valid for
        // whichever of the two is released last.
        app->app_tasks().tasks.wake = [wakes = wakes] { ++*wakes; };
        app->app_tasks().tasks.start_thread = [this](std::string name, std::move_only_function<void()> body) {
            // The body is only stored: nothing renders until the test runs it, which makes the
            // "Loading" state as long as the test needs.
            names.push_back(std::move(name));
            held.push_back(std::move(body));
        };
        frame();
    }
    static void add(engine::Session& s, std::uint64_t id, const fs::path& path) {
        auto photo = catalog::model::Photo::create(PhotoId{id}, catalog::model::Source::file(path.string()),
                                                   path.filename().string(), "JPG", SHOT_W, SHOT_H, "2026-01-01T00:00:00");
        ASSERT_TRUE(s.library.catalog.apply(catalog::ops::AddPhoto{photo}));
    }

    // The events are fed to ImGui first, because the next line moves them away. Time advances by
    // 0.1 s a frame, so frame times never repeat.
    void frame(std::vector<shell::Event> events = {}) {
        testing_support::feed_gui_pointer_and_text(events);
        gui_.frame(*app, time_ += 0.1, std::move(events));
    }
    void frames(int n = 4) {
        for (int i = 0; i < n; ++i) frame();
    }
    void select(std::uint64_t id) { app->session().library.view.selection = {PhotoId{id}}; }
    // Replaces the whole dialog and runs frames at once, so the photo should be selected first:
    // these frames can already start its render. A nullopt mark opens the dialog without a
    // watermark.
    void open(std::optional<ex::Watermark> mark = test_mark()) {
        kinds::Export d;
        d.options.watermark = std::move(mark);
        app->state().dialog = state::Dialog(std::move(d));
        frames();
    }
    // Valid only while an Export dialog is open, since neither dereference is checked. The
    // reference refers to the current dialog, so it must not be kept across another `open`.
    kinds::Export& dialog() { return *app->state().dialog->as<kinds::Export>(); }
    // The held threads in start order, run on this thread.
    void run_held() {
        // The list is taken out before the loop, because a body that starts another thread appends
        // to `held`, and growing a vector while iterating over it invalidates the loop. Such a new
        // thread waits for the next call. The frames afterwards let the dialog take up the
        // results.
        auto bodies = std::move(held);
        held.clear();
        for (auto& body : bodies) body();
        frames();
    }
    // `names` is never cleared, so this is the total since the fixture was built. Tests compare
    // running totals, not starts since the last check.
    std::size_t previews() const { return std::count(names.begin(), names.end(), std::string(WATERMARK_PREVIEW_THREAD)); }
    const NamedRect* find(std::string_view name) const {
        for (const auto& rect : app->control_state().widget_registry)
            if (rect.name == name) return &rect;
        return nullptr;
    }
    const kit::WidgetInfo* drawn(std::string_view text) const {
        for (const auto& w : app->kit().widgets())
            if (w.label == text) return &w;
        return nullptr;
    }
    // Changes the density only: the layout keeps its size in points while the pixels needed for
    // the preview change, which moves the render size without resizing the dialog.
    void set_pixels_per_point(float ppp) { ImGui::GetIO().DisplayFramebufferScale = {ppp, ppp}; }
    const fs::path& dir() const { return dir_; }

    std::unique_ptr<ZorvaApp> app;
    std::vector<std::string> names;
    std::vector<std::move_only_function<void()>> held;
    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);

private:
    fs::path dir_;
    testing_support::Gui gui_;
    double time_ = 0;
};

TEST(WatermarkPreview, SizeStepsAndKey) {
    struct Case {
        float points, ppp;
        std::uint64_t size;
    };
    // Points times density, rounded up to a multiple of 128 and kept within 128 to 2048. 400
    // points at 2 are 800 pixels, or 6.25 steps, giving 7 * 128 = 896; 640 at 1.5 are 960, giving
    // 1024. Zero, negative and NaN widths, as a layout may give before it has settled, take the
    // smallest step.
    const std::vector<Case> sizes{{0, 1, 128},      {-5, 1, 128},     {std::nanf(""), 1, 128}, {100, 1, 128},
                                  {128, 1, 128},    {128.5f, 1, 256}, {400, 1, 512},          {400, 2, 896},
                                  {1024, 2, 2048},  {5000, 1, 2048},  {640, 1.5f, 1024}};
    for (const auto& c : sizes)
        EXPECT_EQ(panels::dialogs::watermark_preview_size(c.points, c.ppp), c.size) << c.points << " pt at " << c.ppp;

    using panels::dialogs::watermark_preview_key;
    const catalog::ViewStamp stamp{3, 10};
    const auto key = watermark_preview_key(PhotoId{1}, stamp, 512);
    EXPECT_EQ(key, watermark_preview_key(PhotoId{1}, stamp, 512));
    // Each key differs from the first in one input: the photo, either number of the stamp, or the
    // size. An input left out of the key would let a stale picture pass as current.
    for (const auto other : {watermark_preview_key(PhotoId{2}, stamp, 512),
                             watermark_preview_key(PhotoId{1}, catalog::ViewStamp{4, 10}, 512),
                             watermark_preview_key(PhotoId{1}, catalog::ViewStamp{3, 11}, 512),
                             watermark_preview_key(PhotoId{1}, stamp, 640)})
        EXPECT_NE(other, key);
}

TEST(WatermarkPreview, OneRenderThreadPerKey) {
    PreviewFrames h;
    h.select(1);
    h.open();
    ASSERT_EQ(h.previews(), 1u) << "the first frame starts the render";
    EXPECT_TRUE(h.drawn("Loading preview…"));
    EXPECT_FALSE(h.find("image:exportWatermarkPreview"));
    h.frames();
    EXPECT_EQ(h.previews(), 1u) << "the same key while it renders";

    // One thread carries two jobs, the thumbnail and then the render, which is why a single start
    // can wake the application twice below.
    h.run_held();
    const NamedRect* image = h.find("image:exportWatermarkPreview");
    ASSERT_TRUE(image) << "the thumbnail, then the render, shown";
    // Each frame in the same place: a picture whose height brought a scroll bar, and lost it
    // when narrowed by it, made the form jump every frame.
    for (int i = 0; i < 3; ++i) {
        // A copy, not a pointer: the next frame rebuilds the registry that `image` points into.
        const NamedRect before = *image;
        h.frame();
        image = h.find("image:exportWatermarkPreview");
        ASSERT_TRUE(image);
        EXPECT_EQ(std::tie(image->x, image->y, image->width, image->height),
                  std::tie(before.x, before.y, before.width, before.height));
    }
    EXPECT_FALSE(h.drawn("Loading preview…"));
    EXPECT_NEAR(image->height / image->width, static_cast<float>(SHOT_H) / SHOT_W, 0.01f);
    EXPECT_GE(h.wakes->load(), 2) << "each finished job asks for a frame";

    // Edits of the mark recompose from the same picture.
    h.dialog().options.watermark->opacity = 0.3f;
    h.frames();
    h.dialog().options.watermark->anchor = ex::Anchor::TopLeft;
    h.frames();
    EXPECT_EQ(h.previews(), 1u) << "an edit of the mark renders nothing";
    // A found rect lives in the registry of its frame only: read it again.
    image = h.find("image:exportWatermarkPreview");
    ASSERT_TRUE(image);

    // Wider or narrower within the same 128-pixel step renders nothing; across one it renders.
    const float width = image->width;
    // With a width of 400 points the size is 512. A density of 511 / 400 needs 511 pixels and
    // stays in that step; 576 / 400 needs 576 and moves to 640. Deriving the densities from the
    // measured width keeps the test independent of the dialog's layout.
    const auto size = panels::dialogs::watermark_preview_size(width, 1);
    h.set_pixels_per_point((static_cast<float>(size) - 1) / width);
    h.frames();
    EXPECT_EQ(h.previews(), 1u) << width << " points in a step of " << size;
    h.set_pixels_per_point((static_cast<float>(size) + 64) / width);
    h.frames();
    EXPECT_EQ(h.previews(), 2u) << "a width crossing a step";
    // Going back to the first size counts as a new key: the picture rendered for it earlier is not
    // reused, so the total rises to 3.
    h.set_pixels_per_point(1);
    h.frames();
    EXPECT_EQ(h.previews(), 3u);

    h.select(2);
    h.frames();
    EXPECT_EQ(h.previews(), 4u) << "another photo";
    // The title alters no pixel of the photo, yet the key carries the catalog's stamp, so any edit
    // that moves the stamp starts a render.
    ASSERT_TRUE(h.app->session().execute("photo.setMeta", nlohmann::json{{"ids", nlohmann::json::array({2})}, {"title", "Harbour"}}));
    h.frames();
    EXPECT_EQ(h.previews(), 5u) << "a change in the catalog";
    h.frames();
    EXPECT_EQ(h.previews(), 5u);
    // Four preview threads have piled up by now, most of them for keys no longer wanted. Running
    // them all in start order must still end with a picture shown.
    h.run_held();
    EXPECT_TRUE(h.find("image:exportWatermarkPreview"));
}

TEST(WatermarkPreview, NothingWithoutAPhotoOrAMark) {
    PreviewFrames h;
    // The fixture selects nothing itself; clearing makes the precondition explicit.
    h.app->session().library.view.selection.clear();
    h.open();
    EXPECT_EQ(h.previews(), 0u) << "no selection and no active photo";
    EXPECT_FALSE(h.drawn("Loading preview…"));
    EXPECT_TRUE(h.find("field:exportWmText")) << "the rows still work";
    h.select(1);
    // Now a photo is selected and only the mark is missing. The total is still 0, so neither half
    // of the test started a thread.
    h.open(std::nullopt);
    EXPECT_EQ(h.previews(), 0u) << "without a watermark";
}

TEST(WatermarkPreview, UnavailableWithItsReason) {
    PreviewFrames h;
    h.select(PreviewFrames::MISSING);
    h.open();
    h.run_held();
    const kit::WidgetInfo* line = h.drawn("Preview unavailable");
    ASSERT_TRUE(line) << "both jobs failed";
    EXPECT_FALSE(h.find("image:exportWatermarkPreview"));
    const auto base = panels::dialogs::watermark_preview_base(h.app->kit());
    ASSERT_TRUE(base);
    // Content is shared with the render threads and read under its mutex. The block releases the
    // lock before the frames below draw from the same slot on this thread; a std::mutex must not
    // be locked twice by one thread.
    std::string reason;
    {
        const std::lock_guard lock(base->mutex);
        ASSERT_TRUE(std::holds_alternative<std::string>(base->content));
        reason = std::get<std::string>(base->content);
    }
    EXPECT_NE(reason.find("gone.jpg"), std::string::npos) << reason;
    // The centre is taken before the next frame, since `line` points into the widget list of the
    // frame just drawn.
    const auto at = line->rect.center();
    h.frame({kit::testing::move(at.x, at.y)});
    h.frames(3);
    // ImGui gives its first tooltip window this internal name and keeps the window object after
    // hiding it, so finding it is not enough: Active tells whether it is shown now.
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    EXPECT_TRUE(tooltip && tooltip->Active) << "the reason as the line's tooltip: " << reason;
}

TEST(WatermarkPreview, AFailingRenderKeepsTheThumbnail) {
    PreviewFrames h;
    // The thumbnail comes from the memory cache; the file it was made from is gone by the render.
    auto thumb = engine::RenderJobs{h.app->session()}.thumb(PhotoId{1}, panels::dialogs::WATERMARK_PREVIEW_THUMB);
    ASSERT_TRUE(thumb);
    const auto made = std::move(*thumb).run();
    ASSERT_TRUE(made.rendered) << made.rendered.error().message;
    fs::remove(h.dir() / "a.jpg");
    h.select(1);
    h.open();
    ASSERT_EQ(h.held.size(), 1u);
    h.run_held();
    const auto base = panels::dialogs::watermark_preview_base(h.app->kit());
    ASSERT_TRUE(base);
    {
        const std::lock_guard lock(base->mutex);
        const auto* picture = std::get_if<std::shared_ptr<const raster::Rgba8Image>>(&base->content);
        ASSERT_TRUE(picture) << "the thumbnail stays after the failed render";
        // The shot is wider than high, so the width of the thumbnail made above is its long edge.
        EXPECT_EQ(std::max((*picture)->width(), (*picture)->height()), made.rendered->image.width());
        // Only the thumbnail raised the generation. A failure that raised it too would announce a
        // new picture where there is none.
        EXPECT_EQ(base->generation, 1) << "the failure changed nothing";
    }
    EXPECT_TRUE(h.find("image:exportWatermarkPreview"));
    EXPECT_FALSE(h.drawn("Preview unavailable"));
}

TEST(WatermarkPreview, AThreadEndingAfterTheApplicationTouchesNothingOfIt) {
    PreviewFrames h;
    h.select(1);
    h.open();
    ASSERT_EQ(h.held.size(), 1u);
    // The test's own share of the slot keeps it alive after the application is gone, so it can
    // still be read at the end.
    const auto base = panels::dialogs::watermark_preview_base(h.app->kit());
    auto bodies = std::move(h.held);
    h.held.clear();
    // Read after `open`, whose frames may already have asked for wakes; only what the bodies add
    // counts.
    const int wakes = h.wakes->load();
    h.app.reset();  // the program quits while the render is held
    for (auto& body : bodies) body();
    EXPECT_EQ(h.wakes->load(), wakes) << "no repaint asked of an application that has ended";
    const std::lock_guard lock(base->mutex);
    // A picture or an error text would both do; only an untouched slot fails.
    EXPECT_FALSE(std::holds_alternative<std::monostate>(base->content)) << "the thread filled its own slot";
}

// For a screen with a profile the canvas converts only the pixels the mark changed: the same
// picture as the whole composed picture converted, for every place and kind of mark.
TEST(WatermarkPreview, TheCanvasConvertsAsTheWholePictureWould) {
    const auto icc = codecs::icc::write_named(codecs::space::NamedSpace::DisplayP3);
    ASSERT_TRUE(icc);
    auto display = engine::display::Display::from_bytes("Display P3", *icc);
    ASSERT_TRUE(display) << display.error();
    const auto screen = std::make_shared<const engine::display::Display>(std::move(*display));
    const auto pixels = shot_pixels(60);
    auto base = std::make_shared<raster::Rgba8Image>(raster::Rgba8Image::zeroed(SHOT_W, SHOT_H));
    // Widens three bytes to four. Alpha 255 everywhere is what makes the canvas report itself
    // opaque.
    for (std::size_t i = 0; i < base->pixels().size(); ++i)
        base->pixels()[i] = {pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2], 255};
    const panels::dialogs::PreviewCanvas canvas(base, screen);
    EXPECT_TRUE(canvas.opaque());
    struct Case {
        ex::Anchor anchor;
        std::uint16_t rotation;
        bool shadow;
        float opacity;
    };
    // The cases vary the place, a quarter turn either way that swaps the mark's width and height,
    // the shadow, and an opacity of 0.05 that changes pixels only slightly, where a missed pixel
    // is easiest to overlook.
    for (const Case& c : std::vector<Case>{{ex::Anchor::BottomRight, 0, true, 0.7f},
                                           {ex::Anchor::Center, 90, false, 1.0f},
                                           {ex::Anchor::TopLeft, 270, true, 0.05f}}) {
        ex::Watermark mark = test_mark();
        mark.anchor = c.anchor;
        mark.rotation = c.rotation;
        mark.shadow = c.shadow;
        mark.opacity = c.opacity;
        mark.size = 0.1f;
        // The reference takes the long way: draw the mark on a copy in sRGB, then convert every
        // pixel. The comparison below is exact, so `compose` must get the same mark and the same
        // second argument.
        raster::Rgba8Image whole = *base;
        ex::draw_watermark_preview(whole, mark, 3000);
        ASSERT_TRUE(screen->profile.from_srgb(whole));
        const raster::Rgba8Image composed = canvas.compose(mark, 3000);
        EXPECT_TRUE(composed == whole) << "anchor " << static_cast<int>(c.anchor);
        EXPECT_FALSE(composed == *base);
    }
}

// The composed preview is the export: the photo exported as PNG at the preview's own size
// with the same mark, sharpening off, differs from it by at most 2 levels on average, while the
// export without the mark differs strongly inside the mark's box.
TEST(WatermarkPreview, ComposedPreviewEqualsTheExport) {
    PreviewFrames h;
    ex::Watermark mark = test_mark();
    // A large, fully opaque mark gives the script a clear difference to measure inside its box.
    mark.size = 0.12f;
    mark.opacity = 1;
    h.select(1);
    h.open(mark);
    h.run_held();
    const auto base = panels::dialogs::watermark_preview_base(h.app->kit());
    ASSERT_TRUE(base);
    std::shared_ptr<const raster::Rgba8Image> picture;
    {
        const std::lock_guard lock(base->mutex);
        const auto* held = std::get_if<std::shared_ptr<const raster::Rgba8Image>>(&base->content);
        ASSERT_TRUE(held) << "rendered";
        // Copying the shared pointer keeps the picture usable after the lock is released.
        picture = *held;
    }
    const fs::path out = h.dir() / "out";
    // ASSERT macros cannot be used in a lambda that returns a value, so a failure is recorded with
    // ADD_FAILURE and an empty path is returned for the caller to check.
    const auto exported = [&](const std::string& name, std::optional<ex::Watermark> with) -> fs::path {
        ex::ExportOptions o = ex::ExportOptions::from_json(nlohmann::json{{"format", "png"}});
        // Resizing to the long edge of the preview gives both pictures the same dimensions, which
        // the comparison pixel by pixel needs; the two size checks below confirm it.
        o.resize = ex::Resize{.mode = ex::ResizeMode::LongEdge,
                              .value = static_cast<float>(std::max(picture->width(), picture->height()))};
        o.sharpen = ex::SharpenFor::None;
        o.bit_depth = 8;
        // Each export has its own name, so the plain file does not collide with the marked one in
        // the shared folder.
        o.naming = name;
        o.watermark = std::move(with);
        const auto entries = ex::export_batch(h.app->session(), std::vector{PhotoId{1}}, o,
                                              ex::Destination{out.string(), std::nullopt}, ex::file_writer(), ex::path_exists);
        if (!entries || entries->empty() || !entries->at(0).contains("path")) {
            ADD_FAILURE() << (entries ? zorva::json::dump_text(*entries) : entries.error().message);
            return {};
        }
        EXPECT_EQ(entries->at(0).at("width"), picture->width());
        EXPECT_EQ(entries->at(0).at("height"), picture->height());
        return entries->at(0).at("path").get<std::string>();
    };
    const fs::path marked = exported("marked", mark), plain = exported("plain", std::nullopt);
    ASSERT_FALSE(marked.empty() || plain.empty());

    const auto short_edge = static_cast<std::uint32_t>(std::min(picture->width(), picture->height()));
    // No screen profile is passed, so the pixels stay as rendered and can be compared with the
    // exported file.
    const raster::Rgba8Image composed = panels::dialogs::PreviewCanvas(picture, nullptr).compose(mark, short_edge);
    zorva_test::Rgba8Picture shot{composed.width(), composed.height(), {}};
    for (const auto& p : composed.pixels()) shot.rgba.insert(shot.rgba.end(), {p.r, p.g, p.b, p.a});
    const fs::path preview = h.dir() / "preview.png";
    ASSERT_TRUE(zorva_test::write_png(preview, shot));

    std::string said;
    // The script tells its arguments apart by order: preview, marked export, plain export.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/watermark_preview_ref.py",
                                       preview.string() + " " + marked.string() + " " + plain.string(), said));
    const auto read = zorva_test::parse_named(said);
    // Both values are checked first, because `at` throws on a missing name and would hide what the
    // script printed.
    ASSERT_TRUE(read.contains("mean") && read.contains("box")) << said;
    EXPECT_LE(read.at("mean")[0], 2.0) << said;
    EXPECT_GT(read.at("box")[0], 20.0) << "the mark's box against the export without it: " << said;
}

}  // namespace
}  // namespace zorva::ui
