// The demo pictures kept between a test program's processes: one read back is the painting,
// bit for bit, and a file that is not all there or not of that picture is never taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_pictures_kept.h"
#include "shared_tools.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/scenes/scene.h"

namespace demo_pictures_kept_test {
namespace {

namespace kept = zorva_test::demo_pictures;
using zorva::scenes::Scene;

// Compares bytes rather than pixel values. The dimensions come first because `memcmp` reads the
// byte count of `a` from both buffers.
bool same_bits(const zorva::raster::RgbImage& a, const zorva::raster::RgbImage& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.pixels().data(), b.pixels().data(), a.pixels().size_bytes()) == 0;
}

TEST(DemoPicturesKept, APictureReadBackIsThePainting) {
    const zorva_test::TempDir dir;
    // Every scene goes to the same file name, so from the second one on this also checks that
    // writing replaces an older picture.
    for (const Scene& scene : zorva::scenes::demo_library()) {
        SCOPED_TRACE(scene.title);
        const auto painted = scene.render_fit_serial(24);
        // The header ties a file to its scene and fitted size. Reading takes the header it expects
        // and gives nothing if the file holds another.
        const kept::Header header = kept::header_of(scene, scene.fit(24));
        kept::write(dir / "p.rgbf", header, painted);
        const auto back = kept::read(dir / "p.rgbf", header);
        ASSERT_TRUE(back);
        EXPECT_TRUE(same_bits(*back, painted));
    }
    // Nothing is left beside the pictures.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) EXPECT_EQ(e.path().filename(), "p.rgbf");
}

TEST(DemoPicturesKept, AFileNotAllThereOrOfAnotherPictureIsNotTaken) {
    const Scene scene = zorva::scenes::demo_library().at(3);
    const kept::Header header = kept::header_of(scene, scene.fit(20));
    const zorva_test::TempDir dir;
    kept::write(dir / "whole", header, scene.render_fit_serial(20));
    const std::vector<std::uint8_t> whole = zorva_test::read_file(dir / "whole");
    // The untouched file must be accepted, or the refusals below would prove nothing about the
    // single change each case makes.
    ASSERT_TRUE(kept::read(dir / "whole", header));

    // Works on a copy, so each case differs from the true header in one field only.
    const auto with = [&](std::function<void(kept::Header&)> change) {
        kept::Header h = header;
        change(h);
        return h;
    };
    // Either the bytes on disk are altered or the header asked for is, never both, so a refusal
    // has one possible cause.
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        kept::Header asked;
    };
    const std::vector<Case> cases{
        {"empty", {}, header},
        {"the header only", std::vector<std::uint8_t>(whole.begin(), whole.begin() + sizeof(kept::Header)), header},
        {"a byte short", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), header},
        {"a byte over", [&] { auto b = whole; b.push_back(0); return b; }(), header},
        {"another seed asked", whole, with([](kept::Header& h) { ++h.seed; })},
        {"another painter asked", whole, with([](kept::Header& h) { ++h.kind; })},
        {"another width asked", whole, with([](kept::Header& h) { ++h.width; })},
        {"another height asked", whole, with([](kept::Header& h) { --h.height; })},
        {"another format", [&] { auto b = whole; b[7] = '0'; return b; }(), header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zorva_test::write_file(dir / "case", c.bytes);
        EXPECT_FALSE(kept::read(dir / "case", c.asked));
    }
    // A file that does not exist is an ordinary miss, not an exception.
    EXPECT_FALSE(kept::read(dir / "missing", header));
}

