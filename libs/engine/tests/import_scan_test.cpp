// Expanding an import's sources and scanning them into candidates.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "import_calls.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "test_dirs.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/preview/hash.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
namespace zm = zorva::catalog::model;
using import_calls::LogLines;
using import_calls::put;
using zorva::engine::ProbeInfo;
using zorva::engine::Session;

// The prober below and the library photos in these tests both get their hashes here, so a photo
// matches a file exactly when it was given the same text.
std::string content_hash_of(const std::string& text) {
    return zorva::preview::hash::hash_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
        .to_hex();
}

// A prober that reads the file and says what it holds, counting its calls by path; ".txt"
// files are refused as a real prober refuses them.
struct CountingProber {
    // Guards calls, since a scan may probe from several threads. Tests read the map directly only
    // once the scan has returned.
    std::mutex lock;
    std::map<std::string, int> calls;
    bool notes_opened = false;  // tells the file's facts as it opened it, as the real prober does
    // The callback keeps a bare pointer to this object, so the object must outlive each session
    // that uses the prober. Set notes_opened before calling this: the flag is copied into the
    // Prober here, while the callback reads the member on each call, and the two would disagree
    // after a later change.
    std::shared_ptr<const zorva::engine::files::Prober> prober() {
        return std::make_shared<zorva::engine::files::Prober>(zorva::engine::files::Prober{
            [this](const std::string& path) -> std::expected<ProbeInfo, zorva::base::ErrorCause> {
                {
                    // The count goes up before any refusal, so a refused ".txt" file counts as
                    // probed.
                    const std::lock_guard hold(lock);
                    ++calls[path];
                }
                if (path.ends_with(".txt"))
                    return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "not a photo"});
                ProbeInfo info;
                if (notes_opened) {
                    // The facts come from the opened file and not from a separate look at the
                    // path, so they describe the file that was open at that moment.
                    auto file = zorva::engine::files::OpenFile::open(path);
                    if (!file) return std::unexpected(file.error());
                    info.opened = zi::FileFacts{file->size(), file->mtime_ns(), file->device(), file->inode()};
                }
                const std::string bytes = zorva_test::read_text(path);
                info.format = "JPEG";
                info.width = 30;
                info.height = 20;
                info.file_size = bytes.size();
                info.content_hash = content_hash_of(bytes);
                info.captured = "2024-05-17T10:00:00";
                return info;
            },
            notes_opened});
    }
    int total() {
        const std::lock_guard hold(lock);
        int n = 0;
        for (const auto& [path, count] : calls) n += count;
        return n;
    }
};

// The session's prober points into fake, so declare fake before the session and keep it in the
// same scope.
Session session_probing_with(CountingProber& fake) {
    Session s;
    s.media.prober = fake.prober();
    return s;
}

// Expected files are compared as text, because fs::path compares element by element and would
// treat "card//b.jpg" and "card/b.jpg" as equal.
std::vector<std::string> path_texts(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.string());
    return out;
}

TEST(ImportScan, BatchSizeFollowsTheProcessors) {
    // The size is twice the processor count, held between 8 and 16: 5 gives 10, 2 would give 4 and
    // is raised to 8, and 12 would give 24 and is cut to 16. A count of 0, which the standard
    // library reports when it can't tell, gives 8.
    const std::pair<unsigned, std::size_t> cases[] = {{0, 8}, {1, 8}, {2, 8}, {4, 8}, {5, 10}, {8, 16}, {12, 16}, {64, 16}};
    for (const auto& [processors, size] : cases) EXPECT_EQ(zi::batch_size_for(processors), size) << processors;
    // The processor count of the machine running the test isn't known here, so only the range is
    // checked.
    EXPECT_GE(zi::batch_size(), 8u);
    EXPECT_LE(zi::batch_size(), 16u);
}

TEST(ImportScan, PathKeys) {
    // The key tidies the text alone: doubled slashes, "." parts and a trailing slash go, and
    // letter case stays. ".." stays as well, since removing it could name another file when the
    // folder before it is a symbolic link.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.jpg", "/a/b.jpg"}, {"/a//b.jpg", "/a/b.jpg"}, {"/a/./b.jpg", "/a/b.jpg"},
        {"/a/b/", "/a/b"},        {"/a/../b.jpg", "/a/../b.jpg"}, {"/A/b.JPG", "/A/b.JPG"},
        {"rel//x.jpg", "rel/x.jpg"},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(zi::path_lookup_key(path), key) << path;
    // A byte that isn't valid UTF-8 becomes the replacement character U+FFFD, whose three bytes
    // are EF BF BD, so the key is valid text.
    EXPECT_EQ(zi::path_lookup_key("/a/\xff.jpg"), "/a/\xef\xbf\xbd.jpg");
}

