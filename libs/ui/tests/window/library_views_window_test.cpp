// The library's own words in the window, driven by the keys and clicks a user gives: saving
// metadata by key says that it is done or what failed, clearing the preview cache from the
// File menu frees the thumbnail files and says how much, the header counts one photo as one
// and a collapsed stack's photos as photos, and a keyword carried in two letter cases is
// suggested once. Each last frame is read back from the window (ZORVA_TEST_SCREENSHOT_DIR
// keeps it for a look).

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exiftool_session.h"
#include "fixtures/bars_fixture.h"
#include "fixtures/home_env.h"
#include "fixtures/renders_back.h"
#include "save_for_a_look.h"
#include "shared_tools.h"
#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/preview/cache.h"
#include "zorva/preview/disk.h"
#include "zorva/raster/image.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/panels/dialogs/texts.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::library_views_window {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;
using nlohmann::json;

// What a step gives its frame, worked out from the frame before (the widgets it registered).
using Step = std::function<std::vector<shell::Event>(ZorvaApp&)>;

// The fonts come with the first frames; characters the atlas lacks follow a second later.
constexpr double SETTLE[] = {0, 0.05, 1.25, 2.45, 3.65, 3.7};

// Runs the steps one frame each (two frames between them), once the fonts are in, then reads
// the window's last frame back.
void drive(ZorvaApp& app, const std::vector<Step>& steps, const std::string& shot_name,
           const std::function<void(ZorvaApp&)>& look = {}, int width = 1300, int height = 800) {
    constexpr std::uint64_t SHOT = 7;
    bool shot = false;
    double time = 0;
    std::size_t step = 0, wait = 0;
    const auto ran = testing::run_app(
        app,
        [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
            testing_support::renders_taken_and_failures_forgotten(a);
            for (const auto& delivered : next.delivered) {
                const auto* id = std::any_cast<std::uint64_t>(&delivered.user_data);
                if (!id || *id != SHOT || !delivered.image) continue;
                zorva_test::save_for_a_look(*delivered.image, shot_name);
                shot = true;
            }
            if (shot || frame > std::size(SETTLE) + 3 * steps.size() + 12) return false;
            if (frame < std::size(SETTLE)) {
                next.time = time = SETTLE[frame];
                return true;
            }
            next.time = time += 1.0 / 60;
            if (wait > 0) {
                --wait;
                return true;
            }
            if (step < steps.size()) {
                next.events = steps[step++](a);
                wait = 2;
                return true;
            }
            if (step++ == steps.size()) {
                if (look) look(a);
                shell::request_screenshot(std::any(SHOT));
            }
            return true;
        },
        width, height, shell::Renderer::glow);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(shot) << "the window's picture never came";
}

const shell::Modifiers CTRL{.ctrl = true, .command = true};

Step key(int code, shell::Modifiers mods = {}) {
    return [code, mods](ZorvaApp&) {
        return std::vector<shell::Event>{shell::Key{code, true, false, mods, std::nullopt},
                                         shell::Key{code, false, false, mods, std::nullopt}};
    };
}

// A click over two frames, so that the toolkit's own widgets (the menus) see the press, on the
// point `where` finds in the frame before.
std::vector<Step> click(std::function<std::optional<kit::Pos2>(ZorvaApp&)> where, std::string what) {
    auto at = std::make_shared<kit::Pos2>();
    return {[=](ZorvaApp& a) {
                const auto p = where(a);
                if (!p) {
                    ADD_FAILURE() << "nothing to click: " << what;
                    return std::vector<shell::Event>{};
                }
                *at = *p;
                return std::vector<shell::Event>{shell::PointerMoved{p->x, p->y},
                                                 shell::PointerButton{p->x, p->y, shell::Button::primary, true, {}}};
            },
            [=](ZorvaApp&) {
                return std::vector<shell::Event>{shell::PointerButton{at->x, at->y, shell::Button::primary, false, {}}};
            }};
}
// On the registered widget, or on the one the toolkit drew under the label.
std::vector<Step> click_named(std::string name) {
    return click(
        [name](ZorvaApp& a) -> std::optional<kit::Pos2> {
            for (const auto& w : a.control_state().widget_registry)
                if (w.name == name) return kit::Pos2{w.x + w.width / 2, w.y + w.height / 2};
            return std::nullopt;
        },
        name);
}
std::vector<Step> click_labelled(std::string label) {
    return click(
        [label](ZorvaApp& a) -> std::optional<kit::Pos2> {
            for (const auto& w : a.kit().widgets())
                if (w.label == label) return w.rect.center();
            return std::nullopt;
        },
        label);
}

