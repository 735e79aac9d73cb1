// A photographer's import from end to end, on libraries in temporary folders: a card-like tree
// of camera JPEGs, HEICs and DNGs with sidecars written by exiftool, copied into one library by
// day under new names, then moved into another; exiftool and cmp check the result.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exiftool_session.h"
#include "import_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::engine::Session;

// Builds a tree of ten sample photos with three sidecars, imports it three times and checks each
// report against the files on disk. make_tree lays out the tree, and the test then records the
// day, the SHA-256 and the sidecar text of each photo while the sources still exist. check_library
// uses those records to trace every imported photo back to its source by content. The runs depend
// on their order: the copy comes first, the repeated copy needs the library the first one filled,
// and the move comes last because it empties the tree.
std::string run_ok(const std::string& command) {
    const auto r = zorva_test::run(command, zorva_test::Stderr::dropped);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
    return r.output;
}

// The same of `exiftool <args>`, in the program's one exiftool: a start cost more than a read.
std::string exiftool_ok(const std::string& args) {
    // The result carries output and errors apart, and both go into the failure message, but
    // callers get the output alone, so a warning from exiftool can't end up in the JSON that
    // days_by_exiftool parses.
    const auto r = zorva_test::shared_exiftool().run(args);
    EXPECT_EQ(r.status, 0) << "exiftool " << args << "\n" << r.output << r.errors;
    return r.output;
}

// The day exiftool reads as the photo's DateTimeOriginal ("2008-05-30"); "undated" without one.
std::map<std::string, std::string> days_by_exiftool(const std::vector<fs::path>& files) {
    std::string args;
    // All files go into one command, each path quoted for the shell. The JSON answer is an array
    // with one object per file.
    for (const auto& f : files) args += " " + zorva_test::shell_quote(f);
    const auto out = zorva::json::parse_text(exiftool_ok("-j -DateTimeOriginal" + args));
    std::map<std::string, std::string> days;
    for (const auto& entry : out) {
        std::string day = "undated";
        if (entry.contains("DateTimeOriginal")) {
            // Exiftool prints "2008:05:30 16:29:49". The first ten characters are "2008:05:30",
            // and replacing positions 4 and 7 gives "2008-05-30", the form of the library's day
            // folders.
            day = entry["DateTimeOriginal"].get<std::string>().substr(0, 10);
            day[4] = day[7] = '-';
        }
        // SourceFile is the path as it was given on the command line, so the keys equal the
        // f.string() keys of the hash map and check_library can look up one with the other.
        days[entry["SourceFile"].get<std::string>()] = day;
    }
    return days;
}

// What one sidecar says. make_tree writes it with exiftool, and check_library expects the same
// values on the imported photo.
struct Sidecar {
    const char* photo;  // file name in the tree
    bool full_name;     // name.ext.xmp rather than name.xmp
    int rating;
    const char* label;
    std::vector<std::string> keywords;
};

// The second entry is named with the photo's extension and the other two without it, and the last
// one belongs to a raw file, so both namings and both kinds of photo are covered. Each label has
// to be spelled as zm::display_name returns it.
const Sidecar SIDECARS[] = {
    {"Canon_40D.jpg", false, 4, "Red", {"Trip", "Oslo"}},
    {"Nikon_D70.jpg", true, 2, "Blue", {"Harbour"}},
    {"cfa16.dng", false, 5, "Green", {"Raw"}},
};

// For Nikon_D70.jpg with full_name this is Nikon_D70.jpg.xmp, and for Canon_40D.jpg without it
// Canon_40D.xmp.
fs::path sidecar_path(const fs::path& photo, bool full_name) {
    return full_name ? fs::path(photo.string() + ".xmp") : fs::path(photo).replace_extension("xmp");
}