TEST(ImportScan, ExpansionTakesPhotosFromFoldersAndFilesAsGiven) {
    zorva_test::TempDir tmp;
    // The folder mixes what expansion should take (two photos, one with an upper-case extension)
    // with what it should leave: a text file, a photo inside a .photoslibrary package, and Lib,
    // which the first case skips.
    for (const char* name : {"IMG_1.CR3", "b.jpg", "notes.txt", "Trip.photoslibrary/Masters/a.jpg", "Lib/x.jpg"})
        put(tmp / "card" / name, "x");
    const fs::path card = tmp / "card";
    struct Case {
        const char* what;
        std::vector<fs::path> sources;
        std::optional<fs::path> skip;
        std::vector<fs::path> files;
    };
    // Files come back in byte order, so "IMG_1.CR3" stands before "b.jpg". Repeats are dropped by
    // exact text, which is why the two spellings of b.jpg both stay.
    const Case cases[] = {
        {"a folder", {card}, card / "Lib", {card / "IMG_1.CR3", card / "b.jpg"}},
        {"a file given directly, whatever it is", {card / "notes.txt"}, std::nullopt, {card / "notes.txt"}},
        {"the same text twice is listed once", {card / "b.jpg", card / "b.jpg"}, std::nullopt, {card / "b.jpg"}},
        {"two spellings are two texts", {card / "b.jpg", tmp / "card//b.jpg"}, std::nullopt,
         {card / "b.jpg", tmp / "card//b.jpg"}},
        {"the library folder itself gives nothing", {card / "Lib"}, card / "Lib", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto expanded = zi::expand(c.sources, c.skip);
        EXPECT_EQ(expanded.files, path_texts(c.files));
        EXPECT_FALSE(expanded.truncated);
    }
}

TEST(ImportScan, ExpansionLimits) {
    zorva_test::TempDir tmp;
    // Folders down to level 31 are read; one at level 32 is not.
    fs::path deep = tmp / "card";
    // Each turn goes one folder deeper and puts one photo there, so the number of files found
    // tells how many levels were read.
    for (int level = 1; level <= 32; ++level) {
        deep /= "d";
        put(deep / ("at" + std::to_string(level) + ".jpg"), "x");
    }
    struct Case {
        const char* what;
        std::size_t depth, entries;
        std::size_t files;
        bool truncated;
        const char* logged;
    };
    // The card folder itself takes one level, so a depth of 32 reads it and levels 1 to 31, giving
    // 31 photos, and 33 reaches the last one. With 5 entries, the card gives 1 (the folder "d"),
    // level 1 gives 2 (a photo and a folder) and level 2 gives 2 more, so two photos are found
    // before the limit stops the walk.
    const Case cases[] = {
        {"32 levels read", zi::EXPAND_DEPTH, zi::EXPAND_ENTRIES, 31, true, "limits: 1000000 entries, 32 folder levels"},
        {"33 levels read all", 33, zi::EXPAND_ENTRIES, 32, false, nullptr},
        {"an entry limit", 33, 5, 2, true, "after 5 entries (limits: 5 entries, 33 folder levels)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines log;
        const std::vector<fs::path> sources{tmp / "card"};
        const auto expanded = zi::expand_noting(sources, std::nullopt, c.depth, c.entries, {});
        EXPECT_EQ(expanded.files.size(), c.files);
        EXPECT_EQ(expanded.truncated, c.truncated);
        if (c.logged) {
            EXPECT_TRUE(log.has("import: stopped looking in " + (tmp / "card").string() + " after ")) << c.logged;
            EXPECT_TRUE(log.has(c.logged)) << c.logged;
        }
    }
    // Called without limits, expand stops at the same depth as the first case. Within each folder
    // "at…" sorts before "d", so the deepest photo read is the last in the list.
    EXPECT_EQ(zi::expand(std::vector<fs::path>{tmp / "card"}, std::nullopt).files.back(),
              (deep.parent_path() / "at31.jpg").string());
}

TEST(ImportScan, CandidatesMarkWhatTheLibraryHolds) {
    zorva_test::TempDir tmp;
    CountingProber fake;
    Session s = session_probing_with(fake);
    const fs::path card = tmp / "card";
    put(card / "a.jpg", "first content");
    put(card / "b.jpg", "first content");  // the same bytes as a.jpg
    put(card / "c.jpg", "in the library");
    put(card / "held.jpg", "held by path");
    put(card / "notes.txt", "text");
    // This photo is tied to c.jpg by its content hash, so c.jpg must be probed before the match
    // can be found.
    auto by_content = samples::photo(1);
    by_content.content_hash = content_hash_of("in the library");
    samples::add(s, by_content);
    // The stored path has a doubled slash, so it matches the scanned file only through the look-up
    // key and not as plain text.
    auto by_path = zm::Photo::create(zm::PhotoId{2}, zm::Source::file(tmp.path().string() + "/card//held.jpg"),
                                     "held.jpg", "JPG", 600, 400, "2026-01-01T00:00:00");
    by_path.file_size = 12;
    by_path.captured = "2019-02-03T04:05:06";
    samples::add(s, by_path);

    // notes.txt is listed on its own because expanding the folder would leave it out. With the
    // four photos of the folder that makes five candidates.
    const std::vector<std::string> paths{card.string(), (card / "notes.txt").string()};
    const auto candidates = zi::scan_session(s, paths);
    std::map<std::string, nlohmann::json> by_name;
    for (const auto& c : candidates) by_name[c.name] = c.to_json();
    ASSERT_EQ(candidates.size(), 5u);

    EXPECT_EQ(by_name["a.jpg"]["duplicate"], nullptr);
    EXPECT_EQ(by_name["a.jpg"]["format"], "JPEG");
    EXPECT_EQ(by_name["a.jpg"]["captured"], "2024-05-17T10:00:00");
    // b.jpg repeats a.jpg, which was met earlier in this scan and isn't in the library, so it is
    // marked a duplicate without an id to point to.
    EXPECT_EQ(by_name["b.jpg"]["duplicate"], "content");
    EXPECT_EQ(by_name["b.jpg"]["existing"], nullptr);
    EXPECT_EQ(by_name["c.jpg"]["duplicate"], "content");
    EXPECT_EQ(by_name["c.jpg"]["existing"], 1);
    // The fields of a file held by path come from the library's record. The fake prober would have
    // said "JPEG", a width of 30 and a time in 2024, so the values below show that its answer
    // wasn't used.
    const nlohmann::json held = by_name["held.jpg"];
    EXPECT_EQ(held["duplicate"], "path");
    EXPECT_EQ(held["existing"], 2);
    EXPECT_EQ(held["path"], tmp.path().string() + "/card//held.jpg");  // as the library stores it
    EXPECT_EQ(held["format"], "JPG");
    EXPECT_EQ(held["width"], 600);
    EXPECT_EQ(held["fileSize"], 12);
    EXPECT_EQ(held["captured"], "2019-02-03T04:05:06");
    // Uses count() because operator[] would insert the path it is asked about.
    EXPECT_EQ(fake.calls.count((card / "held.jpg").string()), 0u);  // never probed
    EXPECT_EQ(by_name["notes.txt"]["error"], "not a photo");
    // A refused file still gets a candidate, with its error set and the other facts left at their
    // empty values.
    EXPECT_EQ(by_name["notes.txt"]["format"], "");
    EXPECT_EQ(by_name["notes.txt"]["fileSize"], 0);
    // The successful probes are the session's cache now.
    EXPECT_EQ(s.probe_cache.size(), 3u);
    EXPECT_TRUE(s.probe_cache.count((card / "a.jpg").string()));
}

// Of library photos with one content, the first by id is the one a file of that content
// duplicates, whether the library is smaller than the scan or larger; so is a second file of
// it, and a file of a content only this scan met twice names none.
TEST(ImportScan, AContentHeldTwiceNamesTheFirstPhotoById) {
    // The scan has 4 files. With 0 others the library holds 3 photos, fewer than that; with 6 it
    // holds 9, which is more.
    for (const int others : {0, 6}) {
        SCOPED_TRACE(testing::Message() << others << " other photos");
        zorva_test::TempDir tmp;
        CountingProber fake;
        Session s = session_probing_with(fake);
        const fs::path card = tmp / "card";
        for (const char* name : {"a.jpg", "b.jpg"}) put(card / name, "held twice");
        for (const char* name : {"c.jpg", "d.jpg"}) put(card / name, "new twice");
        // Added out of order on purpose: 7 goes in first and 5 last, so only a choice by lowest id
        // gives 3.
        for (const int id : {7, 3, 5}) {
            auto photo = samples::photo(id);
            photo.content_hash = content_hash_of("held twice");
            samples::add(s, photo);
        }
        for (int k = 0; k < others; ++k) {
            auto photo = samples::photo(100 + k);
            photo.content_hash = content_hash_of("other " + std::to_string(k));
            samples::add(s, photo);
        }
        const std::vector<std::string> paths{card.string()};
        std::map<std::string, nlohmann::json> by_name;
        for (const auto& c : zi::scan_session(s, paths)) by_name[c.name] = c.to_json();
        ASSERT_EQ(by_name.size(), 4u);
        for (const char* name : {"a.jpg", "b.jpg"}) {
            EXPECT_EQ(by_name[name]["duplicate"], "content") << name;
            EXPECT_EQ(by_name[name]["existing"], 3) << name;
        }
        // c.jpg is the first file with this content and counts as new; d.jpg then repeats it, and
        // no library photo can be named.
        EXPECT_EQ(by_name["c.jpg"]["duplicate"], nullptr);
        EXPECT_EQ(by_name["d.jpg"]["duplicate"], "content");
        EXPECT_EQ(by_name["d.jpg"]["existing"], nullptr);
    }
}

TEST(ImportScan, CandidateJson) {
    zi::ImportCandidate bare;
    bare.path = "/c/a.jpg";
    bare.name = "a.jpg";
    const auto j = bare.to_json();
    // previewOnly is left out when unset, unlike the four fields below, which are present as null.
    // A reader of the JSON can rely on those keys being there.
    EXPECT_FALSE(j.contains("previewOnly"));
    for (const char* key : {"captured", "duplicate", "existing", "error"}) {
        ASSERT_TRUE(j.contains(key)) << key;
        EXPECT_TRUE(j[key].is_null()) << key;
    }
    EXPECT_EQ(j["kind"], "image");
    EXPECT_EQ(j["width"], 0);
    zi::ImportCandidate full = bare;
    full.preview_only = "the raw data can't be decoded";
    full.captured = "2024-05-17T10:00:00";
    full.duplicate = "path";
    full.existing = zm::PhotoId{7};
    const auto f = full.to_json();
    EXPECT_EQ(f["previewOnly"], "the raw data can't be decoded");
    EXPECT_EQ(f["existing"], 7);
    // Counting the keys makes the test fail when a field is added to or dropped from the JSON,
    // even one not checked by name.
    EXPECT_EQ(f.size(), 12u);
}

TEST(ImportScan, CancellingLeavesFilesUnprobed) {
    zorva_test::TempDir tmp;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) put(tmp / "card" / name, name);
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        const char* error;
    };
    // The error depends on how the scan runs: four files are shared among threads and come back as
    // "not probed", while a single file comes back as "cancelled".
    const Case cases[] = {
        {"several threads", {(tmp / "card").string()}, "not probed"},
        {"one thread", {(tmp / "card/1.jpg").string()}, "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountingProber fake;
        Session s = session_probing_with(fake);
        zi::ScanProgress progress;
        // Cancelled before the scan starts, so the outcome doesn't depend on how fast the threads
        // are.
        progress.cancel->store(true);
        const auto out = zi::scan_with(zi::ScanInput::take(s, c.paths), c.paths, progress);
        ASSERT_FALSE(out.candidates.empty());
        for (const auto& candidate : out.candidates) EXPECT_EQ(candidate.error, c.error) << candidate.name;
        // Each file still gets a candidate and counts in the total, but the prober isn't called
        // and nothing is counted as probed.
        EXPECT_EQ(fake.total(), 0);
        EXPECT_EQ(progress.total->load(), out.candidates.size());
        EXPECT_EQ(progress.probed->load(), 0u);
    }
}

// A scan can leave out the candidates of files the library holds; every other candidate
// stays, in the order of the files.
TEST(ImportScan, HeldFilesGetACandidateOnlyWhenAsked) {
    zorva_test::TempDir tmp;
    CountingProber fake;
    Session s = session_probing_with(fake);
    const fs::path card = tmp / "card";
    for (const char* name : {"a.jpg", "held.jpg", "local.jpg", "z.jpg", "\xff.jpg"}) put(card / name, name);
    // Both library photos are found by path; they differ in the local flag, which the filter below
    // looks at.
    samples::add(s, zm::Photo::create(zm::PhotoId{2}, zm::Source::file((card / "held.jpg").string()), "held.jpg",
                                      "JPG", 6, 4, "2026-01-01T00:00:00"));
    auto local = zm::Photo::create(zm::PhotoId{3}, zm::Source::file((card / "local.jpg").string()), "local.jpg", "JPG",
                                   6, 4, "2026-01-01T00:00:00");
    local.local = true;
    samples::add(s, local);
    const std::vector<std::string> paths{card.string()};
    // Expanded once, so both passes scan the same list in the same order.
    const auto files = zi::expand(std::vector<fs::path>{card}, std::nullopt).files;
    // The name whose byte 0xFF isn't text is shown with the replacement character. It comes last
    // because the raw byte sorts after "z".
    const std::string refused = "\xEF\xBF\xBD.jpg";
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "every held file" : "the local one only");
        auto input = zi::ScanInput::take(s, paths);
        // With no filter set, every held file gets a candidate. The filter keeps local.jpg and
        // drops held.jpg; files the library doesn't hold aren't affected by it.
        if (!all) input.describe_held = [](const zm::Photo& photo) { return photo.local; };
        const auto out = zi::scan_files(std::move(input), files, zi::ScanProgress{});
        std::vector<std::string> names;
        for (const auto& c : out.candidates) names.push_back(c.name);
        const std::vector<std::string> want =
            all ? std::vector<std::string>{"a.jpg", "held.jpg", "local.jpg", "z.jpg", refused}
                : std::vector<std::string>{"a.jpg", "local.jpg", "z.jpg", refused};
        EXPECT_EQ(names, want);
        ASSERT_EQ(out.candidates.size(), names.size());
        EXPECT_TRUE(out.candidates.back().error) << "the name that is not text still fails";
    }
    EXPECT_EQ(fake.calls.count((card / "held.jpg").string()), 0u) << "never probed";
}

