// Edit copies for another program: what libtiff, exiftool and ImageMagick read in the copy,
// the stack and selection it ends in, the refusals that write nothing, names taken before
// and during the write, and runs that fail half way. The photos' own files never change.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "exiftool_session.h"
#include "export_photos.h"
#include "library_commands.h"
#include "shared_tools.h"
#include "zorva/catalog/catalog.h"
#include "zorva/color/matrix.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace edit_copies {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zi = zorva::engine::import;
namespace conv = zorva::engine::cmd::convert;
namespace ex = zorva::engine::export_;
using Json = nlohmann::json;
using library_cmds::message_of;
using zorva::engine::EngineError;
using zorva::engine::Session;
using zorva_test::TempDir;

// The samples are only copied from here. The tests work on the copies, so the shared files stay as
// they are.
const fs::path JPEGS = export_photos::data("exif-samples/jpg");

// Adds each file as the import would, probed; `fail_at` makes that run (1-based) fail.
struct Adding {
    // Counts every call, the failing one included. The count is raised before it is compared and
    // so starts at 1, which is why a fail_at of 0 never fails.
    int runs = 0;
    int fail_at = 0;
};

// Replaces the session's import with one that adds photos straight to the catalog. The test and
// the function share the counter, so a test can set fail_at after this call and read runs at the
// end.
std::shared_ptr<Adding> install_import(Session& s) {
    auto adding = std::make_shared<Adding>();
    auto engine = std::make_shared<zi::ImportEngine>();
    engine->import_with = [adding](Session& x, std::span<const std::string> paths,
                                   const zi::ImportOptions&) -> std::expected<zi::ImportReport, EngineError> {
        if (++adding->runs == adding->fail_at)
            return std::unexpected(EngineError::failed("import: the disk went away", zorva::base::ErrorKind::Io));
        zi::ImportReport report;
        report.scanned = paths.size();
        for (const auto& path : paths) {
            // next_photo only reads the number that comes next; alloc_photo_id takes it. The
            // record gets its final id from the second.
            auto photo = export_photos::photo_of(x, x.library.catalog.next_photo(), path);
            photo.id = x.library.catalog.alloc_photo_id();
            // Kept aside because the photo is moved into the commit.
            const auto id = photo.id;
            // Each path is committed by itself, so it becomes an undo step labelled "Import",
            // which the tests count.
            if (auto done = x.commit("Import", zo::AddPhoto{std::move(photo)}); !done)
                return std::unexpected(done.error());
            report.imported.push_back(id);
        }
        return report;
    };
    s.import_engine = engine;
    return adding;
}

