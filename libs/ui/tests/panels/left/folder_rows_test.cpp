// The Folders section's library folder rows in the application's frames: which rows start
// open and stay as the user leaves them, the row spanning disks, selecting a folder, photos
// dropped on a folder (refused, already there, moved or confirmed first) and a closed folder
// springing open under them; the drop hints in every language; the path helpers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/folder_library.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/folders.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::left {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using testing_support::FolderSidebar;
using testing_support::Sent;
using testing_support::SidebarApp;

// The order matters: the tests name photos by position plus one, so 1 and 2 lie in trip, 3 in
// home, 4 in 2023 and 5 under /deep. The shape matters too: /photos and /photos/2024 each hold two
// subfolders, while /deep and /deep/only each lead to a single one.
const std::vector<std::string> ROW_PATHS = {
    "/photos/2024/trip/a.jpg", "/photos/2024/trip/b.jpg", "/photos/2024/home/c.jpg", "/photos/2023/d.jpg",
    "/deep/only/one/e.jpg",
};

// A folder's children are listed only while it is open, so the tests judge whether a folder is
// open by asking for the row of a child.
bool row(const SidebarApp& s, std::string_view path) { return s.at("source:libfolder:" + std::string(path)).has_value(); }

// Opens closed rows by their triangles, outermost first.
void open_rows(SidebarApp& s, std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        // The triangle of an inner folder can be found only once its parent is open, which is why
        // the order of `paths` counts.
        s.click(s.centre("libraryFolderToggle:" + std::string(path)));
        // Lays out the children just uncovered, so that the next path's triangle has a position.
        s.frame();
    }
}

// Holds the button down on the title strip, gives the drag `ids`, moves to `to`.
void drag_photos(SidebarApp& s, std::vector<std::uint64_t> ids, kit::Pos2 to) {
    // The press lands off the folder rows, so the later release on a row ends a drag that did not
    // begin there.
    s.press(s.centre("sidebarTitle"));
    // The ids go straight into the runtime state that the folder rows read, so no photo grid has
    // to be on screen.
    s.app.state().runtime.library.dragged = std::move(ids);
    s.move(to);
    // The second move to the same point gives a second frame with the pointer resting on the
    // target.
    s.move(to);
}

TEST(FolderRows, DisksAndChainsOfSingleFoldersStartOpenAndKeepWhatTheUserChose) {
    FolderSidebar f(ROW_PATHS);
    SidebarApp& s = f.s;
    s.frame();
    EXPECT_TRUE(row(s, "/"));
    EXPECT_TRUE(row(s, "/photos")) << "the disk is open";
    // /photos holds 2023 and 2024, so it starts closed and neither of them has a row.
    EXPECT_FALSE(row(s, "/photos/2024")) << "two subfolders: closed";
    EXPECT_TRUE(row(s, "/deep/only"));
    EXPECT_TRUE(row(s, "/deep/only/one")) << "folders leading to one subfolder open";

    s.click(s.centre("libraryFolderToggle:/deep"));
    s.frame();
    EXPECT_FALSE(row(s, "/deep/only"));
    // /deep still leads to a single subfolder, so a default applied afresh in each frame would
    // open it again here.
    for (int i = 0; i < 3; ++i) s.frame();
    EXPECT_FALSE(row(s, "/deep/only")) << "closed for the rest of the run";
    EXPECT_TRUE(s.sent.empty()) << "the triangle runs nothing";
}

TEST(FolderRows, TheRowSpanningDisksOpensAndClosesInsteadOfBeingChosen) {
    FolderSidebar f(ROW_PATHS);
    SidebarApp& s = f.s;
    const auto* root = s.info_at("source:libfolder:/");
    ASSERT_TRUE(root);
    // The count covers everything below the row: all five entries of ROW_PATHS, from both /photos
    // and /deep.
    EXPECT_EQ(root->label, "This Computer, 5 photos");
    s.click(s.centre("source:libfolder:/"));
    s.frame();
    EXPECT_FALSE(row(s, "/photos"));
    // The click folded the row instead of making it the source.
    EXPECT_TRUE(s.sent_of("library.source").empty());

    // The second click opens the row again, which the next click needs: /photos has no row while
    // its parent is closed.
    s.click(s.centre("source:libfolder:/"));
    s.frame();
    s.click(s.centre("source:libfolder:/photos"));
    EXPECT_EQ(s.sent_of("library.source"),
              (std::vector<Sent>{{"library.source", {{"kind", "libraryFolder"}, {"path", "/photos"}}}}));
    // The selected marks are read from the drawn rows, so a frame has to follow the command.
    s.frame();
    EXPECT_TRUE(s.info_at("source:libfolder:/photos")->selected);
    EXPECT_FALSE(s.info_at("source:libfolder:/")->selected);
}