// The library's paths looked up beforehand (as a folder scan does while it walks) find the
// same photos as the scan's own look-up: paths spelled loosely, one file held twice (the
// first by id), names that are not text, files the library does not hold.
TEST(ImportScan, PathsLookedUpBeforehandFindTheSamePhotos) {
    zorva_test::TempDir tmp;
    CountingProber fake;
    Session s = session_probing_with(fake);
    const fs::path card = tmp / "card";
    for (const char* name : {"a.jpg", "doubled.jpg", "dot.jpg", "twice.jpg", "plain.jpg", "\xff.jpg"})
        put(card / name, name);
    // twice.jpg is held by 7 and 5, with 7 added first, so the first by id isn't the first added.
    // doubled.jpg and dot.jpg match only once their paths are tidied, and gone.jpg has no file on
    // disk.
    const std::vector<std::pair<std::uint64_t, std::string>> held = {
        {2, card.string() + "//doubled.jpg"}, {3, card.string() + "/./dot.jpg"}, {7, (card / "twice.jpg").string()},
        {5, (card / "twice.jpg").string()},   {6, (card / "plain.jpg").string()}, {8, (card / "gone.jpg").string()},
    };
    for (const auto& [id, path] : held)
        samples::add(s, zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path), fs::path(path).filename().string(),
                                          "JPG", 6, 4, "2026-01-01T00:00:00"));
    const std::vector<std::string> paths{card.string()};
    const auto files = zi::expand(std::vector<fs::path>{card}, std::nullopt).files;
    std::vector<nlohmann::json> found[2];
    // Fewer files than the library holds (the scan then keys the files, not the library),
    // then every file.
    for (const std::size_t scanned : {std::size_t{3}, files.size()}) {
        SCOPED_TRACE(scanned);
        for (auto& f : found) f.clear();
        for (const bool beforehand : {false, true}) {
            auto input = zi::ScanInput::take(s, paths);
            // Built from the catalog the input itself took, so the look-up and the scan describe
            // the same library.
            if (beforehand) input.held = std::make_shared<const zi::HeldPaths>(zi::held_paths(*input.catalog));
            const auto out = zi::scan_files(std::move(input), std::span(files).first(scanned), zi::ScanProgress{});
            // The flag is the index: found[0] collects the scan's own look-up and found[1] the one
            // made beforehand.
            for (const auto& c : out.candidates) found[beforehand].push_back(c.to_json());
            // Clears the session's cache so that neither run can lean on probes kept from the
            // other.
            s.probe_cache.clear();
        }
        EXPECT_EQ(found[1], found[0]);
        EXPECT_EQ(found[1].size(), scanned);
    }
    std::map<std::string, nlohmann::json> existing;
    // found still holds the last pass, which scanned every file. Held photos carry the library's
    // spelling of their path, so they are keyed by file name, which is the same in both spellings.
    for (const auto& c : found[1]) existing[fs::path(c["path"].get<std::string>()).filename().string()] = c["existing"];
    EXPECT_EQ(existing["doubled.jpg"], 2);
    EXPECT_EQ(existing["dot.jpg"], 3);
    EXPECT_EQ(existing["twice.jpg"], 5) << "the first by id";
    EXPECT_EQ(existing["plain.jpg"], 6);
    EXPECT_EQ(existing["a.jpg"], nullptr);
    EXPECT_EQ(found[1].size(), 6u);
}