// The tree: two days' folders of JPEGs and HEICs, a folder of DNGs, the sidecars beside them.
// Files without a capture time get one, so that every photo has its day.
std::vector<fs::path> make_tree(const fs::path& root) {
    const fs::path data = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples";
    std::vector<fs::path> files;
    // Records the destination, not the sample, so the returned list names the files the import
    // will find. copy_file refuses an existing target, so two samples with one name in one folder
    // would throw here.
    const auto take = [&](const fs::path& from, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to);
        files.push_back(to);
    };
    for (const char* name : {"Canon_40D.jpg", "Nikon_D70.jpg", "Fujifilm_FinePix_E500.jpg", "Kodak_CX7530.jpg"})
        take(data / "jpg" / name, root / "day1" / name);
    for (const char* name : {"Pentax_K10D.jpg", "Sony_HDR-HC3.jpg"}) take(data / "jpg" / name, root / "day2" / name);
    take(data / "heic/IMG_5195.HEIC", root / "day2/phone/IMG_5195.HEIC");
    take(data / "heic/samplefilehub.heif", root / "day2/phone/samplefilehub.heif");
    // The DNGs are generated into a folder of their own and just the two wanted ones are copied
    // on, so whatever else the script writes stays out of the tree and out of the scanned count.
    const zorva_test::TempDir dngs;
    const auto made = zorva_test::run(zorva_test::PYTHON + std::string(" ") +
                                      zorva_test::shell_quote(fs::path(ZORVA_SOURCE_DIR) / "libs/raw/tests/py/make_dngs.py") +
                                      " " + zorva_test::shell_quote(dngs.path()));
    EXPECT_EQ(made.status, 0) << "make_dngs.py failed: install python3-tifffile (scripts/install-deps)\n" << made.output;
    for (const char* name : {"cfa16.dng", "linear_rgb.dng"}) take(dngs / name, root / "raw" / name);

    // This rewrites files in place, so hashes may be taken only after make_tree returns. Without
    // -overwrite_original exiftool would leave a backup named with the suffix _original beside
    // each photo it changed.
    for (const auto& [path, day] : days_by_exiftool(files))
        if (day == "undated") exiftool_ok("-q -overwrite_original -DateTimeOriginal='2020:02:02 10:00:00' " + zorva_test::shell_quote(path));
    for (const auto& s : SIDECARS) {
        // Each photo named in SIDECARS has to be among the files taken above, since the iterator
        // is dereferenced below without a test for the end.
        const auto photo = std::find_if(files.begin(), files.end(), [&](const fs::path& f) { return f.filename() == s.photo; });
        std::string tags = " -XMP-xmp:Rating=" + std::to_string(s.rating) + " -XMP-xmp:Label=" + s.label;
        // Subject is a list tag: one assignment per keyword makes exiftool write one list item
        // each, so Trip and Oslo become two keywords.
        for (const auto& k : s.keywords) tags += " -XMP-dc:Subject=" + k;
        // With -o and no input file exiftool creates the XMP file from the given tags alone.
        exiftool_ok("-q" + tags + " -o " + zorva_test::shell_quote(sidecar_path(*photo, s.full_name)));
    }
    return files;
}

// A session with a library open in its own temporary folder. Members are destroyed in reverse
// order, so the session goes before the folder its files lie in. The session is held by pointer so
// that a test can close it early; after that the reference s must not be used.
struct Library {
    zorva_test::TempDir dir;
    std::unique_ptr<Session> session = std::make_unique<Session>(Session().with_fs());
    Session& s = *session;
    Library() { EXPECT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir.path(), false)); }
};

std::set<std::string> keys_of(const json& report) {
    std::set<std::string> out;
    for (const auto& [key, value] : report.items()) out.insert(key);
    return out;
}

// sha256sum prints 64 hex digits, then the file name; the cut keeps the digits.
std::string sha_of(const fs::path& f) { return run_ok("sha256sum " + zorva_test::shell_quote(f)).substr(0, 64); }

