/*
 * Tests how finished exports are put on disk, using real temporary folders. A Placer receives each
 * photo's result, picks a target from the options and destination, writes through an injected
 * writer and records JSON entries for what happened. Most tests prepare a folder, place one or
 * more photos, then compare both the entries and the folder's contents. Replacing the writer or
 * the exists check lets tests force a failing sidecar or a file that appears in between. The last
 * test fills a small volume for real to see the batch stop.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "small_volume.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/files/originals.h"
#include "zorva/json/value_dump.h"

namespace {

namespace fs = std::filesystem;
using namespace zorva::engine::export_;
using zorva::catalog::model::PhotoId;
using zorva::engine::originals::OriginalGuard;
using nlohmann::json;

// The stream is a temporary that closes at the end of the statement, so the bytes can be read back
// as soon as this returns. The parent folder must exist; a failed open isn't reported.
void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::uint8_t> file_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A missing file reads as an empty string, the same as an empty file. Tests that care about the
// difference use snapshot or fs::exists.
std::string contents(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// What a folder holds, never following links: "f:" and the bytes of a file, "l:" and a
// link's target, "d" for a folder.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // Links must be tested first, because is_directory looks through a link at its target.
        if (it->is_symlink())
            out[rel] = "l:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "d";
        else
            out[rel] = "f:" + contents(it->path());
    }
    return out;
}

// The sizes are chosen for the entry checks: six bytes for the file, 30 x 20 pixels, and one xmp
// sidecar so that two paths have to be free.
Exported original_export(std::string name, std::string bytes = "NEWRAW") {
    Exported e;
    e.name = std::move(name);
    e.bytes = file_bytes(bytes);
    e.sidecars = {{"xmp", "NEWXMP"}};
    e.width = 30;
    e.height = 20;
    return e;
}

ExportOptions with_conflict(Conflict c) {
    ExportOptions o;
    o.format = ExportFormat::Original;
    o.conflict = c;
    return o;
}

// What occupies the name a.NEF before the photo is placed. OnlySidecar leaves a.NEF free but has
// a.xmp taken, and ClaimedOtherCase means the same batch has already written A.NEF.
enum class Before { Free, File, OnlySidecar, DanglingLink, Folder, ClaimedOtherCase };

// Each row has one of three outcomes: a file written, a skip, or a failure entry. The test tries
// them in that order, so a row that fails has an empty written name and skipped set to false.
struct ConflictRow {
    const char* name;
    Before before;
    Conflict conflict;
    const char* written;  // the file written for a.NEF, "" for none
    bool skipped;
    const char* error_has;  // a failure entry's text holds this, "" for none
    std::vector<std::string> changed;  // pre-existing entries allowed to change
};

void set_up(const fs::path& dir, Before before) {
    // An unrelated neighbour exists in each row, to show that placing touches nothing else.
    put(dir / "other.txt", "untouched");
    switch (before) {
        case Before::Free:
        // Nothing to create here for the claimed case: the claim is made by the Placer itself, so
        // the test places A.NEF first.
        case Before::ClaimedOtherCase: break;
        case Before::File: put(dir / "a.NEF", "OLDRAW"); break;
        case Before::OnlySidecar: put(dir / "a.xmp", "OLDXMP"); break;
        // The folder the link points into doesn't exist. A write that went through the link would
        // have to create it, and the test looks for that.
        case Before::DanglingLink: fs::create_symlink(dir / "gone" / "elsewhere.NEF", dir / "a.NEF"); break;
        case Before::Folder:
            fs::create_directory(dir / "a.NEF");
            put(dir / "a.NEF" / "inside", "kept");
            break;
    }
}

TEST(ExportPlace, ConflictTableOnARealFolder) {
    using C = Conflict;
    // A sidecar, a dangling link or a folder each count as taken, not just a regular file. Unique
    // then moves on to a-2.NEF, whose sidecar name is free too. Overwrite replaces files and links
    // but fails on a folder. It also doesn't replace a file of its own batch, even when only the
    // letter case differs, and takes a-2.NEF instead.
    const std::vector<ConflictRow> rows{
        {"free_unique", Before::Free, C::Unique, "a.NEF", false, "", {}},
        {"free_overwrite", Before::Free, C::Overwrite, "a.NEF", false, "", {}},
        {"free_skip", Before::Free, C::Skip, "a.NEF", false, "", {}},
        {"file_unique", Before::File, C::Unique, "a-2.NEF", false, "", {}},
        {"file_overwrite", Before::File, C::Overwrite, "a.NEF", false, "", {"a.NEF"}},
        {"file_skip", Before::File, C::Skip, "", true, "", {}},
        {"sidecar_unique", Before::OnlySidecar, C::Unique, "a-2.NEF", false, "", {}},
        {"sidecar_overwrite", Before::OnlySidecar, C::Overwrite, "a.NEF", false, "", {"a.xmp"}},
        {"sidecar_skip", Before::OnlySidecar, C::Skip, "", true, "", {}},
        {"dangling_link_unique", Before::DanglingLink, C::Unique, "a-2.NEF", false, "", {}},
        // The link itself is replaced by the file; nothing is written where it pointed.
        {"dangling_link_overwrite", Before::DanglingLink, C::Overwrite, "a.NEF", false, "", {"a.NEF"}},
        {"dangling_link_skip", Before::DanglingLink, C::Skip, "", true, "", {}},
        {"folder_unique", Before::Folder, C::Unique, "a-2.NEF", false, "", {}},
        {"folder_overwrite", Before::Folder, C::Overwrite, "", false, "is not a regular file", {}},
        {"folder_skip", Before::Folder, C::Skip, "", true, "", {}},
        {"claimed_other_case_unique", Before::ClaimedOtherCase, C::Unique, "a-2.NEF", false, "", {}},
        {"claimed_other_case_overwrite", Before::ClaimedOtherCase, C::Overwrite, "a-2.NEF", false, "", {}},
        {"claimed_other_case_skip", Before::ClaimedOtherCase, C::Skip, "", true, "", {}},
    };
    for (const ConflictRow& row : rows) {
        SCOPED_TRACE(row.name);
        zorva_test::TempDir tmp;
        const fs::path dir = tmp.path();
        set_up(dir, row.before);
        const ExportOptions options = with_conflict(row.conflict);
        // The folder is given with a trailing slash, which must not double in the reported paths.
        // The first flag says the batch is a single photo, which lets an exact path apply; the
        // second makes a failure end the run.
        Placer placer(options, Destination{dir.string() + "/", std::nullopt}, file_writer(), path_exists, false, false);
        const OriginalGuard guard;
        std::size_t first_entry = 0;
        if (row.before == Before::ClaimedOtherCase) {
            // Goes through the same Placer, since another one wouldn't know of the claim.
            ASSERT_EQ(placer.place(PhotoId{1}, "A.NEF", std::nullopt, guard, original_export("A.NEF", "FIRST")),
                      std::nullopt);
            ASSERT_EQ(placer.entries().at(0).at("path"), (dir / "A.NEF").string());
            first_entry = 1;
        }
        // Taken after the claim, so the batch's own first file is also among the entries that must
        // survive.
        const auto before = snapshot(dir);

        // An empty result means the batch may continue. Rows that end in a failure entry return it
        // as well.
        EXPECT_EQ(placer.place(PhotoId{2}, "a.NEF", std::nullopt, guard, original_export("a.NEF")), std::nullopt);

        ASSERT_EQ(placer.entries().size(), first_entry + 1) << zorva::json::dump_text(placer.entries());
        const json& entry = placer.entries().at(first_entry);
        const auto after = snapshot(dir);
        if (*row.written) {
            const fs::path file = dir / row.written;
            const std::string side = sidecar_path(file.string(), "xmp");
            // The byte count covers the main file alone. The sidecar also has six bytes, so
            // counting both would give 12.
            EXPECT_EQ(entry, (json{{"path", file.string()},
                                   {"width", 30},
                                   {"height", 20},
                                   {"bytes", 6},
                                   {"sidecars", json::array({side})}}));
            EXPECT_EQ(contents(file), "NEWRAW");
            EXPECT_EQ(contents(side), "NEWXMP");
            EXPECT_FALSE(fs::exists(dir / "gone"));
        } else if (row.skipped) {
            // The entry names the path that was wanted, not the sidecar or link that caused the
            // skip.
            EXPECT_EQ(entry, (json{{"skipped", (dir / "a.NEF").string()}}));
        } else {
            EXPECT_EQ(entry.at("photo"), 2);
            EXPECT_EQ(entry.at("file"), (dir / "a.NEF").string());
            EXPECT_NE(entry.at("error").get<std::string>().find(row.error_has), std::string::npos) << zorva::json::dump_text(entry);
        }
        // Every entry that was there before is byte for byte the same, but those the row may replace.
        for (const auto& [path, was] : before) {
            const bool may_change = std::find(row.changed.begin(), row.changed.end(), path) != row.changed.end();
            ASSERT_TRUE(after.contains(path)) << path;
            // A listed entry must really change, so an overwrite that silently did nothing would
            // fail here.
            if (may_change)
                EXPECT_NE(after.at(path), was) << path;
            else
                EXPECT_EQ(after.at(path), was) << path;
        }
        for (const auto& [path, now] : after) EXPECT_FALSE(path.starts_with(".zorva-")) << path;
    }
}

// An exact path is the user's own choice of file, so it is replaced even under Skip. The guard
// still wins over it.
TEST(ExportPlace, ExactPathOfASinglePhotoReplacesButNotAnOriginal) {
    zorva_test::TempDir tmp;
    const fs::path dir = tmp.path();
    put(dir / "chosen.jpg", "OLD");
    put(dir / "IMG_1.CR3", "RAW");
    put(dir / "keep.jpg", "KEEP");
    OriginalGuard guard;
    // The guard takes the original's path and the name to show for it; the refusal message below
    // contains both.
    guard.add((dir / "IMG_1.CR3").string(), "IMG_1.CR3");
    const ExportOptions options = with_conflict(Conflict::Skip);
    Exported e;
    e.name = "keep.jpg";
    e.bytes = file_bytes("JPEG");

    // The exported name keep.jpg is also taken in this folder, which shows that neither that name
    // nor the conflict rule is used when an exact path applies.
    Placer placer(options, Destination{dir.string(), (dir / "chosen.jpg").string()}, file_writer(), path_exists, true,
                  false);
    EXPECT_EQ(placer.place(PhotoId{1}, "keep.jpg", std::nullopt, guard, e), std::nullopt);
    EXPECT_EQ(placer.entries().at(0).at("path"), (dir / "chosen.jpg").string());
    EXPECT_EQ(contents(dir / "chosen.jpg"), "JPEG");
    EXPECT_EQ(contents(dir / "keep.jpg"), "KEEP");

    Placer onto_original(options, Destination{dir.string(), (dir / "IMG_1.CR3").string()}, file_writer(), path_exists,
                         true, false);
    EXPECT_EQ(onto_original.place(PhotoId{1}, "keep.jpg", std::nullopt, guard, e), std::nullopt);
    EXPECT_EQ(onto_original.entries().at(0),
              (json{{"photo", 1},
                    {"file", (dir / "IMG_1.CR3").string()},
                    {"error", (dir / "IMG_1.CR3").string() +
                                  " is the original of IMG_1.CR3 in the library: Kelvara Zorva never writes over an "
                                  "original (choose another folder or file name)"}}));
    EXPECT_EQ(contents(dir / "IMG_1.CR3"), "RAW");

    // With more than one photo the exact path is not used.
    Placer batch(options, Destination{dir.string(), (dir / "chosen.jpg").string()}, file_writer(), path_exists, false,
                 false);
    EXPECT_EQ(batch.place(PhotoId{1}, "keep.jpg", std::nullopt, guard, e), std::nullopt);
    // The target is again the folder plus the export's name. It exists and the rule is Skip, so
    // chosen.jpg isn't touched either.
    EXPECT_EQ(batch.entries().at(0), (json{{"skipped", (dir / "keep.jpg").string()}}));
}

// Another program creates the target just after the exists test: under "unique" and "skip"
// its file survives byte for byte.
TEST(ExportPlace, FileAppearingAfterTheExistsTestSurvives) {
    for (const Conflict conflict : {Conflict::Unique, Conflict::Skip}) {
        zorva_test::TempDir tmp;
        const fs::path dir = tmp.path();
        const std::string target = (dir / "a.jpg").string();
        bool created = false;
        // Answers with the state before the file was created, so the Placer is told the name is
        // free when it no longer is. The answer must be taken before the put, or the race wouldn't
        // happen. The created flag keeps this to one time.
        auto racing_exists = [&](const std::string& path) {
            const bool there = path_exists(path);
            if (path == target && !created) {
                put(target, "THEIRS");
                created = true;
            }
            return there;
        };
        const ExportOptions options = with_conflict(conflict);
        Placer placer(options, Destination{dir.string(), std::nullopt}, file_writer(), racing_exists, false, false);
        Exported e;
        e.name = "a.jpg";
        e.bytes = file_bytes("OURS");
        EXPECT_EQ(placer.place(PhotoId{1}, "a.jpg", std::nullopt, OriginalGuard{}, e), std::nullopt);
        EXPECT_EQ(contents(target), "THEIRS");
        // The write finds the name taken and the conflict rule applies as if the exists check had
        // seen it: Unique goes to a-2.jpg, and Skip records a skip.
        if (conflict == Conflict::Unique) {
            EXPECT_EQ(placer.entries().at(0).at("path"), (dir / "a-2.jpg").string());
            EXPECT_EQ(contents(dir / "a-2.jpg"), "OURS");
        } else {
            EXPECT_EQ(placer.entries().at(0), (json{{"skipped", target}}));
            // The one entry is the other program's file, so the skipped export left nothing of its
            // own.
            EXPECT_EQ(snapshot(dir).size(), 1u);
        }
    }
}

// A Placer remembers the names it has used, without regard to letter case. Overwrite is therefore
// limited to files that were there before the batch.
TEST(ExportPlace, NamesWithinOneBatch) {
    zorva_test::TempDir tmp;
    const fs::path dir = tmp.path();
    put(dir / "a.jpg", "EARLIER BATCH");
    put(dir / "README", "R");
    const ExportOptions overwrite = with_conflict(Conflict::Overwrite);
    Placer placer(overwrite, Destination{dir.string(), std::nullopt}, file_writer(), path_exists, false, false);
    auto jpeg = [](std::string name, std::string bytes) {
        Exported e;
        e.name = std::move(name);
        e.bytes = file_bytes(bytes);
        return e;
    };
    const OriginalGuard guard;
    // An earlier batch's file is replaced; this batch's own never is.
    placer.place(PhotoId{1}, "a.jpg", std::nullopt, guard, jpeg("a.jpg", "ONE"));
    placer.place(PhotoId{2}, "A.jpg", std::nullopt, guard, jpeg("A.jpg", "TWO"));
    // The name a.jpg is used by the first photo, and a-2.jpg clashes with the second photo's
    // A-2.jpg when case is ignored, so this one becomes a-3.jpg.
    placer.place(PhotoId{3}, "a.jpg", std::nullopt, guard, jpeg("a.jpg", "THREE"));
    const ExportOptions unique = with_conflict(Conflict::Unique);
    Placer names(unique, Destination{dir.string(), std::nullopt}, file_writer(), path_exists, false, false);
    names.place(PhotoId{4}, "README", std::nullopt, guard, jpeg("README", "NEW"));
    const auto& e = placer.entries();
    EXPECT_EQ(e.at(0).at("path"), (dir / "a.jpg").string());
    EXPECT_EQ(e.at(1).at("path"), (dir / "A-2.jpg").string());
    EXPECT_EQ(e.at(2).at("path"), (dir / "a-3.jpg").string());
    EXPECT_EQ(contents(dir / "a.jpg"), "ONE");
    // With no extension, the number goes at the end of the name.
    EXPECT_EQ(names.entries().at(0).at("path"), (dir / "README-2").string());
}

TEST(ExportPlace, FolderRulesAndFailuresOfTheRun) {
    zorva_test::TempDir tmp;
    const fs::path dir = tmp.path();
    ExportOptions same;
    same.destination_mode = DestinationMode::SameAsOriginal;
    // The subfolder is added below each original's folder and created when needed, while the
    // destination folder /unused plays no part.
    same.subfolder = "web";
    Placer placer(same, Destination{"/unused", std::nullopt}, file_writer(), path_exists, false, false);
    const OriginalGuard guard;
    Exported e;
    e.name = "x.jpg";
    e.bytes = file_bytes("X");
    // Optional note that the entry repeats under gpuFallback; entries of other tests, where it
    // isn't set, have no such key.
    e.gpu_fallback = "gpu: device lost";
    // The third argument is the folder of the photo's original. An existing one is used, a missing
    // one is reported as such, and an empty one means the photo has no folder on disk. The last
    // call passes an error in place of a result, as after a failed render.
    placer.place(PhotoId{1}, "x.jpg", dir.string(), guard, e);
    placer.place(PhotoId{2}, "y.jpg", (dir / "missing").string(), guard, e);
    placer.place(PhotoId{3}, "z.jpg", std::nullopt, guard, e);
    placer.place(PhotoId{4}, "w.jpg", dir.string(), guard,
                 std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Malformed, "the render failed"}));
    const auto& entries = placer.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.at(0), (json{{"path", (dir / "web" / "x.jpg").string()},
                                   {"width", 0},
                                   {"height", 0},
                                   {"bytes", 1},
                                   {"sidecars", json::array()},
                                   {"gpuFallback", "gpu: device lost"}}));
    // The file field holds the photo's name when the failure comes before a target path is known.
    // Later failures give the full path.
    EXPECT_EQ(entries.at(1), (json{{"photo", 2},
                                   {"file", "y.jpg"},
                                   {"error", "y.jpg: the original's folder is missing (" + (dir / "missing").string() +
                                                 "); reconnect it or choose a specific folder"}}));
    EXPECT_EQ(entries.at(2).at("error"),
              "z.jpg: the photo has no folder on disk (a demo photo or one in the browser's storage), so it can't be "
              "exported to the same folder as its original; choose a specific folder");
    EXPECT_EQ(entries.at(3), (json{{"photo", 4}, {"file", "w.jpg"}, {"error", "the render failed"}}));

    Placer stopping(same, Destination{"/unused", std::nullopt}, file_writer(), path_exists, false, true);
    const zorva::base::ErrorCause boom{zorva::base::ErrorKind::TooLarge, "boom"};
    // With the stop flag set, the error goes back to the caller unchanged and no entry is recorded
    // for it.
    EXPECT_EQ(stopping.place(PhotoId{4}, "w.jpg", dir.string(), guard, std::unexpected(boom)), std::optional(boom));
    EXPECT_TRUE(stopping.entries().empty());
}

// A sidecar that fails after its file was placed takes the file away again: the photo has
// only its failure entry. Files it was allowed to replace stay replaced.
TEST(ExportPlace, FailedSidecarLeavesNothingPartial) {
    struct Row {
        const char* name;
        const char* error;
        bool disk_full;
    };
    for (const Row& row : {Row{"io_error", "x: Input/output error (os error 5)", false},
                           Row{"quota", "x: Disk quota exceeded (os error 122)", true}}) {
        SCOPED_TRACE(row.name);
        zorva_test::TempDir tmp;
        const fs::path dir = tmp.path();
        put(dir / "before.NEF", "B");
        const OutputWriter real = file_writer();
        // Passes everything but sidecars to the real writer, so a.NEF is already on disk when its
        // xmp fails. That is the state the cleanup has to undo.
        OutputWriter failing_sidecar = [&](const std::string& path, std::string_view bytes,
                                           bool may_replace) -> std::expected<Written, zorva::base::ErrorCause> {
            if (path.ends_with(".xmp")) return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Io, row.error});
            return real(path, bytes, may_replace);
        };
        const ExportOptions options = with_conflict(Conflict::Unique);
        Placer placer(options, Destination{dir.string(), std::nullopt}, failing_sidecar, path_exists, false, false);
        placer.place(PhotoId{5}, "a.NEF", std::nullopt, OriginalGuard{}, original_export("a.NEF"));
        json expected{{"photo", 5}, {"file", (dir / "a.NEF").string()}, {"error", row.error}};
        // The key is added only for errors whose text means a full disk, and an exceeded quota
        // counts as one.
        if (row.disk_full) expected["diskFull"] = true;
        EXPECT_EQ(placer.entries().at(0), expected);
        // The new a.NEF is gone again and the older file is unchanged.
        EXPECT_EQ(snapshot(dir), (std::map<std::string, std::string>{{"before.NEF", "f:B"}}));
        // Gives the number of photos still to come. After a disk-full failure it returns true and
        // adds the closing entry with that number; after another error it returns false and the
        // batch may go on.
        EXPECT_EQ(placer.stopped_full(3), row.disk_full);
        if (row.disk_full) {
            EXPECT_EQ(placer.entries().at(1), (json{{"stopped", "diskFull"}, {"remaining", 3}}));
        }
    }
}

TEST(ExportWrite, CreatesMissingFoldersAndReportsTheFolderItCouldNotMake) {
    zorva_test::TempDir tmp;
    const fs::path dir = tmp.path();
    const std::string deep = (dir / "x" / "y" / "z.jpg").string();
    ASSERT_TRUE(write_file(deep, "Z"));
    EXPECT_EQ(contents(deep), "Z");
    // The last argument allows replacing, so the existing file gets the new bytes.
    ASSERT_TRUE(write_with(deep, "ZZ", true));
    EXPECT_EQ(contents(deep), "ZZ");
    // A regular file stands where a folder is needed. Making the folder below it fails with Linux
    // error 20, not a directory, and the message starts with that folder's path, not with the path
    // of the file to be written.
    put(dir / "plain", "P");
    const auto blocked = write_file((dir / "plain" / "sub" / "a.jpg").string(), "A");
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().message.starts_with((dir / "plain" / "sub").string() + ": ")) << blocked.error();
    EXPECT_TRUE(blocked.error().message.ends_with("(os error 20)")) << blocked.error();
    // A name already in use is a normal result here, not an error, and the existing bytes stay.
    // Callers rely on this to try the next name or skip.
    EXPECT_EQ(write_file_new(deep, "NEW"), Written::Taken);
    EXPECT_EQ(contents(deep), "ZZ");
    EXPECT_EQ(write_file_new((dir / "x" / "new.jpg").string(), "NEW"), Written::Yes);
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".zorva-")) << entry.path();
}

// ---- a full disk for real: a 2 MiB tmpfs in a user and mount namespace ----

// Photos of 600 KiB into 2 MiB that already hold 300 KiB: the third does not fit.
void fill_and_check(const fs::path& dir) {
    // The volume holds 2048 KiB. This file and two photos take 300 + 600 + 600 = 1500 KiB, and a
    // third would need 2100. Changing a size here or the volume's moves the point where it fills.
    put(dir / "before.jpg", std::string(300 * 1024, 'b'));
    const auto before = snapshot(dir);
    const ExportOptions options = with_conflict(Conflict::Unique);
    Placer placer(options, Destination{(dir / "out").string(), std::nullopt}, file_writer(), path_exists, false,
                  false);
    const OriginalGuard guard;
    const std::uint64_t count = 6;
    std::uint64_t placed = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        Exported e;
        e.name = "p" + std::to_string(i) + ".jpg";
        // Each photo is filled with its own digit, so a mix-up between files would show in the
        // comparison at the end.
        e.bytes.assign(600 * 1024, static_cast<std::uint8_t>('0' + i));
        placer.place(PhotoId{i + 1}, e.name, std::nullopt, guard, e);
        ++placed;
        // The argument is the count of photos after this one: at the third, i is 2 and 6 - 2 - 1 =
        // 3. The call comes after each photo, since it also writes the closing entry.
        if (placer.stopped_full(count - i - 1)) break;
    }
    const auto& entries = placer.entries();
    ASSERT_EQ(placed, 3u) << zorva::json::dump_text(entries);
    // Two placed photos, the failure of the third and the closing entry.
    ASSERT_EQ(entries.size(), 4u) << zorva::json::dump_text(entries);
    const json& full = entries.at(2);
    EXPECT_EQ(full.at("photo"), 3);
    EXPECT_EQ(full.at("file"), (dir / "out" / "p2.jpg").string());
    EXPECT_EQ(full.at("diskFull"), true);
    EXPECT_NE(full.at("error").get<std::string>().find("(os error 28)"), std::string::npos) << zorva::json::dump_text(full);
    EXPECT_EQ(entries.at(3), (json{{"stopped", "diskFull"}, {"remaining", 3}}));
    const auto after = snapshot(dir);
    // The third file was partly writable before space ran out, yet no part of it may remain.
    EXPECT_FALSE(after.contains("out/p2.jpg"));
    // The exports are in the subfolder out, so the marker is searched for anywhere in the path,
    // not just at its start.
    for (const auto& [path, what] : after) EXPECT_EQ(path.find(".zorva-"), std::string::npos) << path;
    EXPECT_EQ(after.at("before.jpg"), before.at("before.jpg"));
    EXPECT_EQ(after.at("out/p0.jpg"), "f:" + std::string(600 * 1024, '0'));
    EXPECT_EQ(after.at("out/p1.jpg"), "f:" + std::string(600 * 1024, '1'));
}

TEST(ExportDiskFull, RealTmpfsFillsAndTheBatchStops) {
    // The test runs twice over: the normal run finds no small volume and starts itself again on
    // one, where this branch does the checks. Returning at once matters, or the inner run would
    // start another.
    if (const char* dir = small_volume::inside()) return fill_and_check(dir);
    zorva_test::TempDir tmp;
    // The text must match this test's suite and name, so renaming the test means changing it here
    // too.
    small_volume::rerun_on_small_volume("ExportDiskFull.RealTmpfsFillsAndTheBatchStops", tmp / "small");
}

}  // namespace
