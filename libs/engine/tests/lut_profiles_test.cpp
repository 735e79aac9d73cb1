// Imported 3D LUT profiles: gathering from files, folders and archives, the copies in the
// library's "Profiles" folder, the library's set of tables, the order of prefs.json and the
// files, the deletion's safety rules, and renders of a name imported again.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "engine_samples.h"
#include "library_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/presets/import.h"
#include "zorva/foreign/zip.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/files/walk.h"
#include "zorva/fsx/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/pipeline/lut.h"
#include "zorva/engine/render/jobs.h"

namespace {

namespace fs = std::filesystem;
namespace luts = zorva::engine::cmd::lut_profiles;
namespace lut = zorva::pipeline::lut;
using nlohmann::json;
using zorva::engine::Session;
using zorva::engine::RenderJobs;

using develop_samples::fails;
using develop_samples::invalid;
using develop_samples::ok;

// The identity table at its smallest: eight corners listed with red changing fastest, each corner
// mapped to itself, so a picture rendered through it keeps its colours. It has no TITLE line, so
// the profiles imported from it take their names from the file's stem.
constexpr std::string_view SMALL_CUBE = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// The bytes are taken over unchanged, so comparing two results compares the files byte for byte.
std::string read_text(const fs::path& path) {
    const auto bytes = zorva_test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// Makes the missing parent folders first, so a test can lay out a nested tree one file at a time,
// and replaces a file that is already there, which the reimport test relies on.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    zorva_test::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The Python-written files of lut_files.py in a folder of their own.
struct PythonLuts {
    // A member, so the files stay as long as the struct does; a test has to keep it alive while it
    // reads them.
    zorva_test::TempDir dir;
    // A constructor can't hold the ASSERT macros, which return from the function they are in. A
    // failed script therefore marks the test as failed, but the test goes on.
    PythonLuts() {
        std::string out;
        EXPECT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/lut_files.py",
                                           "write " + zorva_test::shell_quote(dir.path()), out));
    }
    // Gives a string rather than a path, so the result fits straight into the command's json and
    // can be extended with + to name a member inside an archive. It doesn't look whether the file
    // exists.
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

// Takes the names directly in the folder, without going into subfolders. The set puts them in
// order, since a directory is listed in no particular one.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// ---- gathering ----

TEST(LutImport, FilesWrittenByPython) {
    PythonLuts files;
    samples::LibraryDir library;
    Session s;
    library.open(s);
    // The first file is named twice on purpose, and the second time comes after two files that
    // fail, which shows that a file that can't be parsed doesn't stop the ones behind it.
    const auto answer = ok(s, "profile.import",
                           {{"paths", {files / "identity.cube", files / "oned.cube", files / "short.cube",
                                       files / "identity.cube"}}});
    // The same file given twice is not merged into one profile. The id is built from the group and
    // the title, "Imported" and "Identity 17" giving imported-identity-17, and the second one gets
    // "-2" to keep ids unique, while the shown names stay equal.
    EXPECT_EQ(answer["imported"], json({{{"id", "lut:imported-identity-17"}, {"name", "Identity 17"}, {"group", "Imported"}},
                                        {{"id", "lut:imported-identity-17-2"}, {"name", "Identity 17"}, {"group", "Imported"}}}));
    ASSERT_EQ(answer["failed"].size(), 2u);
    // A failure is a pair of the file's stem and the reason. For the second one just the stem is
    // compared.
    EXPECT_EQ(answer["failed"][0], json({"oned", "1D LUTs are not supported (only 3D .cube files)"}));
    EXPECT_EQ(answer["failed"][1][0], "short");

    const auto profiles = library / "Profiles";
    // The copy is named after the id without its "lut:" prefix, not after the source file, so two
    // profiles with the same title don't overwrite each other's copy.
    EXPECT_EQ(names_in(profiles), (std::set<std::string>{"imported-identity-17.cube", "imported-identity-17-2.cube"}));
    EXPECT_EQ(read_text(profiles / "imported-identity-17.cube"), read_text(files / "identity.cube"));
    ASSERT_NE(s.library.luts->table("lut:imported-identity-17-2"), nullptr);
    // The size is the number of points along one edge of the table, not the number of its rows.
    EXPECT_EQ(s.library.luts->table("lut:imported-identity-17-2")->size, 17u);

    // Read back from the stored text rather than from the session, to show that the import itself
    // saved the list.
    const auto stored = zorva::json::parse_text(*library.text("prefs.json"))["lutProfiles"];
    ASSERT_EQ(stored.size(), 2u);
    // The listing points at the copy in the library, not at the file that was imported, so the
    // original may go away afterwards.
    EXPECT_EQ(stored[1], json({{"file", (profiles / "imported-identity-17-2.cube").string()},
                               {"group", "Imported"},
                               {"id", "lut:imported-identity-17-2"},
                               {"name", "Identity 17"}}));
}

// The process works in another folder for a while.
class WorkingDir {
public:
    // The initializer notes the old folder before the body changes it; the other way round there
    // would be nothing to go back to.
    explicit WorkingDir(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
    ~WorkingDir() { fs::current_path(before_); }
    // A copy would put the old folder back a second time, at the end of its own scope.
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    fs::path before_;
};

TEST(LutImport, FolderTreesWithLinks) {
    zorva_test::TempDir dir;
    const auto pack = dir / "Pack";
    // The tree mixes what should be found, whatever the case of the extension, with a hidden file
    // and a text file that should be passed over without being reported as failures.
    write_text(pack / "Film" / "warm.cube", SMALL_CUBE);
    write_text(pack / "Film" / "cool.CUBE", SMALL_CUBE);
    write_text(pack / "Film" / ".hidden.cube", SMALL_CUBE);
    write_text(pack / "Film" / "notes.txt", "x");
    // A title of blanks counts as no title: the profile is expected below under the stem, "top".
    write_text(pack / "top.cube", "TITLE \"   \"\n" + std::string(SMALL_CUBE));
    // This link leads back to the folder that contains it. A walk that followed it would meet the
    // same files again at each turn.
    fs::create_directory_symlink(pack, pack / "Film" / "loop");
    fs::create_directory_symlink(pack / "Film", pack / "again");
    fs::create_symlink(pack / "top.cube", pack / "Film" / "linked.cube");
    // A link to nothing is left out quietly: the list of failures is expected to be empty further
    // down.
    fs::create_symlink(dir / "nowhere", pack / "dangling.cube");
    // Ways out of the named tree: none is taken.
    write_text(dir / "outside" / "secret.cube", SMALL_CUBE);
    fs::create_symlink(dir / "outside" / "secret.cube", pack / "outside.cube");
    fs::create_directory_symlink(dir / "outside", pack / "Film" / "out");
    // On Linux this path leads to whatever folder the process is working in, so its target depends
    // on the process and not on the tree. The next line points it at the outside folder, where
    // following it would turn up secret.cube.
    fs::create_directory_symlink("/proc/self/cwd", pack / "cwd");
    // Declared after `dir` and so destroyed before it: the process has left the temporary folder
    // by the time `dir` goes.
    const WorkingDir in_outside(dir / "outside");

    // Gathering is checked by itself first, since it shows the folder each group is taken from;
    // the command's answer below shows the ids made of it.
    const auto gathered = luts::cube_files(std::vector<std::string>{pack.string()});
    std::vector<std::pair<std::string, std::string>> seen;
    // A dash marks an item without a group source, so that it can't be mistaken for one with an
    // empty name.
    for (const auto& item : gathered.items) seen.emplace_back(item.stem, item.group_source.value_or("-"));
    // Links to folders are not followed; a link to a file of the tree counts.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"cool", "Film"}, {"linked", "Film"}, {"warm", "Film"}, {"top", "Pack"}}));
    EXPECT_TRUE(gathered.failed.empty());

    Session s;
    samples::LibraryDir library;
    library.open(s);
    const auto answer = ok(s, "profile.import", {{"paths", {pack.string()}}});
    ASSERT_EQ(answer["imported"].size(), 4u);
    // Group and name together make the id: "Film" and "cool" become film-cool, and top.cube, which
    // lies directly in the named folder, takes that folder's name as its group.
    EXPECT_EQ(answer["imported"][0], json({{"id", "lut:film-cool"}, {"name", "cool"}, {"group", "Film"}}));
    EXPECT_EQ(answer["imported"][3], json({{"id", "lut:pack-top"}, {"name", "top"}, {"group", "Pack"}}));
}

TEST(LutImport, ArchivesWrittenByPython) {
    PythonLuts files;
    samples::LibraryDir library;
    Session s;
    library.open(s);
    // Taken before the import, to be compared afterwards: nothing may be unpacked next to the
    // archives.
    const auto before = names_in(files.dir.path());
    const auto answer = ok(s, "profile.import",
                           {{"paths", {files / "Cinema Pack.zip", files / "big.zip", files / "fake.zip",
                                       files / "missing.zip"}}});
    // The group is the folder that holds the member, so Film/Warm/a.cube goes to "Warm". A member
    // at the top of its archive, such as b.CUBE, takes the archive's own name without the
    // extension.
    EXPECT_EQ(answer["imported"],
              json({{{"id", "lut:warm-warm-a"}, {"name", "Warm A"}, {"group", "Warm"}},
                    {{"id", "lut:cinema-pack-b"}, {"name", "b"}, {"group", "Cinema Pack"}},
                    {{"id", "lut:big-small"}, {"name", "small"}, {"group", "big"}}}));
    // The large archive's member too large to unpack is skipped and said so (what the import
    // has left after the small one), its small one read; the false archive and the one that
    // can't be read fail.
    EXPECT_EQ(answer["skippedMembers"],
              json::array({json::array({files / "big.zip" + "/huge.cube", "unpacks to more than 255 MB, too much"})}));
    // The second reason is taken from the answer itself, so for that file the stem and its place
    // in the list are what is checked.
    EXPECT_EQ(answer["failed"],
              json::array({json::array({"fake", "not a zip file"}), json::array({"missing", answer["failed"][1][1]})}));
    EXPECT_EQ(names_in(library / "Profiles"),
              (std::set<std::string>{"warm-warm-a.cube", "cinema-pack-b.cube", "big-small.cube"}));
    EXPECT_EQ(names_in(files.dir.path()), before);
    // One member of the pack is called "../../x.cube". These two lines look one level above the
    // archives' folder and above the library, where a name taken literally could have put it.
    EXPECT_FALSE(fs::exists(files.dir.path().parent_path() / "x.cube"));
    EXPECT_FALSE(fs::exists(library.path().parent_path() / "x.cube"));
}

TEST(LutImport, OtherFilesAreParsedAsTheyAre) {
    zorva_test::TempDir dir;
    // A file named directly is judged by its content, not by its extension: this one holds a table
    // and is imported, the next one doesn't and is reported.
    write_text(dir / "grade.txt", SMALL_CUBE);
    write_text(dir / "readme.md", "hello");
    // Opening a pipe for reading waits until someone writes to it, and nobody does here. The
    // import has to look at the kind of file before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.cube").c_str(), 0600), 0);
    Session s;
    samples::LibraryDir library;
    library.open(s);
    // The number among the paths is passed over: it gives neither a profile nor a failure.
    const auto answer = ok(s, "profile.import",
                           {{"paths", {(dir / "grade.txt").string(), (dir / "readme.md").string(), 5,
                                       (dir / "pipe.cube").string()}}});
    EXPECT_EQ(answer["imported"][0]["id"], "lut:imported-grade");
    // The pipe comes first although it was named last, so the order of the failures is not the
    // order of the paths.
    EXPECT_EQ(answer["failed"], json::array({json::array({"pipe", "not a regular file"}),
                                           json::array({"readme", "not a 3D .cube LUT (no LUT_3D_SIZE)"})}));
}

TEST(LutImport, Errors) {
    Session s;
    samples::LibraryDir library;
    library.open(s);
    // Four ways to name no path at all: no key, an empty list, a list without a string in it, and
    // a bare string, which is not taken as a list of one.
    for (const json& params : {json::object(), json({{"paths", json::array()}}), json({{"paths", {1, nullptr}}}),
                               json({{"paths", "a.cube"}})}) {
        EXPECT_EQ(fails(s, "profile.import", params), invalid("profile.import", "no paths"));
    }
    // The "Profiles" folder can't be made.
    write_text(library / "Profiles", "a file");
    // The named file doesn't exist either, yet the message is about the folder, so the folder's
    // failure is the one reported and ends the command.
    const auto message = fails(s, "profile.import", {{"paths", {"x.cube"}}});
    // Only the start is compared, because the rest of the message is the system's own wording.
    EXPECT_TRUE(message.starts_with(invalid("profile.import", (library / "Profiles").string() + ": "))) << message;
}

// Every file prefs.json names is there.
void expect_listed_files_exist(const samples::LibraryDir& library) {
    const auto text = library.text("prefs.json");
    // ASSERT leaves this helper, not the test that called it, so the caller goes on after a
    // failure here.
    ASSERT_TRUE(text);
    const auto prefs = zorva::json::parse_text(*text);
    for (const auto& profile : prefs["lutProfiles"])
        EXPECT_TRUE(fs::is_regular_file(profile["file"].get<std::string>())) << zorva::json::dump_text(profile);
}

// Gives the ids in the order they are saved. A prefs.json that isn't there, or has no list in it,
// counts as an empty list, so a test can ask before anything was saved.
std::vector<std::string> listed_ids(const samples::LibraryDir& library) {
    std::vector<std::string> out;
    const auto prefs = zorva::json::parse_text(library.text("prefs.json").value_or("{}"));
    for (const auto& profile : prefs.value("lutProfiles", json::array())) out.push_back(profile["id"].get<std::string>());
    return out;
}

// The command stops at the failed copy; what it copied and listed before is saved as well.
TEST(LutImport, AFailedCopyStopsButKeepsWhatCameBefore) {
    zorva_test::TempDir dir;
    for (const char* name : {"a", "b", "c", "d"}) write_text(dir / (std::string(name) + ".cube"), SMALL_CUBE);
    Session s;
    samples::LibraryDir library;
    library.open(s);
    // A folder that isn't empty stands where the copy of c has to go, so that copy can't be
    // written. It doesn't count as a name already taken either: the message names this path and
    // not one ending in "-2".
    fs::create_directories(library / "Profiles" / "imported-c.cube" / "inside");
    std::vector<std::string> paths;
    for (const char* name : {"a", "b", "c", "d"}) paths.push_back((dir / (std::string(name) + ".cube")).string());
    const auto message = fails(s, "profile.import", {{"paths", paths}});
    EXPECT_TRUE(message.starts_with(invalid("profile.import", (library / "Profiles" / "imported-c.cube").string() + ": ")))
        << message;
    // Two are listed: c failed and d, which comes after it, was not tried, though its own copy
    // would have had a free name.
    ASSERT_EQ(s.library.prefs.lut_profiles.size(), 2u);
    EXPECT_NE(s.library.luts->table("lut:imported-b"), nullptr);
    EXPECT_EQ(s.library.luts->table("lut:imported-c"), nullptr);
    EXPECT_EQ(s.library.luts->table("lut:imported-d"), nullptr);
    EXPECT_EQ(listed_ids(library), (std::vector<std::string>{"lut:imported-a", "lut:imported-b"}));
    expect_listed_files_exist(library);
}

// prefs.json can't be written: the copies are there and the profiles stay in memory, and the
// next save lists them.
TEST(LutImport, AFailedSaveKeepsTheCopies) {
    zorva_test::TempDir dir;
    write_text(dir / "a.cube", SMALL_CUBE);
    Session s;
    samples::LibraryDir library;
    library.open(s);
    // Fails by name, so the copy of the table still goes through and just the save after it
    // breaks.
    library.log->fail_write = [](const std::string& name) { return name == "prefs.json"; };
    EXPECT_EQ(fails(s, "profile.import", {{"paths", {(dir / "a.cube").string()}}}), "prefs: disk full");
    EXPECT_TRUE(fs::is_regular_file(library / "Profiles" / "imported-a.cube"));
    EXPECT_NE(s.library.luts->table("lut:imported-a"), nullptr);
    library.log->fail_write = [](const std::string&) { return false; };
    // Saves without importing again. The list in memory is all it has to go by, so the profile
    // must have stayed there after the failure.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
    EXPECT_EQ(listed_ids(library), (std::vector<std::string>{"lut:imported-a"}));
    expect_listed_files_exist(library);
}

// ---- without a library folder ----

TEST(LutImport, WithoutALibraryFolderCopiesStayPrivate) {
    zorva_test::TempDir dir;
    write_text(dir / "solo.cube", SMALL_CUBE);
    // No library is opened in this session, so there is no "Profiles" folder for the copy to go
    // to.
    Session s;
    const auto answer = ok(s, "profile.import", {{"paths", {(dir / "solo.cube").string()}}});
    ASSERT_EQ(s.library.prefs.lut_profiles.size(), 1u);
    const fs::path copy = s.library.prefs.lut_profiles[0].file;
    EXPECT_EQ(copy.filename(), "imported-solo.cube");
    EXPECT_EQ(read_text(copy), SMALL_CUBE);
    struct stat folder {};
    ASSERT_EQ(::stat(copy.parent_path().c_str(), &folder), 0);
    // The mask leaves the permission bits: the owner may do everything, others nothing.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Asking for the private folder again gives the same one, which is why the second import below
    // can land on the same path.
    EXPECT_EQ(copy.parent_path(), *zorva::fsx::private_temp_dir());

    // Imported again after a deletion, the copy takes the same name again.
    EXPECT_EQ(ok(s, "profile.deleteImported", {{"id", "lut:imported-solo"}}), json({{"deleted", "lut:imported-solo"}}));
    EXPECT_TRUE(fs::exists(copy));  // left alone
    EXPECT_EQ(s.library.luts->table("lut:imported-solo"), nullptr);
    ok(s, "profile.import", {{"paths", {(dir / "solo.cube").string()}}});
    // The old copy is still on disk, yet the name gets no "-2": a name is taken when a listed
    // profile has it, not when a file does, and the old file is written over.
    EXPECT_EQ(s.library.prefs.lut_profiles[0].file, copy.string());
}

// ---- deletion ----

TEST(LutDelete, OnlyTheLibrarysOwnCopiesAreDeleted) {
    samples::LibraryDir library;
    zorva_test::TempDir outside;
    const auto profiles = library / "Profiles";
    write_text(profiles / "own.cube", SMALL_CUBE);
    write_text(profiles / "sub" / "deeper.cube", SMALL_CUBE);
    write_text(outside / "victim.cube", SMALL_CUBE);
    write_text(library / "beside.cube", SMALL_CUBE);
    // The link itself lies in the library's folder, its target outside, so the case tells apart a
    // deletion that follows links and one that doesn't.
    fs::create_symlink(outside / "victim.cube", profiles / "link.cube");
    const struct {
        const char* id;
        fs::path file;
        fs::path survivor;  // empty: the file goes
    } cases[] = {
        {"lut:own", profiles / "own.cube", {}},
        {"lut:outside", outside / "victim.cube", outside / "victim.cube"},
        {"lut:dotdot", profiles / ".." / "beside.cube", library / "beside.cube"},
        {"lut:dotdot-back", profiles / "sub" / ".." / "own2.cube", {}},
        {"lut:deeper", profiles / "sub" / "deeper.cube", profiles / "sub" / "deeper.cube"},
        {"lut:link", profiles / "link.cube", outside / "victim.cube"},
        {"lut:relative", "Profiles/own.cube", {}},
        {"lut:folder", profiles / "sub", profiles / "sub"},
    };
    Session s;
    library.open(s);
    // The profiles are listed by hand, since an import would write paths into "Profiles" itself
    // and could not produce the odd ones tried here.
    for (const auto& c : cases) s.library.prefs.lut_profiles.push_back({c.id, c.id, "G", c.file.string()});
    write_text(profiles / "own2.cube", SMALL_CUBE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The set of tables is const behind a shared pointer. Adding one makes a new set and swaps
        // the pointer, so whoever still holds the old set sees no change.
        s.library.luts =
            std::make_shared<const lut::LutSet>(s.library.luts->with(c.id, *lut::Lut3d::parse_cube(SMALL_CUBE)));
        // The answer is the same whether the file goes or stays: the profile leaves the list and
        // the set of tables in both cases.
        EXPECT_EQ(ok(s, "profile.deleteImported", {{"id", c.id}}), json({{"deleted", c.id}}));
        EXPECT_EQ(s.library.luts->table(c.id), nullptr);
        // An empty survivor just skips this check. What became of those files is looked at after
        // the loop, one by one.
        if (!c.survivor.empty()) {
            EXPECT_TRUE(fs::exists(c.survivor));
        }
    }
    EXPECT_FALSE(fs::exists(profiles / "own.cube"));
    EXPECT_TRUE(fs::exists(profiles / "own2.cube"));  // reached through ".."
    // Asks about the link without following it: the link stays as well as the file it points to.
    EXPECT_TRUE(fs::is_symlink(profiles / "link.cube"));
    EXPECT_TRUE(s.library.prefs.lut_profiles.empty());
    // The emptied list is saved as an empty array, and the key doesn't disappear from the file.
    EXPECT_EQ(zorva::json::parse_text(*library.text("prefs.json"))["lutProfiles"], json::array());
}

// prefs.json is saved before the file goes: when it can't be, the file stays with the listing
// on disk, and the profile stays listed and usable in memory too.
TEST(LutDelete, AFailedSaveLeavesTheFileAndTheProfile) {
    zorva_test::TempDir dir;
    write_text(dir / "a.cube", SMALL_CUBE);
    Session s;
    samples::LibraryDir library;
    library.open(s);
    ok(s, "profile.import", {{"paths", {(dir / "a.cube").string()}}});
    library.log->fail_write = [](const std::string& name) { return name == "prefs.json"; };
    // The error is the save's own, without the command's name in front, just as in the import.
    EXPECT_EQ(fails(s, "profile.deleteImported", {{"id", "lut:imported-a"}}), "prefs: disk full");
    EXPECT_EQ(listed_ids(library), (std::vector<std::string>{"lut:imported-a"}));
    expect_listed_files_exist(library);
    ASSERT_EQ(s.library.prefs.lut_profiles.size(), 1u);
    EXPECT_EQ(s.library.prefs.lut_profiles[0].id, "lut:imported-a");
    EXPECT_NE(s.library.luts->table("lut:imported-a"), nullptr);

    // Opened again, the library has it too; once the save works, it goes.
    library.log->fail_write = [](const std::string&) { return false; };
    // A second session reads the list and the table from disk, so it shows what a restart after
    // the failed deletion would find.
    Session reopened;
    library.open(reopened);
    ASSERT_NE(reopened.library.luts->table("lut:imported-a"), nullptr);
    // Tried again in the first session, where the failed attempt has to have left the profile in
    // place for the id to be found at all.
    ok(s, "profile.deleteImported", {{"id", "lut:imported-a"}});
    EXPECT_TRUE(listed_ids(library).empty());
    EXPECT_EQ(s.library.luts->table("lut:imported-a"), nullptr);
    EXPECT_FALSE(fs::exists(library / "Profiles" / "imported-a.cube"));
}

TEST(LutDelete, Errors) {
    Session s;
    // Listed by hand, with a path that doesn't exist and no library open: both refusals come from
    // the parameters alone.
    s.library.prefs.lut_profiles.push_back({"lut:teal", "Teal", "G", "/nowhere/teal.cube"});
    EXPECT_EQ(fails(s, "profile.deleteImported", json::object()), invalid("profile.deleteImported", "missing id"));
    // Ids are compared with their case, so "lut:Teal" doesn't find "lut:teal".
    EXPECT_EQ(fails(s, "profile.deleteImported", {{"id", "lut:Teal"}}),
              invalid("profile.deleteImported", "no imported profile `lut:Teal`"));
    EXPECT_EQ(s.library.prefs.lut_profiles.size(), 1u);
}

// ---- rendering ----

// A LUT deleted and another imported under the same name: the photo that names it renders
// with the new table, never the thumbnail of the old one.
TEST(LutImport, AReimportedNameRendersItsNewTable) {
    zorva_test::TempDir dir;
    Session s;
    samples::LibraryDir library;
    library.open(s);
    // Replaces the reading of photo files, so no picture is needed on disk. Each load gives the
    // same flat grey, which lets one pixel speak for the whole thumbnail.
    s.media.plain_loader = std::make_shared<const zorva::engine::files::PlainLoader>(zorva::engine::files::PlainLoader{
        [](const std::string&, std::uint64_t) -> std::expected<zorva::engine::files::Loaded, zorva::base::ErrorCause> {
            using zorva::raster::Rgb;
            return zorva::engine::files::Loaded{
                zorva::raster::RgbImage(48, 32, zorva::raster::PixelVec<Rgb>(48 * 32, Rgb{0.18f, 0.18f, 0.18f})), {}};
        }});
    samples::add(s, samples::photo(1));
    // Asks for a fresh job at each call and runs it on the spot. The lambda returns a value, so it
    // can't use ASSERT; a failed render is reported and gives an empty pixel.
    const auto thumbnail = [&] {
        auto result = std::move(*RenderJobs{s}.thumb(zorva::catalog::model::PhotoId{1}, 128)).run();
        EXPECT_TRUE(result.rendered) << result.rendered.error();
        return result.rendered ? result.rendered->image.at(4, 4) : zorva::raster::Rgba8{};
    };
    const auto plain = thumbnail();

    write_text(dir / "look.cube", SMALL_CUBE);
    ok(s, "profile.import", {{"paths", {(dir / "look.cube").string()}}});
    // This is a copy. The change to the profile takes effect when set_develop stores it.
    auto doc = *s.library.catalog.find_photo(zorva::catalog::model::PhotoId{1})->develop;
    doc.profile.id = "lut:imported-look";
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zorva::catalog::model::PhotoId{1}, doc, "Profile"));
    EXPECT_EQ(thumbnail(), plain);  // the identity table

