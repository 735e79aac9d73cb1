// "photo.rename" when the disk fails it: a move refused at every position of a batch of 20
// photos with sidecars, with and without a roll-back refused too; a file that appears at a
// planned name; a folder the user cannot write. Nothing is lost or overwritten, and the
// catalog only points at files that are there.

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace rename_command_faults {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace rn = zorva::engine::rename;
using nlohmann::json;
using zorva::engine::Session;

// The real disk, refusing the renames whose source is in `refuse`, and running `before_rename`
// ahead of every rename; it notes the renames it was asked for, and counts the sidecar
// look-ups and reads by path.
class RefusingFs final : public rn::MoveFs {
public:
    template <class T>
    using IoResult = zorva::fsx::IoResult<T>;
    using path = fs::path;

    std::set<std::string> refuse;
    std::function<void()> before_rename;
    std::vector<std::pair<std::string, std::string>> renames;
    std::map<std::string, int> looked_up, read;

    bool exists(const path& p) override { return real_.exists(p); }
    bool is_file(const path& p) override {
        ++looked_up[p.string()];
        return real_.is_file(p);
    }
    bool same_file(const path& a, const path& b) override { return real_.same_file(a, b); }
    IoResult<void> rename_no_replace(const path& a, const path& b) override {
        if (before_rename) before_rename();
        renames.emplace_back(a.string(), b.string());
        if (refuse.contains(a.string()))
            return std::unexpected(zorva::fsx::IoError::make(zorva::fsx::IoKind::Other, "injected failure"));
        return real_.rename_no_replace(a, b);
    }
    IoResult<void> copy_no_replace(const path& a, const path& b) override { return real_.copy_no_replace(a, b); }
    IoResult<void> remove_file(const path& p) override { return real_.remove_file(p); }
    std::optional<std::string> stem_sibling(const path& p) override { return real_.stem_sibling(p); }
    bool stem_claimed(const path& p) override { return real_.stem_claimed(p); }
    bool same_content(const path& a, const path& b) override { return real_.same_content(a, b); }
    bool listed(const path& p) override { return real_.listed(p); }
    IoResult<rn::PacketVersion> packet_version(const path& p) override {
        ++read[p.string()];
        return real_.packet_version(p);
    }
    void begin_batch() override { real_.begin_batch(); }
    void end_batch() override { real_.end_batch(); }

private:
    rn::RealFs real_;
};

// File name → bytes of every file below the folder.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = zorva_test::read_text(e.path());
    return out;
}

// Photos P_01.CR3 … with a stem sidecar each, in the folders given (one after the other), all
// selected, in a library in memory or in one on disk.
struct Batch {
    zorva_test::TempDir tmp, library_tmp;
    Session s;
    RefusingFs* disk = nullptr;
    std::vector<fs::path> photos;

    explicit Batch(std::size_t count, std::size_t folders = 1, bool on_disk = false) {
        if (on_disk) EXPECT_TRUE(zorva::engine::LibraryFiles{s}.open_library(library_tmp / "Library", false));
        auto fake = std::make_unique<RefusingFs>();
        disk = fake.get();
        s.files = std::move(fake);
        zo::Batch add;
        for (std::size_t i = 0; i < count; ++i) {
            const auto folder = tmp / fmt::format("Day {}", 1 + i * folders / count);
            fs::create_directories(folder);
            const auto name = fmt::format("P_{:02}", i + 1);
            photos.push_back(folder / (name + ".CR3"));
            zorva_test::write_text(photos.back(), "raw bytes " + name);
            zorva_test::write_text(folder / (name + ".xmp"), "<x:xmpmeta>" + name + "</x:xmpmeta>");
            add.ops.push_back(zo::AddPhoto{zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file(photos.back().string()),
                                                             name + ".CR3", "CR3", 60, 40, "2026-09-28T09:30:00")});
            s.library.view.selection.push_back(zm::PhotoId{i + 1});
        }
        EXPECT_TRUE(s.apply_system(zo::Op(std::move(add))));
        if (on_disk) EXPECT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    }
    fs::path target(std::size_t i) const { return photos[i].parent_path() / fmt::format("Trip-{:03}.CR3", i + 1); }
    zorva::engine::cmd::Outcome rename() { return s.execute("photo.rename", {{"template", "Trip-{seq:3}"}}); }

    // Every file's bytes once, nothing else; every photo at a file holding its own bytes.
    void check_nothing_lost(const std::map<std::string, std::string>& start, const std::string& where) const {
        std::multiset<std::string> want, got;
        for (const auto& [name, bytes] : start) want.insert(bytes);
        for (const auto& [name, bytes] : contents(tmp.path())) got.insert(bytes);
        EXPECT_EQ(got, want) << where;
        for (const auto& [id, photo] : s.library.catalog.photos()) {
            const auto& at = photo->source.as_file()->path;
            EXPECT_EQ(zorva_test::read_text(at), fmt::format("raw bytes P_{:02}", id.value)) << where << ": " << at;
            EXPECT_EQ(photo->file_name, fs::path(at).filename().string()) << where;
        }
    }
};