// A large picture is kept only when a second process paints it.
TEST(DemoPicturesKept, ALargePictureCountsAsPaintedBeforeOnlyForAnotherProcess) {
    const zorva_test::TempDir dir;
    // The picture itself is never written in this test; the answers depend only on the marks
    // beside it.
    const std::filesystem::path file = dir / "0-11-2560x1707.rgbf";
    EXPECT_FALSE(kept::painted_before(file));
    // The first call leaves a mark for this process, and the second must not take it for someone
    // else's.
    EXPECT_FALSE(kept::painted_before(file)) << "its own mark is not another's";
    EXPECT_FALSE(kept::painted_before(dir / "1-7-2560x1707.rgbf")) << "another picture's mark is not this one's";
    // Stands in for the mark of another process. It is empty, so its name alone has to count: the
    // picture's file name, then ".painted-" and a suffix that differs from this process's own.
    zorva_test::write_file(dir / "0-11-2560x1707.rgbf.painted-1", {});
    EXPECT_TRUE(kept::painted_before(file));
}

// The folder is named after every library of the painter: a rebuilt one, whichever it is,
// never reads the pictures of the one before.
TEST(DemoPicturesKept, APainterLibraryRebuiltNamesAnotherFolder) {
    const zorva_test::TempDir dir;
    const std::vector<std::filesystem::path> libraries{dir / "libscenes.a", dir / "libraster.a", dir / "libengine.a"};
    for (const auto& library : libraries) zorva_test::write_file(library, {1, 2, 3});
    // The list is plain text with one library path per line.
    std::string lines;
    for (const auto& library : libraries) lines += library.string() + "\n";
    const auto before = kept::painter_name(lines);
    ASSERT_TRUE(before);
    EXPECT_EQ(kept::painter_name(lines), before) << "the same files, the same name";
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.filename().string());
        const auto time = std::filesystem::last_write_time(library);
        // Time and size are changed one at a time, and each library in turn, so none of them can
        // drop out of the name unnoticed.
        std::filesystem::last_write_time(library, time + std::chrono::seconds(1));
        EXPECT_NE(kept::painter_name(lines), before) << "another time";
        std::filesystem::last_write_time(library, time);
        zorva_test::write_file(library, {1, 2, 3, 4});
        // Writing the file also moved its time. Setting the old one back leaves the size, now 4
        // bytes instead of 3, as the only difference.
        std::filesystem::last_write_time(library, time);
        EXPECT_NE(kept::painter_name(lines), before) << "another size";
        zorva_test::write_file(library, {1, 2, 3});
        std::filesystem::last_write_time(library, time);
        // Restoring the file must bring the old name back, which also gives the next library a
        // clean start.
        EXPECT_EQ(kept::painter_name(lines), before);
    }
    // One missing library or an empty list gives no name at all, rather than a name made from what
    // was found.
    EXPECT_FALSE(kept::painter_name(lines + (dir / "missing.a").string() + "\n")) << "a library not there";
    EXPECT_FALSE(kept::painter_name(""));
}

TEST(DemoPicturesKept, OnlyTheLibrarysOwnScenesAreKept) {
    const std::vector<Scene> library = zorva::scenes::demo_library();
    EXPECT_TRUE(std::ranges::all_of(library, kept::in_library));
    // Changes a copy of one library scene in a single field; that must be enough for it to count
    // as a stranger.
    const auto changed = [&](std::function<void(Scene&)> change) {
        Scene s = library.at(5);
        change(s);
        return s;
    };
    EXPECT_FALSE(kept::in_library(changed([](Scene& s) { s.seed = 9001; })));
    EXPECT_FALSE(kept::in_library(changed([](Scene& s) { s.width += 1; })));
    EXPECT_FALSE(kept::in_library(changed([](Scene& s) { s.height += 1; })));
    EXPECT_FALSE(kept::in_library(changed([&](Scene& s) {
        // Picks a kind the scene does not have, whichever it started with, so the change is real
        // even if the library's order shifts.
        s.kind = s.kind == zorva::scenes::SceneKind::Dunes ? zorva::scenes::SceneKind::Canyon : zorva::scenes::SceneKind::Dunes;
    })));
}

}  // namespace
}  // namespace demo_pictures_kept_test
