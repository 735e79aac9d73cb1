#include "zorva/engine/render/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/develop/document.h"

namespace {

namespace keys = zorva::engine::render_keys;
using zorva::catalog::model::PhotoId;
using zorva::engine::Level;

struct LevelCase {
    const char* name;
    std::uint64_t edge;
    Level level;
};

class LevelFor : public testing::TestWithParam<LevelCase> {};

TEST_P(LevelFor, FollowsTheLongEdge) { EXPECT_EQ(keys::level_for(GetParam().edge), GetParam().level); }

INSTANTIATE_TEST_SUITE_P(Edges, LevelFor,
                         testing::Values(LevelCase{"zero", 0, Level::Thumbnail}, LevelCase{"e520", 520, Level::Thumbnail},
                                         LevelCase{"e521", 521, Level::Preview}, LevelCase{"e2560", 2560, Level::Preview},
                                         LevelCase{"e2561", 2561, Level::Full}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderKeys, SourceLongEdgeScalesThroughTheCrop) {
    // A quarter of the width and of the height of a 4000 x 3000 photo, shown at 1000 px.
    EXPECT_EQ(keys::source_long_edge(1000, 1000, 4000, 3000, true, 0.25, 0.25, 0.5, 0.5), 4000u);
    EXPECT_EQ(keys::level_for(4000), Level::Full);
    EXPECT_EQ(keys::source_long_edge(1000, 1000, 4000, 3000, false, 0.25, 0.25, 0.5, 0.5), 1000u);
    EXPECT_EQ(keys::level_for(1000), Level::Preview);
    // An empty crop, or an unknown photo size taken as 1 x 1, leaves the asked edge.
    EXPECT_EQ(keys::source_long_edge(800, 600, 4000, 3000, true, 0.5, 0.5, 0.5, 0.5), 800u);
    EXPECT_EQ(keys::source_long_edge(800, 600, 0, 0, false, 0, 0, 1, 1), 800u);
    // A sliver of a crop asks for more than any photo has: capped at 2^63.
    EXPECT_EQ(keys::source_long_edge(UINT64_MAX, 1, 60000, 60000, true, 0, 0, 1.0 / 60000, 1.0 / 60000),
              std::uint64_t{1} << 63);
}

TEST(RenderKeys, SourceTextNamesThePixels) {
    zorva::catalog::model::Photo photo;
    photo.source = zorva::catalog::model::Source::file("/photos/a b.cr3");
    photo.file_size = 123456;
    EXPECT_EQ(keys::source_text(photo), "file:/photos/a b.cr3:123456");
    photo.content_hash = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(keys::source_text(photo), "0123456789abcdef0123456789abcdef");
    zorva::catalog::model::Photo demo;
    demo.source = zorva::catalog::model::Source::demo(7);
    EXPECT_EQ(keys::source_text(demo), "demo:7");
    EXPECT_NE(keys::source_key("demo:7"), keys::source_key("demo:8"));
}

TEST(RenderKeys, EveryPartOfAJobChangesItsKey) {
    std::mt19937_64 rng(54);
    for (int round = 0; round < 500; ++round) {
        keys::JobKeyParts p;
        p.settings_hash = rng();
        p.denoise_salt = rng() | 1;
        p.width = rng() % 20000 + 1;
        p.height = rng() % 20000 + 1;
        p.cropped = rng() % 2;
        p.photo = PhotoId{rng() % 1'000'000};
        p.level = static_cast<Level>(rng() % 3);
        p.source_key = keys::source_key(std::to_string(rng()));
        const std::uint64_t key = keys::job_key(p);

        const std::uint64_t other = rng() | 1;
        const auto changed = [&](auto change) {
            keys::JobKeyParts q = p;
            change(q);
            return keys::job_key(q);
        };
        EXPECT_NE(changed([&](auto& q) { q.settings_hash ^= other; }), key);
        EXPECT_NE(changed([&](auto& q) { q.denoise_salt = 0; }), key);
        EXPECT_NE(changed([&](auto& q) { q.width += 1 + other % 100; }), key);
        EXPECT_NE(changed([&](auto& q) { q.height += 1 + other % 100; }), key);
        EXPECT_NE(changed([&](auto& q) { q.cropped = !q.cropped; }), key);
        EXPECT_NE(changed([&](auto& q) { q.photo.value += 1 + other % 100; }), key);
        EXPECT_NE(changed([&](auto& q) { q.level = static_cast<Level>((static_cast<int>(q.level) + 1) % 3); }), key);
        EXPECT_NE(changed([&](auto& q) { q.source_key.words[0] ^= other; }), key);
    }
}

TEST(RenderKeys, PreviewCacheKeys) {
    const std::uint64_t settings = 0x1234'5678'9abc'def0;
    // The salt is fed only when there is one.
    const auto plain = keys::thumbnail_key("demo:1", settings, 512, 0);
    EXPECT_NE(keys::thumbnail_key("demo:1", settings, 512, 0x55), plain);
    EXPECT_NE(keys::thumbnail_key("demo:1", settings, 384, 0), plain);
    EXPECT_NE(keys::thumbnail_key("demo:2", settings, 512, 0), plain);
    EXPECT_NE(keys::thumbnail_key("demo:1", settings + 1, 512, 0), plain);

    EXPECT_NE(keys::view_key("demo:1", settings, true), keys::view_key("demo:1", settings, false));
    EXPECT_NE(keys::variant_key("demo:1", settings, 512), keys::variant_key("demo:1", settings, 256));
    EXPECT_NE(keys::quick_key("demo:1", settings, true), keys::quick_key("demo:1", settings, false));
    EXPECT_NE(keys::region_key(9, 0, 0, 100, 100), keys::region_key(9, 0, 0, 100, 101));
    EXPECT_NE(keys::region_key(9, 0, 0, 100, 100), keys::region_key(10, 0, 0, 100, 100));

    // Each kind of key names its own entries.
    const auto view = keys::view_key("demo:1", settings, true);
    const auto variant = keys::variant_key("demo:1", settings, 1);
    EXPECT_NE(view, variant);
    EXPECT_NE(view, keys::thumbnail_key("demo:1", settings, 1, 0));
    EXPECT_NE(variant, keys::thumbnail_key("demo:1", settings, 1, 0));
}

TEST(RenderKeys, ViewKeyOfADemoPhotoIsStable) {
    // The key ends with that of the camera profiles in effect, kept for the run: a fresh run
    // without a profile folder has the built-in profiles only.
    if (std::getenv("ZORVA_VIEW_KEY_CHILD") == nullptr) {
        const zorva_test::TempDir dir;
        const auto child = zorva_test::rerun_in_child(
            "RenderKeys.ViewKeyOfADemoPhotoIsStable",
            {{"ZORVA_VIEW_KEY_CHILD", "1"}, {"ZORVA_CAMERA_PROFILES", (dir / "missing").string()}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    // Disk cache file names follow this text: a change here orphans every cached loupe view.
    // Renewed once, when the built-in camera profile's text first entered the key.
    const std::uint64_t settings = zorva::develop::settings::DevelopSettings{}.hash64();
    EXPECT_EQ(keys::view_key("demo:1", settings, true).to_hex(), "0983b291772dc82da9a9e5665d5db65b");
}

}  // namespace
