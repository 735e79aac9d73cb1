// The one rule every writer keeps, on real files: each place asked of the session's check on
// the UI thread and of the guard an export batch takes for its worker, which must agree.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/library/opening.h"

namespace write_rule {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
using zorva::engine::Session;

// The name recorded is the last part of the path as given, with no link followed: a photo added as
// shoot/linked.NEF is called "linked.NEF", and the refusals expected below name it so, even when
// the target asked about is real.NEF.
zm::Photo photo_at(std::uint64_t id, const fs::path& path) {
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path.string()), path.filename().string(), "CR3", 10, 10,
                             "2026-01-01T00:00:00");
}

// The whole sentence is compared for equality, so a change of wording in the engine has to be made
// here too. `target` is the path as the caller spelled it, while `label` names the photo it
// belongs to; the two differ when a link is involved.
std::string original_refusal(const fs::path& target, const std::string& label) {
    return target.string() + " is " + label +
           " in the library: Kelvara Zorva never writes over an original (choose another folder or file name)";
}

// One target with the answer expected for it. No refusal means that the write is allowed.
struct Row {
    std::string name;
    fs::path target;
    std::optional<std::string> refusal;  // the whole text, or a part of it after "~"
};

// The guard is taken once, before the loop, so the photos the rows rely on must be in the session
// before this is called. The session's check is asked afresh for each row.
void expect_rule(const Session& s, const std::vector<Row>& rows) {
    const auto guard = zorva::engine::WriteChecks{s}.original_guard();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + ": " + row.target.string());
        const auto session_says = zorva::engine::WriteChecks{s}.check_write_target(row.target.string());
        const auto guard_says = guard->check(row.target.string());
        // Compares the complete answers, text included. A "~" row below looks for only a part of
        // the session's text, and this line is what holds the guard to the same words.
        EXPECT_EQ(session_says, guard_says);
        if (!row.refusal) {
            EXPECT_EQ(session_says, std::nullopt);
        } else if (row.refusal->starts_with("~")) {
            // Leaves the function when there is no refusal, since the next line dereferences it;
            // the remaining rows of this call are then not tried.
            ASSERT_TRUE(session_says);
            EXPECT_NE(session_says->find(row.refusal->substr(1)), std::string::npos) << *session_says;
        } else {
            EXPECT_EQ(session_says, row.refusal);
        }
    }
}