// Also in a rescan, where the other file's probe is reused.
TEST(ImportScan, NamesThatAreNotTextFailWithTheirBytesShown) {
    zorva_test::TempDir tmp;
    // Neither 0xFF nor 0xFE can occur in UTF-8, so this name can't be carried as text.
    put(tmp / "card/\xff\xfe.jpg", "x");
    put(tmp / "card/ok.jpg", "y");
    CountingProber fake;
    Session s = session_probing_with(fake);
    const std::vector<std::string> paths{(tmp / "card").string()};
    const auto candidates = zi::scan_session(s, paths);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_FALSE(candidates[0].error) << "ok.jpg, first by name";
    ASSERT_TRUE(candidates[1].error);
    // The error spells the byte out as the four characters \xFF, so the message stays readable and
    // still says which file is meant.
    EXPECT_NE(candidates[1].error->find("\\xFF"), std::string::npos) << *candidates[1].error;
    // The one probe is ok.jpg; the other name is refused before it reaches the prober.
    EXPECT_EQ(fake.total(), 1);
    // The candidate must be writable as JSON text even though the file's real name isn't valid
    // UTF-8.
    EXPECT_NO_THROW((void)zorva::json::dump_text(candidates[1].to_json()));
    EXPECT_EQ(zi::scan_session(s, paths), candidates);
    EXPECT_EQ(fake.total(), 1) << "the cached probe is reused, the name is refused again";
}

