// Seeding a library with the demo photos and albums.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"

using namespace zorva;
using namespace zorva::engine;
using catalog::model::Flag;
using catalog::model::Photo;

namespace {

// The photos in scene order (ids are taken in that order) and the albums by name.
struct Seeded {
    // The pointers in photos and albums point into this catalog, so they are good only while this
    // object lives, and a copy of it must not rely on them.
    catalog::Catalog catalog;
    std::vector<const Photo*> photos;
    std::map<std::string, const catalog::model::Album*> albums;

    Seeded() {
        demo::seed_catalog(catalog);
        // Index i holds scene number i + 1; the tests below count on this when they look up a
        // photo as photos[number - 1].
        for (const auto& [id, p] : catalog.photos()) photos.push_back(p.get());
        // Two albums of one name would fall together here, so a map of seven entries also shows
        // that seven names differ.
        for (const auto& [id, a] : catalog.albums()) albums[a.name] = &a;
    }

    // An album's photos as scene numbers.
    std::vector<std::uint32_t> numbers(const std::string& album) const {
        // Only for albums of seeded photos: an unknown name throws from at(), and a photo whose
        // source is not a demo scene would be a null dereference. The album's own order is kept,
        // not sorted.
        std::vector<std::uint32_t> out;
        for (const PhotoId id : albums.at(album)->photos) out.push_back(catalog.photo(id)->source.as_demo()->scene);
        return out;
    }
};

}  // namespace

TEST(DemoSeeding, TwentyFourPhotosAsTheScenesDescribeThem) {
    const Seeded s;
    // An assertion that ends the test, since the loop below indexes 24 photos without looking at
    // the size.
    ASSERT_EQ(s.photos.size(), 24u);
    const auto scenes = scenes::demo_library();
    // Indexed by i % 8, so photo 11 (i = 10) takes stars[2], which is 5. The five-star photos are
    // therefore 3, 11 and 19.
    const std::uint8_t stars[8] = {3, 4, 5, 2, 0, 4, 3, 0};  // numbers 1 to 8, then again
    for (std::size_t i = 0; i < 24; ++i) {
        const Photo& p = *s.photos[i];
        const scenes::Scene& scene = scenes[i];
        const std::uint32_t n = scene.number;
        SCOPED_TRACE(scene.title);
        ASSERT_NE(p.source.as_demo(), nullptr);
        EXPECT_EQ(p.source.as_demo()->scene, n);
        EXPECT_EQ(p.format, "JPEG");
        EXPECT_EQ(p.width, scene.width);
        EXPECT_EQ(p.height, scene.height);
        EXPECT_EQ(p.imported, "2026-09-28T09:30:00");
        EXPECT_EQ(p.captured, scene.captured);
        EXPECT_EQ(p.file_size, 8'000'000u);
        EXPECT_EQ(p.rating, stars[i % 8]);
        // The remainder repeats every six scenes: 1, 7, 13 and 19 are picks, 4, 10, 16 and 22 are
        // rejects, and the other sixteen have no flag.
        EXPECT_EQ(p.flag, n % 6 == 1 ? Flag::Pick : n % 6 == 4 ? Flag::Reject : Flag::None);
        EXPECT_FALSE(p.label.has_value());
        EXPECT_EQ(p.meta.camera, scene.camera);
        EXPECT_EQ(p.meta.lens, scene.lens);
        EXPECT_EQ(p.meta.shutter, scene.shutter);
        EXPECT_EQ(p.meta.focal_mm, scene.focal_mm);
        EXPECT_EQ(p.meta.aperture, scene.aperture);
        EXPECT_EQ(p.meta.iso, scene.iso);
        EXPECT_EQ(p.meta.location, scene.place);
        EXPECT_EQ(p.meta.title, scene.title);
        EXPECT_EQ(p.meta.creator, "Kelvara Zorva Demo");
        // Compared as whole vectors, so a keyword out of order or given twice fails too.
        EXPECT_EQ(p.meta.keywords, std::vector<std::string>(scene.keywords.begin(), scene.keywords.end()));
        EXPECT_TRUE(p.meta.caption.empty() && p.meta.copyright.empty() && p.meta.city.empty());
        EXPECT_FALSE(p.meta.gps.has_value());
        EXPECT_EQ(p.meta.copyright_status, catalog::model::CopyrightStatus::Unknown);
        EXPECT_TRUE(p.meta.regions.empty());
        EXPECT_EQ(p.meta.focus.has_value(), scene.title == "Cosmos bloom");
    }
}

