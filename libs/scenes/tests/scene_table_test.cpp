// The 24 demo scenes against the list as published: the table's own columns and every
// column its rules derive (camera, lens, focal length, aperture, shutter, ISO, capture time).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorva/scenes/scene.h"

using namespace zorva::scenes;

namespace {

// The expected columns of one scene, filled by position, so the fields and the entries of ROWS
// must keep the same order. The text members point at string literals, which live as long as the
// program.
struct Row {
    const char* title;
    const char* place;
    std::vector<std::string_view> keywords;
    SceneKind kind;
    std::uint32_t seed;
    std::uint32_t width, height;
    // In the rows below, the 16-35mm and the macro lens go with Synthetic X2, the other two lenses
    // with Synthetic S1.
    const char* camera;
    // Every Flower row has the macro lens. The others take 24-70mm, 70-200mm and 16-35mm by row
    // index modulo 3, counted from 0: index 7 leaves 1 and so has the 70-200mm. The focal length
    // follows from the lens.
    const char* lens;
    float focal;
    // Runs through 2.8, 8, 11 and 4 by row index modulo 4, whatever the kind.
    float aperture;
    // Goes with the aperture: 1/250 at 2.8, 1/500 at 8, 1/125 at 11 and 1/1000 at 4, with ISO 100,
    // 200, 64 and 100. Aurora, ForestFog and BluePeaks rows have a fixed shutter and ISO of their
    // own instead.
    const char* shutter;
    std::uint32_t iso;
    // For row index i from 0 the month is 3 + (i mod 7), the day 1 + (5i mod 27), the hour 5 + 3(i
    // mod 5) and the minute 17i mod 60. Index 4 gives hour 17 and minute 68 mod 60 = 8.
    const char* captured;
};

using enum SceneKind;

// The order is part of the expectation: inserting or moving a row shifts the index of those after
// it, and with it their number and every column that cycles with the index.
const std::vector<Row> ROWS = {
    {"Lake at first light", "Dolomites", {"mountains", "lake", "sunrise"}, MountainLake, 11, 6000, 4000, "Synthetic S1", "24-70mm f/2.8", 35, 2.8f, "1/250", 100, "2026-03-01T05:00:00"},
    {"Dune ridges", "Namib", {"desert", "dunes"}, Dunes, 7, 6000, 4000, "Synthetic S1", "70-200mm f/4", 135, 8, "1/500", 200, "2026-04-06T08:17:00"},
    {"Last light over the sea", "Big Sur", {"ocean", "sunset"}, Seascape, 3, 6000, 4000, "Synthetic X2", "16-35mm f/4", 18, 11, "1/125", 64, "2026-05-11T11:34:00"},
    {"Aurora over the ridge", "Lofoten", {"night", "aurora", "stars"}, Aurora, 21, 6000, 4000, "Synthetic S1", "24-70mm f/2.8", 35, 4, "8", 3200, "2026-06-16T14:51:00"},
    {"Morning fog", "Black Forest", {"forest", "fog"}, ForestFog, 5, 6000, 4000, "Synthetic S1", "70-200mm f/4", 135, 2.8f, "1/60", 100, "2026-07-21T17:08:00"},
    {"Lavender rows", "Valensole", {"fields", "lavender", "summer"}, Lavender, 9, 6000, 4000, "Synthetic X2", "16-35mm f/4", 18, 8, "1/500", 200, "2026-08-26T05:25:00"},
    {"Cosmos bloom", "Home garden", {"flower", "macro", "bokeh"}, Flower, 13, 4000, 6000, "Synthetic X2", "90mm f/2.8 Macro", 90, 11, "1/125", 64, "2026-09-04T08:42:00"},
    {"Canyon walls", "Utah", {"canyon", "rock"}, Canyon, 17, 6000, 4000, "Synthetic S1", "70-200mm f/4", 135, 4, "1/1000", 100, "2026-03-09T11:59:00"},
    {"Lagoon", "Maldives", {"beach", "tropical"}, Lagoon, 19, 6000, 4000, "Synthetic X2", "16-35mm f/4", 18, 2.8f, "1/250", 100, "2026-04-14T14:16:00"},
    {"Blue hour peaks", "Patagonia", {"mountains", "blue hour"}, BluePeaks, 23, 6000, 4000, "Synthetic S1", "24-70mm f/2.8", 35, 8, "1/4", 400, "2026-05-19T17:33:00"},
    {"Still water", "Banff", {"mountains", "lake"}, MountainLake, 41, 6000, 4000, "Synthetic S1", "70-200mm f/4", 135, 11, "1/125", 64, "2026-06-24T05:50:00"},
    {"Golden horizon", "Algarve", {"ocean", "sunset"}, Seascape, 44, 6000, 4000, "Synthetic X2", "16-35mm f/4", 18, 4, "1/1000", 100, "2026-07-02T08:07:00"},
    {"Afternoon sand", "Sahara", {"desert"}, Dunes, 57, 4000, 6000, "Synthetic S1", "24-70mm f/2.8", 35, 2.8f, "1/250", 100, "2026-08-07T11:24:00"},
    {"Green curtains", "Yukon", {"night", "aurora"}, Aurora, 60, 6000, 4000, "Synthetic S1", "70-200mm f/4", 135, 8, "8", 3200, "2026-09-12T14:41:00"},
    {"Pink petals", "Home garden", {"flower", "macro"}, Flower, 71, 6000, 4000, "Synthetic X2", "90mm f/2.8 Macro", 90, 11, "1/125", 64, "2026-03-17T17:58:00"},
    {"Valley haze", "Oregon", {"forest", "fog"}, ForestFog, 73, 6000, 4000, "Synthetic S1", "24-70mm f/2.8", 35, 4, "1/60", 100, "2026-04-22T05:15:00"},
    {"Red layers", "Arizona", {"canyon"}, Canyon, 79, 4000, 6000, "Synthetic S1", "70-200mm f/4", 135, 2.8f, "1/250", 100, "2026-05-27T08:32:00"},
    {"Turquoise shallows", "Bahamas", {"beach"}, Lagoon, 83, 6000, 4000, "Synthetic X2", "16-35mm f/4", 18, 8, "1/500", 200, "2026-06-05T11:49:00"},
    {"Evening fields", "Provence", {"fields"}, Lavender, 89, 6000, 4000, "Synthetic S1", "24-70mm f/2.8", 35, 11, "1/125", 64, "2026-07-10T14:06:00"},
    {"Cold summit", "Alps", {"mountains", "snow"}, BluePeaks, 97, 6000, 4000, "Synthetic S1", "70-200mm f/4", 135, 4, "1/4", 400, "2026-08-15T17:23:00"},
    {"Alpenglow", "Zermatt", {"mountains"}, MountainLake, 101, 4000, 6000, "Synthetic X2", "16-35mm f/4", 18, 2.8f, "1/250", 100, "2026-09-20T05:40:00"},
    {"Calm sea", "Crete", {"ocean"}, Seascape, 107, 6000, 4000, "Synthetic S1", "24-70mm f/2.8", 35, 8, "1/500", 200, "2026-03-25T08:57:00"},
    {"Violet bloom", "Kew", {"flower"}, Flower, 113, 6000, 4000, "Synthetic X2", "90mm f/2.8 Macro", 90, 11, "1/125", 64, "2026-04-03T11:14:00"},
    {"Wind lines", "Death Valley", {"desert"}, Dunes, 127, 6000, 4000, "Synthetic X2", "16-35mm f/4", 18, 4, "1/1000", 100, "2026-05-08T14:31:00"},
};

}  // namespace