// An earlier probe is reused only for the very file it was made of, whether its facts come
// from a look at the path before probing or from the prober's own open file.
TEST(ImportScan, TheProbeCacheKnowsAReformattedCard) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool probed_again;
        bool new_content = false;
    };
    // "first photo!" and "second photo" are both 12 bytes long, so the size alone can't tell the
    // replaced file from the old one. A new time on unchanged bytes costs another probe, but the
    // content still matches the library.
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}, false},
        {"a new file of the same size at the same path",
         [](const fs::path& p) {
             fs::remove(p);
             put(p, "second photo");  // as long as "first photo!"
         },
         true, true},
        {"the same size, a new time", [](const fs::path& p) {
             fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(3));
         },
         true},
        {"another size", [](const fs::path& p) { put(p, "a longer second photo"); }, true, true},
        {"gone: nothing says it changed", [](const fs::path& p) { fs::remove(p); }, false},
    };
    for (const bool notes_opened : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (notes_opened ? ", facts as opened" : ", facts before probing"));
        zorva_test::TempDir tmp;
        const fs::path file = tmp / "card/DCIM/IMG_0001.CR2";
        put(file, "first photo!");
        CountingProber fake;
        // Must be set before the session is made, because prober() copies the flag.
        fake.notes_opened = notes_opened;
        Session s = session_probing_with(fake);
        const std::vector<std::string> paths{(tmp / "card").string()};
        // This scan fills the session's probe cache, which the scan after the change may or may
        // not reuse.
        ASSERT_EQ(zi::scan_session(s, paths).size(), 1u);
        // The first scan's file is in the library now, by content.
        auto imported = samples::photo(1);
        // Only the hash links this photo to the file, so reusing a stale probe would wrongly
        // report the changed file as a duplicate by content.
        imported.content_hash = content_hash_of("first photo!");
        samples::add(s, imported);
        c.change(file);
        // The file is named directly instead of through its folder, so the case where it was
        // removed still yields a candidate.
        const auto again = zi::scan_with(zi::ScanInput::take(s, std::vector<std::string>{file.string()}),
                                         std::vector<std::string>{file.string()}, zi::ScanProgress{})
                               .candidates;
        ASSERT_EQ(again.size(), 1u);
        // The first scan made one probe, so a total of 1 means the cached probe was reused and 2
        // means the file was read again.
        EXPECT_EQ(fake.total(), c.probed_again ? 2 : 1);
        if (c.new_content)
            EXPECT_FALSE(again[0].duplicate) << "the new file is taken for the old one";
        else
            EXPECT_EQ(again[0].duplicate, "content");
    }
}