TEST(DemoSeeding, FileNamesRatingsAndFlagsByNumber) {
    const Seeded s;
    struct Case {
        std::size_t number;
        const char* file;
        std::uint8_t stars;
        Flag flag;
    };
    // The digits of the file names are 1200 + 7 x number: photo 4 gives 1228 and photo 24 gives
    // 1368. Stars and flag run in cycles of 8 and 6, so photo 13 has the stars of photo 5 and the
    // flag of photo 1.
    const Case cases[] = {
        {1, "BN01207.JPG", 3, Flag::Pick},  {4, "BN01228.JPG", 2, Flag::Reject}, {5, "BN01235.JPG", 0, Flag::None},
        {7, "BN01249.JPG", 3, Flag::Pick},  {8, "BN01256.JPG", 0, Flag::None},   {10, "BN01270.JPG", 4, Flag::Reject},
        {13, "BN01291.JPG", 0, Flag::Pick}, {16, "BN01312.JPG", 0, Flag::Reject}, {19, "BN01333.JPG", 5, Flag::Pick},
        {22, "BN01354.JPG", 4, Flag::Reject}, {24, "BN01368.JPG", 0, Flag::None},
    };
    for (const Case& c : cases) {
        const Photo& p = *s.photos[c.number - 1];
        EXPECT_EQ(p.file_name, c.file) << c.number;
        EXPECT_EQ(p.rating, c.stars) << c.number;
        EXPECT_EQ(p.flag, c.flag) << c.number;
    }
}

TEST(DemoSeeding, OnlyCosmosBloomHasAFocusPoint) {
    const Seeded s;
    // Index 6 is photo 7; the title is asserted first, so that a change in scene order shows up as
    // such and not as a wrong focus point.
    const Photo& p = *s.photos[6];
    ASSERT_EQ(p.meta.title, "Cosmos bloom");
    ASSERT_TRUE(p.meta.focus.has_value());
    EXPECT_EQ(p.meta.focus->rect, (geom::Rect{0.42, 0.433, 0.5, 0.487}));
    EXPECT_EQ(p.meta.focus->mode, "AF-S");
    EXPECT_EQ(p.meta.focus->area, "Flexible Spot");
    EXPECT_FALSE(p.meta.focus->tracking.has_value());
}

TEST(DemoSeeding, ThreePhotosCarryEditsAndTheRestTheDefaults) {
    const Seeded s;
    const develop::settings::DevelopSettings defaults;
    for (std::size_t i = 0; i < 24; ++i) {
        // The switch goes by photo number, one more than the index.
        const auto& doc = *s.photos[i]->develop;
        switch (i + 1) {
            case 3: {
                // Starts from the defaults and is compared as a whole document, so a setting
                // changed beyond those named here fails as well.
                auto want = defaults;
                want.light.highlights = -60;
                want.light.shadows = 35;
                want.color.vibrance = 25;
                want.vignette().amount = -20;
                EXPECT_EQ(doc, want);
                break;
            }
            case 4: {
                auto want = defaults;
                want.light.exposure = 0.35;
                want.effects.clarity = 20;
                want.effects.dehaze = 15;
                EXPECT_EQ(doc, want);
                break;
            }
            case 9: {
                auto want = defaults;
                want.treatment = develop::settings::Treatment::Bw;
                want.light.contrast = 35;
                EXPECT_EQ(doc, want);
                break;
            }
            default:
                EXPECT_EQ(doc, defaults) << "photo " << i + 1;
        }
    }
}

