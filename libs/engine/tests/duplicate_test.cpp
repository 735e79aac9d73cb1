// Duplicates with files of their own: the names beside the file, a name taken between the look
// and the copy, a copy cut short by a full disk, the new record's fields, the albums it joins,
// and the one undo step of several.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_commands.h"
#include "shared_tools.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace duplicate_cmd {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zq = zorva::catalog::query;
namespace rename = zorva::engine::rename;
using Json = nlohmann::json;
using zorva::engine::Session;
using zorva_test::TempDir;

// The real disk, with something else writing at `racing` just before a copy goes there.
class RacingDisk final : public rename::MoveFs {
public:
    explicit RacingDisk(fs::path racing) : racing_(std::move(racing)) {}
    bool exists(const fs::path& p) override { return real_.exists(p); }
    bool is_file(const fs::path& p) override { return real_.is_file(p); }
    bool same_file(const fs::path& a, const fs::path& b) override { return real_.same_file(a, b); }
    // Renames pass straight through; the race is staged for copies only.
    zorva::fsx::IoResult<void> rename_no_replace(const fs::path& a, const fs::path& b) override {
        return real_.rename_no_replace(a, b);
    }
    zorva::fsx::IoResult<void> copy_no_replace(const fs::path& from, const fs::path& to) override {
        // The other file appears after the caller chose the name and before the real copy starts.
        // The real copy then finds the name taken, and the caller has to go on to another one.
        if (to == racing_) zorva_test::write_text(to, "another program's file");
        return real_.copy_no_replace(from, to);
    }
    zorva::fsx::IoResult<void> remove_file(const fs::path& p) override { return real_.remove_file(p); }
    std::optional<std::string> stem_sibling(const fs::path& p) override { return real_.stem_sibling(p); }
    bool stem_claimed(const fs::path& p) override { return real_.stem_claimed(p); }
    bool same_content(const fs::path& a, const fs::path& b) override { return real_.same_content(a, b); }
    bool listed(const fs::path& p) override { return real_.listed(p); }
    zorva::fsx::IoResult<rename::PacketVersion> packet_version(const fs::path& p) override {
        return real_.packet_version(p);
    }

private:
    rename::RealFs real_;
    fs::path racing_;
};

// A set, because a directory is listed in no particular order.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// The format and kind are those of a raw file whatever the name's extension is, so cases such as
// SCAN and a.JpEg differ in their names alone.
zm::Photo file_photo(std::uint64_t id, const fs::path& file, bool edited = true) {
    auto p = edited ? samples::edited_photo(id, 0.5) : samples::photo(id);
    p.source = zm::Source::file(file.string());
    p.file_name = file.filename().string();
    p.format = "CR2";
    p.kind = zm::MediaKind::Raw;
    return p;
}

// The photos keep the order given, which the album test relies on.
zm::Album album(std::uint64_t id, std::vector<std::uint64_t> photos) {
    zm::Album a;
    a.id = zm::AlbumId{id};
    a.name = "A" + std::to_string(id);
    for (auto p : photos) a.photos.push_back(zm::PhotoId{p});
    return a;
}

// Selects the photos named, with the first one active, and then runs the command on the same ids.
// The ids are read out before params is moved into the call.
zorva::engine::cmd::Outcome duplicate(Session& s, Json params) {
    std::vector<std::uint64_t> named;
    for (const auto& v : params["ids"]) named.push_back(v.get<std::uint64_t>());
    library_cmds::select_ids(s, named, named.empty() ? std::nullopt : std::optional(named.front()));
    return s.execute("photo.duplicate", std::move(params));
}

// The id must be in the catalog, as the pointer found is followed without a test.
const zm::Photo& photo_of(const Session& s, std::uint64_t id) { return *s.library.catalog.find_photo(zm::PhotoId{id}); }

class Duplicate : public ::testing::Test {
protected:
    fs::path put(const std::string& name, const std::string& bytes = "raw bytes") {
        const auto p = dir / name;
        zorva_test::write_text(p, bytes);
        return p;
    }
    // Members are destroyed in reverse order, so the session goes before the folder its photos lie
    // in.
    TempDir dir;
    Session s;
};