TEST(ImportScan, CachedProbesWithoutFactsKeepTheSizeRule) {
    zi::CachedProbe cached;
    cached.info.file_size = 10;
    // The four numbers are size, modification time in nanoseconds, device and inode.
    const zi::FileFacts ten{10, 5, 1, 2};
    const zi::FileFacts eleven{11, 5, 1, 2};
    // Without facts, only the size in the probe's info can be compared: 10 matches 10, and 11
    // doesn't.
    EXPECT_TRUE(zi::still_valid(cached, ten));
    EXPECT_FALSE(zi::still_valid(cached, eleven));
    // When the file can't be looked at there is nothing to contradict the cached probe, so it
    // stays valid.
    EXPECT_TRUE(zi::still_valid(cached, std::nullopt));
    // Once facts are known all four must agree. The checks below keep the size at 10 and change
    // one other number each, which the size rule alone would let pass.
    cached.facts = ten;
    EXPECT_TRUE(zi::still_valid(cached, ten));
    EXPECT_FALSE(zi::still_valid(cached, zi::FileFacts{10, 5, 1, 3}));  // another file number
    EXPECT_FALSE(zi::still_valid(cached, zi::FileFacts{10, 6, 1, 2}));
    EXPECT_FALSE(zi::still_valid(cached, zi::FileFacts{10, 5, 9, 2}));
}

