// "library.info", "library.compact" and "library.clearPreviews": the report of a session in
// memory and of a library folder, its journal figures after appends, a torn log tail and a
// snapshot, and the caches emptied with their thumbnail files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_stores.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"
#include "zorva/preview/cache.h"
#include "zorva/preview/disk.h"
#include "zorva/raster/image.h"

namespace library_upkeep {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zorva::engine::Session;
namespace zm = samples::zm;

// Drives the three upkeep commands and judges them mostly by the report of library.info, read
// before and after each change. The folder tests check its figures against the real files: the
// log's size, a torn tail written by hand, and the thumbnails found on disk. Failed saves are
// tested with stores in memory that can be told to refuse appends. put_rendered and put_source
// fill the two caches directly, so clearing can be tested without decoding or rendering a photo.
std::set<std::string> keys_of(const json& object) {
    std::set<std::string> out;
    for (const auto& [key, value] : object.items()) out.insert(key);
    return out;
}

// Uses EXPECT_TRUE because ASSERT_TRUE can't be used in a function that returns a value. A failed
// report comes back as null JSON and the test goes on.
json info_of(Session& s) {
    auto r = s.execute("library.info", json::object());
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : json();
}

// Stores a small image under the hash {key, 0}, in the cache's current generation. Different keys
// make separate entries, and a test can look one up again by building the same hash.
void put_rendered(Session& s, std::uint64_t key) {
    const auto& cache = s.media.preview_cache();
    cache->put_at(cache->generation(), zorva::preview::Hash128{{key, 0}},
                  std::make_shared<const zorva::raster::Rgba8Image>(zorva::raster::Rgba8Image::filled(8, 8, {})));
}

void put_source(Session& s, std::uint64_t photo) {
    zorva::engine::DecodedSource source;
    source.picture = std::make_shared<const zorva::raster::RgbImage>(zorva::raster::RgbImage::filled(4, 4, {}));
    s.library.sources.insert_source(zm::PhotoId{photo}, zorva::engine::Level::Preview, std::move(source));
}

// "disk" belongs to the set even without a library folder; its value is then null rather than the
// key being absent.
const std::set<std::string> CACHE_KEYS = {"disk", "renderedBytes", "renderedInMemory", "sourceBytes",
                                          "sourcesInMemory"};

TEST(LibraryInfo, InMemorySessionHasFourKeys) {
    Session s;
    samples::add(s, samples::photo(1));
    samples::add(s, samples::photo(2));
    zm::Album album;
    album.id = zm::AlbumId{1};
    album.name = "Trip";
    ASSERT_TRUE(s.library.catalog.apply(samples::zo::AddAlbum{album}));
    const json info = info_of(s);
    EXPECT_EQ(keys_of(info), (std::set<std::string>{"albums", "cache", "persistent", "photos"}));
    EXPECT_EQ(info["persistent"], false);
    EXPECT_EQ(info["photos"], 2);
    EXPECT_EQ(info["albums"], 1);
    EXPECT_EQ(keys_of(info["cache"]), CACHE_KEYS);
    EXPECT_TRUE(info["cache"]["disk"].is_null());
    EXPECT_EQ(info["cache"]["renderedInMemory"], 0);
    EXPECT_TRUE(s.command_journal().empty());  // never recorded
    // The report changes nothing.
    EXPECT_EQ(info_of(s), info);
    // The reason given by the enabled test arrives wrapped in the sentence that execute puts
    // around a refusal.
    EXPECT_EQ(s.execute("library.compact", json::object()).error().message(),
              "command `library.compact` is not available right now: no library is open (in-memory session)");
}

TEST(LibraryInfo, LibraryFolderAfterAppendsTornTailAndCompact) {
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    {
        // This session lives in its own block and closes the library at the end, so the log can be
        // altered and the folder opened again by a second session.
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
        ASSERT_TRUE(samples::add_photos(s, 3));
        samples::rate(s, 1, 4);
        samples::rate(s, 2, 5);
        const json info = info_of(s);
        EXPECT_EQ(keys_of(info).size(), 16u);
        EXPECT_EQ(keys_of(info), (std::set<std::string>{"albums", "cache", "forgotLocal", "lastError", "load",
                                                         "logBytes", "logRecords", "path", "persistence",
                                                         "persistent", "photos", "seq", "settingsWarnings",
                                                         "snapshotSeq", "unsavedError", "unsavedOps"}));
        EXPECT_EQ(info["persistent"], true);
        EXPECT_EQ(info["photos"], 3);
        // The report gives the resolved path, so the expected one is resolved too; a temporary
        // folder may lie behind a symbolic link.
        EXPECT_EQ(info["path"], fs::canonical(folder).string());
        // Adding three photos is one record and the two ratings are one each, which makes 3.
        EXPECT_EQ(info["logRecords"], 3);  // one record per command
        EXPECT_EQ(info["logBytes"], fs::file_size(folder / "catalog.log"));
        // The sequence number rises by one per record, and nothing has been folded into a snapshot
        // since the folder was created, so the gap equals the 3 log records.
        EXPECT_EQ(info["seq"].get<std::uint64_t>(), info["snapshotSeq"].get<std::uint64_t>() + 3);
        EXPECT_TRUE(info["lastError"].is_null());
        EXPECT_EQ(info["unsavedOps"], 0);
        EXPECT_TRUE(info["unsavedError"].is_null());
        EXPECT_EQ(info["load"], zorva::json::parse_text(R"({"created": true, "damaged": null, "replayed": 0, "tornBytes": 0})"));
        EXPECT_EQ(info["persistence"]["appends"], 3);
        EXPECT_TRUE(info["settingsWarnings"].is_array());
        EXPECT_EQ(info["cache"]["disk"]["path"], (fs::canonical(folder) / "thumbs").string());
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
    }
    // Half a record left at the end of the log by a crash.
    const std::string torn = "{\"seq\":77,\"crc\":1";
    // Append mode keeps the complete records in front of the torn one. The stream is a temporary,
    // closed at the end of this statement, so the bytes are in the file before the library is
    // opened again.
    std::ofstream(folder / "catalog.log", std::ios::app | std::ios::binary) << torn;

    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
    json info = info_of(s);
    EXPECT_EQ(info["load"]["created"], false);
    // The cut-off piece is 17 bytes long and has no closing brace. It is reported as torn, while
    // the records before it still load, as the photo count shows.
    EXPECT_EQ(info["load"]["tornBytes"], torn.size());
    EXPECT_EQ(info["photos"], 3);
    // Makes sure there is something to compact, so the zeros checked afterwards show a real
    // change.
    samples::rate(s, 3, 1);
    info = info_of(s);
    EXPECT_GT(info["logRecords"].get<std::uint64_t>(), 0u);
    EXPECT_GT(info["logBytes"].get<std::uint64_t>(), 0u);

    ASSERT_TRUE(s.execute("library.compact", json::object()));
    info = info_of(s);
    EXPECT_EQ(info["logRecords"], 0);
    EXPECT_EQ(info["logBytes"], 0);
    // After compacting, the snapshot holds everything up to the latest sequence number, which is
    // why the log can be empty.
    EXPECT_EQ(info["snapshotSeq"], info["seq"]);
    EXPECT_EQ(info["persistence"]["snapshots"].get<std::uint64_t>(), 1u);
}

TEST(LibraryInfo, UnsavedChangesAndTheirError) {
    // The test and both stores share this object, so the flag set on it later still reaches the
    // stores after they have been moved into the session.
    auto files = std::make_shared<samples::MemFiles>();
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_stores(zorva::engine::library::LibraryStores{"/memory", std::make_unique<samples::MemStore>(files),
                                                                     std::make_unique<samples::MemStore>(files), true},
                              false, std::nullopt));
    ASSERT_TRUE(samples::add_photos(s, 2));
    // Set after the photos are added, so that their save goes through. The two ratings that follow
    // are the changes that can't be written, hence 2 unsaved operations.
    files->fail_append = true;
    samples::rate(s, 1, 3);
    samples::rate(s, 2, 3);
    const json info = info_of(s);
    EXPECT_EQ(info["unsavedOps"], 2);
    ASSERT_TRUE(info["unsavedError"].is_string());
    // Looks for the store's message inside the text, since the report may put words of its own
    // around it.
    EXPECT_NE(info["unsavedError"].get<std::string>().find("the disk is full"), std::string::npos) << zorva::json::dump_text(info);
    EXPECT_TRUE(info["lastError"].is_string());
}

