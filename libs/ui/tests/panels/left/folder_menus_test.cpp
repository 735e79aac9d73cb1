// The folder rows' menus: the entries of each kind of row (the temporary Local place, a
// subfolder, a place, a library folder, a disk, "/"), what they run with the picker and the
// scan answered by the test, the titles and messages in every language, confirmations that
// change nothing, and the menus opened on the rows.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/folder_library.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/folder_menus.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/sync.h"
#include "zorva/ui/tasks/tasks.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::left {
namespace {

namespace fm = folder_menus;
namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::FolderSidebar;
using testing_support::Sent;
using testing_support::SidebarApp;
using Lines = std::vector<std::string>;
using K = fm::Act::Kind;
using catalog::folders::FolderNode;

const std::vector<std::string> MENU_PATHS = {"/photos/2024/trip/a.jpg", "/photos/2024/trip/b.jpg", "/photos/2023/c.jpg"};

// Puts into the line the fields that matter for the act's kind. Run and Prompt read through
// params, so acts of those kinds must have them set.
std::string describe(const fm::Act& a) {
    switch (a.kind) {
        case K::Run: return a.id + " " + zorva::json::dump_text(*a.params);
        // The order is title, field caption, prefilled text, command, fixed parameters and then
        // the key, as in “trip” → folder.rename {"path":"/out/trip"} +name.
        case K::Prompt: return fmt::format("prompt “{}” [{}] “{}” → {} {} +{}", a.title, a.field, a.text, a.id, zorva::json::dump_text(*a.params), a.key);
        case K::MoveFolder: return "pick, then folder.move " + a.path;
        case K::Reveal: return "reveal " + a.path;
        case K::MoveSelected: return "move selected into " + a.path + " (" + a.name + ")";
        case K::Remove: return fmt::format("confirm removal {} “{}” {} disk={}", a.path, a.name, a.count, a.disk);
        case K::Synchronize: return fmt::format("scan {} “{}” disk={}", a.path, a.name, a.disk);
        case K::Label: return "labels of " + a.path;
    }
    // Reached for a value outside the cases above. With no default branch, a compiler that warns
    // about switches can report a kind added later.
    return {};
}

Lines flatten(const std::vector<fm::Entry>& entries) {
    Lines out;
    for (const auto& e : entries) {
        // A separator has no act to describe, so it becomes "---" and the rest of the loop body is
        // skipped.
        if (e.separator) {
            out.push_back("---");
            continue;
        }
        std::string line = e.label + " = " + describe(e.act);
        // Name and hover text are added when present: "#" marks the widget name and "?" the hover
        // text, so "Set Color Label = labels of /photos #folderLabelMenu" is an entry without a
        // hover text.
        if (!e.name.empty()) line += " #" + e.name;
        if (!e.hover.empty()) line += " ? " + e.hover;
        out.push_back(std::move(line));
    }
    return out;
}

// The demo-free library with every platform service the menus look for.
struct MenuApp {
    // Must stay declared before app, which is bound to a part of it; members are initialised in
    // the order of declaration.
    FolderSidebar f{MENU_PATHS};
    ZorvaApp& app = f.s.app;
    std::vector<std::string> revealed;
    // What the folder picker answers. Empty means that the user cancelled, which is the state a
    // new MenuApp starts in.
    std::optional<std::string> picked;
    MenuApp() {
        // The lambdas hold this, so a MenuApp must stay where it was built; in a copy they would
        // still write to the first object.
        app.services().reveal = [this](std::string_view p) -> Outcome {
            revealed.emplace_back(p);
            return {};
        };
        // Reads picked when the picker is called, so a test can change the answer between two acts
        // without setting the service again.
        app.services().pick_library_folder = [this] { return picked; };
    }
};

// Shared by the expected lists, since the Synchronize entry has the same hover text on a place, a
// library folder and a disk.
const std::string SYNC_HOVER =
    "Find photos added to or missing from this folder on disk, and XMP sidecars changed by other apps";

TEST(FolderMenus, LocalEntriesForEachKindOfRow) {
    MenuApp m;
    // The last argument marks the temporary place: it can be kept or removed. /out/trip holds no
    // library photos, so there is no Synchronize entry at the end.
    EXPECT_EQ(flatten(fm::local_entries(m.app, "/out/trip", "trip", 0, true)),
              (Lines{"Keep in Local = local.addRoot {\"path\":\"/out/trip\"} ? List this folder in Local from now on",
                     "Remove from Local = local.hide {\"path\":\"/out/trip\"} ? Hides this shortcut only; the folder and "
                     "its photos stay as they are",
                     "Rename Folder… = prompt “Rename “trip”” [Folder name (renamed on disk; its photos follow)] “trip” → "
                     "folder.rename {\"path\":\"/out/trip\"} +name",
                     "Move Folder To… = pick, then folder.move /out/trip", "Show in File Manager = reveal /out/trip"}));
    // Passing 16 instead of 0 makes this a subfolder of a place, so it can be added to Local but
    // not removed from it. The scan is named “photos/2024”, with the parent, while the rename
    // title has just “2024”.
    EXPECT_EQ(flatten(fm::local_entries(m.app, "/photos/2024", "2024", 16, false)),
              (Lines{"Add to Local = local.addRoot {\"path\":\"/photos/2024\"} ? List this folder in Local from now on",
                     "Rename Folder… = prompt “Rename “2024”” [Folder name (renamed on disk; its photos follow)] “2024” → "
                     "folder.rename {\"path\":\"/photos/2024\"} +name",
                     "Move Folder To… = pick, then folder.move /photos/2024", "Show in File Manager = reveal /photos/2024",
                     "Synchronize Folder… = scan /photos/2024 “photos/2024” disk=false #folderSynchronize ? " + SYNC_HOVER}))
        << "a folder of the library is synchronized as itself";
    const Lines place = flatten(fm::local_entries(m.app, "/", "/", 0, false));
    EXPECT_EQ(place.front(), "Remove from Local = local.hide {\"path\":\"/\"} ? Hides this shortcut only; the folder and "
                             "its photos stay as they are");
    // The root is scanned as a disk, unlike /photos/2024 above.
    EXPECT_EQ(place.back(), "Synchronize Folder… = scan / “/” disk=true #folderSynchronize ? " + SYNC_HOVER);

    // Clearing the services must shorten the menu itself: Move Folder To… and Show in File Manager
    // are left out rather than offered and then failing.
    m.app.services().reveal = nullptr;
    m.app.services().pick_library_folder = nullptr;
    EXPECT_EQ(flatten(fm::local_entries(m.app, "/elsewhere", "elsewhere", 0, false)),
              (Lines{"Remove from Local = local.hide {\"path\":\"/elsewhere\"} ? Hides this shortcut only; the folder and "
                     "its photos stay as they are",
                     "Rename Folder… = prompt “Rename “elsewhere”” [Folder name (renamed on disk; its photos follow)] "
                     "“elsewhere” → folder.rename {\"path\":\"/elsewhere\"} +name"}))
        << "no picker, no reveal, no library photos: no such entries";
}

TEST(FolderMenus, LibraryFolderAndDiskEntries) {
    MenuApp m;
    // The tree comes from the panel's own cache. Holding the returned pointer in tree keeps the
    // nodes alive for the references taken below.
    const auto tree = m.app.panel_state().caches.folder_tree(m.app.session().library.catalog);
    const FolderNode& root = tree->front();
    ASSERT_EQ(root.path, "/");
    EXPECT_TRUE(fm::row_entries(m.app, root).empty()) << "no menu on the startup disk";
    // The steps are /photos, then its second child 2024, which sorts after 2023, then trip. The
    // assertion on the path catches a change in that order before the lists are compared.
    const FolderNode& trip = root.children.at(0).children.at(1).children.at(0);
    ASSERT_EQ(trip.path, "/photos/2024/trip");
    const Lines without_selection = flatten(fm::row_entries(m.app, trip));
    // Titles show “2024/trip” while the prefilled text is “trip”, since a rename changes the last
    // part of the path. The 2 in the removal is the number of photos in the folder.
    EXPECT_EQ(without_selection,
              (Lines{"Rename Folder… = prompt “Rename “2024/trip”” [Folder name (renamed on disk; its photos follow)] "
                     "“trip” → folder.rename {\"path\":\"/photos/2024/trip\"} +name",
                     "Move Folder To… = pick, then folder.move /photos/2024/trip",
                     "New Folder on Disk… = prompt “New Folder in “2024/trip”” [Folder name (created on disk)] “” → "
                     "folder.create {\"parent\":\"/photos/2024/trip\"} +name",
                     "Show in File Manager = reveal /photos/2024/trip",
                     "Set Color Label = labels of /photos/2024/trip #folderLabelMenu",
                     "Locate Missing Files… = file.findMissing {\"within\":\"/photos/2024/trip\"} #folderLocateMissing",
                     "Synchronize Folder… = scan /photos/2024/trip “2024/trip” disk=false #folderSynchronize ? " + SYNC_HOVER,
                     "---",
                     "Remove from Library… = confirm removal /photos/2024/trip “trip” 2 disk=false #folderRemove ? Moves the photos "
                     "imported from this folder to Recently Deleted; no file is touched"}));
    // One selected photo is enough to add one entry. It lands at index 3, after New Folder on
    // Disk… and before Show in File Manager.
    m.app.session().library.view.selection = {catalog::model::PhotoId{3}};
    const Lines with_selection = flatten(fm::row_entries(m.app, trip));
    ASSERT_EQ(with_selection.size(), without_selection.size() + 1);
    EXPECT_EQ(with_selection[3], "Move Selected Photos Here = move selected into /photos/2024/trip (trip) ? Moves the "
                                 "files and their XMP sidecars into this folder; never overwrites");

    // The node is built by hand because the fixture has no second disk. The selection made above
    // is still set, yet a disk offers no move of selected photos, and no rename, folder move or
    // new folder either.
    FolderNode disk{.name = "CARD", .path = "/media/ann/CARD", .count = 4, .volume = true};
    EXPECT_EQ(flatten(fm::row_entries(m.app, disk)),
              (Lines{"Set Color Label = labels of /media/ann/CARD #folderLabelMenu",
                     "Locate Missing Files… = file.findMissing {\"within\":\"/media/ann/CARD\"} #folderLocateMissing",
                     "Synchronize Folder… = scan /media/ann/CARD “CARD” disk=true #folderSynchronize ? " + SYNC_HOVER,
                     "---",
                     "Remove Disk from Library… = confirm removal /media/ann/CARD “CARD” 4 disk=true #folderRemove ? Moves every photo "
                     "imported from this disk to Recently Deleted; no file is touched"}));
}

TEST(FolderMenus, MoveFolderAsksForAFolderThenMovesItThere) {
    MenuApp m;
    // The command lambda holds this by reference, so assigning a new value later in the test
    // changes the next reply. The outer optional says whether there is a reply, the inner expected
    // whether it is a success.
    std::optional<std::expected<json, CommandError>> answer = json{{"path", "/into/trip"}, {"relinked", 2}};
    testing_support::answer_commands(m.app, [&](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "folder.move") return answer;
        return std::nullopt;
    });
    std::vector<Sent> sent;
    testing_support::record_commands(m.app, [&](std::string_view id, const json& p) { sent.push_back({std::string(id), p}); });
    const fm::Act move{.kind = K::MoveFolder, .path = "/photos/2024/trip"};