TEST(ImportScan, ARescanReusesTheSessionsProbes) {
    zorva_test::TempDir tmp;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) put(tmp / "card" / name, name);
    CountingProber fake;
    Session s = session_probing_with(fake);
    const std::vector<std::string> paths{(tmp / "card").string()};
    const auto first = zi::scan_session(s, paths);
    const auto second = zi::scan_session(s, paths);
    // Three probes after two scans: the second one took all its answers from the cache.
    EXPECT_EQ(fake.total(), 3);
    ASSERT_EQ(first.size(), second.size());
    // The reused probes must lead to the same candidates in the same order, not just to the same
    // number.
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].to_json(), second[i].to_json());
    EXPECT_EQ(s.probe_cache.size(), 3u);
}

// A scan hands back its own files' probes only: reused ones, fresh ones in place of those that
// went stale, none for files it did not scan; a file listed twice is probed once. Its
// duplicates by content are found against a library larger than the scan too.
TEST(ImportScan, TheProbesHandedBackAreTheScansOwn) {
    zorva_test::TempDir tmp;
    const fs::path card = tmp / "card";
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) put(card / name, name);
    CountingProber fake;
    Session s = session_probing_with(fake);
    const std::string a = (card / "a.jpg").string(), b = (card / "b.jpg").string();
    ASSERT_EQ(zi::scan_session(s, std::vector<std::string>{card.string()}).size(), 3u);
    // A rescan of the folder keeps the probes of the files it lists, and only those.
    s.probe_cache.try_emplace((card / "gone.jpg").string());
    ASSERT_EQ(zi::scan_session(s, std::vector<std::string>{card.string()}).size(), 3u);
    std::set<std::string> rescanned;
    for (const auto& [path, probe] : s.probe_cache) rescanned.insert(path);
    EXPECT_EQ(rescanned, (std::set<std::string>{a, b, (card / "c.jpg").string()}));
    // This entry is in the session's cache when the next scan takes its input, but the scan
    // doesn't list the file, so it must be missing from the probes handed back.
    s.probe_cache.try_emplace((card / "elsewhere.jpg").string());
    // The text grows from 5 to 13 bytes, so the cached probe is stale by size even if the file's
    // time didn't visibly change.
    put(card / "b.jpg", "b, longer now");
    // More photos than the scan has files, one of them with b's new content.
    for (std::uint64_t id = 1; id <= 4; ++id) {
        auto photo = samples::photo(id);
        if (id == 3) photo.content_hash = content_hash_of("b, longer now");
        samples::add(s, photo);
    }
    // a is listed twice around b. The library's 4 photos outnumber these 3 listings, so this also
    // covers a library larger than the scan.
    const std::vector<std::string> files{a, b, a};
    const auto out = zi::scan_files(zi::ScanInput::take(s, {}), files, zi::ScanProgress{});
    ASSERT_EQ(out.candidates.size(), 3u);
    // The single call dates from the first scan of the folder; neither listing here caused
    // another.
    EXPECT_EQ(fake.calls[a], 1) << "reused, also for the second listing";
    EXPECT_EQ(fake.calls[b], 2) << "probed again";
    EXPECT_EQ(out.candidates[2].path, a);
    EXPECT_EQ(out.candidates[2].duplicate, "content") << "of its first listing";
    // The content was met in this scan and isn't held by the library, so the second listing has no
    // photo to name.
    EXPECT_EQ(out.candidates[2].existing, std::nullopt);
    EXPECT_EQ(out.candidates[1].file_size, std::string("b, longer now").size());
    EXPECT_EQ(out.candidates[1].duplicate, "content");
    EXPECT_EQ(out.candidates[1].existing, zm::PhotoId{3});
    std::set<std::string> cached;
    for (const auto& [path, probe] : out.probes) cached.insert(path);
    // Two entries for three listings, since probes are kept by path.
    EXPECT_EQ(cached, (std::set<std::string>{a, b}));
    // The new size shows that the fresh probe took the place of the stale one under the same path.
    EXPECT_EQ(out.probes.at(b).info.file_size, std::string("b, longer now").size());
}