TEST_F(Duplicate, CopiesAreNamedBesideTheFileAfterWhatIsThere) {
    // The suffix goes in front of the extension, whose case is kept, or at the end when there is
    // none. The first copy has no number and the next one is 2, so with -copy and -copy-2 present
    // the answer is -copy-3.
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> present;
        std::string copy;
    } cases[] = {
        {"first", "IMG_7.CR2", {}, "IMG_7-copy.CR2"},
        {"copy_taken", "IMG_7.CR2", {"IMG_7-copy.CR2"}, "IMG_7-copy-2.CR2"},
        {"two_taken", "IMG_7.CR2", {"IMG_7-copy.CR2", "IMG_7-copy-2.CR2"}, "IMG_7-copy-3.CR2"},
        {"no_extension", "SCAN", {}, "SCAN-copy"},
        {"no_extension_taken", "SCAN", {"SCAN-copy"}, "SCAN-copy-2"},
        {"extension_case_kept", "a.JpEg", {}, "a-copy.JpEg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder and a session of its own, so names left by one case do not push
        // up the numbers of the next.
        TempDir folder;
        Session t;
        const fs::path file = folder / c.file;
        zorva_test::write_text(file, "the photo");
        for (const auto& name : c.present) zorva_test::write_text(folder / name, "taken: " + name);
        samples::add(t, file_photo(1, file));
        const auto r = duplicate(t, {{"ids", {1}}});
        ASSERT_TRUE(r) << r.error().message();
        ASSERT_EQ((*r)["ids"].size(), 1u);
        const auto& dup = photo_of(t, (*r)["ids"][0].get<std::uint64_t>());
        EXPECT_EQ(dup.source.as_file()->path, (folder / c.copy).string());
        EXPECT_EQ(dup.file_name, c.copy);
        EXPECT_EQ(zorva_test::read_text(folder / c.copy), "the photo");
        // The files that held the names earlier keep their own bytes.
        for (const auto& name : c.present) EXPECT_EQ(zorva_test::read_text(folder / name), "taken: " + name);
    }
}

TEST_F(Duplicate, ANameTakenBetweenTheLookAndTheCopyIsLeftAlone) {
    const auto file = put("IMG_7.CR2");
    // The first name the command will choose is the one raced for. The file does not exist yet, so
    // the look before the copy finds the name free.
    s.files = std::make_unique<RacingDisk>(dir / "IMG_7-copy.CR2");
    samples::add(s, file_photo(1, file));
    const auto r = duplicate(s, {{"ids", {1}}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(zorva_test::read_text(dir / "IMG_7-copy.CR2"), "another program's file");
    // The bytes went to the next name, and the record below must follow the name really used, not
    // the one first chosen.
    EXPECT_EQ(zorva_test::read_text(dir / "IMG_7-copy-2.CR2"), "raw bytes");
    EXPECT_EQ(photo_of(s, (*r)["ids"][0].get<std::uint64_t>()).file_name, "IMG_7-copy-2.CR2");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"IMG_7.CR2", "IMG_7-copy.CR2", "IMG_7-copy-2.CR2"}));
}

