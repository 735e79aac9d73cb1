// What the views say of a photo's file, in frames without a window over real files decoded by
// the render workers: a JPEG cut short shows what is there with a damage mark in the grid, the
// filmstrip and the loupe; a file that does not decode shows "!" in the grid and the filmstrip,
// and is read once, not again for every later request, until the file changes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "fixtures/gui_frames.h"
#include "shared_tools.h"
#include "zorva/catalog/catalog.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "renderer_probe.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
namespace fs = std::filesystem;

constexpr zm::PhotoId WHOLE{1}, CUT{2}, BROKEN{3};

std::vector<std::uint8_t> jpeg(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> samples(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return *codecs::jpeg::encode_baseline({samples, w, h, 3}, 90);
}

void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The loader's reads by file name.
struct Reads {
    std::mutex mutex;
    std::map<std::string, int> by_name;
    int of(const fs::path& path) {
        const std::lock_guard lock(mutex);
        return by_name[path.filename().string()];
    }
};

struct Marks {
    zorva_test::TempDir dir;
    std::shared_ptr<Reads> reads = std::make_shared<Reads>();
    testing_support::Gui gui{1200, 800};
    double time = 0;
    std::unique_ptr<ZorvaApp> app;

    Marks() {
        const auto whole = jpeg(600, 400);
        write(dir / "whole.jpg", whole);
        write(dir / "cut.jpg", std::span(whole).first(whole.size() / 2));
        write(dir / "broken.jpg", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
        engine::Session s = engine::Session().with_fs();
        for (const auto& [id, name] : {std::pair{WHOLE, "whole.jpg"}, std::pair{CUT, "cut.jpg"}, std::pair{BROKEN, "broken.jpg"}}) {
            auto p = zm::Photo::create(id, zm::Source::file((dir / name).string()), name, "JPEG", 600, 400,
                                       "2026-01-02T03:04:05");
            (void)s.library.catalog.apply(catalog::ops::AddPhoto{p});
        }
        const auto real = s.media.plain_loader;
        s.media.plain_loader = std::make_shared<const engine::files::PlainLoader>(engine::files::PlainLoader{
            [real, reads = reads](const std::string& path, std::uint64_t side) {
                {
                    const std::lock_guard lock(reads->mutex);
                    ++reads->by_name[fs::path(path).filename().string()];
                }
                return real->call(path, side);
            }});
        app = std::make_unique<ZorvaApp>(std::move(s), Services{});
        app->bridge().renderer() = render::Renderer::with_worker_threads(2);
        app->state().view = state::ViewMode::SquareGrid;
        app->state().thumb_size = 160;
    }

    void frame() {
        time += 1.0 / 60;
        gui.frame(*app, time);
    }
    bool has(std::string_view name) const {
        return std::any_of(app->control_state().widget_registry.begin(), app->control_state().widget_registry.end(),
                           [&](const NamedRect& w) { return w.name == name; });
    }
    // Frames until `done` holds, as long as renders come back; whether it came to hold.
    bool frames_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // A few frames with nothing rendering.
    void settle() {
        int quiet = 0;
        frames_until([&] {
            quiet = probe(app->bridge().renderer()).requested.empty() ? quiet + 1 : 0;
            return quiet > 5;
        });
    }
    std::string mark(std::string_view kind, zm::PhotoId id) const { return fmt::format("{}:{}", kind, id.value); }
};

TEST(FileMarks, DamagedAndFailedFilesAreMarkedInEveryViewAndAFailedFileIsReadOnceUntilItChanges) {
    Marks m;
    ASSERT_TRUE(m.frames_until([&] { return m.has(m.mark("thumb-damaged", CUT)) && m.has(m.mark("thumb-failed", BROKEN)); }))
        << "the grid marks neither the cut file nor the broken one";
    m.settle();
    const auto cut = engine::SourceFacts{m.app->session()}.damage_of(CUT);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, "the file is cut short: part of the picture is missing");
    EXPECT_TRUE(m.app->bridge().renderer().thumb(CUT)) << "a cut file shows what is there";
    EXPECT_FALSE(m.has(m.mark("thumb-damaged", WHOLE)) || m.has(m.mark("thumb-failed", WHOLE)));
    EXPECT_FALSE(m.has(m.mark("thumb-failed", CUT)));
    const int broken_reads = m.reads->of(m.dir / "broken.jpg");
    EXPECT_GE(broken_reads, 1);

    // Changes to the library ask for the failed thumbnail again: the file is not read again.
    for (const std::uint8_t rating : {1, 2, 3}) {
        ASSERT_TRUE(m.app->session().library.catalog.apply(catalog::ops::SetRating{WHOLE, rating}));
        m.settle();
    }
    EXPECT_TRUE(m.has(m.mark("thumb-failed", BROKEN)));

    // The loupe over the filmstrip: the same marks under the pictures, and the loupe says the
    // file is damaged.
    m.app->state().view = state::ViewMode::Detail;
    m.app->state().filmstrip = true;
    m.app->session().library.view.active = CUT;
    EXPECT_TRUE(m.frames_until([&] {
        return m.has("loupe:damaged") && m.has(m.mark("thumb-damaged", CUT)) && m.has(m.mark("thumb-failed", BROKEN));
    })) << "the loupe or the filmstrip does not mark the files";
    m.app->session().library.view.active = BROKEN;
    m.settle();
    EXPECT_FALSE(m.has("loupe:damaged"));
    EXPECT_EQ(m.reads->of(m.dir / "broken.jpg"), broken_reads) << "the failed file was read again";

    // Mended, it is read again at the next request and shows.
    write(m.dir / "broken.jpg", jpeg(300, 200));
    ASSERT_TRUE(m.app->session().library.catalog.apply(catalog::ops::SetRating{WHOLE, 4}));
    EXPECT_TRUE(m.frames_until([&] { return m.app->bridge().renderer().thumb(BROKEN) != nullptr; }));
    EXPECT_GT(m.reads->of(m.dir / "broken.jpg"), broken_reads);
    EXPECT_FALSE(m.has(m.mark("thumb-failed", BROKEN)));
}

}  // namespace
}  // namespace zorva::ui