// The files' facts as the real prober reads them, against exiftool.
TEST(ImportScan, CandidatesAgreeWithExiftool) {
    zorva_test::require_tool("exiftool");
    const zorva_test::TempDir dngs;
    const auto made = zorva_test::run("/usr/bin/python3 " +
                                      zorva_test::shell_quote(fs::path(ZORVA_SOURCE_DIR) / "libs/raw/tests/py/make_dngs.py") +
                                      " " + zorva_test::shell_quote(dngs / ""));
    ASSERT_EQ(made.status, 0) << "make_dngs.py failed: install python3-tifffile (scripts/install-deps)\n" << made.output;
    const fs::path data = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples";
    // The samples cover several containers, a photo with a rotated orientation, and raw files with
    // and without a colour filter pattern.
    std::vector<std::string> paths{(data / "jpg/Canon_40D.jpg").string(),     (data / "jpg/Nikon_D70.jpg").string(),
                                   (data / "jpg/orientation/portrait_6.jpg").string(),
                                   (data / "heic/IMG_5195.HEIC").string(),   (data / "tiff/Arbitro.tiff").string(),
                                   (dngs / "cfa16.dng").string(),            (dngs / "linear_rgb.dng").string()};
    Session s = Session().with_fs();
    const auto candidates = zi::scan_session(s, paths);
    ASSERT_EQ(candidates.size(), paths.size());

    std::string args;
    // The files go to exiftool in the order of paths, so its results and the candidates can be
    // compared by index.
    for (const auto& p : paths) args += " " + zorva_test::shell_quote(p);
    // -j gives JSON and -n gives plain numbers, which the orientation check below needs. Error
    // output is dropped so that a warning can't get into the JSON.
    const auto out = zorva_test::run("exiftool -j -n -FileType -FileSize -ImageWidth -ImageHeight -Orientation "
                                     "-DateTimeOriginal" + args,
                                     zorva_test::Stderr::dropped);
    const auto tool = zorva::json::parse_text(out.output);
    ASSERT_EQ(tool.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const auto& c = candidates[i];
        const auto& t = tool[i];
        ASSERT_FALSE(c.error) << *c.error;
        EXPECT_EQ(c.format, t["FileType"].get<std::string>());
        EXPECT_EQ(c.file_size, t["FileSize"].get<std::uint64_t>());
        std::uint32_t w = t["ImageWidth"].get<std::uint32_t>(), h = t["ImageHeight"].get<std::uint32_t>();
        // A file without the tag counts as orientation 1, which is upright.
        const int o = t.value("Orientation", 1);
        // Orientations 5 to 8 turn the picture by a quarter, so the stored width is the shown
        // height. exiftool reports the stored size and the candidate the shown one.
        if (o >= 5 && o <= 8) std::swap(w, h);
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
        if (t.contains("DateTimeOriginal")) {
            std::string want = t["DateTimeOriginal"].get<std::string>();
            // EXIF writes "2024:05:17 10:00:00". Replacing the characters at 4, 7 and 10 gives
            // "2024-05-17T10:00:00", the form candidates use.
            want[4] = want[7] = '-';
            want[10] = 'T';
            ASSERT_TRUE(c.captured);
            // The first 19 characters run up to the seconds, so a fraction or time zone after them
            // isn't compared.
            EXPECT_EQ(c.captured->substr(0, 19), want.substr(0, 19));
        }
    }
}

}  // namespace