    fm::perform(m.app, m.app.kit(), move);  // cancelled
    // perform starts the picker and poll takes its answer, so both calls are needed before a
    // result can be seen. Here picked is empty and no command may follow.
    file_dialogs::poll(m.app, m.app.kit());
    EXPECT_TRUE(sent.empty());

    m.picked = "/into";
    fm::perform(m.app, m.app.kit(), move);
    file_dialogs::poll(m.app, m.app.kit());
    // The chosen folder is sent as "into", the parent of the new place, not as the full new path;
    // the reply's /into/trip shows the result.
    EXPECT_EQ(sent, (std::vector<Sent>{{"folder.move", {{"path", "/photos/2024/trip"}, {"into", "/into"}}}}));
    ASSERT_TRUE(m.app.state().runtime.toast);
    // The 2 comes from "relinked" in the reply, not from counting photos in the catalog.
    EXPECT_EQ(m.app.state().runtime.toast->text, "Moved; 2 photo(s) relinked");

    answer = std::unexpected(CommandError{"folder.move: /into/trip exists"});
    fm::perform(m.app, m.app.kit(), move);
    file_dialogs::poll(m.app, m.app.kit());
    // The command's error text reaches the toast unchanged.
    EXPECT_EQ(m.app.state().runtime.toast->text, "folder.move: /into/trip exists");
}

