// Opening another library: photo ids start again at 1 in every catalog, so nothing the session
// learnt of the first library's photo 1 (its decoded pixels, its before settings, the photo
// left last, the active mask and spot, the LUT tables) may show for the second's.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "engine_samples.h"
#include "export_samples.h"
#include "shared_tools.h"
#include "zorva/codecs/jpeg_par.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/render/jobs.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace ze = zorva::engine;
using nlohmann::json;
using zm::PhotoId;
using zorva::raster::Rgba8Image;

constexpr std::uint32_t SIDE_W = 96, SIDE_H = 64;
constexpr std::string_view INVERTING_CUBE =
    "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";

// A JPEG of one colour with a lighter band, so that crops and windows differ too.
void write_coloured_jpeg(const fs::path& path, std::array<std::uint8_t, 3> rgb) {
    std::vector<std::uint8_t> pixels(std::size_t{SIDE_W} * SIDE_H * 3);
    for (std::uint32_t y = 0; y < SIDE_H; ++y)
        for (std::uint32_t x = 0; x < SIDE_W; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(std::size_t{y} * SIDE_W + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::min(255, rgb[c] + (x > SIDE_W / 2 ? 60 : 0)));
    zorva_test::write_file(path, *zorva::codecs::jpeg_par::encode(pixels, SIDE_W, SIDE_H, 3, 95, 0, {}));
}

zm::Photo file_photo(std::uint64_t id, const fs::path& path) {
    auto p = zm::Photo::create(PhotoId{id}, zm::Source::file(path.string()), path.filename().string(), "JPG", SIDE_W,
                               SIDE_H, "2026-09-28T09:30:00");
    p.file_size = fs::file_size(path);
    return p;
}

// Every picture the session makes of photo 1: the thumbnail, the loupe, a plain render, a
// window of it, the before view and its window, and an exported file's bytes. Each result is
// handed back to the session, as the UI does, so that what it loaded is cached.
struct Pictures {
    std::vector<Rgba8Image> renders;
    std::vector<std::uint8_t> exported;
    friend bool operator==(const Pictures&, const Pictures&) = default;
};

Rgba8Image handed_back(ze::Session& s, std::optional<ze::RenderJob> job) {
    EXPECT_TRUE(job);
    if (!job) return {};
    auto result = std::move(*job).run();
    zorva::engine::PhotoSources{s}.accept(result);
    EXPECT_TRUE(result.rendered) << result.rendered.error();
    return result.rendered ? result.rendered->image.get() : Rgba8Image{};
}

Pictures pictures_of_photo_1(ze::Session& s) {
    const PhotoId one{1};
    const zorva::pipeline::PixelWindow window{10, 8, 40, 30};
    Pictures out;
    out.renders.push_back(handed_back(s, ze::RenderJobs{s}.thumb(one, 128)));
    out.renders.push_back(handed_back(s, ze::RenderJobs{s}.loupe(one, 90, 60, true)));
    out.renders.push_back(handed_back(s, ze::RenderJobs{s}.render(one, 1200, 800, false, true)));
    out.renders.push_back(handed_back(s, ze::RenderJobs{s}.region(one, 1200, 800, window, true)));
    out.renders.push_back(handed_back(s, ze::RenderJobs{s}.render(one, 90, 60, true, true)));
    out.renders.push_back(handed_back(s, ze::RenderJobs{s}.region_before(one, 1200, 800, window, true)));
    const std::vector<PhotoId> ids{one};
    auto batch = ze::export_::prepare_batch(
        s, ids, ze::export_::ExportOptions::from_json(samples::params(R"({"format":"png"})")));
    EXPECT_TRUE(batch) << batch.error();
    if (batch) {
        auto exported = (*batch)[0].run();
        EXPECT_TRUE(exported) << exported.error();
        if (exported) out.exported = std::move(exported->bytes);
    }
    return out;
}

double exposure_in(const ze::Session& s, PhotoId id) {
    return s.library.catalog.find_photo(id)->develop->light.exposure;
}

struct LibrarySwitch : testing::Test {
    zorva_test::TempDir tmp;
    fs::path a = tmp / "A", b = tmp / "B";
    ze::Session s = ze::Session().with_fs();

    // Two libraries whose photos 1 and 2 are files of their own; B's photo 1 names a LUT
    // profile that only A has. Made by a session of their own, which lets their locks go.
    void SetUp() override {
        write_coloured_jpeg(tmp / "a1.jpg", {200, 40, 30});
        write_coloured_jpeg(tmp / "a2.jpg", {180, 90, 20});
        write_coloured_jpeg(tmp / "b1.jpg", {20, 60, 190});
        write_coloured_jpeg(tmp / "b2.jpg", {30, 150, 160});
        zorva_test::write_file(tmp / "invert.cube",
                               std::vector<std::uint8_t>(INVERTING_CUBE.begin(), INVERTING_CUBE.end()));
        ze::Session maker = ze::Session().with_fs();
        for (const auto& [folder, name] : {std::pair{a, "a"}, std::pair{b, "b"}}) {
            ASSERT_TRUE(zorva::engine::LibraryFiles{maker}.open_library(folder, false));
            for (std::uint64_t id : {1, 2})
                ASSERT_TRUE(maker.commit("Add", zorva::catalog::ops::AddPhoto{
                                                    file_photo(id, tmp / (name + std::to_string(id) + ".jpg"))}));
        }
        auto doc = *maker.library.catalog.find_photo(PhotoId{1})->develop;
        doc.profile.id = "lut:imported-invert";
        ASSERT_TRUE(zorva::engine::DevelopEdits{maker}.set_develop(PhotoId{1}, doc, "Profile"));
        ASSERT_TRUE(zorva::engine::LibraryFiles{maker}.close_library());
    }

    void select(std::uint64_t id) { ASSERT_TRUE(s.execute("library.select", {{"ids", {id}}})); }
};

TEST_F(LibrarySwitch, TheSecondLibrarysPhoto1IsItsOwn) {
    // What a session that never saw A makes of B's photo 1.
    Pictures expected;
    {
        ze::Session fresh = ze::Session().with_fs();
        ASSERT_TRUE(zorva::engine::LibraryFiles{fresh}.open_library(b, false));
        expected = pictures_of_photo_1(fresh);
        ASSERT_TRUE(zorva::engine::LibraryFiles{fresh}.close_library());
    }
    // Rendered again below, not read back from the thumbnails it wrote (they are not exact).
    fs::remove_all(b / "thumbs");

    // In A: photo 1 viewed and rendered at every size, a LUT imported and used, photo 1
    // edited, its before side set, a mask and a spot active, then photo 2 taken.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(a, false));
    ASSERT_TRUE(s.execute("profile.import", {{"paths", {(tmp / "invert.cube").string()}}}));
    select(1);
    auto doc = *s.library.catalog.find_photo(PhotoId{1})->develop;
    doc.profile.id = "lut:imported-invert";
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(PhotoId{1}, doc, "Profile"));
    ASSERT_TRUE(s.execute("beforeAfter.setBefore", json::object()));
    doc.light.exposure = 1.5;
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(PhotoId{1}, doc, "Exposure"));
    const Pictures of_a = pictures_of_photo_1(s);
    ASSERT_FALSE(of_a.renders == expected.renders);
    select(2);
    ASSERT_EQ(s.library.last_photo_left, PhotoId{1});
    s.library.active_mask = 2;
    s.library.active_spot = 1;

    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(b, false));
    EXPECT_EQ(s.library.active_mask, std::nullopt);
    EXPECT_FALSE(s.library.active_spot);
    EXPECT_FALSE(s.library.last_photo_left);
    const Pictures of_b = pictures_of_photo_1(s);
    EXPECT_EQ(of_b.renders.size(), expected.renders.size());
    for (std::size_t i = 0; i < of_b.renders.size() && i < expected.renders.size(); ++i)
        EXPECT_TRUE(of_b.renders[i] == expected.renders[i]) << "picture " << i;
    EXPECT_TRUE(of_b.exported == expected.exported);

    // Nothing was left in B yet; once photo 1 is, it is the previous photo.
    select(2);
    EXPECT_EQ(develop_samples::fails(s, "develop.pastePrevious", json::object()),
              "invalid parameters for `develop.pastePrevious`: no previous photo");
    doc = *s.library.catalog.find_photo(PhotoId{1})->develop;
    doc.light.exposure = -0.75;
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(PhotoId{1}, doc, "Exposure"));
    select(1);
    select(2);
    ASSERT_TRUE(s.execute("develop.pastePrevious", json::object()));
    EXPECT_EQ(exposure_in(s, PhotoId{2}), -0.75);
}