// The key is the bare file name, so the files in one list need different names even if their
// folders differ.
std::map<std::string, std::string> sums_of(const std::vector<fs::path>& files) {
    std::map<std::string, std::string> out;
    for (const auto& f : files) {
        const auto r = zorva_test::run("sha256sum " + zorva_test::shell_quote(f), zorva_test::Stderr::dropped);
        // sha256sum prints 64 hex digits before the name. A file that is gone gets a mark of its
        // own instead of being left out, so a deleted original shows up as a difference.
        out[f.filename().string()] = r.status == 0 ? r.output.substr(0, 64) : "(unreadable)";
    }
    return out;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// A failing tool marks the test as failed but still gives back its output, since a fatal assertion
// cannot be used in a function that returns a value. The error stream is dropped so that warnings
// do not mix with the text compared.
std::string tool(const std::string& command) {
    const auto r = zorva_test::run(command, zorva_test::Stderr::dropped);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
    return r.output;
}

// The same of `exiftool <args>`, in the program's one exiftool: a start cost more than a read.
std::string exiftool_reads(const std::string& args) {
    const auto r = zorva_test::shared_exiftool().run(args);
    EXPECT_EQ(r.status, 0) << "exiftool " << args << "\n" << r.output << r.errors;
    return r.output;
}

// Photos copied from the camera JPEGs into a folder of their own, each with a sidecar beside
// it, and the files' sums taken before anything runs.
class EditCopies : public ::testing::Test {
protected:
    void SetUp() override {
        zorva_test::require_tool("sha256sum");
        adding = install_import(s);
    }
    // Runs after every test of the fixture, including those that expect a refusal.
    void TearDown() override { EXPECT_EQ(sums_of(kept), sums_before) << "a photo's file or sidecar changed"; }

    // Returns the new photo's id. The photo is added without an undo step, so the steps counted in
    // the tests come from the command.
    std::uint64_t add_jpeg(const std::string& name) {
        const fs::path file = dir / name;
        fs::copy_file(JPEGS / name, file);
        const fs::path sidecar = dir / (file.stem().string() + ".xmp");
        zorva_test::write_text(sidecar, "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
        const std::uint64_t id = s.library.catalog.next_photo();
        auto photo = export_photos::photo_of(s, id, file);
        photo.id = s.library.catalog.alloc_photo_id();
        samples::add(s, photo);
        keep(file);
        keep(sidecar);
        return photo.id.value;
    }
    // Takes the sums of the whole list afresh, so the state compared at the end is the one at the
    // latest call.
    void keep(const fs::path& file) {
        kept.push_back(file);
        sums_before = sums_of(kept);
    }
    // The first of the selected photos becomes the active one, so the list must not be empty. The
    // test without a selection calls select_ids itself.
    zorva::engine::cmd::Outcome edit(std::vector<std::uint64_t> selected, Json params) {
        library_cmds::select_ids(s, selected, selected.front());
        return s.execute("photo.editExternal", std::move(params));
    }
    const zm::Photo* photo(std::uint64_t id) const { return s.library.catalog.find_photo(zm::PhotoId{id}); }

    // The folder is declared before the session, which is therefore destroyed first.
    TempDir dir;
    Session s = Session().with_fs();
    std::shared_ptr<Adding> adding;
    std::vector<fs::path> kept;
    std::map<std::string, std::string> sums_before;
};

TEST_F(EditCopies, ATiffBesideTheJpegStackedOnItAndSelected) {
    const auto id = add_jpeg("Canon_40D.jpg");
    const auto r = edit({id}, Json::object());
    ASSERT_TRUE(r) << message_of(r);
    const fs::path copy = dir / "Canon_40D-Edit.tif";
    const Json entry{{"path", copy.string()}, {"id", 2}, {"original", id}};
    // The first copy's fields are repeated at the top level, beside the list that holds every
    // copy.
    EXPECT_EQ(*r, Json({{"path", copy.string()}, {"id", 2}, {"original", id}, {"copies", {entry}}}));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"Canon_40D.jpg", "Canon_40D.xmp", "Canon_40D-Edit.tif"}));

    zorva_test::require_tool("tiffinfo");
    const std::string info = tool("tiffinfo " + zorva_test::shell_quote(copy));
    // With no parameters the copy is a 16-bit TIFF in Adobe RGB.
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: AdobeDeflate"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 100 Image Length: 68"), std::string::npos) << info;
    zorva_test::require_tool("exiftool");
    // -s3 prints the bare value without its tag name, so the whole output can be compared.
    EXPECT_EQ(exiftool_reads("-s3 -ICC_Profile:ProfileDescription " + zorva_test::shell_quote(copy)),
              std::string(zorva::color::ADOBE_RGB.name) + "\n");

    // In the library on top of an open stack with its photo, selected and active.
    ASSERT_TRUE(photo(2));
    EXPECT_EQ(photo(2)->source.as_file()->path, copy.string());
    const auto stack = s.library.catalog.stack_of(zm::PhotoId{2});
    ASSERT_TRUE(stack);
    // The top of the stack is its first photo, so the copy comes before its original.
    EXPECT_EQ(stack->second->photos, (std::vector<zm::PhotoId>{zm::PhotoId{2}, zm::PhotoId{id}}));
    EXPECT_FALSE(stack->second->collapsed);
    EXPECT_EQ(s.library.view.selection, std::vector<zm::PhotoId>{zm::PhotoId{2}});
    EXPECT_EQ(s.library.view.active, zm::PhotoId{2});
    // The import's step and the stack's step, nothing of its own.
    ASSERT_EQ(s.library.stacks.undo.size(), 2u);
    EXPECT_EQ(s.library.stacks.undo[0].label, "Import");
    EXPECT_EQ(s.library.stacks.undo[1].label, "Group into Stack");
    // The import and the stacking are parts of the command; the journal ends with what was asked
    // for.
    EXPECT_EQ(s.command_journal().back().command, "photo.editExternal");
}

