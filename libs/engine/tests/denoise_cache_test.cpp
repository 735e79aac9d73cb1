// The folder of denoised pictures kept within its budget: what counts as a picture, the
// order of eviction, what the index and the media cache learn of it, and clearing.
// Pictures are sparse files, so that budgets of many gigabytes take no disk.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/engine/denoise/cache.h"
#include "zorva/engine/denoise/settings.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

using zorva::engine::DenoiseFacts;
using zorva::engine::DenoiseWork;

namespace denoise_cache {
namespace {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
namespace zm = zorva::catalog::model;
using zm::PhotoId;
using SysClock = std::chrono::system_clock;

// Held in 64 bits, as the largest budget here, 10000 GiB, is far beyond 32.
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
// A fixed whole second, so that a time written to a file can be read back and compared for
// equality.
const SysClock::time_point BASE = SysClock::from_time_t(1'700'000'000);

// How a picture stands in the index: not there, there for a photo with Denoise 0, or there for
// a photo with a Denoise amount (protected).
enum class Held { No, Off, On };

// The name goes without its extension; it serves as the file's stem, the key in photos and the
// base of the photo's own file name.
struct Picture {
    const char* name;
    std::uint64_t bytes;
    int minute;  // modified this many minutes after BASE
    Held held = Held::No;
};

// Members are destroyed in reverse order, so the session ends before the folders it works in.
// Tests fill the folder with put(), set a budget, and then compare what left() finds with what
// pictures() names.
class CacheFolder : public testing::Test {
protected:
    zorva_test::TempDir models;
    samples::LibraryDir library;
    zorva::engine::Session session;
    fs::path products;
    std::map<std::string, PhotoId> photos;  // of the indexed pictures, by name

    // Also called by hand between the cases of one test, after the session has been replaced, so
    // it must work more than once on the same folders.
    void SetUp() override {
        library.open(session);
        session.denoise.models_dir = models.path();
        // There is a products folder only once a library is open; without one this would
        // dereference an empty optional, so open() has to come first.
        products = *DenoiseFacts{session}.products_dir();
        fs::create_directories(products);
    }

    // Passes settings that name nothing but the budget, so a test that also needs a model writes
    // both in one go instead. A failed assertion in here leaves this helper only, not the test
    // that called it.
    void budget(std::optional<std::uint32_t> gb) {
        ASSERT_TRUE(dn::write_settings(models.path(), dn::Settings{.cache_gb = gb}));
    }

    fs::path file(const Picture& p) const { return products / (std::string(p.name) + ".bndn"); }

    // Writes the picture's file and, unless it is held by no photo, adds a raw photo with an index
    // entry and a loaded thumbnail source. Names must differ within a case, since the name is both
    // file and key.
    void put(const Picture& p) {
        const fs::path path = file(p);
        // The temporary stream closes at the end of the statement, so its byte is on disk before
        // the file is resized.
        std::ofstream(path, std::ios::binary).put('x');
        fs::resize_file(path, p.bytes);
        // Has to come after the writing and resizing, as both would set the time to now and spoil
        // the order of age.
        fs::last_write_time(path, std::chrono::file_clock::from_sys(BASE + std::chrono::minutes(p.minute)));
        if (p.held == Held::No) return;
        // Ids run from 1 by the number of photos put so far, which is why photos must be cleared
        // whenever the session is replaced.
        const PhotoId id{photos.size() + 1};
        auto photo = zm::Photo::create(id, zm::Source::file("/p/" + std::string(p.name) + ".dng"),
                                       std::string(p.name) + ".dng", "DNG", 64, 64, "2026-09-28T09:30:00");
        photo.kind = zm::MediaKind::Raw;
        auto doc = *photo.develop;
        // Any amount above 0 would protect the picture; with 0 it is in the index but goes as
        // early as one no photo knows.
        doc.enhance().denoise = p.held == Held::On ? 50 : 0;
        photo.develop = zm::SharedSettings(doc);
        samples::add(session, std::move(photo));
        session.library.sources.denoise_index.specs[id] = {path.string(), p.name, {}};
        // Gives eviction something to drop: has_source() turning false shows that the photo will
        // load again.
        session.library.sources.insert_source(id, zorva::engine::Level::Thumbnail, source());
        photos[p.name] = id;
    }

    // Only its presence matters to these tests, so two by two black pixels do.
    static zorva::engine::DecodedSource source() {
        zorva::engine::DecodedSource s;
        s.picture = std::make_shared<const zorva::raster::RgbImage>(zorva::raster::RgbImage::filled(2, 2, {0, 0, 0}));
        return s;
    }

    // Every entry of the folder by name, pictures or not.
    std::set<std::string> left() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(products)) out.insert(entry.path().filename().string());
        return out;
    }
};

std::set<std::string> pictures(std::initializer_list<const char*> names) {
    std::set<std::string> out;
    for (const char* name : names) out.insert(std::string(name) + ".bndn");
    return out;
}

TEST_F(CacheFolder, TheBudgetHoldsToTheByteAtEveryStoredSize) {
    const struct {
        const char* name;
        std::optional<std::uint32_t> gb;
        std::uint64_t bytes;
    } budgets[] = {
        {"absent", std::nullopt, 20 * GiB},
        {"0 is the least", 0, GiB},
        {"a few", 3, 3 * GiB},
        {"20000 is held to the most", 20000, 10000 * GiB},
    };
    for (const auto& b : budgets) {
        SCOPED_TRACE(b.name);
        // The folder starts empty for each budget while the session stays the same, so the
        // generation is read anew in each round.
        fs::remove_all(products);
        fs::create_directories(products);
        budget(b.gb);
        // A quarter, a quarter and a half add up to the budget exactly: 5, 5 and 10 GiB for the 20
        // GiB used when no budget is stored.
        const Picture old{"old", b.bytes / 4, 0}, middle{"middle", b.bytes / 4, 1}, newest{"new", b.bytes / 2, 2};
        for (const auto& p : {old, middle, newest}) put(p);
        const std::uint64_t generation = session.denoise.generation;

        DenoiseWork{session}.evict(std::nullopt);
        EXPECT_EQ(left(), pictures({"old", "middle", "new"})) << "exactly at the budget";
        EXPECT_EQ(DenoiseFacts{session}.cache_usage(), (std::pair<std::uint64_t, std::uint64_t>{3, b.bytes}));
        // The generation moves only when a picture went; an eviction with nothing to do leaves it
        // alone.
        EXPECT_EQ(session.denoise.generation, generation);

        // Resizing also sets the file's time to now, which is later than BASE, so this picture
        // remains the newest.
        fs::resize_file(file(newest), b.bytes / 2 + 1);
        DenoiseWork{session}.evict(std::nullopt);
        // Dropping the old quarter is enough. With 1 GiB that leaves 1073741824 - 268435456 + 1 =
        // 805306369 bytes, under the budget, so the middle one stays.
        EXPECT_EQ(left(), pictures({"middle", "new"})) << "one byte over: the oldest alone";
        EXPECT_EQ(DenoiseFacts{session}.cache_usage(),
                  (std::pair<std::uint64_t, std::uint64_t>{2, b.bytes - b.bytes / 4 + 1}));
        EXPECT_EQ(session.denoise.generation, generation + 1);
    }
}

TEST(DenoiseEvictionOrder, UnprotectedFirstThenOldestFirst) {
    const auto at = [](int minute) { return std::optional{BASE + std::chrono::minutes(minute)}; };
    // No files are needed: the listing is made up and only sorted. The picture dated one second
    // after the clock's epoch shows that a missing time comes before even a very old one.
    const struct {
        const char* name;
        std::vector<dn::ProductFile> listing;
        std::set<fs::path> protected_paths;
        std::vector<std::string> order;
    } cases[] = {
        {"oldest first", {{"b", 1, at(2)}, {"a", 1, at(1)}, {"c", 1, at(3)}}, {}, {"a", "b", "c"}},
        {"every unprotected before any protected",
         {{"p-old", 1, at(0)}, {"u-new", 1, at(9)}, {"p-new", 1, at(5)}, {"u-old", 1, at(4)}},
         {"p-old", "p-new"},
         {"u-old", "u-new", "p-old", "p-new"}},
        {"an unreadable time is the oldest of its group",
         {{"dated", 1, SysClock::from_time_t(1)}, {"undated", 1, std::nullopt}, {"p-undated", 1, std::nullopt}},
         {"p-undated"},
         {"undated", "dated", "p-undated"}},
        {"equal times keep the listing's order", {{"x", 1, at(1)}, {"y", 2, at(1)}, {"z", 3, at(1)}}, {}, {"x", "y", "z"}},
    };
    for (const auto& c : cases) {
        // A copy, because eviction_order() rearranges the listing it is given and the cases are
        // const.
        auto listing = c.listing;
        dn::eviction_order(listing, c.protected_paths);
        std::vector<std::string> order;
        for (const auto& listed : listing) order.push_back(listed.path.string());
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST_F(CacheFolder, EvictionSparesProtectedPicturesAndTheKeptOne) {
    // The budget is 1 GiB. Three halves make 1.5 GiB, so one picture has to go in the first three
    // cases. In the last, the kept picture alone is one byte over, so both others go, the
    // protected one included, and the folder ends above its budget.
    const struct {
        const char* name;
        std::vector<Picture> folder;
        std::optional<const char*> keep;
        std::set<std::string> left;
    } cases[] = {
        {"an unprotected picture goes before an older protected one",
         {{"protected", GiB / 2, 0, Held::On}, {"denoise-off", GiB / 2, 1, Held::Off}, {"unindexed", GiB / 2, 2}},
         std::nullopt,
         pictures({"protected", "unindexed"})},
        {"only protected pictures: the oldest go",
         {{"p1", GiB / 2, 0, Held::On}, {"p2", GiB / 2, 1, Held::On}, {"p3", GiB / 2, 2, Held::On}},
         std::nullopt,
         pictures({"p2", "p3"})},
        {"the kept picture stays though it is the oldest",
         {{"kept", GiB / 2, 0}, {"next", GiB / 2, 1}, {"newest", GiB / 2, 2}},
         "kept",
         pictures({"kept", "newest"})},
        {"a kept picture over the budget alone outlives all others",
         {{"older", 10, 0}, {"kept", GiB + 1, 1}, {"newer", 10, 2, Held::On}},
         "kept",
         pictures({"kept"})},
    };
    // Once is enough for the whole loop: the settings lie in the models folder, which is not
    // emptied between the cases.
    budget(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& p : c.folder) put(p);
        const std::uint64_t generation = session.denoise.generation;
        DenoiseWork{session}.evict(c.keep ? std::optional{products / (std::string(*c.keep) + ".bndn")} : std::nullopt);
        EXPECT_EQ(left(), c.left);
        // One step for a whole eviction, however many pictures went; the last case loses two.
        EXPECT_EQ(session.denoise.generation, generation + 1);
        // A photo whose picture went is no longer ready, and loads again without it.
        for (const auto& p : c.folder) {
            // A picture no photo holds has no entry in photos, and at() would throw for it.
            if (p.held == Held::No) continue;
            const PhotoId id = photos.at(p.name);
            const bool kept = c.left.contains(std::string(p.name) + ".bndn");
            EXPECT_EQ(session.library.sources.denoise_index.spec(id) != nullptr, kept) << p.name;
            EXPECT_EQ(session.library.sources.has_source(id, zorva::engine::Level::Thumbnail), kept) << p.name;
        }
        // The next case in a session and folder of its own.
        fs::remove_all(products);
        // Cleared along with the session, so that put() gives ids from 1 again; SetUp() then opens
        // the library in the new session and makes the folder anew.
        photos.clear();
        session = zorva::engine::Session();
        SetUp();
    }
}

TEST_F(CacheFolder, AWantedPhotoWhosePictureWentIsQueuedAgain) {
    const fs::path model = models / "m1";
    fs::create_directories(model);
    // Not a real network: the test only asks what gets queued and never runs a job.
    std::ofstream(model / "model.onnx") << "stand-in";
    std::ofstream(model / "denoise-model.json")
        << R"({"id": "m1", "name": "Model", "version": "1", "domain": "bayerToRgb", "tile": 64, "overlap": 16, "gain": {"kind": "none"}})";
    ASSERT_TRUE(dn::write_settings(models.path(), dn::Settings{.model = "m1", .cache_gb = 0}));
    put({"wanted", GiB, 0, Held::On});
    put({"newer", GiB, 1, Held::On});
    const std::vector<PhotoId> wanted = {photos.at("wanted")};
    EXPECT_EQ(DenoiseWork{session}.enqueue(wanted, false, false), 0u) << "ready: nothing to make";

    // Both pictures are protected and together take 2 GiB of a budget of 1, so the older one goes
    // in spite of its Denoise amount.
    DenoiseWork{session}.evict(std::nullopt);
    EXPECT_EQ(left(), pictures({"newer"}));
    // Eviction took the photo's index entry along with its file, so the same request that found
    // nothing to make before now finds one picture.
    EXPECT_EQ(DenoiseWork{session}.enqueue(wanted, false, false), 1u);
    EXPECT_EQ(session.denoise.queue, std::deque<PhotoId>{photos.at("wanted")});
}

TEST_F(CacheFolder, OnlyRegularFilesNamedLikePicturesCount) {
    zorva_test::TempDir elsewhere;
    const fs::path outside = elsewhere / "outside.bndn";
    std::ofstream(outside) << "a picture outside the folder";
    put({"real", 100, 0});
    std::ofstream(products / "capitals.BNDN") << "x";
    // Only names count: a whole picture under a temporary name is none.
    ASSERT_TRUE(zorva::denoise_core::product::write(products / "leftover.bndn", "leftover",
                                                    zorva::raster::RgbImage::filled(4, 4, {0.5f, 0.5f, 0.5f})));
    // Written under a proper name first and then renamed, so that its content is a valid picture
    // and its name alone rules it out.
    fs::rename(products / "leftover.bndn", products / "leftover.tmp");
    std::ofstream(products / "real.bndn.tmp") << "x";
    fs::create_directory(products / "folder.bndn");
    std::ofstream(products / "folder.bndn" / "inside.bndn") << "x";
    // One link leads out of the folder, the other to a picture already counted. Following them
    // would delete a file elsewhere or count the 100 bytes twice.
    fs::create_symlink(outside, products / "link.bndn");
    fs::create_symlink(products / "real.bndn", products / "inner-link.bndn");
    const std::set<std::string> others = {"capitals.BNDN", "leftover.tmp", "real.bndn.tmp", "folder.bndn",
                                          "link.bndn", "inner-link.bndn"};

    const auto listed = dn::products_in(products);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, products / "real.bndn");
    EXPECT_EQ(listed[0].bytes, 100u);
    EXPECT_EQ(listed[0].modified, BASE);
    EXPECT_EQ(DenoiseFacts{session}.cache_usage(), (std::pair<std::uint64_t, std::uint64_t>{1, 100}));

    // Even far over a budget that the rest alone would break, only the picture goes.
    fs::resize_file(products / "leftover.tmp", 2 * GiB);
    budget(0);
    // With the real picture this is 100 bytes over 1 GiB, so the older one goes and this one fits
    // exactly. If the 2 GiB temporary file counted, this one would have to go as well.
    put({"big", GiB, 1});
    DenoiseWork{session}.evict(std::nullopt);
    auto expected = others;
    expected.insert("big.bndn");
    // The inner link now points at nothing, and still it is neither removed nor in the way of the
    // clearing below.
    EXPECT_EQ(left(), expected);

    EXPECT_EQ(DenoiseWork{session}.clear(), (std::pair<std::uint64_t, std::uint64_t>{1, GiB}));
    EXPECT_EQ(left(), others);
    EXPECT_TRUE(fs::exists(products / "folder.bndn" / "inside.bndn"));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(CacheFolder, ClearStopsTheWorkAndLeavesTheJobToThePump) {
    put({"a", 300, 0, Held::On});
    put({"b", 40, 1});
    auto& state = session.denoise;
    // A job is made up by hand here; nothing is working on it, so only clear() can change its
    // state.
    state.running.emplace();
    state.running->photo = PhotoId{7};
    // Kept apart from the job, so that the cancel flag can be read whatever becomes of the job
    // itself.
    const auto progress = state.running->progress;
    state.queue = {PhotoId{8}, PhotoId{9}};
    state.failures[PhotoId{9}] = dn::Failure{"key", "why", true};
    // This time and the flag below are set to the opposite of what clear() should leave, so that
    // each change is seen.
    state.refreshed_at = std::chrono::steady_clock::now();
    state.reindex_due = false;

    // The count and the bytes of what was deleted, 300 + 40. Unlike eviction, clearing does not
    // spare the picture of a photo with a Denoise amount.
    EXPECT_EQ(DenoiseWork{session}.clear(), (std::pair<std::uint64_t, std::uint64_t>{2, 340}));
    EXPECT_TRUE(left().empty());
    ASSERT_TRUE(state.running) << "the job stays until the pump takes its outcome";
    EXPECT_TRUE(progress->cancel.load());
    EXPECT_TRUE(state.queue.empty());
    EXPECT_TRUE(state.failures.empty());
    EXPECT_FALSE(state.refreshed_at);
    EXPECT_TRUE(state.reindex_due);
    // The next re-index drops the deleted picture from the index.
    EXPECT_TRUE(session.library.sources.denoise_index.spec(photos.at("a")));
}

TEST(DenoiseCacheWithoutLibrary, NothingToCountEvictOrDeleteButTheWorkStillStops) {
    zorva_test::TempDir models;
    zorva::engine::Session session;
    session.denoise.models_dir = models.path();
    // The smallest budget, so that it is the lack of a folder and not a generous limit that leaves
    // nothing to evict.
    ASSERT_TRUE(dn::write_settings(models.path(), dn::Settings{.cache_gb = 0}));
    session.denoise.running.emplace();
    const auto progress = session.denoise.running->progress;
    session.denoise.queue = {PhotoId{1}};
    session.denoise.failures[PhotoId{1}] = dn::Failure{"key", "why", false};

    EXPECT_EQ(DenoiseFacts{session}.products_dir(), std::nullopt);
    EXPECT_EQ(DenoiseFacts{session}.cache_usage(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    DenoiseWork{session}.evict(std::nullopt);
    EXPECT_EQ(session.denoise.generation, 0u);
    // Nothing to delete is no reason to return early: the job is still cancelled, and the queue
    // and the failures are emptied.
    EXPECT_EQ(DenoiseWork{session}.clear(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_TRUE(progress->cancel.load());
    EXPECT_TRUE(session.denoise.queue.empty());
    EXPECT_TRUE(session.denoise.failures.empty());
    EXPECT_TRUE(session.denoise.reindex_due);
}

TEST_F(CacheFolder, AnUnreadableFolderCountsAsEmpty) {
    fs::remove_all(products);
    // A directory iterator cannot be opened on a plain file, so this drives the error path of
    // listing, counting, evicting and clearing.
    std::ofstream(products) << "a file where the folder should be";
    budget(0);
    EXPECT_TRUE(dn::products_in(products).empty());
    EXPECT_EQ(DenoiseFacts{session}.cache_usage(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    DenoiseWork{session}.evict(std::nullopt);
    EXPECT_EQ(DenoiseWork{session}.clear(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    // Clearing must not take the file itself for a picture and remove it.
    EXPECT_TRUE(fs::is_regular_file(products));
}

}  // namespace
}  // namespace denoise_cache