TEST(FolderMenus, TheSimpleActs) {
    MenuApp m;
    std::vector<Sent> sent;
    testing_support::record_commands(m.app, [&](std::string_view id, const json& p) { sent.push_back({std::string(id), p}); });
    testing_support::answer_commands(m.app, [&](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        // This command gets a failure for the last step of the test; other commands get no made-up
        // reply.
        if (id == "file.findMissing") return std::unexpected(CommandError{"no such folder"});
        return std::nullopt;
    });

    fm::perform(m.app, m.app.kit(), {.kind = K::Reveal, .path = "/photos/2023"});
    EXPECT_EQ(m.revealed, (std::vector<std::string>{"/photos/2023"}));
    // A reveal that works leaves no message, so a toast after the next one can come from the
    // failure alone.
    EXPECT_FALSE(m.app.state().runtime.toast);
    // The file manager's refusal shows.
    const auto reveal = m.app.services().reveal;
    m.app.services().reveal = [](std::string_view) -> Outcome { return std::unexpected(std::string("no file manager was found")); };
    fm::perform(m.app, m.app.kit(), {.kind = K::Reveal, .path = "/photos/2023"});
    ASSERT_TRUE(m.app.state().runtime.toast) << "a failed reveal is told";
    EXPECT_EQ(m.app.state().runtime.toast->text, "no file manager was found");
    m.app.state().runtime.toast.reset();
    m.app.services().reveal = reveal;

    // The scan runs in the background while the dialog waits for it; these photos' folder is
    // not on this disk.
    fm::perform(m.app, m.app.kit(), {.kind = K::Synchronize, .path = "/photos/2023", .name = "photos/2023"});
    ASSERT_TRUE(m.app.state().dialog);
    const auto* waiting = std::get_if<state::dialogs::SyncFolder>(&m.app.state().dialog->value);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->path, "/photos/2023");
    EXPECT_EQ(waiting->shown_name, "photos/2023");
    EXPECT_FALSE(waiting->scan);
    // The limit turns a scan that does not finish into a failed test instead of a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sync::scanning(m.app) && std::chrono::steady_clock::now() < end) {
        // The result is handed over by poll on this thread, so sleeping alone would not end the
        // wait.
        sync::poll(m.app, m.app.kit());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(m.app.state().dialog) << "the dialog says the folder is not there";
    // Looked up afresh, since polling may have replaced the dialog's contents and left the earlier
    // pointer invalid.
    const auto* offline = std::get_if<state::dialogs::SyncFolder>(&m.app.state().dialog->value);
    ASSERT_TRUE(offline && offline->scan);
    EXPECT_TRUE(offline->scan->folder_missing);
    m.app.state().dialog.reset();
    // No library photo lies under this path, so there is nothing to compare the disk with: a
    // message appears and no dialog opens.
    fm::perform(m.app, m.app.kit(), {.kind = K::Synchronize, .path = "/elsewhere", .name = "elsewhere", .disk = true});
    EXPECT_EQ(m.app.state().runtime.toast->text, "/elsewhere: no photo in the library was imported from it");
    EXPECT_FALSE(m.app.state().dialog);
    EXPECT_TRUE(sent.empty()) << "the scan is not a command";

    m.app.state().runtime.toast.reset();
    // For a place that is not temporary the first entry is Remove from Local, so front() picks the
    // hide command.
    fm::perform(m.app, m.app.kit(), fm::local_entries(m.app, "/x", "x", 0, false).front().act);
    EXPECT_EQ(sent.back(), (Sent{"local.hide", {{"path", "/x"}}}));
    EXPECT_FALSE(m.app.state().runtime.toast) << "hiding shows nothing";
    const auto entries = fm::library_entries(m.app, FolderNode{.name = "2023", .path = "/photos/2023", .count = 1},
                                             "photos/2023", "2023");
    // Found by its widget name rather than its position, so entries added before it do not disturb
    // this step.
    const auto locate = std::find_if(entries.begin(), entries.end(), [](const fm::Entry& e) { return e.name == "folderLocateMissing"; });
    ASSERT_NE(locate, entries.end());
    fm::perform(m.app, m.app.kit(), locate->act);
    EXPECT_EQ(m.app.state().runtime.toast->text, "no such folder");
}