    ok(s, "profile.deleteImported", {{"id", "lut:imported-look"}});
    // The same eight corners with each channel turned round: black gives white, red gives cyan,
    // and so on. Path and name stay as they were.
    write_text(dir / "look.cube", "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
    const auto again = ok(s, "profile.import", {{"paths", {(dir / "look.cube").string()}}});
    // The id has to be the same as before for the test to mean anything. The photo's edits are not
    // touched between the two thumbnails, so the table behind the id is the one thing that
    // changed.
    ASSERT_EQ(again["imported"][0]["id"], "lut:imported-look");
    const auto inverted = thumbnail();
    // Inverting takes a value v to 255 - v: a plain 118 should come back as about 137, the two
    // adding up to 255. The tolerance of 2 leaves room for rounding.
    EXPECT_NEAR(int{plain.g} + int{inverted.g}, 255, 2);
}

// ---- registering a library's profiles ----

TEST(LutRegisterAll, ReadableProfilesAreRegisteredOthersStayListed) {
    zorva_test::TempDir dir;
    write_text(dir / "good.cube", SMALL_CUBE);
    write_text(dir / "bad.cube", "nonsense");
    // With nobody writing to this pipe, a library that opened it for reading would hang while
    // opening.
    ASSERT_EQ(::mkfifo((dir / "fifo.cube").c_str(), 0600), 0);
    samples::LibraryDir library;
    // Written before the library is opened, because opening is what reads the list and registers
    // the tables. The four entries are a good table, one that can't be parsed, a pipe and a file
    // that isn't there.
    library.put("prefs.json", zorva::json::dump_text(json({{"lutProfiles",
                                     {{{"id", "lut:reg-good"}, {"name", "Good"}, {"group", "G"}, {"file", (dir / "good.cube").string()}},
                                      {{"id", "lut:reg-bad"}, {"name", "Bad"}, {"group", "G"}, {"file", (dir / "bad.cube").string()}},
                                      {{"id", "lut:reg-fifo"}, {"name", "Fifo"}, {"group", "G"}, {"file", (dir / "fifo.cube").string()}},
                                      {{"id", "lut:reg-gone"}, {"name", "Gone"}, {"group", "G"}, {"file", (dir / "gone.cube").string()}}}}})));
    Session s;
    library.open(s);
    // Entries whose file can't be read stay in the list, so they are still there when the list is
    // next saved.
    ASSERT_EQ(s.library.prefs.lut_profiles.size(), 4u);
    EXPECT_NE(s.library.luts->table("lut:reg-good"), nullptr);
    for (const char* id : {"lut:reg-bad", "lut:reg-fifo", "lut:reg-gone"})
        EXPECT_EQ(s.library.luts->table(id), nullptr) << id;
    // The other three leave no empty table behind in the set.
    EXPECT_EQ(s.library.luts->size(), 1u);
}

// ---- the shared pieces ----

TEST(Slug, Table) {
    // ASCII letters are lowered, each run of anything but ASCII letters and digits becomes one
    // dash, and dashes at the ends go. "  --Déjà vu!! 2  " becomes d, dash for é, j, dash for à
    // and the blank, vu, dash, 2. When nothing is left, the slug is "preset".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Film-Warm A", "film-warm-a"}, {"  --Déjà vu!! 2  ", "d-j-vu-2"}, {"", "preset"}, {"---", "preset"},
                 {"ABC123", "abc123"},           {"a__b", "a-b"}};
    for (const auto& c : cases) EXPECT_EQ(zorva::develop::presets::slug(c.in), c.out) << c.in;
}