TEST(LibraryCompact, RefusedDuringAnInteraction) {
    zorva_test::TempDir tmp;
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "Library", false));
    ASSERT_TRUE(samples::add_photos(s, 1));
    s.library.view.active = zm::PhotoId{1};
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
    const auto r = s.execute("library.compact", json::object());
    ASSERT_FALSE(r);
    // The message lacks the "is not available right now" wording of a failed enabled test: a
    // library is open, so the row is enabled, and the command itself refuses.
    EXPECT_EQ(r.error().message(), "can't compact during an interaction");
    // The refusal must not end the interaction, or the user's edit in progress would be lost.
    EXPECT_TRUE(s.library.interaction);
}

// The thumbnail files of the cache, as the disk lists them.
std::vector<std::string> thumbnail_files(const fs::path& library) {
    // The files are listed by a separate program, so the result doesn't rely on the cache's own
    // count. The order of the list isn't fixed; the test compares its size or checks that it is
    // empty.
    const auto r = zorva_test::run("find " + zorva_test::shell_quote(library / "thumbs") + " -name '*.bnthumb'");
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> out;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

TEST(LibraryClearPreviews, EmptiesMemoryAndTheThumbnailFilesAndTellsTheBytesFreed) {
    zorva_test::require_tool("find");
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
    // The files go at once rather than on the cache's own thread.
    s.media.preview_cache()->disk()->run_clearings_with([](std::function<void()> deletion) { deletion(); });
    ASSERT_TRUE(samples::add_photos(s, 2));
    // A rendered image goes to memory and also to disk, which is why two of them are reported as 2
    // writes. The decoded sources below add nothing to that figure.
    put_rendered(s, 1);
    put_rendered(s, 2);
    put_source(s, 1);
    put_source(s, 2);
    json cache = info_of(s)["cache"];
    EXPECT_EQ(cache["renderedInMemory"], 2);
    EXPECT_GT(cache["renderedBytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(cache["sourcesInMemory"], 2);
    EXPECT_GT(cache["sourceBytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(cache["disk"]["writes"], 2);
    // Noted before clearing, because the command must report exactly these disk bytes as freed;
    // the memory held by images and sources isn't part of the number.
    const auto on_disk = cache["disk"]["bytes"].get<std::uint64_t>();
    EXPECT_GT(on_disk, 0u);
    ASSERT_EQ(thumbnail_files(folder).size(), 2u);
    const auto generation = s.media.preview_cache()->generation();

    const auto cleared = s.execute("library.clearPreviews", json::object());
    ASSERT_TRUE(cleared);
    EXPECT_EQ(*cleared, (json{{"freed", on_disk}}));
    cache = info_of(s)["cache"];
    EXPECT_EQ(cache["renderedInMemory"], 0);
    EXPECT_EQ(cache["renderedBytes"], 0);
    EXPECT_EQ(cache["sourcesInMemory"], 0);
    EXPECT_EQ(cache["sourceBytes"], 0);
    // Clearing also moves the cache to another generation, the value that put_rendered passes
    // along with each image.
    EXPECT_NE(s.media.preview_cache()->generation(), generation);
    EXPECT_EQ(cache["disk"]["bytes"], 0);
    EXPECT_EQ(thumbnail_files(folder), std::vector<std::string>{});
    // Asks for the image stored under key 1. A miss shows that it is gone from memory and isn't
    // brought back from a thumbnail file either.
    EXPECT_FALSE(s.media.preview_cache()->get(zorva::preview::Hash128{{1, 0}}));
    // The folder stays the cache's, and a cache with nothing in it frees nothing.
    EXPECT_TRUE(fs::exists(folder / "thumbs" / "CACHEDIR.TAG"));
    EXPECT_EQ(*s.execute("library.clearPreviews", json::object()), (json{{"freed", 0}}));
}

}  // namespace
}  // namespace library_upkeep