std::vector<Step> then(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string toast_text(const ZorvaApp& app) {
    const auto& toast = app.state().runtime.toast;
    return toast ? toast->text : std::string();
}

const NamedRect* registered(const ZorvaApp& app, std::string_view name) {
    for (const auto& w : app.control_state().widget_registry)
        if (w.name == name) return &w;
    return nullptr;
}

// The width the grid header's count takes for `text`.
float count_width(std::string_view text) {
    return kit::Galley::layout(text, {.size = 12.5f, .family = kit::PROPORTIONAL_FAMILY}).size().x;
}

ZorvaApp window_app(engine::Session session, state::RightPanel right = state::RightPanel::None) {
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    app.state().view = state::ViewMode::PhotoGrid;
    app.state().thumb_size = 160;
    app.state().right = right;
    app.state().left_panel = true;
    app.state().presets = false;
    app.state().docking.reset();
    app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
    return app;
}

void add_file_photo(engine::Session& s, std::uint64_t id, const fs::path& path) {
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path.string()), path.filename().string(), "JPG", 600,
                               400, "2026-01-02T03:04:05");
    p.rating = 3;
    ASSERT_TRUE(s.apply_system(catalog::ops::AddPhoto{std::move(p)}));
}

json xmp_of(const fs::path& sidecar) {
    const auto r = zorva_test::shared_exiftool().run("-j -G1 -xmp:all " + zorva_test::shell_quote(sidecar));
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    const auto all = zorva::json::parse_text_or_discarded(r.output);
    return all.is_array() && all.size() == 1 ? all[0] : json::object();
}

// Two photos of files in one folder, the first selected; where B's sidecar would go stands a
// folder, so that its write fails.
engine::Session two_files(const fs::path& dir) {
    const fs::path jpeg = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Canon_40D.jpg";
    for (const char* name : {"A.jpg", "B.jpg"})
        if (!fs::exists(dir / name)) fs::copy_file(jpeg, dir / name);
    fs::create_directories(dir / "B.xmp");
    engine::Session session = engine::Session().with_fs();
    add_file_photo(session, 1, dir / "A.jpg");
    add_file_photo(session, 2, dir / "B.jpg");
    session.library.view.selection = {zm::PhotoId{1}};
    session.library.view.active = zm::PhotoId{1};
    return session;
}

TEST(LibraryWindow, SavingMetadataByKeySaysItIsDone) {
    zorva_test::require_tool("exiftool");
    const testing_support::HomeEnv no_home;
    zorva_test::TempDir dir;
    ZorvaApp app = window_app(two_files(dir.path()));
    drive(app, {key(GLFW_KEY_S, CTRL)}, "save-metadata-done");
    EXPECT_EQ(toast_text(app), "\u2713 Save Metadata to File");
    EXPECT_EQ(xmp_of(dir / "A.xmp").value("XMP-xmp:Rating", json()), 3);
}

TEST(LibraryWindow, SavingMetadataByKeyTellsWhatFailed) {
    const testing_support::HomeEnv no_home;
    zorva_test::TempDir dir;
    ZorvaApp app = window_app(two_files(dir.path()));
    drive(app, {key(GLFW_KEY_A, CTRL), key(GLFW_KEY_S, CTRL)}, "save-metadata-failed");
    // Not a tick: how many failed, and the first one's sidecar.
    const std::string told = toast_text(app);
    EXPECT_TRUE(told.starts_with("1 of 2 XMP sidecars could not be written: ")) << told;
    EXPECT_NE(told.find((dir / "B.xmp").string()), std::string::npos) << told;
    EXPECT_TRUE(fs::is_regular_file(dir / "A.xmp")) << "the other was written";
}