TEST_F(Duplicate, ACopyCutShortLeavesNoFileAndNoRecord) {
    // Larger than the copier's 1 MiB piece, so that the second write is within the copy.
    const auto file = put("IMG_7.CR2", std::string(std::size_t{3} << 20, 'r'));
    auto calls = zorva::engine::FileCalls::system();
    // The counter is shared because the function is copied along with the calls; a counter held by
    // value would start again in each copy.
    auto writes = std::make_shared<int>(0);
    const auto real_write = calls.write;
    // Fails as the system call does, with -1 and errno set. Only the second write fails, so the
    // file already holds its first piece when the copy stops.
    calls.write = [writes, real_write](int fd, const void* from, std::size_t size) -> ssize_t {
        if (++*writes == 2) {
            errno = ENOSPC;
            return -1;
        }
        return real_write(fd, from, size);
    };
    s.files = std::make_unique<rename::RealFs>(calls);
    samples::add(s, file_photo(1, file));
    // The snapshot holds the next photo id as well, so the comparison below also shows that the
    // failed run used up no id.
    const auto snapshot = s.library.catalog.to_snapshot();
    const auto r = duplicate(s, {{"ids", {1}}});
    ASSERT_FALSE(r);
    // The message names the source photo's file, not the copy that could not be finished.
    EXPECT_TRUE(r.error().message().starts_with("invalid parameters for `photo.duplicate`: " + file.string() + ": "))
        << r.error().message();
    EXPECT_NE(r.error().message().find("No space left on device"), std::string::npos) << r.error().message();
    // The piece already written must be taken away again.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"IMG_7.CR2"}));
    EXPECT_EQ(s.library.catalog.to_snapshot(), snapshot);
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST_F(Duplicate, TheRecordIsTheSourcesWithItsOwnFileAndNoAutomaticVersions) {
    const auto file = put("IMG_7.CR2");
    auto source = file_photo(1, file);
    source.rating = 3;
    source.flag = zm::Flag::Pick;
    source.label = zm::ColorLabel::Green;
    source.meta.title = "Harbour";
    source.content_hash = std::string(32, 'c');
    // The last field marks a version as automatic. B is the one that has it, and the one the
    // duplicate must lose.
    source.versions = {{"A", "2026-09-28T10:00:00", source.develop, false},
                       {"B", "2026-09-28T11:00:00", source.develop, true},
                       {"C", "2026-09-28T12:00:00", source.develop, false}};
    source.history = {zm::HistoryStep{"Exposure", source.develop}};
    source.history_cursor = 0;
    samples::add(s, source);
    // A virtual copy as the source gives an ordinary photo.
    auto vc = source;
    // This record shares its file with photo 1 and differs in being a copy without a content hash.
    vc.id = zm::PhotoId{2};
    vc.copy_of = zm::PhotoId{1};
    vc.copy_name = "Copy 1";
    vc.content_hash.reset();
    samples::add(s, vc);
    const auto r = duplicate(s, {{"ids", {1, 2}}});
    ASSERT_TRUE(r) << r.error().message();
    // New ids follow the highest one given, in the order the photos were asked for.
    ASSERT_EQ((*r)["ids"], Json::array({3, 4}));

    // Starts from the whole source and changes only what must differ, so the comparison also
    // catches a field that the command forgets to carry over, such as the rating or title.
    auto want = source;
    want.id = zm::PhotoId{3};
    want.source = zm::Source::file((dir / "IMG_7-copy.CR2").string());
    want.file_name = "IMG_7-copy.CR2";
    // The duplicate's hash is the source's with ":dup" and the new id, here 3, so the two records
    // never share one.
    want.content_hash = std::string(32, 'c') + ":dup3";
    want.history.clear();
    // A and C stay in their order, and B is dropped.
    want.versions = {source.versions[0], source.versions[2]};
    EXPECT_TRUE(photo_of(s, 3) == want) << zorva::json::to_text(photo_of(s, 3));

    const auto& from_copy = photo_of(s, 4);
    // Duplicating a virtual copy does not give another virtual copy: the link and the copy's name
    // are both gone.
    EXPECT_FALSE(from_copy.copy_of);
    EXPECT_FALSE(from_copy.copy_name);
    // There was no hash to extend, so none is made up.
    EXPECT_FALSE(from_copy.content_hash);
    // Both sources are the same file, so the first duplicate already holds -copy when this one
    // looks for a name.
    EXPECT_EQ(from_copy.file_name, "IMG_7-copy-2.CR2");
    EXPECT_EQ(from_copy.history_cursor, std::optional<std::uint64_t>(0));
}

TEST_F(Duplicate, OrdinaryAlbumsAndTheQuickCollectionTakeItSmartAlbumsAndFoldersNot) {
    const auto a = put("a.CR2");
    const auto b = put("b.CR2");
    // Unedited, so that leaving photo 1 for its duplicate keeps no version of it.
    samples::add(s, file_photo(1, a, false));
    samples::add(s, file_photo(2, b, false));
    // Photo 2 stands before photo 1 here, so the result tells whether duplicates go at the end in
    // the order they were made or next to their originals.
    ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{album(1, {2, 1})}));
    auto quick = album(2, {1});
    quick.quick = true;
    ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{quick}));
    auto smart = album(3, {});
    smart.smart = zq::Filter{};
    ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{smart}));
    auto folder = album(4, {});
    folder.folder = true;
    ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{folder}));
    ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{album(5, {2})}));
    // The photos and albums were put in without undo steps, so the stack counted below holds the
    // command's step alone.
    const auto before = s.library.catalog.to_snapshot();

    const auto r = duplicate(s, {{"ids", {1, 2}}});
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ((*r)["ids"], Json::array({3, 4}));
    const auto photos_of = [&](std::uint64_t id) {
        return library_cmds::numbers(s.library.catalog.albums().at(zm::AlbumId{id}).photos);
    };
    // 3 is the duplicate of photo 1 and 4 that of photo 2; both go to the end, and the old order
    // stays as it was.
    EXPECT_EQ(photos_of(1), (std::vector<std::uint64_t>{2, 1, 3, 4}));
    // Photo 2 is not in this album, so its duplicate does not join either.
    EXPECT_EQ(photos_of(2), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(photos_of(3), (std::vector<std::uint64_t>{}));
    EXPECT_EQ(photos_of(4), (std::vector<std::uint64_t>{}));
    EXPECT_EQ(photos_of(5), (std::vector<std::uint64_t>{2, 4}));

    // One step for both; the new photos are the selection, the last one active.
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Duplicate");
    EXPECT_EQ(library_cmds::numbers(s.library.view.selection), (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(library_cmds::active_of(s), std::optional<std::uint64_t>(4));
    const auto after = s.library.catalog.to_snapshot();
    // One undo must take out both photos and all their album entries.
    ASSERT_TRUE(UndoSteps{s}.undo());
    // Parsed rather than compared as text, so that the one field allowed to differ can be set
    // equal.
    const auto undone = zorva::json::parse_text(s.library.catalog.to_snapshot());
    auto was = zorva::json::parse_text(before);
    was["next_photo"] = undone["next_photo"];  // ids once given are not given again
    EXPECT_EQ(undone, was);
    EXPECT_TRUE(fs::exists(dir / "a-copy.CR2"));  // the files stay
    // Redo gives the exact text back, with the same ids 3 and 4 and the same album order.
    ASSERT_TRUE(UndoSteps{s}.redo());
    EXPECT_EQ(s.library.catalog.to_snapshot(), after);
}

TEST_F(Duplicate, ADemoPhotoStopsTheRunAndKeepsWhatWasMade) {
    const auto a = put("a.CR2");
    samples::add(s, file_photo(1, a));
    auto demo = samples::photo(2);
    // The photo without a file is second of three, so one photo lies before the stop and one after
    // it.
    demo.source = zm::Source::demo(1);
    samples::add(s, demo);
    samples::add(s, file_photo(3, put("c.CR2")));
    const auto r = duplicate(s, {{"ids", {1, 2, 3}}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "invalid parameters for `photo.duplicate`: a generated demo photo has no file to duplicate");
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{4}));  // photo 1's, with its own step
    // Photo 3 was never reached, though it has a file and could have been duplicated.
    EXPECT_FALSE(s.library.catalog.find_photo(zm::PhotoId{5}));
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    // The new photos become the selection only when the whole run succeeds; here it stays as the
    // helper set it.
    EXPECT_EQ(library_cmds::numbers(s.library.view.selection), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir / "c-copy.CR2"));

    // An id that names no photo makes nothing and is no error.
    const auto none = duplicate(s, {{"ids", {99}}});
    ASSERT_TRUE(none) << none.error().message();
    EXPECT_EQ(*none, zorva::json::parse_text(R"({"ids": []})"));
}

}  // namespace
}  // namespace duplicate_cmd