TEST_F(EditCopies, FormatDepthAndSpaceAsAsked) {
    zorva_test::require_tool("identify");
    zorva_test::require_tool("exiftool");
    struct Case {
        const char* name;
        Json params;
        const char* file;
        const char* depth;  // identify's %z
        std::string_view profile;
    };
    // The cases share one photo and one folder and run in this order, so the names depend on it.
    // TIFF copies count on from -Edit to -Edit-4, while the PSD ones have a count of their own. A
    // parameter of the wrong type or an unknown space falls back to the default, whereas an
    // unknown format word or a depth of 12 is refused, as the next test shows.
    const Case cases[] = {
        {"psd_8_bits", {{"format", "psd"}, {"bitDepth", 8}}, "Kodak_CX7530-Edit.psd", "8", zorva::color::ADOBE_RGB.name},
        {"tif_word", {{"format", "tif"}, {"colorSpace", "srgb"}}, "Kodak_CX7530-Edit.tif", "16", zorva::color::SRGB.name},
        {"depth_as_text_is_16", {{"bitDepth", "8"}, {"colorSpace", "prophoto"}}, "Kodak_CX7530-Edit-2.tif", "16",
         zorva::color::PROPHOTO_RGB.name},
        {"format_not_text_is_tiff", {{"format", 1}, {"colorSpace", "displayP3"}, {"bitDepth", -8}},
         "Kodak_CX7530-Edit-3.tif", "16", zorva::color::DISPLAY_P3.name},
        {"unknown_space_is_adobe", {{"colorSpace", "rec2020"}, {"bitDepth", 8}}, "Kodak_CX7530-Edit-4.tif", "8",
         zorva::color::ADOBE_RGB.name},
        {"space_not_text_is_adobe", {{"colorSpace", 3}, {"format", "psd"}}, "Kodak_CX7530-Edit-2.psd", "16",
         zorva::color::ADOBE_RGB.name},
    };
    const auto id = add_jpeg("Kodak_CX7530.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = edit({id}, c.params);
        ASSERT_TRUE(r) << message_of(r);
        const fs::path copy = dir / c.file;
        EXPECT_EQ((*r)["path"], copy.string());
        // identify prints its format once for each image in a file, so a single line also shows
        // that the copy holds just one.
        EXPECT_EQ(tool("identify -format '%z\\n' " + zorva_test::shell_quote(copy)), std::string(c.depth) + "\n");
        EXPECT_EQ(exiftool_reads("-s3 -ICC_Profile:ProfileDescription " + zorva_test::shell_quote(copy)),
                  std::string(c.profile) + "\n");
    }
}

TEST_F(EditCopies, RefusalsWriteNothing) {
    const auto id = add_jpeg("Nikon_D70.jpg");
    // Fifty more photos, ids 100 to 149, make 51 with the JPEG, one over the limit.
    for (std::uint64_t n = 0; n < 50; ++n) samples::add(s, samples::photo(100 + n));
    auto demo = zm::Photo::create(zm::PhotoId{90}, zm::Source::demo(3), "Dunes.jpg", "JPG", 120, 80,
                                  "2026-09-28T09:30:00");
    samples::add(s, demo);
    Json fifty_one = Json::array({id});
    for (std::uint64_t n = 0; n < 50; ++n) fifty_one.push_back(100 + n);

    struct Case {
        const char* name;
        std::vector<std::uint64_t> selected;
        Json params;
        std::string message;
    };
    const std::string bad = "invalid parameters for `photo.editExternal`: ";
    // The ids given win over the selection: 51 of them are refused though one photo is selected,
    // and an empty list does not fall back to that photo. The demo photo needs a folder given as
    // text, so a number for `dir` counts as none.
    const Case cases[] = {
        {"fifty_one_ids", {id}, {{"ids", fifty_one}}, bad + "51 photos selected: edit at most 50 at a time"},
        {"fifty_one_selected", fifty_one.get<std::vector<std::uint64_t>>(), Json::object(),
         bad + "51 photos selected: edit at most 50 at a time"},
        {"format_in_capitals", {id}, {{"format", "TIFF"}}, bad + "format TIFF: use tiff or psd"},
        {"format_jpeg", {id}, {{"format", "jpeg"}}, bad + "format jpeg: use tiff or psd"},
        {"depth_12", {id}, {{"bitDepth", 12}}, bad + "bitDepth 12: use 8 or 16"},
        {"no_ids", {id}, {{"ids", Json::array()}}, bad + "no active photo"},
        {"ids_not_numbers", {id}, {{"ids", {"1"}}}, bad + "`ids` must be photo ids (whole numbers)"},
        {"unknown_photo", {id}, {{"id", 77}}, bad + "no photo 77"},
        {"demo_without_dir", {90}, Json::object(), bad + "a generated demo photo has no folder: give `dir`"},
        {"demo_dir_not_text", {90}, {{"dir", 5}}, bad + "a generated demo photo has no folder: give `dir`"},
    };
    const auto before = names_in(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken afresh for each case, so the check is that the refusal adds no step.
        const auto undo = s.library.stacks.undo.size();
        const auto r = edit(c.selected, c.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(names_in(dir.path()), before);
        EXPECT_EQ(s.library.stacks.undo.size(), undo);
        // The refusal comes before any import starts.
        EXPECT_EQ(adding->runs, 0);
    }
    // Not available without an active photo, even when ids are given.
    library_cmds::select_ids(s, {}, std::nullopt);
    const auto r = s.execute("photo.editExternal", {{"ids", {id}}});
    EXPECT_EQ(message_of(r), "command `photo.editExternal` is not available right now: no photo selected");
}

TEST_F(EditCopies, ADemoPhotoGoesToTheFolderGiven) {
    auto demo = zm::Photo::create(zm::PhotoId{1}, zm::Source::demo(3), "Dunes.jpg", "JPG", 120, 80,
                                  "2026-09-28T09:30:00");
    samples::add(s, demo);
    const auto r = edit({1}, {{"dir", dir.path().string()}});
    ASSERT_TRUE(r) << message_of(r);
    // The name is built from the photo's file name, though no such file exists on the disk.
    EXPECT_EQ((*r)["path"], (dir / "Dunes-Edit.tif").string());
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"Dunes-Edit.tif"});
}