TEST(DemoSeeding, SevenAlbumsWithTheirPhotosInListOrder) {
    const Seeded s;
    ASSERT_EQ(s.albums.size(), 7u);
    // The folder that the travel albums hang under. It holds no photos itself, and so it has no
    // cover either.
    const auto* travel = s.albums.at("Travel 2026");
    EXPECT_TRUE(travel->folder);
    EXPECT_TRUE(travel->photos.empty());
    EXPECT_FALSE(travel->cover.has_value());
    EXPECT_FALSE(travel->parent.has_value());

    struct Case {
        const char* name;
        bool in_travel;
        std::vector<std::uint32_t> numbers;
    };
    // The lists are in album order, not by number: in Coastlines, 9 and 18 come after 22. A photo
    // may be in several albums, as 13 is in Deserts and Portfolio. Portfolio is every third scene
    // from 1 on, which are just the photos with a flag.
    const Case cases[] = {
        {"Mountains", true, {1, 10, 11, 20, 21}},
        {"Coastlines", true, {3, 12, 22, 9, 18}},
        {"Deserts", true, {2, 13, 24}},
        {"Night Sky", false, {4, 14}},
        {"Garden", false, {7, 15, 23}},
        {"Portfolio", false, {1, 4, 7, 10, 13, 16, 19, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* a = s.albums.at(c.name);
        EXPECT_EQ(s.numbers(c.name), c.numbers);
        EXPECT_EQ(a->parent, c.in_travel ? std::optional(travel->id) : std::nullopt);
        EXPECT_FALSE(a->folder);
        // The cover is the first photo of the list, so scene 3 for Coastlines; putting another
        // photo at the front of a seeded album must move the cover too.
        EXPECT_EQ(a->cover, a->photos.front());
        EXPECT_FALSE(a->smart.has_value());
        EXPECT_FALSE(a->quick);
        EXPECT_FALSE(a->order.has_value());
    }
    // Ids in the order the albums are listed.
    EXPECT_LT(travel->id, s.albums.at("Mountains")->id);
    // Checks where one group of the list meets the next, not the order within Mountains,
    // Coastlines and Deserts.
    EXPECT_LT(s.albums.at("Deserts")->id, s.albums.at("Night Sky")->id);
    EXPECT_LT(s.albums.at("Garden")->id, s.albums.at("Portfolio")->id);
}

TEST(DemoSeeding, LeavesUndoAndJournalAsTheyWere) {
    Session session;
    // The sizes are taken before loading and compared afterwards, so the test does not depend on
    // what a new session starts with.
    const auto undo = session.library.stacks.undo.size();
    const auto redo = session.library.stacks.redo.size();
    demo::load(session);
    EXPECT_EQ(session.library.catalog.photos().size(), 24u);
    EXPECT_EQ(session.library.stacks.undo.size(), undo);
    EXPECT_EQ(session.library.stacks.redo.size(), redo);
    EXPECT_TRUE(session.command_journal().empty());
    EXPECT_TRUE(session.library.queued.empty());
}

TEST(DemoSeeding, TheFirstVisiblePhotoBecomesActiveAndAloneSelected) {
    Session session;
    // Set before loading, because load picks the active photo from those the filter lets through
    // at that moment.
    session.library.view.filter.rating = 5;  // photos 3, 11 and 19
    demo::load(session);
    const auto visible = session.visible_cloned();
    ASSERT_EQ(visible.size(), 3u);
    ASSERT_TRUE(session.library.view.active.has_value());
    EXPECT_EQ(session.library.view.active, visible.front());
    // The whole vector is compared: a further selected photo would fail, not only a missing one.
    EXPECT_EQ(session.library.view.selection, std::vector<PhotoId>{visible.front()});
    EXPECT_EQ(session.library.catalog.photo(visible.front())->rating, 5);
}

TEST(DemoSeeding, NothingVisibleLeavesTheViewAsItWas) {
    Session session;
    session.library.view.filter.rating = 5;
    // Of the five-star photos, 19 is a pick (19 % 6 = 1) while 3 and 11 have no flag, so the two
    // filters together let nothing through.
    session.library.view.filter.flag = Flag::Reject;  // no rejected photo has five stars
    // Marks put in by hand, so that load clearing or replacing the active photo or the selection
    // would be seen.
    session.library.view.active = PhotoId{77};
    session.library.view.selection = {PhotoId{77}, PhotoId{78}};
    demo::load(session);
    EXPECT_EQ(session.library.catalog.photos().size(), 24u);
    EXPECT_TRUE(session.visible().empty());
    EXPECT_EQ(session.library.view.active, PhotoId{77});
    EXPECT_EQ(session.library.view.selection, (std::vector<PhotoId>{PhotoId{77}, PhotoId{78}}));
}
