// The rename commands on a shoot written by the test: the preview's exact names for each
// template, the rename on disk (find and sha256sum before, after and after undo), the step
// label, a preview that leaves the folder as it was, date directives beside Python's
// time.strftime, and the parameter checks.

#include <sys/stat.h>

#include <random>

#include <fmt/format.h>

#include "engine_samples.h"
#include "python_ref.h"
#include "rename_shoot.h"
#include "zorva/naming/tokens.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/library/opening.h"

namespace rename_commands {
namespace {

using namespace rename_shoot;
using nlohmann::json;

// A sidecar after the rename, and the one it came from.
struct MovedSidecar {
    const char* to;
    // Looked up among the hashes taken before the rename, so it must name a file of the untouched
    // shoot. The same source may stand behind two targets, as when one sidecar is copied for a
    // pair.
    const char* from;
};

// One template run over the whole shoot. `to` is read by index beside PLAN_IDS and FROM, so it
// needs ten entries in their order; a shorter list would be read past its end.
struct TemplateCase {
    const char* name_template;
    std::uint64_t start;
    std::vector<const char*> to;  // one per plan row: ids 1, 2, 3, 5, 6, 7, 8, 9, 10, 11
    // The complete set of sidecars expected afterwards, those that stay put included, because the
    // folder is compared as a whole and an unlisted file fails the test.
    std::vector<MovedSidecar> sidecars;
    std::size_t renamed;  // photo records changed, the virtual copy included
};

// Id 4 is absent: it is the virtual copy of photo 3 and shares its file, so it gets no row of its
// own. Id 5 is a demo photo, which has a row but no file on disk.
const std::vector<std::uint64_t> PLAN_IDS = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
// Current names, in the order of PLAN_IDS. They mix extension case, spaces, non-ASCII letters and
// a raw + JPG pair on one stem, and the extension has to come through a rename as it was written.
const std::vector<const char*> FROM = {"IMG_0001.CR3", "IMG_0001.JPG", "IMG_0002.JPG", "BN01221.JPG",
                                       "DSC_0005.JPG", "IMG_0005.JPG", "Canon EOS R5_0008.JPG",
                                       "\u00d1and\u00fa \u00c9t\u00e9.jpg", "MiXeD_Case.Jpg", "NoTime_0011.png"};
// Covers the sidecar forms the shoot uses: on the stem (IMG_0001.xmp), on the full file name
// (IMG_0005.JPG.xmp) and with an upper-case extension. Each form must survive the rename.
// IMG_0001.xmp serves both photos of its pair, so it is listed once.
const std::vector<MovedSidecar> UNMOVED = {{"IMG_0001.xmp", "IMG_0001.xmp"},
                                           {"IMG_0002.xmp", "IMG_0002.xmp"},
                                           {"IMG_0005.JPG.xmp", "IMG_0005.JPG.xmp"},
                                           {"\u00d1and\u00fa \u00c9t\u00e9.xmp", "\u00d1and\u00fa \u00c9t\u00e9.xmp"},
                                           {"MiXeD_Case.XMP", "MiXeD_Case.XMP"}};

// The expected names are written out by hand rather than computed, so the templates are checked
// against something other than the code that expands them.
std::vector<TemplateCase> template_cases() {
    std::vector<TemplateCase> out;
    // None of the templates in this loop uses {seq}, so the two start values must give the same
    // names.
    for (const std::uint64_t start : {1, 42}) {
        out.push_back({"{date}_{name}",
                       start,
                       {"20260114_IMG_0001.CR3", "20260114_IMG_0001.JPG", "20260114_IMG_0002.JPG",
                        "20260201_BN01221.JPG", "20260115_DSC_0005.JPG", "20260115_IMG_0005.JPG",
                        "20260115_Canon EOS R5_0008.JPG", "20260301_\u00d1and\u00fa \u00c9t\u00e9.jpg",
                        "20260302_MiXeD_Case.Jpg", "20260405_NoTime_0011.png"},
                       {{"20260114_IMG_0001.xmp", "IMG_0001.xmp"},
                        {"20260114_IMG_0002.xmp", "IMG_0002.xmp"},
                        {"20260115_IMG_0005.JPG.xmp", "IMG_0005.JPG.xmp"},
                        {"20260301_\u00d1and\u00fa \u00c9t\u00e9.xmp", "\u00d1and\u00fa \u00c9t\u00e9.xmp"},
                        {"20260302_MiXeD_Case.XMP", "MiXeD_Case.XMP"}},
                       11});
        // Photos 6 and 7 were both captured at 09:00:00, so the second gets "-1", and its
        // full-name sidecar follows to 20260115_090000-1.JPG.xmp. The pair IMG_0001 keeps one stem
        // without a suffix, since its extensions differ.
        out.push_back({"{date:%Y%m%d_%H%M%S}",
                       start,
                       {"20260114_055848.CR3", "20260114_055848.JPG", "20260114_061000.JPG", "20260201_120000.JPG",
                        "20260115_090000.JPG", "20260115_090000-1.JPG", "20260115_100000.JPG", "20260301_183005.jpg",
                        "20260302_070809.Jpg", "20260405_102030.png"},
                       {{"20260114_055848.xmp", "IMG_0001.xmp"},
                        {"20260114_061000.xmp", "IMG_0002.xmp"},
                        {"20260115_090000-1.JPG.xmp", "IMG_0005.JPG.xmp"},
                        {"20260301_183005.xmp", "\u00d1and\u00fa \u00c9t\u00e9.xmp"},
                        {"20260302_070809.XMP", "MiXeD_Case.XMP"}},
                       11});
        // The token name is accepted with a capital, and dots in the result are not mistaken for
        // an extension: the sidecar of 14.01.2026.CR3 is 14.01.2026.xmp. Photos 6, 7 and 8 share a
        // day, which takes the suffix up to "-2".
        out.push_back({"{Date:%d.%m.%Y}",
                       start,
                       {"14.01.2026.CR3", "14.01.2026.JPG", "14.01.2026-1.JPG", "01.02.2026.JPG", "15.01.2026.JPG",
                        "15.01.2026-1.JPG", "15.01.2026-2.JPG", "01.03.2026.jpg", "02.03.2026.Jpg", "05.04.2026.png"},
                       {{"14.01.2026.xmp", "IMG_0001.xmp"},
                        {"14.01.2026-1.xmp", "IMG_0002.xmp"},
                        {"15.01.2026-1.JPG.xmp", "IMG_0005.JPG.xmp"},
                        {"01.03.2026.xmp", "\u00d1and\u00fa \u00c9t\u00e9.xmp"},
                        {"02.03.2026.XMP", "MiXeD_Case.XMP"}},
                       11});
        // A missing camera or number leaves its place empty, down to "_.Jpg" when both are
        // missing. Photo 8 already bears the name it would get, "Canon EOS R5_0008.JPG", so it is
        // not counted: 10 records change instead of 11.
        out.push_back({"{camera}_{num}",
                       start,
                       {"Canon EOS R5_0001.CR3", "Canon EOS R5_0001.JPG", "Canon EOS R5_0002.JPG", "_01221.JPG",
                        "Canon EOS R5_0005.JPG", "Canon EOS R5_0005-1.JPG", "Canon EOS R5_0008.JPG",
                        "FUJIFILM X-T5_.jpg", "_.Jpg", "NIKON Z 6_0011.png"},
                       {{"Canon EOS R5_0001.xmp", "IMG_0001.xmp"},
                        {"Canon EOS R5_0002.xmp", "IMG_0002.xmp"},
                        {"Canon EOS R5_0005-1.JPG.xmp", "IMG_0005.JPG.xmp"},
                        {"FUJIFILM X-T5_.xmp", "\u00d1and\u00fa \u00c9t\u00e9.xmp"},
                        {"_.XMP", "MiXeD_Case.XMP"}},
                       10});
        out.push_back({"{name}", start, FROM, UNMOVED, 0});
        // An empty template behaves like {name}: the plan still has its ten rows, but nothing
        // moves and no record changes.
        out.push_back({"", start, FROM, UNMOVED, 0});
    }
    // The pair no longer shares a stem: each photo takes the sidecar's bytes along.
    out.push_back({"Trip-{seq:3}",
                   1,
                   {"Trip-001.CR3", "Trip-002.JPG", "Trip-003.JPG", "Trip-004.JPG", "Trip-005.JPG", "Trip-006.JPG",
                    "Trip-007.JPG", "Trip-008.jpg", "Trip-009.Jpg", "Trip-010.png"},
                   {{"Trip-001.xmp", "IMG_0001.xmp"},
                    {"Trip-002.xmp", "IMG_0001.xmp"},
                    {"Trip-003.xmp", "IMG_0002.xmp"},
                    {"Trip-006.JPG.xmp", "IMG_0005.JPG.xmp"},
                    {"Trip-008.xmp", "\u00d1and\u00fa \u00c9t\u00e9.xmp"},
                    {"Trip-009.XMP", "MiXeD_Case.XMP"}},
                   11});
    // The same split of the pair, numbered from 42. The demo photo uses up a number although it
    // has no file (Trip-045), so the tenth row ends at 42 + 9 = 51.
    out.push_back({"Trip-{seq:3}",
                   42,
                   {"Trip-042.CR3", "Trip-043.JPG", "Trip-044.JPG", "Trip-045.JPG", "Trip-046.JPG", "Trip-047.JPG",
                    "Trip-048.JPG", "Trip-049.jpg", "Trip-050.Jpg", "Trip-051.png"},
                   {{"Trip-042.xmp", "IMG_0001.xmp"},
                    {"Trip-043.xmp", "IMG_0001.xmp"},
                    {"Trip-044.xmp", "IMG_0002.xmp"},
                    {"Trip-047.JPG.xmp", "IMG_0005.JPG.xmp"},
                    {"Trip-049.xmp", "\u00d1and\u00fa \u00c9t\u00e9.xmp"},
                    {"Trip-050.XMP", "MiXeD_Case.XMP"}},
                   11});
    return out;
}

// A library on disk holding the shoot.
struct ShootLibrary {
    // Declared before `folder`, whose initializer uses it, and before the session, which is
    // therefore destroyed while the directory still exists.
    zorva_test::TempDir tmp;
    // A sibling of the "Library" folder, so hashing the shoot never picks up the library's own
    // files.
    fs::path folder = tmp / "Shoot";
    Session s;
    ShootLibrary() {
        // The library is opened before the shoot is made, so that the photos are added to the
        // library on disk and not to the session's initial one.
        const auto opened = zorva::engine::LibraryFiles{s}.open_library(tmp / "Library", false);
        EXPECT_TRUE(opened) << opened.error().message();
        make_shoot(s, folder);
        // The commands ask for a selection even when they are given ids.
        for (const auto& p : shoot_photos()) s.library.view.selection.push_back(zm::PhotoId{p.id});
    }
    // The start is passed for every template, including those without {seq}. The ids are given
    // explicitly, so the selection made above only serves to make the commands available.
    json params(const char* name_template, std::uint64_t start) const {
        return {{"template", name_template}, {"start", start}, {"ids", shoot_ids()}};
    }
};

// Runs preview, rename and undo in turn for each template, comparing names and hashes of the whole
// folder after each step. The hashes taken at the start are the reference for all three.
TEST(RenameCommands, PreviewThenRenameGiveThePlannedNamesAndUndoRestoresEveryByte) {
    zorva_test::require_tool("sha256sum");
    for (const auto& c : template_cases()) {
        const std::string where = std::string("template \"") + c.name_template + "\" from " + std::to_string(c.start);
        // A new library per template, so that names left by one case can't cause "-1" suffixes in
        // the next.
        ShootLibrary lib;
        const auto before = hashes(lib.folder);
        // Nine photo files and five sidecars. The demo photo and the virtual copy add no files,
        // and a wrong count here would make the later comparisons meaningless.
        ASSERT_EQ(before.size(), 14u) << where;

        const auto preview = lib.s.execute("photo.renamePreview", lib.params(c.name_template, c.start));
        ASSERT_TRUE(preview) << where << ": " << preview.error().message();
        ASSERT_EQ(preview->size(), PLAN_IDS.size()) << where << ": the virtual copy's file is planned once";
        for (std::size_t i = 0; i < PLAN_IDS.size(); ++i) {
            const json& row = (*preview)[i];
            SCOPED_TRACE(where + ", row " + std::to_string(i));
            EXPECT_EQ(row["id"], PLAN_IDS[i]);
            EXPECT_EQ(row["from"], FROM[i]);
            EXPECT_EQ(row["to"], c.to[i]);
            // The names are checked above even for the demo photo; only the path checks below are
            // skipped, as there is no file to point to.
            if (PLAN_IDS[i] == 5) {
                EXPECT_FALSE(row.contains("from_path") || row.contains("to_path")) << "a demo photo has no paths";
                continue;
            }
            EXPECT_EQ(row["from_path"], (lib.folder / FROM[i]).string());
            EXPECT_EQ(row["to_path"], (lib.folder / c.to[i]).string());
        }
        EXPECT_EQ(hashes(lib.folder), before) << where << ": the preview changed the folder";

        const auto done = lib.s.execute("photo.rename", lib.params(c.name_template, c.start));
        ASSERT_TRUE(done) << where << ": " << done.error().message();
        EXPECT_EQ((*done)["renamed"], c.renamed) << where;
        // The rename makes its own plan, and it must match what the user was shown, row for row
        // and paths included.
        EXPECT_EQ((*done)["plan"], *preview) << where;

        // Exactly the planned names and moved sidecars, each with the bytes it came from.
        const auto after = hashes(lib.folder);
        // Built from the old hashes under the new names. For "Trip-{seq:3}" that makes 15 files
        // from 14, because IMG_0001.xmp is expected twice, as Trip-001.xmp and Trip-002.xmp.
        std::map<std::string, std::string> want;
        // The demo photo has no hash in `before`, so looking it up with `at` would throw.
        for (std::size_t i = 0; i < PLAN_IDS.size(); ++i)
            if (PLAN_IDS[i] != 5) want[c.to[i]] = before.at(FROM[i]);
        for (const auto& m : c.sidecars) want[m.to] = before.at(m.from);
        // Comparing whole maps also catches an old name left behind or a stray temporary file,
        // which checking only the planned names would miss.
        EXPECT_EQ(after, want) << where;
        // Walks the catalog and not the plan, so the virtual copy is checked too: it must follow
        // its master's file to the new name.
        for (const auto& [id, photo] : lib.s.library.catalog.photos()) {
            const auto* file = photo->source.as_file();
            if (!file) continue;
            const auto name = fs::path(file->path).filename().string();
            EXPECT_EQ(photo->file_name, name) << where << ": photo " << id.value;
            EXPECT_TRUE(after.contains(name)) << where << ": photo " << id.value << " points at " << file->path;
        }

        // With nothing renamed there is no step, so the undo checks below don't apply.
        if (c.renamed == 0) {
            EXPECT_TRUE(lib.s.library.stacks.undo.empty()) << where << ": no step for unchanged names";
            continue;
        }
        const auto undone = lib.s.execute("edit.undo", json::object());
        ASSERT_TRUE(undone) << where << ": " << undone.error().message();
        // The count is of records, not files: 11 covers the ten rows and the virtual copy. It is
        // 10 or 11 whenever this line is reached, hence the fixed plural.
        EXPECT_EQ((*undone)["undone"], "Rename " + std::to_string(c.renamed) + " Photos") << where;
        // For a split pair this also means that the second copy of the sidecar is gone again: 15
        // files go back to 14.
        EXPECT_EQ(hashes(lib.folder), before) << where << ": undo left the folder changed";
        // Undo has to restore the catalog as well as the disk, including the records of the demo
        // photo and the virtual copy.
        for (const auto& p : shoot_photos())
            EXPECT_EQ(lib.s.library.catalog.find_photo(zm::PhotoId{p.id})->file_name, p.file) << where;
    }
}

TEST(RenameCommands, StepLabelCountsEveryPhotoRecordOfTheRenamedFiles) {
    struct Case {
        std::vector<std::uint64_t> ids;
        std::size_t renamed;
        const char* label;
    };
    const Case cases[] = {
        {{3, 4}, 2, "Rename 2 Photos"},  // a master and its virtual copy: one file
        {{4}, 2, "Rename 2 Photos"},     // the copy alone still renames its master's file
        {{6}, 1, "Rename 1 Photo"},
    };
    for (const auto& c : cases) {
        ShootLibrary lib;
        const auto before = hashes(lib.folder);
        // The template has no token, so two files would collide on it. A single plan row below
        // confirms that a master and its copy are treated as one file.
        const auto done = lib.s.execute("photo.rename", {{"template", "Picked"}, {"ids", c.ids}});
        ASSERT_TRUE(done) << c.label << ": " << done.error().message();
        EXPECT_EQ((*done)["renamed"], c.renamed) << c.label;
        EXPECT_EQ((*done)["plan"].size(), 1u) << c.label;
        // Asserted, not just expected, because `back()` on an empty stack is undefined.
        ASSERT_EQ(lib.s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(lib.s.library.stacks.undo.back().label, c.label);
        const auto undone = lib.s.execute("edit.undo", json::object());
        ASSERT_TRUE(undone) << undone.error().message();
        EXPECT_EQ(hashes(lib.folder), before) << c.label;
    }
}

// Nanoseconds are kept so that a write within the same second as the first reading still shows.
struct Stamp {
    std::int64_t seconds, nanos;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Notes the folder itself besides its direct entries: creating, removing or renaming an entry
// changes the folder's own time, so even a file that was made and deleted again leaves a trace.
// Entries deeper down are not visited.
std::map<std::string, Stamp> modification_times(const fs::path& folder) {
    std::map<std::string, Stamp> out;
    const auto note = [&](const fs::path& p) {
        struct stat st {};
        // `lstat` reads a symbolic link itself, not its target. If the call fails, the test fails
        // and the zeroed stamp is recorded.
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        out[p.string()] = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    };
    note(folder);
    for (const auto& entry : fs::directory_iterator(folder)) note(entry.path());
    return out;
}

TEST(RenameCommands, PreviewLeavesTheListingAndModificationTimesAsTheyWere) {
    ShootLibrary lib;
    ASSERT_TRUE(zorva::engine::LibraryFiles{lib.s}.persist());  // the shoot's photos written first: only the preview is watched
    const auto listing = hashes(lib.folder);
    const auto times = modification_times(lib.folder);
    const auto library_times = modification_times(lib.tmp / "Library");
    // All previews run in one library and the times are compared once at the end, so a change made
    // by any of them shows.
    for (const auto& c : template_cases()) {
        const auto preview = lib.s.execute("photo.renamePreview", lib.params(c.name_template, c.start));
        ASSERT_TRUE(preview) << preview.error().message();
    }
    EXPECT_EQ(names_of(hashes(lib.folder)), names_of(listing));
    EXPECT_EQ(modification_times(lib.folder), times);
    EXPECT_EQ(modification_times(lib.tmp / "Library"), library_times) << "the preview wrote to the library";
    EXPECT_TRUE(lib.s.library.stacks.undo.empty());
}

// Well-formed capture times across two centuries, each with a set of directive formats, beside
// Python's time.strftime of the same time.
TEST(RenameCommands, DateDirectivesAgreeWithPythonStrftime) {
    // "%%" must come out as a single percent sign, and the plain text around the directives must
    // pass through unchanged.
    const char* formats[] = {"%Y%m%d_%H%M%S", "%y-%m-%d %H.%M.%S", "%d.%m.%Y", "%Y", "%H%M", "100%% %Y-%m",
                             "%S%M%H%d%m%y"};
    // The fixed seed makes a failing time come up again on the next run.
    std::mt19937 rng(20261229);
    std::vector<std::string> times;
    for (int i = 0; i < 40; ++i) {
        const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
        // Days stop at 28 so that each month has them; the leap day is added by hand below.
        times.push_back(fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", pick(1900, 2099), pick(1, 12), pick(1, 28),
                                    pick(0, 23), pick(0, 59), pick(0, 59)));
    }
    // 2000 is a leap year because it is divisible by 400, and the random times can't reach the
    // 29th.
    times.push_back("2000-02-29T00:00:00");
    times.push_back("1999-12-31T23:59:59");

    // All pairs go to one Python process: 42 times by 7 formats, 294 answers. The single quotes
    // keep formats with spaces in one argument. The order, times outside and formats inside, must
    // match the reading loop below.
    std::string args;
    for (const auto& t : times)
        for (const char* f : formats) args += " '" + t + "' '" + f + "'";
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/strftime_ref.py", args, out));
    std::istringstream lines(out);

    Session s;
    for (std::size_t i = 0; i < times.size(); ++i) {
        auto p = samples::photo(i + 1);
        p.source = zm::Source::demo(1);
        p.captured = times[i];
        samples::add(s, std::move(p));
    }
    // One selected photo is enough to make the command available; the id in the parameters picks
    // the photo that is previewed.
    s.library.view.selection = {zm::PhotoId{1}};
    for (std::size_t i = 0; i < times.size(); ++i) {
        for (const char* f : formats) {
            std::string want;
            ASSERT_TRUE(std::getline(lines, want)) << "python gave too few lines";
            // One photo per preview, because formats such as "%Y" give many photos the same name
            // and a shared plan would add suffixes that Python's answer lacks.
            const auto r = s.execute("photo.renamePreview",
                                     {{"template", std::string("{date:") + f + "}"}, {"ids", json::array({i + 1})}});
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ((*r)[0]["to"], want + ".jpg") << times[i] << " with " << f;
        }
    }
}

// 2^64 - 1, kept as text for use both in JSON and in the expected names. A double would round it
// to 2^64, so it must stay an integer all the way.
const std::string U64_MAX = "18446744073709551615";

// Previews of "T{seq}" for the demo photos 1 and 2 (no disk is asked).
struct ParamSession {
    Session s;
    ParamSession() {
        // Demo photos let "photo.rename" run without files on disk; only the names in the catalog
        // change.
        for (std::uint64_t id : {1, 2}) {
            auto p = samples::photo(id);
            p.source = zm::Source::demo(static_cast<std::uint32_t>(id));
            samples::add(s, std::move(p));
        }
        s.library.view.selection = {zm::PhotoId{1}};
    }
};

// A start that is not a whole number from zero up is ignored in favour of 1, not refused. A valid
// one is refused only if the last number would overflow: two photos from 2^64 - 1 would need 2^64.
TEST(RenameCommands, StartNumbersFromOneUnlessAWholeNumberFromZeroAndTheLastFits) {
    struct Case {
        const char* what;
        json start;  // null: not given
        std::vector<std::uint64_t> ids;
        // Empty names mean a refusal only when ids were given. With no ids there is no last number
        // to overflow, so even the largest start succeeds with an empty plan, and the selected
        // photo is not used in place of the empty list.
        std::vector<std::string> names;  // empty: refused as out of range
    };
    const Case cases[] = {
        {"absent", nullptr, {1}, {"T1.jpg"}},
        {"negative", -3, {1}, {"T1.jpg"}},
        {"fractional", 2.5, {1, 2}, {"T1.jpg", "T2.jpg"}},
        {"a string", "7", {1}, {"T1.jpg"}},
        {"a boolean", true, {1}, {"T1.jpg"}},
        {"zero", 0, {1, 2}, {"T0.jpg", "T1.jpg"}},
        {"seven", 7, {1, 2}, {"T7.jpg", "T8.jpg"}},
        {"the largest, one photo", zorva::json::parse_text(U64_MAX), {1}, {"T" + U64_MAX + ".jpg"}},
        {"one below, two photos", zorva::json::parse_text("18446744073709551614"), {1, 2},
         {"T18446744073709551614.jpg", "T" + U64_MAX + ".jpg"}},
        {"the largest, two photos", zorva::json::parse_text(U64_MAX), {1, 2}, {}},
        {"no photos named", zorva::json::parse_text(U64_MAX), {}, {}},
    };
    for (const auto& c : cases) {
        for (const char* command : {"photo.renamePreview", "photo.rename"}) {
            // A new session per command, since a successful rename changes the names the next case
            // starts from.
            ParamSession p;
            json params = {{"template", "T{seq}"}, {"ids", c.ids}};
            if (!c.start.is_null()) params["start"] = c.start;
            const auto r = p.s.execute(command, params);
            const std::string where = std::string(command) + " with start " + c.what;
            if (c.names.empty() && !c.ids.empty()) {
                ASSERT_FALSE(r) << where;
                EXPECT_EQ(r.error().message(), std::string("invalid parameters for `") + command + "`: start out of range")
                    << where;
                // The range is checked before anything is renamed, so the first photo keeps its
                // name even though its own number would fit.
                EXPECT_EQ(p.s.library.catalog.find_photo(zm::PhotoId{1})->file_name, "1.jpg") << where;
                continue;
            }
            ASSERT_TRUE(r) << where << ": " << r.error().message();
            // The preview answers with the bare list of rows, the rename with an object that holds
            // the same list under "plan".
            const json& plans = std::string(command) == "photo.rename" ? (*r)["plan"] : *r;
            ASSERT_EQ(plans.size(), c.names.size()) << where;
            for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(plans[i]["to"], c.names[i]) << where;
        }
    }
}

TEST(RenameCommands, RefusesAMissingTemplateBadIdsAndAnEmptySelection) {
    struct Case {
        const char* what;
        json params;
        bool select;  // photo 1 selected
        std::string message;  // after "invalid parameters for `{command}`: " unless it starts with "command"
    };
    // The template is checked before the ids, as the case with both wrong shows. Single ids are
    // written with `json::array` because nlohmann may read a one-element brace list as the bare
    // number. Giving ids does not make up for an empty selection.
    const Case cases[] = {
        {"no template", {{"ids", json::array({1})}}, true, "missing `template`"},
        {"a number as template", {{"template", 5}}, true, "missing `template`"},
        {"a null template", {{"template", nullptr}}, true, "missing `template`"},
        {"no template and bad ids", {{"ids", {1, -2}}}, true, "missing `template`"},
        {"bad ids", {{"template", "{name}"}, {"ids", {1, -2}}}, true, "`ids` must be photo ids (whole numbers)"},
        {"a fractional id", {{"template", "{name}"}, {"id", 1.5}}, true, "`id` must be photo ids (whole numbers)"},
        {"nothing selected", {{"template", "{name}"}}, false,
         "command `{}` is not available right now: no photos selected"},
        {"ids but nothing selected", {{"template", "{name}"}, {"ids", json::array({1})}}, false,
         "command `{}` is not available right now: no photos selected"},
    };
    for (const auto& c : cases) {
        for (const std::string command : {"photo.renamePreview", "photo.rename"}) {
            ParamSession p;
            if (!c.select) p.s.library.view.selection.clear();
            const auto r = p.s.execute(command, c.params);
            const std::string where = command + ": " + c.what;
            ASSERT_FALSE(r) << where;
            std::string want;
            if (c.message.starts_with("command")) {
                // Availability messages name the command in the middle, so the text is a format
                // string known only at run time; parameter errors share the prefix added below.
                want = fmt::format(fmt::runtime(c.message), command);
            } else {
                want = "invalid parameters for `" + command + "`: " + c.message;
            }
            EXPECT_EQ(r.error().message(), want) << where;
            EXPECT_TRUE(p.s.library.stacks.undo.empty()) << where;
        }
    }
}

// The help depends on neither parameters nor selection, so wrong types, an unknown id and a null
// must all give the same answer and no error.
TEST(RenameCommands, TokenHelpAnswersTheSameWhateverItIsGivenAndWithNothingSelected) {
    ParamSession p;
    p.s.library.view.selection.clear();
    const json help = zorva::naming::token_help_json();
    ASSERT_EQ(help["sample"], "IMG_0042.CR3, captured 2026-01-14 05:58:48");
    ASSERT_EQ(help["tokens"].size(), 14u);
    for (const json& params : {json::object(), json(nullptr), json::array({1, 2}), json{{"template", 5}},
                               json{{"ids", {1, -2}}}, json{{"ids", json::array({99})}, {"start", "x"}}}) {
        const auto r = p.s.execute("photo.renameTokens", params);
        ASSERT_TRUE(r) << zorva::json::dump_text(params) << ": " << r.error().message();
        EXPECT_EQ(*r, help) << zorva::json::dump_text(params);
    }
}

}  // namespace
}  // namespace rename_commands