// "dir" takes every copy, a photo with a folder of its own too, by the rule of every writer:
// not into the library's own folders nor the settings folder.
TEST_F(EditCopies, TheFolderGivenTakesTheCopyWhereAWriterMay) {
    TempDir settings, library, elsewhere;
    // Set before the library is opened, so that the settings folder is known to be the temporary
    // one when the cases try to write into it.
    samples::EnvVar config("ZORVA_CONFIG_DIR", settings.path().string());
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(library.path(), false));
    // The counting import is installed again after opening the library, and the photo is added
    // only then, so that it belongs to the library just opened.
    adding = install_import(s);
    const auto id = add_jpeg("Canon_40D.jpg");
    const std::string bad = "invalid parameters for `photo.editExternal`: ";
    struct Case {
        const char* name;
        fs::path dir;
        std::string refusal;  // the start of it; empty: written there
    };
    const Case cases[] = {
        {"the_library_cache", library / "thumbs", bad + (library / "thumbs").string() + " is inside the library folder"},
        {"the_settings_folder", settings / "logs", bad + (settings / "logs").string() + " is inside the settings folder"},
        {"a_folder_of_the_users", elsewhere.path(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder exists before the command runs, so a refusal is about where it lies and not
        // about its being missing.
        fs::create_directories(c.dir);
        const auto before = names_in(dir.path());
        const auto r = edit({id}, {{"dir", c.dir.string()}});
        // Holds for the accepted case too: with `dir` given, the photo's own folder gets nothing.
        EXPECT_EQ(names_in(dir.path()), before) << "nothing beside the photo";
        if (!c.refusal.empty()) {
            ASSERT_FALSE(r);
            EXPECT_TRUE(r.error().message().starts_with(c.refusal)) << r.error().message();
            EXPECT_TRUE(fs::is_empty(c.dir));
            continue;
        }
        ASSERT_TRUE(r) << message_of(r);
        EXPECT_EQ((*r)["path"], (c.dir / "Canon_40D-Edit.tif").string());
        EXPECT_EQ(names_in(c.dir), std::set<std::string>{"Canon_40D-Edit.tif"});
    }
}

TEST_F(EditCopies, RepeatsSideBySideGiveOneCopyOthersOneEach) {
    const auto a = add_jpeg("Olympus_C8080WZ.jpg");
    const auto b = add_jpeg("Sony_HDR-HC3.jpg");
    // Only neighbours are merged: a, a, b, a becomes a, b, a. The last a is asked for again after
    // b and so gets a second copy, named -Edit-2.
    const auto r = edit({a}, {{"ids", {a, a, b, a}}});
    ASSERT_TRUE(r) << message_of(r);
    Json originals = Json::array();
    Json paths = Json::array();
    for (const auto& copy : (*r)["copies"]) {
        originals.push_back(copy["original"]);
        paths.push_back(fs::path(copy["path"].get<std::string>()).filename().string());
    }
    EXPECT_EQ(originals, Json({a, b, a}));
    EXPECT_EQ(paths, Json({"Olympus_C8080WZ-Edit.tif", "Sony_HDR-HC3-Edit.tif", "Olympus_C8080WZ-Edit-2.tif"}));
    // The originals are 1 and 2, so the copies are 3, 4 and 5. All of them are selected and the
    // first is active.
    EXPECT_EQ(s.library.view.selection, (std::vector<zm::PhotoId>{zm::PhotoId{3}, zm::PhotoId{4}, zm::PhotoId{5}}));
    EXPECT_EQ(s.library.view.active, zm::PhotoId{3});
    EXPECT_EQ((*r)["id"], 3);
    // One import for each copy, not one for the three together.
    EXPECT_EQ(adding->runs, 3);
    // Each copy: its import's step and its stack's step.
    ASSERT_EQ(s.library.stacks.undo.size(), 6u);
    // The steps come in pairs, which shows that each copy is imported and stacked before the next
    // one begins.
    for (std::size_t i = 0; i < 6; i += 2) {
        EXPECT_EQ(s.library.stacks.undo[i].label, "Import");
        EXPECT_EQ(s.library.stacks.undo[i + 1].label, "Group into Stack");
    }
}

TEST_F(EditCopies, ATakenNameGivesTheNextAndTheTakenFileStays) {
    struct Case {
        const char* name;
        bool there_before;  // else made by another program between the name test and the write
    };
    for (const Case c : {Case{"there_before", true}, Case{"appearing_during_the_write", false}}) {
        SCOPED_TRACE(c.name);
        // The cases share a folder, so each has its own photo to keep the first one's copies out
        // of the second one's names.
        const std::string name = c.there_before ? "Pentax_K10D.jpg" : "Panasonic_DMC-FZ30.jpg";
        const auto id = add_jpeg(name);
        const fs::path taken = dir / (fs::path(name).stem().string() + "-Edit.tif");
        if (c.there_before) {
            zorva_test::write_text(taken, "the user's own TIFF");
            // The taken file joins the files whose sums are checked, so writing over it fails the
            // test at the end as well.
            keep(taken);
        }
        int calls = 0;
        // Wraps the real writer. In the racing case the first call puts a file at the name just
        // chosen and then lets the real writer run into it, so the command has to come back with
        // another name.
        const conv::EditWriter racing = [&](const std::string& path, std::string_view bytes) {
            if (++calls == 1 && !c.there_before) {
                EXPECT_EQ(path, taken.string());
                zorva_test::write_text(taken, "another program's file");
                keep(taken);
            }
            return conv::write_copy_file(path, bytes);
        };
        library_cmds::select_ids(s, {id}, id);
        // Called directly and not through execute, because this is where a writer can be handed
        // in. The selection is therefore set by hand first.
        const auto r = conv::edit_external_with(s, Json::object(), racing);
        ASSERT_TRUE(r) << message_of(r);
        const fs::path placed = dir / (fs::path(name).stem().string() + "-Edit-2.tif");
        EXPECT_EQ((*r)["path"], placed.string());
        // A file that was there before is passed over by the name test, so one write is enough.
        // One that appears later is met only by the write, which takes a second call.
        EXPECT_EQ(calls, c.there_before ? 1 : 2);
        EXPECT_EQ(zorva_test::read_text(taken), c.there_before ? "the user's own TIFF" : "another program's file");
        EXPECT_EQ(photo((*r)["id"].get<std::uint64_t>())->source.as_file()->path, placed.string());
        EXPECT_EQ(sums_of(kept), sums_before);
    }
}

TEST_F(EditCopies, TheNameOfAnotherPhotosOriginalIsNeverWritten) {
    const auto id = add_jpeg("Samsung_Digimax_i50_MP3.jpg");
    // A photo of the library whose file is away (on a disk not connected, say).
    const fs::path away = dir / "Samsung_Digimax_i50_MP3-Edit.tif";
    auto other = samples::photo(50);
    // The file is never created, so a look at the disk finds the name free; only the catalog knows
    // that it belongs to a photo.
    other.source = zm::Source::file(away.string());
    other.file_name = away.filename().string();
    samples::add(s, other);
    const auto r = edit({id}, Json::object());
    // A name taken by a file on the disk leads to the next number, but a name that belongs to
    // another photo's original ends the command.
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find(away.string() + " is "), std::string::npos) << r.error().message();
    EXPECT_NE(r.error().message().find("never writes over an original"), std::string::npos) << r.error().message();
    EXPECT_FALSE(fs::exists(away));
    EXPECT_EQ(adding->runs, 0);
}