TEST(GroupFromDir, Table) {
    // The path is read from its end, with either kind of slash. A component ending in .lmp, or
    // made up of general words and numbers, is passed over for the one before it: in "/a/Cinema
    // Pack/Presets" the last part says nothing, so the group is "Cinema Pack".
    const struct {
        const char* in;
        // None means that no component was left to name a group after, as for an empty path or
        // "Settings/Presets/2019".
        std::optional<std::string> out;
    } cases[] = {
        {"Film", "Film"},
        {"/a/Cinema Pack/Presets", "Cinema Pack"},
        {"C:\\Looks\\Teal & Orange\\user presets 2", "Teal & Orange"},
        {"Moody.lmp", std::nullopt},
        {"Pack/Moody.LMP/", "Pack"},
        {"version 2/new", std::nullopt},
        {"", std::nullopt},
        {"..", std::nullopt},
        {"Ünïcode", "Ünïcode"},
        {"Settings/Presets/2019", std::nullopt},
        {"My Looks/Settings", "My Looks"},
        {"Film-Pack.lmp", std::nullopt},
        {"D:\\Pictures\\Presets\\Moody", "Moody"},
        {"Moody/Lightroom Presets/User Presets", "Moody"},
        {"Adobe Camera Raw/LRTemplates for Classic CC", std::nullopt},
        {"Skylum Luminar Looks/Contents/Resources", std::nullopt},
        {"Zorva Presets (new format, versions 2 and 3)", std::nullopt},
        {"LIGHTROOM presets", std::nullopt},
        // Letters and digits of any script make words; only ASCII letters are lowered.
        {"プリセット", "プリセット"},
        {"presets·2020", std::nullopt},
        {"Presets ٢٠٢٠", "Presets ٢٠٢٠"},
        {"Ⅻ Presets", "Ⅻ Presets"},
        {"ＰＲＥＳＥＴＳ", "ＰＲＥＳＥＴＳ"},
        {"ÄDOBE", "ÄDOBE"},
    };
    for (const auto& c : cases) EXPECT_EQ(zorva::engine::preset_import::group_from_dir(c.in), c.out) << c.in;
}