constexpr std::size_t PHOTOS = 20;
constexpr std::size_t NONE = PHOTOS;

TEST(RenameCommandFaults, AMoveRefusedAnywhereRollsBackOrKeepsOnlyWhatCouldNotGoBack) {
    for (const bool sidecar : {false, true}) {
        for (std::size_t k = 0; k < PHOTOS; ++k) {
            for (std::size_t j = 0; j <= k; ++j) {
                const std::size_t stuck = j == k ? NONE : j;  // j == k: every roll-back works
                const auto where = fmt::format("{} of photo {} refused, roll-back of {} refused", sidecar ? "sidecar" : "file",
                                               k + 1, stuck == NONE ? std::string("none") : std::to_string(stuck + 1));
                Batch b(PHOTOS);
                const auto start = contents(b.tmp.path());
                const auto refused = sidecar ? fs::path(b.photos[k]).replace_extension("xmp") : b.photos[k];
                b.disk->refuse.insert(refused.string());
                if (stuck != NONE) b.disk->refuse.insert(b.target(stuck).string());

                const auto r = b.rename();
                ASSERT_FALSE(r) << where;
                std::string message = fmt::format("rename {}: injected failure", refused.string());
                if (stuck != NONE) {
                    message += fmt::format("; {} could not be moved back to {}: rename {}: injected failure",
                                           b.target(stuck).string(), b.photos[stuck].string(), b.target(stuck).string());
                    message += fmt::format(". 1 file could not be moved back and kept the new name; the library now "
                                           "points there: {} \u2192 {}",
                                           b.photos[stuck].string(), b.target(stuck).string());
                }
                EXPECT_EQ(r.error().message(), message) << where;
                b.check_nothing_lost(start, where);

                // The photo files that had moved went back newest first.
                std::vector<std::size_t> back;
                for (const auto& [from, to] : b.disk->renames)
                    for (std::size_t i = 0; i < k; ++i)
                        if (from == b.target(i).string()) back.push_back(i);
                std::vector<std::size_t> newest_first;
                for (std::size_t i = k; i-- > 0;) newest_first.push_back(i);
                EXPECT_EQ(back, newest_first) << where;

                if (stuck == NONE) {
                    EXPECT_EQ(contents(b.tmp.path()), start) << where << ": every name back";
                    EXPECT_TRUE(b.s.library.stacks.undo.empty()) << where;
                } else {
                    ASSERT_EQ(b.s.library.stacks.undo.size(), 1u) << where;
                    EXPECT_EQ(b.s.library.stacks.undo.back().label, "Rename 1 Photo (partly)") << where;
                    EXPECT_EQ(b.s.library.catalog.find_photo(zm::PhotoId{stuck + 1})->source.as_file()->path,
                              b.target(stuck).string())
                        << where;
                    const auto sidecar_now = fs::path(b.target(stuck)).replace_extension("xmp");
                    EXPECT_TRUE(fs::is_regular_file(sidecar_now)) << where << ": the sidecar stays with its photo";
                }
            }
        }
    }
}

// A file another program puts at a planned name after the preview is avoided by the rename's
// own plan; one that appears while the rename runs stops it, and keeps its bytes.
TEST(RenameCommandFaults, AFileAppearingAtAPlannedNameKeepsItsBytes) {
    struct Case {
        const char* what;
        bool during;      // appears after the rename planned, before its first move
        bool at_sidecar;  // at the sidecar's planned name, not the photo's
        const char* error;  // empty: the rename succeeds
    };
    const Case cases[] = {
        {"photo name, after the preview", false, false, ""},
        {"sidecar name, after the preview", false, true, ""},
        {"photo name, during the rename", true, false, "{photo} already exists"},
        {"sidecar name, during the rename", true, true, "{sidecar} already exists: the sidecar {from} can't go there"},
    };
    for (const auto& c : cases) {
        Batch b(5);
        const auto preview = b.s.execute("photo.renamePreview", {{"template", "Trip-{seq:3}"}});
        ASSERT_TRUE(preview) << preview.error().message();
        const fs::path planned = (*preview)[2]["to_path"].get<std::string>();
        const auto sidecar = fs::path(planned).replace_extension("xmp");
        const auto intruder = c.at_sidecar ? sidecar : planned;
        const std::string bytes = "another program's file";
        const auto put = [&] { zorva_test::write_text(intruder, bytes); };
        if (c.during) {
            b.disk->before_rename = [&] {
                if (!fs::exists(intruder)) put();
            };
        } else {
            put();
        }
        auto start = contents(b.tmp.path());
        if (c.during) start[fs::relative(intruder, b.tmp.path()).string()] = bytes;

        const auto r = b.rename();
        EXPECT_EQ(zorva_test::read_text(intruder), bytes) << c.what;
        b.check_nothing_lost(start, c.what);
        if (*c.error == '\0') {
            ASSERT_TRUE(r) << c.what << ": " << r.error().message();
            EXPECT_EQ((*r)["plan"][2]["to"], "Trip-003-1.CR3") << c.what;
            continue;
        }
        ASSERT_FALSE(r) << c.what;
        const auto want = fmt::format(fmt::runtime(c.error), fmt::arg("photo", planned.string()),
                                      fmt::arg("sidecar", sidecar.string()),
                                      fmt::arg("from", fs::path(b.photos[2]).replace_extension("xmp").string()));
        EXPECT_EQ(r.error().message(), want) << c.what;
        EXPECT_EQ(contents(b.tmp.path()), start) << c.what << ": every name back";
        EXPECT_TRUE(b.s.library.stacks.undo.empty()) << c.what;
    }
}