// The library, the settings, the originals and a free folder lie side by side in one temporary
// folder, so that a row differs from its neighbour in one respect only, such as the folder, the
// extension or the way through a link.
TEST(WriteRule, OriginalsSidecarsAndTheLibrarysOwnFiles) {
    zorva_test::TempDir tmp;
    const fs::path lib = tmp / "lib", settings = tmp / "settings", shoot = tmp / "shoot", other = tmp / "other";
    const fs::path out = tmp / "out";
    for (const auto& f : {settings, shoot, other, out}) fs::create_directories(f);
    // Set before the session is made, so that the settings rows are judged against this folder and
    // not the user's own.
    samples::EnvVar config("ZORVA_CONFIG_DIR", settings.string());
    zorva_test::write_text(settings / "ui.json", "{}");
    for (const char* name : {"IMG_1.CR3", "real.NEF"}) zorva_test::write_text(shoot / name, name);
    // Shares only its file name with the original in shoot. Its row expects no refusal, so a rule
    // that compared names instead of places would fail there.
    zorva_test::write_text(other / "IMG_1.CR3", "another file of the same name");
    fs::create_symlink(shoot / "real.NEF", shoot / "linked.NEF");  // the photo is recorded by the link
    fs::create_symlink(tmp / "nothing-here.jpg", out / "dangling.jpg");

    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
    samples::add(s, photo_at(1, shoot / "IMG_1.CR3"));
    samples::add(s, photo_at(2, shoot / "linked.NEF"));
    // Originals lies inside the library folder, yet new files may be written there. IMG_9.jpg is
    // therefore allowed, while new.jpg directly in lib is refused and IMG_9.xmp is still held back
    // as a sidecar.
    fs::create_directories(lib / "Originals" / "2026");
    zorva_test::write_text(lib / "Originals" / "2026" / "IMG_9.CR3", "copied import");
    samples::add(s, photo_at(3, lib / "Originals" / "2026" / "IMG_9.CR3"));
    fs::create_directory_symlink(lib, out / "lib-link");

    // The refusal names the folder with links resolved, hence canonical(), which throws if the
    // folder does not exist; this must stay after the library is opened. The "~" leaves the text
    // around this part open.
    const std::string lib_refusal = "~is inside the library folder " + fs::canonical(lib).string();
    const std::string settings_refusal = "~is inside the settings folder " + fs::canonical(settings).string();
    std::vector<Row> rows{
        {"the_original", shoot / "IMG_1.CR3", original_refusal(shoot / "IMG_1.CR3", "the original of IMG_1.CR3")},
        {"a_linked_original_by_its_link", shoot / "linked.NEF",
         original_refusal(shoot / "linked.NEF", "the original of linked.NEF")},
        {"where_a_linked_original_points", shoot / "real.NEF",
         original_refusal(shoot / "real.NEF", "the original of linked.NEF")},
        {"same_name_another_folder", other / "IMG_1.CR3", std::nullopt},
        {"a_new_name_beside_the_original", shoot / "IMG_1.jpg", std::nullopt},
        {"dangling_link_at_the_target", out / "dangling.jpg", std::nullopt},
        {"a_new_file_below_originals", lib / "Originals" / "2026" / "IMG_9.jpg", std::nullopt},
        {"a_sidecar_below_originals", lib / "Originals" / "2026" / "IMG_9.xmp",
         original_refusal(lib / "Originals" / "2026" / "IMG_9.xmp", "the XMP sidecar of IMG_9.CR3")},
        {"beside_catalog_log", lib / "new.jpg", lib_refusal},
        {"a_new_folder_in_the_library", lib / "exports" / "new.jpg", lib_refusal},
        {"the_settings_folder", settings / "ui.json", settings_refusal},
        {"a_new_file_in_the_settings_folder", settings / "logs" / "new.jpg", settings_refusal},
    };
    // A sidecar may be named after the stem or after the full file name, and its extension may be
    // in either case: IMG_1.CR3 reserves both IMG_1.xmp and IMG_1.CR3.xmp. The test writes none of
    // these files, so the names are refused before anything exists there.
    for (const char* spelling : {"IMG_1.xmp", "IMG_1.XMP", "IMG_1.CR3.xmp", "IMG_1.CR3.XMP"})
        rows.push_back({std::string("sidecar_") + spelling, shoot / spelling,
                        original_refusal(shoot / spelling, "the XMP sidecar of IMG_1.CR3")});
    expect_rule(s, rows);

    // The library's own files, absent and then present, also through a link to its folder.
    for (const bool present : {false, true}) {
        // Built anew in each round and checked at the end of it, because a row records only a
        // path: whether the file is there counts at the moment of the check.
        std::vector<Row> own;
        for (const char* name : {"catalog.snap", "catalog.log", "catalog.lock", "prefs.json", "presets.json",
                                 "view.json", "file-moves.pending", "thumbs/0a/0a1b.jpg", "Smart Previews/1.dng"}) {
            const fs::path file = lib / name;
            if (present) {
                fs::create_directories(file.parent_path());
                // The absent round has run first and taken away whatever the open library had put
                // there, so this fills in the missing names and leaves alone a file that is
                // already back.
                if (!fs::exists(file)) zorva_test::write_text(file, "kept");
            } else if (fs::exists(file)) {
                // The session still has the library open while its files disappear. The refusal
                // must not depend on a file being there, or a writer could take the name
                // catalog.log while it is free.
                fs::rename(file, tmp / "aside");
                fs::remove(tmp / "aside");
            }
            const std::string state = present ? "_present" : "_absent";
            own.push_back({name + state, file, lib_refusal});
            // By its spelling this path lies in out, outside the library. Expecting the same text,
            // with the real path of lib in it, shows that the link is followed before the folders
            // are compared.
            own.push_back({name + state + "_through_a_link", out / "lib-link" / name, lib_refusal});
        }
        expect_rule(s, own);
    }
}

// With no library folder, a name such as catalog.log is nothing special and may be written beside
// the original. The settings folder stays closed, although the test creates neither it nor
// ui.json.
TEST(WriteRule, ALibraryInMemoryGuardsItsOriginalsOnly) {
    zorva_test::TempDir tmp;
    samples::EnvVar config("ZORVA_CONFIG_DIR", (tmp / "settings").string());
    fs::create_directories(tmp / "shoot");
    zorva_test::write_text(tmp / "shoot" / "IMG_1.CR3", "raw");
    Session s;  // no library folder
    samples::add(s, photo_at(1, tmp / "shoot" / "IMG_1.CR3"));
    expect_rule(s, {
                       {"the_original", tmp / "shoot" / "IMG_1.CR3",
                        original_refusal(tmp / "shoot" / "IMG_1.CR3", "the original of IMG_1.CR3")},
                       {"its_sidecar", tmp / "shoot" / "IMG_1.xmp",
                        original_refusal(tmp / "shoot" / "IMG_1.xmp", "the XMP sidecar of IMG_1.CR3")},
                       {"a_catalog_named_file_anywhere", tmp / "shoot" / "catalog.log", std::nullopt},
                       {"the_settings_folder", tmp / "settings" / "ui.json", "~is inside the settings folder"},
                   });
}