TEST(FolderRows, TheChosenFolderIsRevealedOnceEachTimeItBecomesTheSource) {
    FolderSidebar f(ROW_PATHS);
    SidebarApp& s = f.s;
    // The source is set by command because the trip row is not on screen yet: /photos and
    // /photos/2024 both start closed.
    ASSERT_TRUE(s.app.run_typed("library.source", json{{"kind", "libraryFolder"}, {"path", "/photos/2024/trip"}}));
    s.frame();
    EXPECT_TRUE(row(s, "/photos/2024/trip")) << "its parents opened";
    s.click(s.centre("libraryFolderToggle:/photos/2024"));
    s.frame();
    // The source is still trip, so a reveal repeated in each frame would have opened the parent
    // again by now.
    EXPECT_FALSE(row(s, "/photos/2024/trip")) << "and the user may close them again";
}

struct DropCase {
    const char* what;
    std::vector<std::uint64_t> ids;
    std::string onto;
    bool local = false;  // photo 1 is Local
    // The text expected when the drop is refused. It stays empty for the moving case too, whose
    // toast is compared separately.
    std::optional<std::string> toast;
    bool moves = false;
};

TEST(FolderRows, PhotosDroppedOnAFolder) {
    // Photos 1 and 4 are dropped on home twice, and only the Local mark on photo 1 differs, so
    // that mark alone decides between refusal and move. Photos 1 and 2 already lie in trip, so
    // dropping them there sends nothing and says nothing.
    const DropCase cases[] = {
        {"onto the row spanning disks", {1}, "/", false,
         "This row covers more than one disk: drop on a folder inside it"},
        {"with a Local photo among them", {1, 4}, "/photos/2024/home", true,
         "Local photos aren't in the library yet: Add to My Photos first, then move them"},
        {"all already there", {1, 2}, "/photos/2024/trip", false, std::nullopt},
        {"moved", {1, 4}, "/photos/2024/home", false, std::nullopt, true},
    };
    for (const DropCase& c : cases) {
        // A fresh application for each case, so no toast, open row or sent command carries over to
        // the next.
        FolderSidebar f(ROW_PATHS);
        SidebarApp& s = f.s;
        // With this setting on, the drop would open a dialog and send no move command.
        s.app.state().settings.ask_before_move = false;
        testing_support::answer_commands(s.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            // The reply reports two moved photos, matching the two ids of the moving case; the
            // toast below has to show that number.
            if (id == "photo.moveToFolder") return json{{"moved", 2}};
            return std::nullopt;
        });
        if (c.local) ASSERT_TRUE(s.app.session().library.catalog.apply(catalog::ops::SetLocal{zm::PhotoId{1}, true}));
        open_rows(s, {"/photos", "/photos/2024"});
        // Forgets whatever opening the rows may have recorded, so the checks below see the drop
        // alone.
        s.sent.clear();
        const kit::Pos2 at = s.centre("source:libfolder:" + c.onto);
        drag_photos(s, c.ids, at);
        s.release(at);
        // The drag ends in every case, including those where the drop is refused or changes
        // nothing.
        EXPECT_TRUE(s.app.state().runtime.library.dragged.empty()) << c.what;
        if (c.toast) {
            ASSERT_TRUE(s.app.state().runtime.toast) << c.what;
            EXPECT_EQ(s.app.state().runtime.toast->text, *c.toast) << c.what;
        }
        if (c.moves) {
            json ids = json::array();
            // The command must list the ids in the order in which they were dragged.
            for (const auto id : c.ids) ids.push_back(id);
            EXPECT_EQ(s.sent_of("photo.moveToFolder"),
                      (std::vector<Sent>{{"photo.moveToFolder", {{"folder", c.onto}, {"ids", ids}}}}))
                << c.what;
            ASSERT_TRUE(s.app.state().runtime.toast);
            // The folder is named by the last part of its path, so /photos/2024/home appears as
            // “home”.
            EXPECT_EQ(s.app.state().runtime.toast->text, "Moved 2 photos to “home”. Edit → Undo moves them back.");
        } else {
            EXPECT_TRUE(s.sent_of("photo.moveToFolder").empty()) << c.what;
            // Photos that are already in the folder cause neither a command nor a message.
            if (!c.toast) EXPECT_FALSE(s.app.state().runtime.toast) << c.what;
        }
        EXPECT_TRUE(s.sent_of("library.source").empty()) << c.what << ": a drop is no click";
    }
}

