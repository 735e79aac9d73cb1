// What the views say of files that show no whole picture, in the application's frames in a
// hidden window with the render workers decoding real files: a raw with no picture in it (its
// header alone) shows "!" in the grid, and in the Import dialog's grid too, where a JPEG cut
// short carries the damage badge the loupe warns with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixtures/import_library.h"
#include "png_file.h"
#include "shared_tools.h"
#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import.h"
#include "renderer_probe.h"

namespace zorva::ui::file_marks_window_test {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;

// The samples run 0, 7, 14 and so on, wrapping at 251 (sample 36 is 252 % 251 = 1), so each fits a
// byte and the picture is busy, not flat. The same size gives the same pixels on each run.
std::vector<std::uint8_t> jpeg(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> samples(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return *codecs::jpeg::encode_baseline({samples, w, h, 3}, 90);
}

// A Nikon raw's first IFD and nothing else: its size and camera, its strip past the end.
std::vector<std::uint8_t> stub_raw() {
    // The lengths are given because the strings contain their closing NUL, which TIFF counts as
    // part of a text: 17 letters and spaces plus one make 18, and 9 plus one make 10. Without a
    // length the constructor would stop before the NUL.
    const std::string make("NIKON CORPORATION\0", 18), model("NIKON D70\0", 10);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // Where the texts begin: an 8-byte header, a 2-byte entry count, nine entries of 12 bytes and
    // the 4-byte link to the next IFD, 8 + 2 + 108 + 4 = 122. The 9 must follow the table below if
    // an entry is added or removed.
    const std::uint32_t strings = 8 + 2 + 9 * 12 + 4;
    // Tags are in ascending order, as TIFF asks. The two texts are too long for the 4-byte value
    // field, so their entries hold offsets: 122 for the make and 122 + 18 = 140 for the model. The
    // strip is said to start at 1,048,576, far beyond the 150 bytes the file has.
    const std::vector<Entry> entries = {{256, 4, 1, 3008},
                                        {257, 4, 1, 2000},
                                        {258, 3, 1, 12},
                                        {259, 3, 1, 1},
                                        {262, 3, 1, 32803},
                                        {271, 2, static_cast<std::uint32_t>(make.size()), strings},
                                        {272, 2, static_cast<std::uint32_t>(model.size()),
                                         strings + static_cast<std::uint32_t>(make.size())},
                                        {273, 4, 1, 1u << 20},
                                        {279, 4, 1, 3008u * 2000u * 2u}};
    // The TIFF header: "II" for little-endian, the number 42, and the offset 8 of the first IFD,
    // which follows directly.
    std::vector<std::uint8_t> out{'I', 'I', 42, 0, 8, 0, 0, 0};
    // Appends the lowest `bytes` bytes of the value, the least significant first, to match the
    // "II" header: put(9, 2) adds 9 and 0.
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        put(e.value, 4);  // a short's value in the first two bytes, little-endian
    }
    // A zero link says that no other IFD follows.
    put(0, 4);
    // Make first, then model, with nothing between them: the offsets in the table count on this
    // order.
    out.insert(out.end(), make.begin(), make.end());
    out.insert(out.end(), model.begin(), model.end());
    return out;
}

// Creates the folder first, as an output stream doesn't make one; the import test writes into a
// "shoot" folder that isn't there yet.
void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The three files: whole, cut in half, and the raw without a picture.
void write_files(const fs::path& folder) {
    const auto whole = jpeg(600, 400);
    write(folder / "whole.jpg", whole);
    // The first half of the very bytes of whole.jpg, so the beginning of the file is in order and
    // its data breaks off midway.
    write(folder / "cut.jpg", std::span(whole).first(whole.size() / 2));
    write(folder / "DSC_0001.NEF", stub_raw());
}

// The marks are looked for by their names in the widget registry, so no pixels need comparing.
bool registered(const ZorvaApp& app, std::string_view name) {
    return std::ranges::any_of(app.control_state().widget_registry, [&](const NamedRect& w) { return w.name == name; });
}

// The window's headless screenshot as `name`.png in ZORVA_TEST_SCREENSHOT_DIR, for a look.
void keep_a_shot(ZorvaApp& app, const std::string& name) {
    const char* keep = std::getenv("ZORVA_TEST_SCREENSHOT_DIR");
    if (!keep) return;
    const auto shot = app.headless_screenshot(true);
    ASSERT_TRUE(shot) << shot.error();
    zorva_test::Rgba8Picture picture{shot->width, shot->height, {}};
    for (const auto& p : shot->pixels) picture.rgba.insert(picture.rgba.end(), {p.r, p.g, p.b, p.a});
    zorva_test::write_png(fs::path(keep) / (name + ".png"), picture, zorva_test::PNG_FASTEST);
}

// Frames in an 1100 × 700 window until `done` holds (a minute at most), its screenshot then
// kept as `name`; whether `done` came to hold.
bool frames_until(ZorvaApp& app, const std::function<bool()>& done, const std::string& name) {
    // Measured on the real clock, because the workers decode in real time while the frame time
    // below merely advances by a sixtieth per frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool held = false;
    const auto ran = testing::run_app(app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        next.time = static_cast<double>(frame) / 60;
        // Frames 0 to 2 are drawn without asking, so `done` judges a window that has been through
        // some frames.
        if (frame > 2 && done()) {
            held = true;
            keep_a_shot(a, name);
            return false;
        }
        // Past the deadline the run ends in the ordinary way, with `held` still false; the
        // caller's EXPECT then reports which mark is missing.
        return std::chrono::steady_clock::now() < deadline;
    }, 1100, 700);
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
    return held;
}