TEST(RenameCommandFaults, AReadOnlySecondFolderLeavesBothFoldersAsTheyWere) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, whom a read-only folder does not stop: not checked here";
    Batch b(6, 2);
    b.s.files = std::make_unique<rn::RealFs>();
    const auto second = b.photos[3].parent_path();
    ASSERT_NE(second, b.photos[0].parent_path());
    const auto start = contents(b.tmp.path());
    fs::permissions(second, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    const auto r = b.rename();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with("rename " + b.photos[3].string() + ": ")) << r.error().message();
    fs::permissions(second, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(contents(b.tmp.path()), start);
    b.check_nothing_lost(start, "read-only folder");
    EXPECT_TRUE(b.s.library.stacks.undo.empty());
}

// In a library on disk the record written before the moves looks for each photo's sidecars
// and reads them, and the moves take them from it: the search is made once, each sidecar
// read once, and every form still goes with its photo.
TEST(RenameCommandFaults, OnDiskSidecarsAreSearchedForAndReadOnce) {
    Batch b(4, 1, true);
    const auto folder = b.photos[0].parent_path();
    fs::remove(folder / "P_02.xmp");
    zorva_test::write_text(folder / "P_02.CR3.xmp", "full P_02");
    fs::remove(folder / "P_03.xmp");
    zorva_test::write_text(folder / "P_04.CR3.xmp", "full P_04");
    const auto start = contents(b.tmp.path());
    const auto r = b.rename();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["renamed"], 4);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Trip-001.CR3", "Trip-001.xmp", "Trip-002.CR3", "Trip-002.CR3.xmp",
                                               "Trip-003.CR3", "Trip-004.CR3", "Trip-004.CR3.xmp", "Trip-004.xmp"}));
    b.check_nothing_lost(start, "renamed");
    for (const char* sidecar : {"P_01.xmp", "P_02.CR3.xmp", "P_04.xmp", "P_04.CR3.xmp"})
        EXPECT_EQ(b.disk->read[(folder / sidecar).string()], 1) << sidecar;
    // The names searched for that are not there were asked about once.
    for (int i = 1; i <= 4; ++i)
        for (const auto& name : {fmt::format("P_{:02}.xmp", i), fmt::format("P_{:02}.XMP", i),
                                 fmt::format("P_{:02}.CR3.xmp", i), fmt::format("P_{:02}.CR3.XMP", i)})
            if (!start.contains((folder / name).lexically_relative(b.tmp.path()).string()))
                EXPECT_LE(b.disk->looked_up[(folder / name).string()], 1) << name;
}

// A photo moved whose sidecar is refused and which cannot go back: the sidecar move is left
// for the repair with the version of the bytes it holds, taken from the record.
TEST(RenameCommandFaults, OnDiskASidecarLeftBehindKeepsTheVersionOfItsBytes) {
    Batch b(3, 1, true);
    const auto sidecar = fs::path(b.photos[1]).replace_extension("xmp");
    b.disk->refuse = {sidecar.string(), b.target(1).string()};
    const auto start = contents(b.tmp.path());
    ASSERT_FALSE(b.rename());
    ASSERT_FALSE(b.s.library.stacks.undo.empty());
    std::size_t packets = 0;
    for (const auto& move : b.s.library.stacks.undo.back().sidecars)
        for (const auto& packet : move.packets) {
            ++packets;
            EXPECT_EQ(packet.validate(*b.disk), std::nullopt) << packet.path;
        }
    EXPECT_GT(packets, 0u) << "the sidecar move was left for the repair";
    b.check_nothing_lost(start, "a sidecar left behind");
}

}  // namespace
}  // namespace rename_command_faults