// As root every writer keeps out of the system's folders: "/" itself and the trees below
// /etc, /usr, /proc, /sys, /dev, /boot, /var/lib and /run, also reached through a link.
TEST(WriteRule, TheSystemFoldersAsRoot) {
    zorva_test::TempDir tmp;
    fs::create_directory_symlink("/etc", tmp / "to-etc");
    // Whether the process is root is passed in, so both answers can be tested under any account.
    // The other two arguments are empty in both objects, which leaves the system folders as the
    // one thing they can disagree on.
    const zorva::engine::originals::ProtectedFolders as_root(std::nullopt, std::nullopt, true);
    const zorva::engine::originals::ProtectedFolders as_user(std::nullopt, std::nullopt, false);
    struct Case {
        const char* name;
        fs::path place;
        bool folder;
        const char* system;  // the folder refused; empty: allowed
    };
    // The allowed cases mark the edges. /etcetera only begins with the letters of /etc, so whole
    // path parts must be compared; /var/tmp is outside /var/lib; /dev/shm is an exception within
    // /dev. The root folder is refused for files directly in it, not for everything below, or
    // /etcetera/out.jpg would be refused as well.
    const Case cases[] = {
        {"the_root_folder", "/", true, "/"},
        {"a_file_in_the_root_folder", "/zorva.jpg", false, "/"},
        {"etc", "/etc/zorva.conf", false, "/etc"},
        {"usr_below", "/usr/local/share/zorva", true, "/usr"},
        {"proc", "/proc/self/fd/9", false, "/proc"},
        {"sys", "/sys/kernel", true, "/sys"},
        {"dev", "/dev/sda", false, "/dev"},
        {"boot", "/boot/grub/grub.cfg", false, "/boot"},
        {"var_lib", "/var/lib/dpkg/status", false, "/var/lib"},
        {"run", "/run/zorva", true, "/run"},
        {"through_a_link", tmp / "to-etc" / "shadow", false, "/etc"},
        {"var_but_not_lib", "/var/tmp/zorva.jpg", false, ""},
        {"the_shared_memory_scratch", "/dev/shm/zorva/out.jpg", false, ""},
        {"a_temporary_folder", tmp / "out.jpg", false, ""},
        {"a_name_like_etc", "/etcetera/out.jpg", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.place.string();
        // Both forms are handed on: the resolved path decides and the original text is quoted. For
        // to-etc/shadow the place judged is /etc/shadow, but the refusal begins from the path in
        // the temporary folder.
        const fs::path resolved = zorva::engine::originals::resolve_target(text);
        const auto refused = c.folder ? as_root.check_folder(text, resolved) : as_root.check(text, resolved);
        if (*c.system == '\0') {
            EXPECT_EQ(refused, std::nullopt);
        } else {
            EXPECT_EQ(refused, zorva::engine::originals::system_folder_refusal(text, c.system));
        }
        // The same places, "/" included, must all pass for an ordinary user.
        EXPECT_EQ(c.folder ? as_user.check_folder(text, resolved) : as_user.check(text, resolved), std::nullopt);
    }
    // The session's check is the same rule, root or not as this process runs.
    if (zorva::engine::originals::running_as_root()) {
        // A session offers no way here to pretend to be root, so this part runs only when the
        // tests do, and is passed over without a message otherwise.
        Session s;
        EXPECT_TRUE(zorva::engine::WriteChecks{s}.check_write_target("/etc/zorva.conf"));
        EXPECT_TRUE(zorva::engine::WriteChecks{s}.check_write_folder("/var/lib/zorva"));
        EXPECT_EQ(zorva::engine::WriteChecks{s}.check_write_target((tmp / "out.jpg").string()), std::nullopt);
    }
}

// A guard taken before an import does not see the new photo; the session's check does.
TEST(WriteRule, AGuardIsASnapshot) {
    zorva_test::TempDir tmp;
    samples::EnvVar config("ZORVA_CONFIG_DIR", (tmp / "settings").string());
    zorva_test::write_text(tmp / "IMG_2.CR3", "raw");
    Session s;
    // Taken while the session has no photos, and kept across the add below. A guard meant to cover
    // a photo has to be taken after that photo is in the catalog.
    const auto before = zorva::engine::WriteChecks{s}.original_guard();
    samples::add(s, photo_at(2, tmp / "IMG_2.CR3"));
    const auto target = (tmp / "IMG_2.CR3").string();
    EXPECT_EQ(before->check(target), std::nullopt);
    EXPECT_EQ(zorva::engine::WriteChecks{s}.check_write_target(target), original_refusal(tmp / "IMG_2.CR3", "the original of IMG_2.CR3"));
}

}  // namespace
}  // namespace write_rule