TEST(LibraryWindow, ClearingThePreviewCacheFromTheFileMenuFreesItsFiles) {
    zorva_test::require_tool("find");
    const testing_support::HomeEnv no_home;
    zorva_test::TempDir dir;
    engine::Session session;
    ASSERT_TRUE(engine::LibraryFiles{session}.open_library(dir / "Library", false));
    const auto& cache = session.media.preview_cache();
    cache->disk()->run_clearings_with([](std::function<void()> deletion) { deletion(); });
    for (std::uint64_t key = 1; key <= 3; ++key)
        cache->put_at(cache->generation(), preview::Hash128{{key, 0}},
                      std::make_shared<const raster::Rgba8Image>(raster::Rgba8Image::filled(64, 64, {})));
    const std::uint64_t on_disk = cache->disk()->size();
    ASSERT_GT(on_disk, 0u);
    const auto thumbnails = [&] {
        return zorva_test::run("find " + zorva_test::shell_quote(dir / "Library/thumbs") + " -name '*.bnthumb'").output;
    };
    ASSERT_FALSE(thumbnails().empty());

    ZorvaApp app = window_app(std::move(session));
    drive(app, then(click_named("menu:File"), click_labelled("Clear Preview Cache")), "clear-preview-cache");
    EXPECT_EQ(toast_text(app), "\u2713 Clear Preview Cache · " + panels::dialogs::size_text(on_disk) + " freed");
    EXPECT_EQ(thumbnails(), "");
    EXPECT_EQ(app.session().media.preview_cache()->disk()->size(), 0u);
}

TEST(LibraryWindow, TheHeaderCountsOnePhotoAsOnePhoto) {
    const testing_support::HomeEnv no_home;
    auto session = testing_support::bar_session(3);
    ASSERT_TRUE(session.library.catalog.apply(catalog::ops::SetDeleted{zm::PhotoId{2}, true}));
    ASSERT_TRUE(session.execute("library.source", json{{"kind", "recentlyDeleted"}}));
    ZorvaApp app = window_app(std::move(session));
    float one = 0, many = 0;
    drive(app, {}, "recently-deleted-one", [&](ZorvaApp&) {
        one = count_width("1 photo");
        many = count_width("1 photos");
    });
    const auto* count = registered(app, "grid:count");
    ASSERT_TRUE(count);
    EXPECT_FLOAT_EQ(count->width, one);
    EXPECT_LT(count->width, many);
}

TEST(LibraryWindow, ACollapsedStackCountsItsPhotosInTheHeaderAsTheSidebarDoes) {
    const testing_support::HomeEnv no_home;
    auto session = testing_support::bar_session(11);
    session.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    session.library.view.active = zm::PhotoId{1};
    const auto grouped = session.execute("stack.group", json::object());
    ASSERT_TRUE(grouped) << grouped.error().message();
    const auto collapsed = session.execute("stack.collapseAll", json::object());
    ASSERT_TRUE(collapsed) << collapsed.error().message();
    ASSERT_EQ(session.visible().size(), 9u) << "the stack shows one cell";
    ZorvaApp app = window_app(std::move(session));
    float eleven = 0;
    drive(app, {}, "collapsed-stack-count", [&](ZorvaApp&) { eleven = count_width("11 photos"); });
    const auto* count = registered(app, "grid:count");
    ASSERT_TRUE(count);
    EXPECT_FLOAT_EQ(count->width, eleven);
    const auto all = std::find_if(app.kit().widgets().begin(), app.kit().widgets().end(),
                                  [](const kit::WidgetInfo& w) { return w.label.starts_with("All Photos"); });
    ASSERT_NE(all, app.kit().widgets().end());
    EXPECT_EQ(all->label, "All Photos, 11 photos");
}

TEST(LibraryWindow, AKeywordInTwoLetterCasesIsSuggestedOnce) {
    const testing_support::HomeEnv no_home;
    auto session = testing_support::bar_session(4, [](zm::Photo& p) {
        if (p.id.value == 2) p.meta.keywords = {"Beach", "Dunes"};
        if (p.id.value == 3) p.meta.keywords = {"beach"};
        if (p.id.value == 4) p.meta.keywords = {"beach", "dunes"};
    });
    session.library.view.selection = {zm::PhotoId{1}};
    session.library.view.active = zm::PhotoId{1};
    ZorvaApp app = window_app(std::move(session), state::RightPanel::Keywords);
    drive(app, {}, "keyword-suggestions-once");
    std::vector<std::string> suggested;
    for (const auto& w : app.control_state().widget_registry)
        if (w.name.starts_with("kwSuggest:")) suggested.push_back(w.name.substr(10));
    std::sort(suggested.begin(), suggested.end());
    // "beach" is carried by two photos, "Beach" by one; the two "Dunes" tie, and the first in
    // byte order stays.
    EXPECT_EQ(suggested, (std::vector<std::string>{"Dunes", "beach"}));
}

}  // namespace
}  // namespace zorva::ui::library_views_window