TEST_F(EditCopies, AFailureAtTheSecondPhotoKeepsTheFirstCopyDone) {
    struct Case {
        const char* name;
        bool export_fails;  // else the import of the second copy
        std::string message;
    };
    const Case cases[] = {
        {"export", true, "invalid parameters for `photo.editExternal`: "},
        {"import", false, "import: the disk went away"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case starts the ids at 1 again, so the first copy is photo 3 in
        // both. The import has to be installed anew, because it belonged to the session replaced.
        Session fresh = Session().with_fs();
        s = std::move(fresh);
        adding = install_import(s);
        // The import fails on its second run; 0 leaves the imports working, so that the writer is
        // the only thing to fail.
        adding->fail_at = c.export_fails ? 0 : 2;
        TempDir run_dir;
        const fs::path first = run_dir / "Canon_40D.jpg";
        const fs::path second = run_dir / "Nikon_D70.jpg";
        fs::copy_file(JPEGS / "Canon_40D.jpg", first);
        fs::copy_file(JPEGS / "Nikon_D70.jpg", second);
        samples::add(s, export_photos::photo_of(s, 1, first));
        samples::add(s, export_photos::photo_of(s, 2, second));
        // These files are not on the fixture's list, so the test compares their sums itself.
        const auto sums = sums_of({first, second});
        // The return type is written out because the two returns have different types.
        const conv::EditWriter failing = [&](const std::string& path, std::string_view bytes)
            -> std::expected<ex::Written, zorva::base::ErrorCause> {
            // Only the second photo's path holds this name. Nothing is written for it before the
            // error is returned.
            if (c.export_fails && path.find("Nikon") != std::string::npos)
                return std::unexpected(
                    zorva::base::ErrorCause{zorva::base::ErrorKind::Io, path + ": No space left on device (os error 28)"});
            return conv::write_copy_file(path, bytes);
        };
        library_cmds::select_ids(s, {1, 2}, 1);
        const auto r = conv::edit_external_with(s, Json::object(), failing);
        ASSERT_FALSE(r);
        const std::string second_copy = (run_dir / "Nikon_D70-Edit.tif").string();
        // A failed write is reported under the command's name with the copy's path, while the
        // import's own message comes through unchanged.
        EXPECT_EQ(r.error().message(),
                  c.export_fails ? c.message + second_copy + ": No space left on device (os error 28)" : c.message);
        // The first copy written, added and stacked; the selection as its stack left it.
        const auto* copy = s.library.catalog.find_photo(zm::PhotoId{3});
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->source.as_file()->path, (run_dir / "Canon_40D-Edit.tif").string());
        const auto stack = s.library.catalog.stack_of(zm::PhotoId{3});
        ASSERT_TRUE(stack);
        EXPECT_EQ(stack->second->photos, (std::vector<zm::PhotoId>{zm::PhotoId{3}, zm::PhotoId{1}}));
        // The run stopped before all copies could be selected together, so the selection is the
        // first copy alone.
        EXPECT_EQ(s.library.view.selection, std::vector<zm::PhotoId>{zm::PhotoId{3}});
        // The two originals and the first copy; the second copy has no record in either case.
        EXPECT_EQ(s.library.catalog.photos().size(), 3u);
        // The failing photo's copy, written or not, is not left beside its photo.
        EXPECT_FALSE(fs::exists(second_copy));
        EXPECT_EQ(names_in(run_dir.path()),
                  (std::set<std::string>{"Canon_40D.jpg", "Canon_40D-Edit.tif", "Nikon_D70.jpg"}));
        EXPECT_EQ(sums_of({first, second}), sums);
    }
}

}  // namespace
}  // namespace edit_copies