TEST(DemoLibrary, EveryRowAndEveryDerivedColumnIsAsPublished) {
    const auto scenes = demo_library();
    // A wrong count ends the test here, since the loop uses one index for both lists.
    ASSERT_EQ(scenes.size(), ROWS.size());
    for (std::size_t i = 0; i < ROWS.size(); ++i) {
        const Row& r = ROWS[i];
        const Scene& s = scenes[i];
        SCOPED_TRACE(r.title);
        EXPECT_EQ(s.number, i + 1);
        EXPECT_EQ(s.title, r.title);
        EXPECT_EQ(s.place, r.place);
        // Compares the order of the keywords as well as the words.
        EXPECT_EQ(s.keywords, r.keywords);
        EXPECT_EQ(s.kind, r.kind);
        EXPECT_EQ(s.seed, r.seed);
        EXPECT_EQ(s.width, r.width);
        EXPECT_EQ(s.height, r.height);
        EXPECT_EQ(s.camera, r.camera);
        EXPECT_EQ(s.camera.size(), 12u);
        EXPECT_EQ(s.lens, r.lens);
        EXPECT_EQ(s.focal_mm, r.focal);
        EXPECT_EQ(s.aperture, r.aperture);
        EXPECT_EQ(s.shutter, r.shutter);
        EXPECT_EQ(s.iso, r.iso);
        EXPECT_EQ(s.captured, r.captured);
    }
}

TEST(DemoLibrary, IsBuiltAnewAndEqualOnEveryCall) {
    const auto a = demo_library();
    auto b = demo_library();
    EXPECT_EQ(a, b);
    // Edits one copy and asks again, which shows that a caller's change doesn't reach later calls.
    // The comparison of a and b has to come before this edit.
    b[0].title = "changed";
    EXPECT_EQ(demo_library()[0].title, "Lake at first light");
    EXPECT_EQ(a.front().number, 1u);
    EXPECT_EQ(a.back().number, 24u);
}
