// Every writer that takes a destination from the user, against every way of reaching the
// library's own folder and files or the settings folder: each is refused, and not a byte
// there changes (sha256sum of every file before and after). A free folder and the library's
// "Originals" folder are written, so the refusals are not a writer that writes nothing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/export/request.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace rq = zorva::engine::export_::request;
namespace ex = zorva::engine::export_;
using nlohmann::json;
using zorva::engine::Session;

// The names and sha256 sums of every file below the folders, one line each.
std::string sums(const std::vector<fs::path>& folders) {
    // Names are separated by NUL bytes, so spaces and line breaks in them do no harm, and sorting
    // makes two results comparable as plain strings. With no files, -r keeps sha256sum from
    // running and reading standard input. Only regular files are listed: a new file shows up as an
    // extra line, a new empty folder or link does not.
    std::string command = "find";
    for (const auto& f : folders) command += " " + zorva_test::shell_quote(f);
    command += " -type f -print0 | sort -z | xargs -0 -r sha256sum";
    const auto r = zorva_test::run(command);
    // EXPECT and not ASSERT, since a gtest ASSERT can be used only in a function that returns
    // void.
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// What a writer did: written, or refused with this text.
struct Outcome {
    bool ok = false;
    // The result as JSON text when ok, otherwise the message of the refusal, which the tests
    // search for the reason.
    std::string text;
};

Outcome of(const std::expected<json, std::string>& r) { return r ? Outcome{true, zorva::json::dump_text(*r)} : Outcome{false, r.error()}; }
Outcome of_command(const zorva::engine::cmd::Outcome& r) {
    return r ? Outcome{true, zorva::json::dump_text(*r)} : Outcome{false, r.error().message()};
}

// Runs an export in its two steps, resolving the request and then writing the batch with the real
// file writer. Either step may refuse, and both messages come back in the same form, so a caller
// need not know which one caught the target.
std::expected<json, std::string> export_with(Session& s, const json& params) {
    auto request = rq::ExportRequest::resolve(s, params);
    if (!request) return std::unexpected(request.error().message);
    auto entries = ex::export_batch(s, request->ids, request->options, request->destination, ex::file_writer(),
                                    ex::path_exists);
    if (!entries) return std::unexpected(entries.error().message);
    return *entries;
}

// Shared parameters, copied by each export writer before it adds its own destination. They name
// photo 1, so a session passed to these writers must hold a photo with that id.
const json SMALL{{"id", 1}, {"format", "jpeg"}, {"longEdge", 32}};

// A writer given a target file; `folder` is the target's folder for writers that take one.
struct Writer {
    const char* name;
    // The caller passes all three paths and each writer uses what it needs. `out` is a free folder
    // that gives export_subfolder a harmless place to start from.
    std::function<Outcome(Session&, const fs::path& file, const fs::path& folder, const fs::path& out)> write;
};

// The functions capture nothing and get the session as an argument, so one list serves both tests.
const std::vector<Writer>& writers() {
    static const std::vector<Writer> all{
        {"export_path",
         [](Session& s, const fs::path& file, const fs::path&, const fs::path&) {
             json p = SMALL;
             p["path"] = file.string();
             return of(export_with(s, p));
         }},
        {"export_dir",
         [](Session& s, const fs::path&, const fs::path& folder, const fs::path&) {
             json p = SMALL;
             p["dir"] = folder.string();
             return of(export_with(s, p));
         }},
        {"export_subfolder",
         [](Session& s, const fs::path&, const fs::path& folder, const fs::path& out) {
             json p = SMALL;
             p["dir"] = (out / "sub").string();
             // fs::relative resolves links in both paths first. For lib beside out this gives
             // "../../lib", and for out/lib-link the same. The free folder becomes "../free" and
             // must be accepted, so a writer cannot simply refuse "..".
             p["subfolder"] = fs::relative(folder, out / "sub").string();  // climbs out with ".."
             return of(export_with(s, p));
         }},
        {"export_checkTarget",
         [](Session& s, const fs::path& file, const fs::path&, const fs::path&) {
             // Asked for its verdict on a path, and held to the same answers as the commands that
             // write.
             return of_command(s.execute("export.checkTarget", {{"path", file.string()}}));
         }},
        {"export_contactSheet",
         [](Session& s, const fs::path& file, const fs::path&, const fs::path&) {
             return of_command(s.execute("export.contactSheet", {{"path", file.string()}, {"ids", {1}}}));
         }},
        {"keyword_export",
         [](Session& s, const fs::path& file, const fs::path&, const fs::path&) {
             return of_command(s.execute("keyword.export", {{"path", file.string()}}));
         }},
        {"curve_exportPresets",
         [](Session& s, const fs::path& file, const fs::path&, const fs::path&) {
             return of_command(s.execute("curve.exportPresets", {{"path", file.string()}, {"names", {"Medium Contrast"}}}));
         }},
    };
    return all;
}

// `file` and `folder` must both deserve the verdict in `refused`, since a writer looks at only one
// of them. The link to catalog.snap lies in the free folder out, so its row gives a folder inside
// the library for the writers that take folders.
struct Place {
    const char* name;
    fs::path file;
    fs::path folder;
    bool refused;
};

TEST(WriteTargets, EveryWriterKeepsOutOfTheLibraryAndSettingsFolders) {
    zorva_test::TempDir tmp;
    const fs::path lib = tmp / "lib", settings = tmp / "settings", out = tmp / "out";
    fs::create_directories(settings);
    fs::create_directories(out / "sub");
    zorva_test::write_text(settings / "ui.json", "{}\n");
    samples::EnvVar config("ZORVA_CONFIG_DIR", settings.string());
    samples::EnvVar home("HOME", tmp.path().string());

    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
    // A demo source, so the test needs no image file on disk.
    samples::add(s, zm::Photo::create(zm::PhotoId{1}, zm::Source::demo(1), "Demo 1.jpg", "JPG", 300, 200,
                                      "2026-01-01T00:00:00"));
    // Saving and compacting puts catalog.snap and catalog.log on disk, which the check below
    // confirms. The hard links need this done first: they can be made only to a file that exists.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.compact_library());
    fs::create_directories(lib / "thumbs");
    fs::create_directories(lib / "Originals");
    for (const char* name : {"catalog.snap", "catalog.log"}) ASSERT_TRUE(fs::is_regular_file(lib / name)) << name;

    fs::create_directory_symlink(lib, out / "lib-link");
    fs::create_directory_symlink(settings, out / "settings-link");
    fs::create_symlink(lib / "catalog.snap", out / "snap-link.snap");
    // Nothing exists at the end of this link, but opening it for writing would create the file
    // inside the library.
    fs::create_symlink(lib / "not-there-yet.jpg", out / "dangling.jpg");
    // A hard link has no target to resolve: its path stays in out however it is read. Only the
    // identity of the file can show that it is the library's own.
    fs::create_hard_link(lib / "catalog.snap", out / "hard.snap");
    fs::create_hard_link(settings / "ui.json", out / "hard-ui.json");

    // The dots are kept as written, as joining paths does not normalise them. In the second escape
    // out/new does not exist, so the path cannot be followed on disk part by part, yet it must
    // still be recognised as tmp/lib.
    const std::vector<Place> places{
        {"library_folder", lib / "new.jpg", lib, true},
        {"catalog_snap", lib / "catalog.snap", lib, true},
        {"catalog_log", lib / "catalog.log", lib, true},
        {"thumbs", lib / "thumbs" / "a.jpg", lib / "thumbs", true},
        {"settings_ui_json", settings / "ui.json", settings, true},
        {"settings_folder", settings / "logs" / "new.jpg", settings / "logs", true},
        {"dots_escape", out / "sub" / ".." / ".." / "lib" / "catalog.snap", out / "sub" / ".." / ".." / "lib", true},
        {"dots_escape_through_new_folder", out / "new" / ".." / ".." / "lib" / "catalog.log",
         out / "new" / ".." / ".." / "lib", true},
        {"link_to_library_folder", out / "lib-link" / "catalog.snap", out / "lib-link", true},
        {"link_to_settings_folder", out / "settings-link" / "ui.json", out / "settings-link", true},
        {"link_to_catalog_snap", out / "snap-link.snap", out / "lib-link" / "thumbs", true},
        {"dangling_link_into_library", out / "dangling.jpg", out / "lib-link" / "new", true},
        {"hard_link_to_catalog_snap", out / "hard.snap", lib, true},
        {"hard_link_to_ui_json", out / "hard-ui.json", settings, true},
        {"free_folder", out / "free" / "a.jpg", out / "free", false},
        {"library_originals", lib / "Originals" / "a.jpg", lib / "Originals", false},
    };
    const std::vector<fs::path> kept{lib, settings};
    for (const Writer& writer : writers()) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(writer.name) + " × " + place.name);
            // Taken again for each pair, because the allowed writes into Originals change the
            // library between one writer and the next.
            const std::string before = sums(kept);
            // Both sets of sums are needed for a hard link. Writing into the file changes the copy
            // seen in lib or settings as well, while replacing it by a new file changes only the
            // name in out.
            const std::string hard_before = sums({out / "hard.snap", out / "hard-ui.json"});
            const Outcome got = writer.write(s, place.file, place.folder, out);
            if (place.refused) {
                EXPECT_FALSE(got.ok) << got.text;
                // The reason must be one of these three, so a writer that fails over something
                // else, such as a bad parameter, does not pass for one that keeps the rule.
                EXPECT_TRUE(got.text.find("inside the library folder") != std::string::npos ||
                            got.text.find("inside the settings folder") != std::string::npos ||
                            got.text.find("which the library keeps for itself") != std::string::npos)
                    << got.text;
                EXPECT_EQ(sums(kept), before);
                EXPECT_EQ(sums({out / "hard.snap", out / "hard-ui.json"}), hard_before);
            } else {
                // These files stay in place, so later writers given the same path meet an existing
                // a.jpg and must still succeed.
                EXPECT_TRUE(got.ok) << got.text;
            }
        }
    }
    // The library still opens as it was.
    Session again;
    // The first session lets go of the library before another opens the same folder. Finding photo
    // 1 afterwards shows that the catalog on disk can still be read, beyond its bytes being
    // unchanged.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
    s = Session();
    ASSERT_TRUE(zorva::engine::LibraryFiles{again}.open_library(lib, false)) << "library no longer opens";
    EXPECT_TRUE(again.library.catalog.find_photo(zm::PhotoId{1}));
}