// As a drop on the folder: while "Confirm before moving photos to another folder on disk" is on,
// the menu's move asks first and moves nothing; off, it moves.
TEST(FolderMenus, MoveSelectedPhotosHereAsksFirstWhileTheSettingIsOn) {
    MenuApp m;
    std::vector<Sent> sent;
    testing_support::record_commands(m.app, [&](std::string_view id, const json& p) { sent.push_back({std::string(id), p}); });
    // The selection is in the order 3, 1, and the dialog below must keep that order rather than
    // sort the ids.
    m.app.session().library.view.selection = {catalog::model::PhotoId{3}, catalog::model::PhotoId{1}};
    const fm::Act move{.kind = K::MoveSelected, .path = "/photos/2024/trip", .name = "trip"};
    ASSERT_TRUE(m.app.state().settings.ask_before_move);
    fm::perform(m.app, m.app.kit(), move);
    ASSERT_TRUE(m.app.state().dialog);
    const auto* ask = std::get_if<state::dialogs::MovePhotos>(&m.app.state().dialog->value);
    ASSERT_TRUE(ask);
    // The dialog carries the photo ids and the library generation of this moment along with the
    // destination, so it does not depend on what is selected later.
    EXPECT_EQ(*ask, (state::dialogs::MovePhotos{{3, 1}, "/photos/2024/trip", "trip", m.app.session().library_generation(), false}));
    // Filters by command id, so other commands recorded along the way do not matter.
    EXPECT_TRUE(std::ranges::none_of(sent, [](const Sent& s) { return s.id == "photo.moveToFolder"; })) << "nothing moves yet";

    m.app.state().dialog.reset();
    m.app.state().settings.ask_before_move = false;
    fm::perform(m.app, m.app.kit(), move);
    EXPECT_FALSE(m.app.state().dialog);
    ASSERT_FALSE(sent.empty());
    // The direct move sends the folder and no photo ids, unlike the dialog, which lists them.
    EXPECT_EQ(sent.back(), (Sent{"photo.moveToFolder", {{"folder", "/photos/2024/trip"}}}));
}