TEST(ReadZip, Errors) {
    namespace pi = zorva::foreign;
    EXPECT_EQ(pi::read_zip("").error().message, "not a zip file");
    // Long enough to hold the 22 bytes of a zip's end record, but without its signature anywhere.
    EXPECT_EQ(pi::read_zip(std::string(100, 'x')).error().message, "not a zip file");
    // Lengths are given throughout, because a string made from a literal alone would stop at its
    // first zero byte.
    std::string end_only("PK\x05\x06", 4);
    // The rest of a 22-byte end record: the disk fields, then one entry in all, a directory of 16
    // bytes at offset 0, and no comment. At offset 0 stands this record itself, which is no
    // directory entry, so the archive is recognised but its directory is refused.
    end_only += std::string(6, '\0') + std::string("\x01\x00", 2) + std::string("\x10\x00\x00\x00", 4) +
                std::string("\x00\x00\x00\x00", 4) + std::string(2, '\0');
    EXPECT_EQ(pi::read_zip(end_only).error().message, "bad zip central directory");
}

TEST(ReadZip, ArchivesWrittenByPython) {
    PythonLuts files;
    namespace pi = zorva::foreign;
    // read_zip takes the archive's bytes, not its path.
    const auto pack = pi::read_zip(read_text(files / "Cinema Pack.zip"));
    ASSERT_TRUE(pack) << pack.error().message;
    std::vector<std::string> names;
    for (const auto& member : *pack) names.push_back(member.name);
    // "../../x.cube" and ".cube" start a component with a dot and are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Film/Warm/a.cube", "b.CUBE", "notes.txt"}));
    // Members that are no tables are kept and unpacked too; choosing among them is left to the
    // caller.
    EXPECT_EQ((*pack)[2].bytes, "not a LUT");
    // Here the member that is too large makes the whole read fail, where the import above skips it
    // and goes on with the others.
    EXPECT_EQ(pi::read_zip(read_text(files / "big.zip")).error().message, "huge.cube: unpacks to more than 256 MB, too much");
}

TEST(Walk, DepthAndEntryLimits) {
    zorva_test::TempDir dir;
    fs::path deep = dir.path();
    // File fN lies N folders down, one in each, so the number of files found tells how deep the
    // walk went.
    for (int level = 1; level <= 33; ++level) {
        deep /= "d";
        write_text(deep / ("f" + std::to_string(level)), "x");
    }
    namespace walk = zorva::engine::walk;
    // The filter accepts any file, so what is missing from the result was left out by the limits.
    const auto walked =
        walk::walk(dir.path(), std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {}, [](const fs::path&) { return true; });
    EXPECT_EQ(walked.files.size(), 31u);  // folders 32 and 33 levels down are not opened
    // The walk says that it left something out, so a caller can tell a cut-off list from a
    // complete one.
    EXPECT_TRUE(walked.truncated);
}

}  // namespace