TEST(FolderRows, WithAskBeforeMoveADropOpensTheConfirmation) {
    FolderSidebar f(ROW_PATHS);
    SidebarApp& s = f.s;
    // The test leans on the setting's initial value, so it stops here if that is ever off.
    ASSERT_TRUE(s.app.state().settings.ask_before_move);
    open_rows(s, {"/photos"});
    const kit::Pos2 at = s.centre("source:libfolder:/photos/2023");
    drag_photos(s, {1, 3}, at);
    s.release(at);
    ASSERT_TRUE(s.app.state().dialog);
    EXPECT_EQ(std::get<state::dialogs::MovePhotos>(s.app.state().dialog->value),
              (state::dialogs::MovePhotos{{1, 3}, "/photos/2023", "2023", s.app.session().library_generation(), false}));
    // Nothing moves while the question is open.
    EXPECT_TRUE(s.sent_of("photo.moveToFolder").empty());
}

TEST(FolderRows, AClosedFolderSpringsOpenAfterTheDragRestsOnItLongEnough) {
    FolderSidebar f(ROW_PATHS);
    SidebarApp& s = f.s;
    open_rows(s, {"/photos"});
    const kit::Pos2 over = s.centre("source:libfolder:/photos/2024");
    // 2023 has no subfolders, so resting on it opens nothing.
    const kit::Pos2 away = s.centre("source:libfolder:/photos/2023");
    drag_photos(s, {4}, over);  // two frames over it
    // 0.6 is short of the delay, so the folder must still be closed.
    s.time += 0.6;
    s.move(over);
    EXPECT_FALSE(row(s, "/photos/2024/trip")) << "not yet";
    s.move(away);
    // Two frames elsewhere make this a real departure, since an absence of a single frame would
    // not restart the timer.
    s.move(away);
    // Counted from the first arrival, about 1.2 has now passed, which would open the folder if the
    // timer had kept running.
    s.time += 0.6;
    s.move(over);
    EXPECT_FALSE(row(s, "/photos/2024/trip")) << "leaving for more than a frame starts the timer again";
    // Counted from the return to the row, 0.72 is past the delay.
    s.time += 0.72;
    s.move(over);
    s.move(over);
    EXPECT_TRUE(row(s, "/photos/2024/trip"));
    // This position can be looked up only now, because the row did not exist before the folder
    // sprang open.
    const kit::Pos2 inside = s.centre("source:libfolder:/photos/2024/home");
    s.move(inside);
    s.release(inside);
    // The setting that asks before a move was left on, so the drop shows up as a dialog holding
    // the target folder.
    ASSERT_TRUE(s.app.state().dialog);
    EXPECT_EQ(std::get<state::dialogs::MovePhotos>(s.app.state().dialog->value).folder, "/photos/2024/home")
        << "dropped on a folder that sprang open";
}