TEST(FolderMenus, RemoveConfirmationsAndPromptsChangeNothingUntilConfirmed) {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Removing it first clears what an earlier run with the same id may have left.
    const fs::path folder = fs::temp_directory_path() / fmt::format("zorva-folder-menus-{}", ::getpid());
    fs::remove_all(folder);
    {
        // The session and the application live in an inner scope, so they are destroyed before the
        // folder is deleted.
        engine::Session session;
        ASSERT_TRUE(engine::LibraryFiles{session}.open_library(folder, true));
        for (std::size_t i = 0; i < MENU_PATHS.size(); ++i) {
            const auto id = session.library.catalog.alloc_photo_id();
            const auto added = session.commit(
                "Add", catalog::ops::AddPhoto{catalog::model::Photo::create(
                           id, catalog::model::Source::file(MENU_PATHS[i]), "x.jpg", "JPG", 1, 1, "2026-01-01T00:00:00")});
            ASSERT_TRUE(added) << added.error().message();
        }
        // Written out before the log is measured; otherwise the three added photos could reach the
        // file later and look like a change made by the menus.
        ASSERT_TRUE(engine::LibraryFiles{session}.persist());
        // The session is moved into the application here, so later code must go through
        // app.session().
        ZorvaApp app(std::move(session), Services{});
        const auto log_size = fs::file_size(folder / "catalog.log");
        const auto ops = app.session().library.catalog.op_count();
        const auto tree = app.panel_state().caches.folder_tree(app.session().library.catalog);
        const FolderNode& photos = tree->front().children.at(0);
        // Acts that open a confirmation or a prompt are run one after another without answering
        // them; a later dialog takes the place of the one before.
        for (const fm::Entry& e : fm::row_entries(app, photos))
            if (e.act.kind == K::Remove || e.act.kind == K::Prompt) fm::perform(app, app.kit(), e.act);
        // A copy of the same node with the disk flag set, which makes row_entries build the disk's
        // menu without a second disk.
        FolderNode disk = photos;
        disk.volume = true;
        for (const fm::Entry& e : fm::row_entries(app, disk))
            if (e.act.kind == K::Remove) fm::perform(app, app.kit(), e.act);
        ASSERT_TRUE(app.state().dialog);
        // The last act was the disk's removal, so that dialog remains: all 3 photos under /photos
        // and the disk flag true.
        EXPECT_EQ(std::get<state::dialogs::RemoveFolder>(app.state().dialog->value),
                  (state::dialogs::RemoveFolder{"/photos", "photos", 3, true}));
        // Persisting again flushes anything the menus might have queued. The unchanged file size
        // then covers the disk, and the operation count below covers the catalog in memory.
        ASSERT_TRUE(engine::LibraryFiles{app.session()}.persist());
        EXPECT_EQ(fs::file_size(folder / "catalog.log"), log_size);
        EXPECT_EQ(app.session().library.catalog.op_count(), ops);
        ASSERT_TRUE(engine::LibraryFiles{app.session()}.close_library());
    }
    fs::remove_all(folder);
}