TEST(FileMarksWindow, ARawWithoutAPictureShowsTheFailedMarkInTheGrid) {
    zorva_test::TempDir dir;
    write_files(dir.path());
    engine::Session s = engine::Session().with_fs();
    const zm::PhotoId whole{1}, cut{2}, stub{3};
    for (const auto& [id, name, format] : {std::tuple{whole, "whole.jpg", "JPEG"}, std::tuple{cut, "cut.jpg", "JPEG"},
                                           std::tuple{stub, "DSC_0001.NEF", "NEF"}}) {
        // The catalog's sizes agree with the files: 3008 × 2000 as in the stub's header, and 600 ×
        // 400 for both JPEGs, the cut one included.
        auto p = zm::Photo::create(id, zm::Source::file((dir / name).string()), name, format, id == stub ? 3008 : 600,
                                   id == stub ? 2000 : 400, "2026-01-02T03:04:05");
        // The kind is set first, so that camera_defaults() is asked of a photo that is already a
        // raw.
        if (id == stub) {
            p.kind = zm::MediaKind::Raw;
            p.develop = zm::SharedSettings(p.camera_defaults());
        }
        ASSERT_TRUE(s.library.catalog.apply(catalog::ops::AddPhoto{p}));
    }
    ZorvaApp app(std::move(s), Services{});
    app.set_fonts(testing_support::app_fonts());
    // Replaces the app's renderer by one with two decoding threads, before the first frame. The
    // probe's setting comes after it, since it belongs to the renderer object and would be lost
    // with the old one.
    app.bridge().renderer() = render::Renderer::with_worker_threads(2);
    probe(app.bridge().renderer()).keep_cpu_copies = true;
    app.state().view = state::ViewMode::PhotoGrid;
    // The names end in the photo's id: "thumb-failed:3" for the stub and "thumb-damaged:2" for the
    // cut file.
    const std::string failed = fmt::format("thumb-failed:{}", stub.value), damaged = fmt::format("thumb-damaged:{}", cut.value);
    // Asks for all three at once, as the workers may finish in any order. Waiting for the whole
    // photo's thumbnail too gives the last check its meaning.
    const auto all_in = [&] { return registered(app, failed) && registered(app, damaged) && app.bridge().renderer().thumb(whole); };
    EXPECT_TRUE(frames_until(app, all_in, "grid-file-marks"))
        << "the raw without a picture shows no \"!\" (" << registered(app, failed) << "), or the cut file no badge ("
        << registered(app, damaged) << "), or the whole one no picture";
    // Asked after the wait for its thumbnail, so a pass doesn't just mean that the file wasn't
    // decoded yet.
    EXPECT_FALSE(registered(app, fmt::format("thumb-failed:{}", whole.value)));
}

TEST(FileMarksWindow, TheImportDialogMarksTheRawWithoutAPictureAndTheCutJpeg) {
    testing_support::ImportLibrary f;
    write_files(f.photos / "shoot");
    ASSERT_TRUE(import::scan(f.app, {(f.photos / "shoot").string()}, false, false));
    // The scan has to be over before the candidates are read, as the indices taken below must be
    // final.
    ASSERT_TRUE(f.scan_done());
    ASSERT_NE(f.dialog(), nullptr);
    const auto& found = f.dialog()->candidates();
    // The dialog's marks and slots go by a candidate's position, not its name. A name that isn't
    // found gives found.size(), here 3, a position that no candidate has.
    const auto index = [&](std::string_view name) {
        const auto it = std::ranges::find_if(found, [&](const import::ImportCandidate& c) { return c.name == name; });
        return static_cast<std::size_t>(it - found.begin());
    };
    ASSERT_EQ(found.size(), 3u);
    f.app.bridge().renderer() = render::Renderer::with_worker_threads(2);
    probe(f.app.bridge().renderer()).keep_cpu_copies = true;
    const std::string failed = fmt::format("import-failed:{}", index("DSC_0001.NEF"));
    const std::string damaged = fmt::format("import-damaged:{}", index("cut.jpg"));
    // The renderer's slot for the same position as in the marks' names, so the wait below can tell
    // when the whole file's picture is in.
    const auto whole = render::Slot::import(static_cast<std::uint32_t>(index("whole.jpg")));
    EXPECT_TRUE(frames_until(f.app, [&] {
        return registered(f.app, failed) && registered(f.app, damaged) && probe(f.app.bridge().renderer()).textures.contains(whole);
    }, "import-file-marks"))
        << "the raw without a picture shows no \"!\" (" << registered(f.app, failed) << "), or the cut file no badge ("
        << registered(f.app, damaged) << ")";
    // The counterpart of the wait: the whole file has its picture and may carry neither mark.
    EXPECT_FALSE(registered(f.app, fmt::format("import-damaged:{}", index("whole.jpg"))));
    EXPECT_FALSE(registered(f.app, fmt::format("import-failed:{}", index("whole.jpg"))));
}

}  // namespace
}  // namespace zorva::ui::file_marks_window_test