// A render of A's photo 1 that comes back after B opened: what it loaded is not B's photo 1.
TEST_F(LibrarySwitch, ARenderOfTheLibraryLeftIsNotKept) {
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(a, false));
    auto job = ze::RenderJobs{s}.render(PhotoId{1}, 90, 60, false, true);
    ASSERT_TRUE(job);
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(b, false));
    auto result = std::move(*job).run();
    ASSERT_TRUE(result.rendered) << result.rendered.error();
    ASSERT_TRUE(result.source);
    const auto level = result.level;
    zorva::engine::PhotoSources{s}.accept(result);
    EXPECT_FALSE(s.library.sources.has_source(PhotoId{1}, level));
    // B's own render of it is kept.
    handed_back(s, ze::RenderJobs{s}.render(PhotoId{1}, 90, 60, false, true));
    EXPECT_TRUE(s.library.sources.has_source(PhotoId{1}, level));
}

// A command that opens another library leaves no photo of the old one behind as the photo
// left, and gives none of the new library's photos an automatic version for it.
TEST_F(LibrarySwitch, ACommandThatSwitchesLeavesNoPhotoBehind) {
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(a, false));
    select(1);
    auto doc = *s.library.catalog.find_photo(PhotoId{1})->develop;
    doc.light.exposure = 1.5;
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(PhotoId{1}, doc, "Exposure"));
    const auto versions = [&] { return s.library.catalog.find_photo(PhotoId{1})->versions.size(); };
    const auto opened = s.run_command("switch", std::nullopt, [&](ze::Session& session) -> ze::cmd::Outcome {
        if (auto done = zorva::engine::LibraryFiles{session}.open_library(b, false); !done) return std::unexpected(std::move(done.error()));
        return json(nullptr);
    });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(s.library.last_photo_left);
    EXPECT_EQ(versions(), 0u);
}

}  // namespace