TEST(FolderMenus, TitlesAndMessagesInEveryLanguage) {
    struct Case {
        i18n::Locale language;
        const char *rename, *new_folder, *relinked;
    };
    const Case cases[] = {
        {i18n::Locale::English, "Rename “X”", "New Folder in “X”", "Moved; 7 photo(s) relinked"},
        {i18n::Locale::SimplifiedChinese, "重命名“X”", "在“X”中新建文件夹", "已移动；已重新链接 7 张照片"},
        {i18n::Locale::TraditionalChinese, "重新命名「X」", "在「X」中新增資料夾", "已移動；已重新連結 7 張照片"},
        {i18n::Locale::Japanese, "「X」の名前を変更", "「X」に新規フォルダ", "移動しました。7枚の写真の参照先を更新しました"},
        {i18n::Locale::Portuguese, "Renomear “X”", "Nova pasta em “X”", "Movida; 7 foto(s) vinculada(s) novamente"},
        {i18n::Locale::Spanish, "Cambiar nombre de “X”", "Nueva carpeta en «X»", "Movida; 7 foto(s) vinculada(s) de nuevo"},
        {i18n::Locale::German, "„X“ umbenennen", "Neuer Ordner in „X“", "Verschoben; 7 Fotos neu verknüpft"},
        {i18n::Locale::Russian, "Переименовать «X»", "Новая папка в «X»", "Перемещено; перепривязано фото: 7"},
        {i18n::Locale::French, "Renommer « X »", "Nouveau dossier dans « X »", "Déplacé ; 7 photo(s) de nouveau associée(s)"},
        {i18n::Locale::Ukrainian, "Перейменувати «X»", "Нова тека в «X»", "Переміщено; повторно пов’язано фото: 7"},
        {i18n::Locale::Polish, "Zmień nazwę „X”", "Nowy folder w „X”", "Przeniesiono; ponownie powiązano 7 zdjęć"},
        {i18n::Locale::Czech, "Přejmenovat „X“", "Nová složka v „X“", "Přesunuto; znovu propojeno fotografií: 7"},
        {i18n::Locale::Italian, "Rinomina “X”", "Nuova cartella in “X”", "Spostata; foto ricollegate: 7"},
        {i18n::Locale::Georgian, "„X“-ის გადარქმევა", "ახალი საქაღალდე „X“-ში", "გადატანილია; ხელახლა დაკავშირდა ფოტო: 7"},
    };
    // Ties the table to the number of languages, so a new locale fails here until it has a row.
    ASSERT_EQ(std::size(cases), i18n::Locale::COUNT);
    for (const Case& c : cases) {
        EXPECT_EQ(fm::rename_title_in(c.language, "X"), c.rename);
        // The quotation marks are part of each translation: Spanish has “X” in the rename title
        // but «X» in this one, so they cannot be chosen once per language.
        EXPECT_EQ(fm::new_folder_title_in(c.language, "X"), c.new_folder);
        // The number is passed as text, and its place differs: inside the sentence in English, at
        // the end in Italian and Russian.
        EXPECT_EQ(fm::relinked_text_in(c.language, "7"), c.relinked);
    }
}