TEST(FolderRows, DropHintsInEveryLanguage) {
    struct Case {
        i18n::Locale language;
        const char* move_one;
        const char* move_three;
        const char* already;
    };
    // The Italian and Georgian rows expect the English wording. Russian, Ukrainian, Polish and
    // Czech put the number after a colon, so their sentence is the same for 1 and 3.
    const Case cases[] = {
        {i18n::Locale::English, "Move 1 photo to “Trip”", "Move 3 photos to “Trip”", "Already in “Trip”"},
        {i18n::Locale::Italian, "Move 1 photo to “Trip”", "Move 3 photos to “Trip”", "Already in “Trip”"},
        {i18n::Locale::Georgian, "Move 1 photo to “Trip”", "Move 3 photos to “Trip”", "Already in “Trip”"},
        {i18n::Locale::SimplifiedChinese, "将 1 张照片移到“Trip”", "将 3 张照片移到“Trip”", "已在“Trip”中"},
        {i18n::Locale::TraditionalChinese, "將 1 張照片移到「Trip」", "將 3 張照片移到「Trip」", "已在「Trip」中"},
        {i18n::Locale::Japanese, "1枚を「Trip」に移動", "3枚を「Trip」に移動", "すでに「Trip」にあります"},
        {i18n::Locale::Portuguese, "Mover 1 foto para “Trip”", "Mover 3 fotos para “Trip”", "Já está em “Trip”"},
        {i18n::Locale::Spanish, "Mover 1 foto a “Trip”", "Mover 3 fotos a “Trip”", "Ya está en “Trip”"},
        {i18n::Locale::German, "1 Foto nach „Trip“ verschieben", "3 Fotos nach „Trip“ verschieben", "Bereits in „Trip“"},
        {i18n::Locale::Russian, "Переместить в «Trip» фото: 1", "Переместить в «Trip» фото: 3", "Уже в «Trip»"},
        {i18n::Locale::Ukrainian, "Перемістити до «Trip» фото: 1", "Перемістити до «Trip» фото: 3", "Уже в «Trip»"},
        {i18n::Locale::French, "Déplacer 1 photo vers « Trip »", "Déplacer 3 photos vers « Trip »", "Déjà dans « Trip »"},
        {i18n::Locale::Polish, "Przenieś do „Trip” — zdjęcia: 1", "Przenieś do „Trip” — zdjęcia: 3", "Już w „Trip”"},
        {i18n::Locale::Czech, "Přesunout do „Trip“ fotografie: 1", "Přesunout do „Trip“ fotografie: 3", "Již v „Trip“"},
    };
    // A language added without a row here stops the test before the loop.
    ASSERT_EQ(std::size(cases), i18n::Locale::COUNT);
    for (const Case& c : cases) {
        // Counts of 1 and 3 cover the singular and the plural form.
        EXPECT_EQ(drop_move_text_in(c.language, 1, "Trip"), c.move_one);
        EXPECT_EQ(drop_move_text_in(c.language, 3, "Trip"), c.move_three);
        EXPECT_EQ(drop_already_text_in(c.language, "Trip"), c.already);
    }
}

TEST(FolderRows, PathHelpers) {
    struct Label {
        const char* path;
        const char* label;
    };
    // A trailing slash is ignored, the root is its own label, and the byte e9, which is not valid
    // UTF-8 here, becomes the replacement character U+FFFD.
    for (const Label& c : {Label{"/a/b", "b"}, Label{"/a/b/", "b"}, Label{"/", "/"}, Label{"plain", "plain"},
                           Label{"/a/caf\xe9", "caf\xef\xbf\xbd"}})
        EXPECT_EQ(folder_label(c.path), c.label) << c.path;

    const auto tree = catalog::folders::folder_tree([] {
        catalog::Catalog c;
        for (std::size_t i = 0; i < ROW_PATHS.size(); ++i) testing_support::add_file_photo(c, i + 1, ROW_PATHS[i]);
        return c;
    }());
    const auto trip = library_node_for(tree, "/photos/2024/trip/");
    ASSERT_TRUE(trip);
    EXPECT_EQ(trip->first.path, "/photos/2024/trip");
    EXPECT_EQ(trip->first.count, 2u);
    // The second half of the result is the text to show: the path below the disk /photos.
    EXPECT_EQ(trip->second, "2024/trip");
    EXPECT_EQ(library_node_for(tree, "/photos/2024/..")->first.path, "/photos") << "the same folder spelled otherwise";
    // A disk mounted below a folder the library has no node for.
    const std::vector<FolderNode> card = {
        FolderNode{.name = "CARD", .path = "/media/ann/CARD", .count = 3, .volume = true},
    };
    // Only /media/ann/CARD has a node, but its three photos lie below the folder asked for, so a
    // node is made for that folder with no photos of its own.
    const auto above = library_node_for(card, "/media/ann");
    ASSERT_TRUE(above) << "photos only in subfolders: a made-up node";
    EXPECT_EQ(above->first.path, "/media/ann");
    EXPECT_EQ(above->first.count, 0u);
    EXPECT_FALSE(above->first.selectable);
    EXPECT_FALSE(above->first.volume);
    EXPECT_EQ(above->second, "ann");
    const std::vector<FolderNode> empty_card = {FolderNode{.name = "CARD", .path = "/media/ann/CARD", .count = 0}};
    // With a count of 0 on the card there is no photo below /media/ann, so no node is made up.
    EXPECT_FALSE(library_node_for(empty_card, "/media/ann")) << "nothing of the library below";
    EXPECT_FALSE(library_node_for(tree, "/elsewhere"));
    EXPECT_TRUE(same_folder("/a/b/", "/a/b"));
    // Letter case tells folders apart, while a trailing slash does not.
    EXPECT_FALSE(same_folder("/a/b", "/a/B"));
}

}  // namespace
}  // namespace zorva::ui::panels::left
