// "print.exportPdf" on demo photos: its refusals, the write guard before any rendering, the
// activity row while it works, and the file read back by qpdf and pdfinfo.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_samples.h"
#include "print_command_samples.h"
#include "print_output_samples.h"
#include "shared_tools.h"
#include "zorva/engine/session/activity.h"
#include "zorva/engine/cmd/print/print.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
namespace layout = zorva::print::layout;
namespace zm = zorva::catalog::model;
using nlohmann::json;
using print_command_samples::answer;
using print_command_samples::demo_print;
using print_command_samples::outcome;
using print_command_samples::refusal;
using zorva::engine::Session;
using zorva::engine::TaskInfo;

// Exports demo photos to PDF through the session's command and checks the answer, the file and the
// activity list. Most direct calls go through execute or the sample helpers, while export_pdf_with
// takes an extra callback that receives the task's progress, which lets a test count or record it.
// Refusals must leave no file and no activity row behind. Successful exports are read back with
// external tools, so those must be installed. Each test keeps its output in temporary folders of
// its own.
constexpr std::string_view EXPORT = "print.exportPdf";

// qpdf exits with a status other than 0 on warnings as well as on errors, so this asks for a file
// without either. It is an EXPECT, so the calling test goes on and can report more.
void expect_sound_pdf(const fs::path& file) {
    const auto check = zorva_test::run("qpdf --check " + zorva_test::shell_quote(file));
    EXPECT_EQ(check.status, 0) << "qpdf (scripts/install-deps): " << check.output;
}

TEST(PrintToPdf, RefusedParametersWriteNothing) {
    const zorva_test::TempDir dir;
    const std::string path = (dir / "out.pdf").string();
    // A case holds the parameters and the full message they must give. In unknown_keys, zoom is
    // written first but copies is named: a json object keeps its keys sorted, so copies is met
    // first.
    const struct {
        const char* name;
        json params;
        std::string error;
    } cases[] = {
        {"no_path", json::object(), refusal(EXPORT, "missing path")},
        {"path_of_spaces", {{"path", "  \t "}}, refusal(EXPORT, "missing path")},
        {"path_not_text", {{"path", 5}}, refusal(EXPORT, "missing path")},
        {"unknown_keys", {{"path", path}, {"zoom", 1}, {"copies", 2}},
         refusal(EXPORT, "unknown parameter `copies` (one of path, ids; change the print with print.set)")},
        {"ids_null", {{"path", path}, {"ids", nullptr}}, refusal(EXPORT, "ids must be an array of photo ids")},
        {"ids_number", {{"path", path}, {"ids", 3}}, refusal(EXPORT, "ids must be an array of photo ids")},
        {"ids_with_text", {{"path", path}, {"ids", {1, "2"}}}, refusal(EXPORT, "ids must be an array of photo ids")},
        {"ids_negative", {{"path", path}, {"ids", {-1}}}, refusal(EXPORT, "ids must be an array of photo ids")},
        {"id_text", {{"path", path}, {"id", "1"}}, refusal(EXPORT, "id must be a photo id")},
        {"id_null", {{"path", path}, {"id", nullptr}}, refusal(EXPORT, "id must be a photo id")},
        {"empty_ids", {{"path", path}, {"ids", json::array()}},
         refusal(EXPORT, "select at least one photo to print")},
    };
    // A new session for each case keeps one refusal from hiding the state left by another. The
    // file is looked for even in cases that pass no path, where it must be absent too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        demo_print(s);
        EXPECT_EQ(outcome(s, EXPORT, c.params), c.error);
        EXPECT_TRUE(s.activity.list().empty());
        EXPECT_FALSE(fs::exists(path));
    }

    // A printer profile that can't be read is reported before the print is prepared.
    Session s;
    demo_print(s);
    // The temporary folder holds no such profile, so reading it fails with the system's "not
    // found".
    s.print_settings.job.color.profile = zorva::print::print_color::PrintProfile::icc((dir / "none.icc").string());
    const auto unreadable = s.execute(EXPORT, {{"path", path}, {"id", 1}});
    ASSERT_FALSE(unreadable);
    // Only the command's own prefix is compared, because the rest of the message comes from
    // reading the profile.
    EXPECT_TRUE(unreadable.error().message().starts_with(refusal(EXPORT, ""))) << unreadable.error().message();
    EXPECT_EQ(unreadable.error().kind(), zorva::base::ErrorKind::NotFound) << "the profile's failure keeps its kind";
    EXPECT_FALSE(fs::exists(path));

    // Nothing chosen at all: the message of the print's planning.
    s.print_settings.job.color.profile = {};
    // The parameters below carry no ids, so the selection and the active photo both have to be
    // empty for the print to have nothing to show. The profile was set back first, or its failure
    // would be reported instead.
    s.library.view.selection.clear();
    s.library.view.active.reset();
    EXPECT_EQ(outcome(s, EXPORT, {{"path", path}}), refusal(EXPORT, "select at least one photo to print"));
    EXPECT_FALSE(fs::exists(path));
}