TEST(WriteTargets, ExactPathsAreRegularFilesWithPlainNamesAndKeepTheirMode) {
    zorva_test::TempDir tmp;
    const fs::path out = tmp / "out";
    fs::create_directories(out / "a-folder.jpg");
    fs::create_symlink("/dev/null", out / "null.jpg");
    // Opening a pipe for writing waits until someone reads from it, so a writer that opened its
    // target before checking it would hang here instead of failing.
    ASSERT_EQ(::mkfifo((out / "pipe.jpg").c_str(), 0600), 0);
    samples::EnvVar config("ZORVA_CONFIG_DIR", (tmp / "settings").string());
    // No library is opened, so the refusals below come from the kind of target or its name.
    Session s;
    samples::add(s, zm::Photo::create(zm::PhotoId{1}, zm::Source::demo(1), "Demo 1.jpg", "JPG", 300, 200,
                                      "2026-01-01T00:00:00"));

    struct Row {
        const char* name;
        fs::path target;
        const char* refusal;
    };
    const std::vector<Row> rows{
        {"fifo", out / "pipe.jpg", "is not a regular file"},
        // As root /dev is a system folder first.
        {"device_through_a_link", out / "null.jpg",
         zorva::engine::originals::running_as_root() ? "is in the system folder /dev" : "is not a regular file"},
        {"folder", out / "a-folder.jpg", "is not a regular file"},
        {"newline_in_name", out / "two\nlines.jpg", "control character"},
        {"tab_in_folder", out / "a\tb" / "x.jpg", "control character"},
    };
    for (const Writer& writer : writers()) {
        // These two take a folder and ignore the target file. Given the free folder out they would
        // succeed, and the expected refusal would be missing.
        if (std::string_view(writer.name) == "export_dir" || std::string_view(writer.name) == "export_subfolder")
            continue;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(writer.name) + " × " + row.name);
            const Outcome got = writer.write(s, row.target, out, out);
            EXPECT_FALSE(got.ok) << got.text;
            EXPECT_NE(got.text.find(row.refusal), std::string::npos) << got.text;
        }
        // lstat looks at the entry itself. It must still be the pipe after each writer, not a
        // regular file put in its place.
        struct stat st {};
        ASSERT_EQ(::lstat((out / "pipe.jpg").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_FALSE(fs::exists(out / "two\nlines.jpg"));
        // Checks that the folder was not created on the way to a refusal of the path.
        EXPECT_FALSE(fs::exists(out / "a\tb"));
    }

    // A file written over keeps its permission bits.
    const fs::path kept = out / "kept.jpg";
    zorva_test::write_text(kept, "old");
    // Mode 0640, chosen apart from what a new file usually gets: with the common umask 022 that is
    // 0644, so a replacement that did not carry the mode over would show.
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    json p = SMALL;
    p["path"] = kept.string();
    ASSERT_TRUE(export_with(s, p));
    // Proves that the export really replaced the content; without it, a writer that left the file
    // alone would pass the permission check too.
    EXPECT_NE(zorva_test::read_text(kept), "old");
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