// Each photo of the report lies in its day's folder, holds its source's bytes and carries
// what the sidecars said.
void check_library(const Session& s, const json& report, const std::vector<fs::path>& files,
                   const std::map<std::string, std::string>& days, const std::map<std::string, std::string>& shas,
                   const fs::path& originals, const std::regex& name) {
    // The ASSERT macros return from this function only, so after a failure here the calling test
    // still goes on. They also need the function to return void.
    ASSERT_EQ(report["imported"].size(), files.size()) << zorva::json::dump_text(report, 1);
    EXPECT_EQ(report["scanned"], files.size());
    EXPECT_EQ(report["sidecars"], std::size(SIDECARS));
    EXPECT_EQ(report["duplicates"], json::array());
    EXPECT_EQ(report["failed"], json::array());
    std::set<std::string> sources_seen;
    for (const auto& id : report["imported"]) {
        const auto* photo = s.library.catalog.find_photo(zm::PhotoId{id.get<std::uint64_t>()});
        ASSERT_TRUE(photo);
        // The source of an imported photo is a file at its new place in the library, not the path
        // it was scanned from.
        const fs::path path = photo->source.as_file()->path;
        SCOPED_TRACE(path.string());
        EXPECT_TRUE(std::regex_match(photo->file_name, name)) << photo->file_name;
        // The source whose bytes it holds.
        const auto source = std::find_if(shas.begin(), shas.end(), [&](const auto& e) { return e.second == sha_of(path); });
        ASSERT_NE(source, shas.end()) << "no source has the bytes of " << path;
        sources_seen.insert(source->first);
        // The day is the one exiftool read, so the expected folder doesn't rest on the engine's
        // own reading of the capture time.
        const std::string day = days.at(source->first);
        // A photo of 2020-02-02 is expected directly in Originals/2020/2020-02-02.
        EXPECT_EQ(path.parent_path(), originals / day.substr(0, 4) / day);
        const auto sidecar = std::find_if(std::begin(SIDECARS), std::end(SIDECARS),
                                          [&](const Sidecar& c) { return fs::path(source->first).filename() == c.photo; });
        if (sidecar != std::end(SIDECARS)) {
            EXPECT_EQ(photo->rating, sidecar->rating);
            ASSERT_TRUE(photo->label);
            EXPECT_EQ(zm::display_name(*photo->label), sidecar->label);
            for (const auto& k : sidecar->keywords)
                EXPECT_NE(std::find(photo->meta.keywords.begin(), photo->meta.keywords.end(), k), photo->meta.keywords.end()) << k;
        } else {
            // Photos without a sidecar must stay unrated, which would show a sidecar applied to
            // the wrong photo.
            EXPECT_EQ(photo->rating, 0);
        }
    }
    // Two imported photos with the bytes of one source would add a single entry, leaving the set
    // smaller than the file list. This works because no two samples share the same content.
    EXPECT_EQ(sources_seen.size(), files.size()) << "every source imported once";
    // The whole import is a single undo step, labelled "Add 10 Photos" for this tree.
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Add " + std::to_string(files.size()) + " Photos");
}