TEST(PrintToPdf, GuardedPlacesAreRefusedBeforeAnyRendering) {
    samples::LibraryDir library;
    const zorva_test::TempDir settings;
    const zorva_test::TempDir photos;
    // Makes the temporary folder the settings folder for this test. It has to be set before the
    // command looks that folder up.
    const samples::EnvVar config("ZORVA_CONFIG_DIR", settings.path().string());
    const fs::path original = photos / "beach.jpg";
    // The content only has to be known, not be a real picture: no case gets as far as rendering
    // it, and the end of the test compares these bytes.
    zorva_test::write_file(original, {0xFF, 0xD8, 0xFF, 0xD9});
    Session s;
    library.open(s);
    demo_print(s);
    auto photo = samples::photo(900);
    // The guard goes by the photo's source, so the catalog entry has to point at the file that the
    // first case tries to write.
    photo.source = zm::Source::file(original.string());
    photo.file_name = "beach.jpg";
    samples::add(s, photo);

    // The messages name the folder by its canonical path but the target as it was given. The two
    // differ where the temporary folder is reached through a symbolic link, so they are built
    // separately.
    const fs::path library_folder = fs::canonical(library.path());
    const fs::path settings_folder = fs::canonical(settings.path());
    const std::string in_library = (library.path() / "print.pdf").string();
    const std::string in_settings = (settings.path() / "print.pdf").string();
    const struct {
        const char* name;
        std::string path;
        std::string error;
    } cases[] = {
        {"original", original.string(),
         original.string() +
             " is the original of beach.jpg in the library: Kelvara Zorva never writes over an original (choose "
             "another folder or file name)"},
        {"library_folder", in_library,
         in_library + " is inside the library folder " + library_folder.string() + "; choose another folder"},
        {"settings_folder", in_settings,
         in_settings + " is inside the settings folder " + settings_folder.string() + "; choose another folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int rendered = 0;
        // The callback counts progress reports. As one comes before the first photo is rendered, a
        // count of 0 shows that the refusal came earlier.
        const auto r = zorva::engine::cmd::print::export_pdf_with(s, {{"path", c.path}, {"id", 900}},
                                                                  [&](const TaskInfo&) { ++rendered; });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), refusal(EXPORT, c.error));
        EXPECT_EQ(rendered, 0);
    }
    EXPECT_EQ(zorva_test::read_file(original), (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
    EXPECT_FALSE(fs::exists(in_library));
    EXPECT_FALSE(fs::exists(in_settings));
}

TEST(PrintToPdf, WritesAndReplacesTheFile) {
    const zorva_test::TempDir dir;
    Session s;
    demo_print(s);
    const auto ids = s.visible_cloned();
    ASSERT_GE(ids.size(), 3u);
    // Written under the exact name given, a trailing space too; "ids" wins over "id".
    const fs::path file = dir / "nested" / "Proofs.pdf ";
    // Two photos in "ids" and a third in "id": had "id" been used, or added, the answer would not
    // be 2 pages of 2 photos.
    const json params = {{"path", file.string()}, {"ids", {ids[0].value, ids[1].value}}, {"id", ids[2].value}};
    const json first = answer(s, EXPORT, params);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(first, json({{"path", file.string()}, {"pages", 2}, {"photos", 2}, {"bytes", fs::file_size(file)}}));
    expect_sound_pdf(file);
    auto info = print_output_samples::pdf_info(file);
    EXPECT_EQ(info["Pages"], "2");
    // The title is the stem of the file name. The stem ends at the last dot, so the trailing space
    // goes with the extension and "Proofs" remains.
    EXPECT_EQ(info["Title"], "Proofs");
    // Letter paper, 8.5 by 11 inches at 72 points each. Only the start is compared, as pdfinfo may
    // add the paper's name after the size.
    EXPECT_TRUE(info["Page size"].starts_with("612 x 792 pts")) << info["Page size"];
    const auto first_bytes = zorva_test::read_file(file);

    // The second export replaces the first.
    answer(s, "print.set", {{"layout", {{"page", {{"orientation", "landscape"}}}}}});
    // The same parameters again, now with the page turned, so the new content can be told from the
    // old by its bytes and by its page size.
    const json second = answer(s, EXPORT, params);
    EXPECT_EQ(second.at("bytes"), fs::file_size(file));
    EXPECT_NE(zorva_test::read_file(file), first_bytes);
    info = print_output_samples::pdf_info(file);
    EXPECT_TRUE(info["Page size"].starts_with("792 x 612 pts")) << info["Page size"];
    expect_sound_pdf(file);
    // The folder must hold the PDF alone, with no temporary or backup file left from either
    // export.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "nested")) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Proofs.pdf "});

    // A stem that is not text gives the title "Print".
    const fs::path odd = dir / "\xff\xfe.pdf";
    // Neither byte can occur in UTF-8. The path still passes through json unchanged, because the
    // library checks the encoding when it dumps a string, not when it stores one.
    ASSERT_TRUE(s.execute(EXPORT, {{"path", odd.string()}, {"id", ids[0].value}}));
    expect_sound_pdf(odd);
    EXPECT_EQ(print_output_samples::pdf_info(odd)["Title"], "Print");
}

TEST(PrintToPdf, ProgressInTheActivityList) {
    const zorva_test::TempDir dir;
    Session s;
    demo_print(s);
    // Puts the three photos on one sheet, which separates the two counts: the answer has 1 page
    // while progress runs over 3 photos.
    s.print_settings.layout.style = layout::Style::ContactSheet;
    const auto ids = s.visible_cloned();
    ASSERT_GE(ids.size(), 3u);
    std::vector<TaskInfo> seen;
    std::size_t rows = 0;
    // Runs while the export is at work, the only time its row can be seen in the list. The maximum
    // is kept, so the check for 1 also rules out a second row.
    const auto watch = [&](const TaskInfo& info) {
        seen.push_back(info);
        rows = std::max(rows, s.activity.list().size());
    };
    const json params = {{"path", (dir / "sheet.pdf").string()},
                         {"ids", {ids[0].value, ids[1].value, ids[2].value}}};
    const auto r = zorva::engine::cmd::print::export_pdf_with(s, params, watch);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->at("pages"), 1);
    // One report before each of the three photos and a last one with done equal to total and no
    // detail.
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].kind, "export");
        EXPECT_EQ(seen[k].label, "Printing to PDF");
        EXPECT_FALSE(seen[k].cancellable);
        EXPECT_EQ(seen[k].total, 3u);
        EXPECT_EQ(seen[k].done, k);
        EXPECT_EQ(seen[k].detail, k < 3 ? s.library.catalog.photo(ids[k])->file_name : std::string());
    }
    EXPECT_EQ(rows, 1u);
    EXPECT_TRUE(s.activity.list().empty());
    expect_sound_pdf(dir / "sheet.pdf");

    // A failed write ends the row as well.
    zorva_test::write_file(dir / "file", {1});
    // The watcher only appends, so the reports of the first export have to go for the check below
    // to speak of the second.
    seen.clear();
    const auto failed = zorva::engine::cmd::print::export_pdf_with(
        s, {{"path", (dir / "file" / "sheet.pdf").string()}, {"id", ids[0].value}}, watch);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with(refusal(EXPORT, (dir / "file").string() + ": ")))
        << failed.error().message();
    // The system's refusal keeps its errno's kind: a folder that is a file is no folder there.
    EXPECT_EQ(failed.error().kind(), zorva::base::ErrorKind::NotFound);
    // Reports did arrive, so the failure came after the work had begun and the row had to be ended
    // on the error path.
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(s.activity.list().empty());
}

}  // namespace
