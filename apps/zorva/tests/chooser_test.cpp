/*
 * Tests the file chooser at three points: what it lists for a folder, how it checks the chosen
 * paths, and how requests wait until they are answered. The first two run tables of cases against
 * a real temporary folder, so the results depend on the names the fixture creates there. The last
 * needs no folder: it sends two requests through the services that fill sets up, then pops them
 * from the shared queue and watches what their receivers see.
 */
#include "zorva/app/chooser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "shared_tools.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::app::chooser {
namespace {

namespace fs = std::filesystem;
using file_dialogs::Filter;
using file_dialogs::Panel;

// The names cover mixed-case extensions, hidden entries, a file without an extension and one with
// several dots. Adding a visible entry here changes the expected lists below.
class ChooserFolder : public testing::Test {
protected:
    ChooserFolder() {
        fs::create_directories(dir_ / "b folder");
        fs::create_directories(dir_ / "A folder");
        fs::create_directories(dir_ / ".hidden folder");
        for (const char* name : {"x.JPG", "y.jpeg", "z.Tif", "notes.txt", ".hidden.jpg", "noextension", "tar.gz.jpg"})
            std::ofstream(dir_ / name) << "x";
    }
    zorva_test::TempDir dir_;
};

TEST_F(ChooserFolder, ListsWhatTheRequestCanUse) {
    struct Case {
        const char* name;
        std::vector<Filter> filters;
        Panel panel;
        std::vector<Entry> expected;
    };
    // Expected ahead of the files in each list, whatever the filters; the hidden folder must not
    // appear.
    const std::vector<Entry> folders{{"A folder", true}, {"b folder", true}};
    // Works on a copy, so that folders stays as it is for the later cases.
    const auto with = [&](std::vector<Entry> files) {
        auto out = folders;
        out.insert(out.end(), files.begin(), files.end());
        return out;
    };
    const Case cases[] = {
        {"photos_any_case", {{"Photos", {"jpg", "jpeg", "tif"}}}, Panel::files,
         with({{"tar.gz.jpg", false}, {"x.JPG", false}, {"y.jpeg", false}, {"z.Tif", false}})},
        {"upper_case_filter", {{"Photos", {"JPG"}}}, Panel::file, with({{"tar.gz.jpg", false}, {"x.JPG", false}})},
        {"two_filters", {{"Text", {"txt"}}, {"Tiff", {"tif"}}}, Panel::save,
         with({{"notes.txt", false}, {"z.Tif", false}})},
        {"no_filter_every_file", {}, Panel::file,
         with({{"noextension", false}, {"notes.txt", false}, {"tar.gz.jpg", false}, {"x.JPG", false},
               {"y.jpeg", false}, {"z.Tif", false}})},
        {"folders_only", {{"Photos", {"jpg"}}}, Panel::folder, folders},
        {"several_folders", {}, Panel::folders, folders},
    };
    // Comparing vectors checks the order as well as the contents. The table also shows that
    // several filters add up, that tar.gz.jpg counts as jpg, and that folder panels list no files
    // even when a filter would match some.
    for (const auto& c : cases) EXPECT_EQ(list_folder(dir_.path(), c.filters, c.panel), c.expected) << c.name;
    // A folder that can't be listed gives an empty list, not an exception.
    EXPECT_TRUE(list_folder(dir_ / "missing", {}, Panel::file).empty());
}

TEST_F(ChooserFolder, ChecksTheChosenPaths) {
    // The expected problems are English texts compared word for word, so the language must be set
    // before check runs.
    ui::i18n::set_language(ui::i18n::Locale::English);
    const std::string d = dir_.path().string();
    struct Case {
        const char* name;
        std::vector<std::string> chosen;
        Panel panel;
        // Whether the user has already agreed to replace an existing file. Only the last case sets
        // it, with the same path as the case before, so the two differ in this answer alone.
        bool replace_ok;
        std::vector<std::string> paths;
        // In each case there is either a problem or at least one accepted path, never both.
        std::optional<std::string> problem;
        // Marks the one problem that saving again can settle; a folder chosen as the save name has
        // a problem but leaves this false.
        bool would_replace;
    };
    const Case cases[] = {
        {"a_file", {d + "/x.JPG"}, Panel::file, false, {d + "/x.JPG"}, {}, false},
        {"dots_and_slashes_tidied", {d + "/./b folder/../x.JPG"}, Panel::file, false, {d + "/x.JPG"}, {}, false},
        {"several_files", {d + "/x.JPG", d + "/y.jpeg"}, Panel::files, false, {d + "/x.JPG", d + "/y.jpeg"}, {}, false},
        {"one_file_panel_keeps_one", {d + "/x.JPG", d + "/y.jpeg"}, Panel::file, false, {d + "/x.JPG"}, {}, false},
        {"missing_file", {d + "/gone.jpg"}, Panel::file, false, {}, "There is no file at this path.", false},
        {"a_folder_is_no_file", {d + "/A folder"}, Panel::files, false, {}, "There is no file at this path.", false},
        {"nothing_typed", {""}, Panel::file, false, {}, "Choose a file.", false},
        {"a_folder", {d + "/A folder/"}, Panel::folder, false, {d + "/A folder"}, {}, false},
        {"a_file_is_no_folder", {d + "/x.JPG"}, Panel::folder, false, {}, "There is no folder at this path.", false},
        {"no_folder_typed", {}, Panel::folders, false, {}, "Choose a folder.", false},
        {"save_new", {d + "/new name.txt"}, Panel::save, false, {d + "/new name.txt"}, {}, false},
        {"save_in_missing_folder", {d + "/nowhere/new.txt"}, Panel::save, false, {},
         "The folder for this file does not exist.", false},
        {"save_as_a_folder", {d + "/A folder"}, Panel::save, false, {}, "Choose a name for the file.", false},
        {"save_over_a_file_asks", {d + "/notes.txt"}, Panel::save, false, {},
         "A file with this name exists. Save again to replace it.", true},
        {"save_over_a_file_confirmed", {d + "/notes.txt"}, Panel::save, true, {d + "/notes.txt"}, {}, false},
    };
    for (const auto& c : cases) {
        // Paths come back tidied: in "/./b folder/../x.JPG" the dot goes and "b folder/.." cancels
        // out, leaving "/x.JPG", and "A folder/" loses its final slash.
        const auto checked = check(c.chosen, c.panel, c.replace_ok);
        EXPECT_EQ(checked.paths, c.paths) << c.name;
        EXPECT_EQ(checked.problem, c.problem) << c.name;
        EXPECT_EQ(checked.would_replace, c.would_replace) << c.name;
    }
}

TEST_F(ChooserFolder, TheHomeFolderStandsForTilde) {
    const char* old = std::getenv("HOME");
    // Copied before HOME changes, because setenv may invalidate the pointer that getenv returned.
    const std::string kept = old ? old : "";
    ::setenv("HOME", dir_.path().c_str(), 1);
    const auto checked = check({"~/x.JPG"}, Panel::file, false);
    // Put back before the expectation, so a failing comparison can't leave the changed value to
    // later tests.
    if (old) ::setenv("HOME", kept.c_str(), 1);
    EXPECT_EQ(checked.paths, std::vector<std::string>{(dir_ / "x.JPG").string()});
}

TEST(ChooserRequests, WaitInTheOrderAsked) {
    auto queue = std::make_shared<Queue>();
    ui::Services services;
    int repaints = 0;
    fill(services, queue, [&] { ++repaints; });
    // fill leaves this service unset.
    EXPECT_FALSE(services.pick_photos);
    auto picked = services.pick(ui::PickRequest::save("Save", "a b.txt", "Text", {"TXT"}));
    // Stops the test here on failure, because picked is dereferenced further down.
    ASSERT_TRUE(picked);
    auto [sender, receiver] = ui::path_channel();
    services.show_file_dialog({ui::FileDialogKind::Kind::folders, ""}, std::move(sender));
    // One repaint for each of the two requests, asked for before either is popped.
    EXPECT_EQ(repaints, 2);

    auto first = queue->pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->panel, Panel::save);
    EXPECT_EQ(first->dialog.title, "Save");
    EXPECT_EQ(first->dialog.file_name, "a b.txt");
    // The filter was given as "TXT" and is queued in lower case.
    EXPECT_EQ(first->dialog.filters, (std::vector<Filter>{{"Text", {"txt"}}}));
    auto second = queue->pop();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->panel, Panel::folders);
    EXPECT_EQ(second->dialog.title, "Choose Folders");
    EXPECT_FALSE(queue->pop());

    // A request dropped unanswered tells its receiver.
    first.reset();
    EXPECT_TRUE(std::holds_alternative<ui::PathReceiver::Gone>(picked->poll()));
    // The second request is still held by second, so its receiver goes on waiting; dropping the
    // first must not affect it.
    EXPECT_TRUE(std::holds_alternative<ui::PathReceiver::Waiting>(receiver.poll()));
}

}  // namespace
}  // namespace zorva::app::chooser