TEST(FolderMenus, OpenedOnTheRows) {
    MenuApp m;
    SidebarApp& s = m.f.s;
    s.frame();
    s.click(s.centre("source:libfolder:/"), shell::Button::secondary);
    s.frame();
    // The key is absent because row_entries gives an empty list for "/", so the secondary click
    // opens nothing.
    EXPECT_FALSE(s.at("folderSynchronize")) << "no menu on the startup disk";

    s.click(s.centre("source:libfolder:/photos"), shell::Button::secondary);
    s.frame();
    ASSERT_TRUE(s.at("folderSynchronize"));
    EXPECT_TRUE(s.at("folderLocateMissing"));
    EXPECT_TRUE(s.at("folderLabelMenu"));
    ASSERT_TRUE(s.at("folderRemove"));
    // Press and release on the entry are enough; the dialog is checked without another frame.
    s.press(s.centre("folderRemove"));
    s.release(s.centre("folderRemove"));
    ASSERT_TRUE(s.app.state().dialog);
    EXPECT_EQ(std::get<state::dialogs::RemoveFolder>(s.app.state().dialog->value),
              (state::dialogs::RemoveFolder{"/photos", "photos", 3, false}));
    s.app.state().dialog.reset();
    s.frame();
    EXPECT_FALSE(s.at("folderSynchronize")) << "the menu closed";

    // The label submenu labels the folder.
    s.click(s.centre("source:libfolder:/photos"), shell::Button::secondary);
    s.frame();
    // The submenu opens by hovering, so the pointer is moved onto the entry without a click, and
    // frames are run before its colours are looked for.
    const kit::Pos2 labels = s.centre("folderLabelMenu");
    s.move(labels);
    s.frame();
    s.frame();
    const auto red = s.at("folderLabel:red");
    ASSERT_TRUE(red);
    s.click(s.centre("folderLabel:red"));
    EXPECT_EQ(s.sent_of("folder.label"), (std::vector<Sent>{{"folder.label", {{"path", "/photos"}, {"label", "red"}}}}));
}

// A row that comes above while a folder's menu is open leaves the menu its folder's: the
// entries act on the folder it was opened on, not on the row now in its place.
TEST(FolderMenus, AnOpenMenuKeepsItsFolderWhenARowComesAbove) {
    MenuApp m;
    SidebarApp& s = m.f.s;
    s.frame();
    // Opens /photos so that the row of its subfolder 2024 is drawn and can be clicked.
    s.click(s.centre("libraryFolderToggle:/photos"));
    s.frame();
    s.click(s.centre("source:libfolder:/photos/2024"), shell::Button::secondary);
    s.frame();
    ASSERT_TRUE(s.at("folderRemove"));
    // The new folder 2022 sorts before 2023 and 2024 and pushes both down one row, so 2023 now
    // stands where 2024 was when its menu was opened.
    testing_support::add_file_photo(s.app.session().library.catalog, 10, "/photos/2022/d.jpg");
    s.frame();
    s.frame();
    ASSERT_TRUE(s.at("source:libfolder:/photos/2022")) << "the new folder's row is drawn";
    ASSERT_TRUE(s.at("folderRemove"));
    s.press(s.centre("folderRemove"));
    s.release(s.centre("folderRemove"));
    ASSERT_TRUE(s.app.state().dialog);
    // A menu tied to the row's position would name /photos/2023 with 1 photo. The right answer is
    // /photos/2024 with 2, the photos in its subfolder trip.
    EXPECT_EQ(std::get<state::dialogs::RemoveFolder>(s.app.state().dialog->value),
              (state::dialogs::RemoveFolder{"/photos/2024", "2024", 2, false}));
}

}  // namespace
}  // namespace zorva::ui::panels::left