TEST(ImportStory, CopiedByDayThenMovedIntoAnotherLibrary) {
    zorva_test::require_tool("exiftool");
    zorva_test::require_tool("cmp");
    zorva_test::TempDir card;
    const auto files = make_tree(card.path());
    const auto days = days_by_exiftool(files);
    // Taken after make_tree, which still changes tags, and before any import, since the sources
    // are gone once the move has run.
    std::map<std::string, std::string> shas;
    for (const auto& f : files) shas[f.string()] = sha_of(f);
    std::map<std::string, std::string> sidecar_bytes;
    for (const auto& c : SIDECARS)
        for (const auto& f : files)
            if (f.filename() == c.photo) sidecar_bytes[f.string()] = zorva_test::read_text(sidecar_path(f, c.full_name));

    // Copied, by day, renamed.
    Library first;
    // A name such as 20200202_005.jpg fits the expected pattern: eight digits of date, a number
    // padded to three digits and the extension.
    const auto copied = first.s.execute("library.import", json{{"paths", {card.path().string()}}, {"mode", "copy"},
                                                                {"organize", "day"}, {"rename", "{date}_{seq:3}"}});
    ASSERT_TRUE(copied) << copied.error().message();
    // The lists that are empty are left out, but for those always written.
    EXPECT_EQ(keys_of(*copied), (std::set<std::string>{"duplicates", "failed", "imported", "scanned", "sidecars"}));
    check_library(first.s, *copied, files, days, shas, first.dir / "Originals", std::regex(R"(\d{8}_\d{3}\.\w+)"));
    for (const auto& f : files) EXPECT_EQ(sha_of(f), shas.at(f.string())) << "a copy leaves its source as it was";

    // The same tree again is all duplicates, by path of nothing and by content of everything.
    const auto again = first.s.execute("library.import", json{{"paths", {card.path().string()}}, {"mode", "copy"}});
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["imported"], json::array());
    EXPECT_EQ((*again)["duplicates"].size(), files.size());

    // Moved into a second library, by day, keeping the names.
    Library second;
    // The second library is empty, so the files the first one holds are no duplicates here. The
    // call gives no organize, yet check_library expects the same day folders, so these are the
    // default.
    const auto moved = second.s.execute("library.import", json{{"paths", {card.path().string()}}, {"mode", "move"}});
    ASSERT_TRUE(moved) << moved.error().message();
    check_library(second.s, *moved, files, days, shas, second.dir / "Originals", std::regex(R"(.+)"));
    ASSERT_EQ((*moved)["moved"].size(), files.size()) << zorva::json::dump_text(*moved, 1);
    EXPECT_EQ(keys_of(*moved), (std::set<std::string>{"duplicates", "failed", "imported", "moved", "scanned", "sidecars"}));
    for (const auto& m : (*moved)["moved"]) {
        const fs::path from = m["from"].get<std::string>(), to = m["to"].get<std::string>();
        SCOPED_TRACE(from.string());
        EXPECT_FALSE(fs::exists(from)) << "a finished move leaves nothing at the source";
        EXPECT_EQ(sha_of(to), shas.at(from.string()));
        EXPECT_EQ(to.filename(), from.filename());
        // Three of the ten photos had a sidecar. For the other seven the entry must lack the
        // sidecars key altogether rather than hold an empty list.
        const auto had = sidecar_bytes.find(from.string());
        if (had == sidecar_bytes.end()) {
            EXPECT_FALSE(m.contains("sidecars"));
            continue;
        }
        ASSERT_EQ(m["sidecars"].size(), 1u);
        const fs::path beside = m["sidecars"][0].get<std::string>();
        EXPECT_EQ(beside.parent_path(), to.parent_path()) << "the sidecar lies beside its photo";
        EXPECT_EQ(zorva_test::read_text(beside), had->second);
        // The new name tells which form the source sidecar had, as the move keeps names:
        // Nikon_D70.jpg.xmp ends with the photo's full name plus .xmp, Canon_40D.xmp does not. The
        // matching source path is then checked to be gone.
        const bool full_name = beside.filename().string().ends_with(to.filename().string() + ".xmp");
        EXPECT_FALSE(fs::exists(sidecar_path(from, full_name))) << "the moved sidecar is gone from the source";
    }
    // The second library saved its catalog before the originals went.
    std::map<std::uint64_t, std::string> paths;
    for (const auto& [id, photo] : second.s.library.catalog.photos()) paths[id.value] = photo->source.as_file()->path;
    // Closes the first session before another opens the same folder, so the paths read next come
    // from what was saved. From here on second.s refers to nothing; only second.dir is used.
    second.session.reset();
    Session reopened = Session().with_fs();
    ASSERT_TRUE(zorva::engine::LibraryFiles{reopened}.open_library(second.dir.path(), false));
    std::map<std::uint64_t, std::string> paths_again;
    for (const auto& [id, photo] : reopened.library.catalog.photos()) paths_again[id.value] = photo->source.as_file()->path;
    EXPECT_EQ(paths_again, paths);
}

}  // namespace
