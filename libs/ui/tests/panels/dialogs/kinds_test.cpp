// The host's table of the 47 dialog kinds: title, window id, width, buttons, the OK's look
// and when it is enabled, and what a failed confirmation does.

#include <gtest/gtest.h>

#include "zorva/engine/import/import.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/kinds.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using panels::dialogs::ButtonRow;
using panels::dialogs::OnError;
namespace kinds = state::dialogs;
namespace rules = catalog::rules;

// Checks dialogs as plain values: a state::Dialog is built, handed to the panels::dialogs
// functions, and the title, width, window id, buttons and error policy they return are compared
// with expected values. One table runs many dialog values through the same five checks and also
// proves that no alternative of the dialog variant was left out. The other tests change what
// surrounds a dialog, such as faces in the library, model files on disk or the UI language, and
// check that the buttons or label follow. Nothing is drawn or clicked here. The small builders at
// the top keep the expected rows short.
const ButtonRow CLOSE_ONLY{false, "Close", "", false, true};
// Builds the usual row with a Cancel button, so a table entry names just what differs from a
// plain, primary, enabled OK. The argument order matters: ok_buttons("Delete", false) is an
// enabled but non-primary button, while ok_buttons("OK", true, false) is a primary button that
// can't be pressed yet.
ButtonRow ok_buttons(std::string label = "OK", bool primary = true, bool enabled = true) {
    return {true, "Cancel", std::move(label), primary, enabled};
}

// Builds an import dialog with a known number of ticked candidates, since the expected OK label
// counts the ticked ones and not the whole list. With `move` set the label's verb becomes "Move"
// instead of "Import".
state::Dialog import_with(std::size_t ticked, std::size_t unticked, bool move) {
    std::vector<engine::import::ImportCandidate> list(ticked + unticked);
    for (std::size_t i = 0; i < list.size(); ++i) list[i].path = "/card/IMG_" + std::to_string(i) + ".CR3";
    auto d = import::ImportDialog::create(std::move(list));
    // Unticks everything from index `ticked` on, which relies on a new dialog starting with its
    // candidates ticked. For import_with(1, 2, false) there are three candidates: index 0 stays
    // ticked, 1 and 2 are cleared, and the label reads "Import 1 Photo".
    for (std::size_t i = ticked; i < d.checked().size(); ++i) d.set_checked(i, false);
    d.transfer = true;
    d.move_files = move;
    return kinds::Import{catalog::ops::Box<import::ImportDialog>(std::move(d))};
}

// Takes raw JSON rather than a number so that a rule with a wrongly typed value can be built too:
// 3 makes a valid rule, while "many" makes one the smart album dialog has to object to by
// disabling OK.
rules::RuleSet rating_at_least(json value) {
    return {rules::Match::All, {rules::Rule::field_of("rating", "gte", std::move(value))}};
}

// One row of the table. It is filled by position, so a new field belongs at the end with a
// default, or every row has to be changed.
struct DialogKindCase {
    std::string name;
    state::Dialog dialog;
    std::string title;
    float width;
    std::string window;
    ButtonRow buttons;
    // A row that leaves this out still makes a claim: it expects OnError::Close, and the test
    // checks that like any other column.
    OnError on_error = OnError::Close;
};

// The rows use the smallest dialog value that brings out the expected text, and a kind has several
// rows where its content changes the answer. A kind added to the variant needs at least one row
// here, or the coverage check at the end of the table's test fails.
std::vector<DialogKindCase> all_kinds() {
    // The two denoise models differ in "download" alone: with an address the button reads "Accept
    // & Download", with null it reads "Install". Whether that button is enabled comes from the
    // separate acknowledged flag in the rows below.
    const json download{{"kind", "denoise"}, {"download", "https://example.org/m.onnx"}};
    const json local{{"kind", "denoise"}, {"download", nullptr}};
    // The generic confirmation brings its own wording, so the title "Delete Preset" and the button
    // "Delete" expected below come from these fields. Its button stays primary, unlike the
    // dedicated delete and remove dialogs, whose rows expect a non-primary one.
    kinds::Confirm confirm{"Delete Preset", "Delete “Warm”?", "", "Delete", "export.deletePreset", json{{"name", "Warm"}},
                           std::nullopt};
    // Neighbouring rows often share a kind and differ in one input. DeleteEffectPresets with one
    // name is titled "Delete Effect Preset" and with two "Delete Effect Presets"; the last flag of
    // EmptyTrash turns "Remove from Library" into "Delete from Disk"; the last flag of
    // RemoveFolder turns "Folder" into "Disk" in the title. An unsupported model gets the
    // Close-only row even when it is acknowledged.
    return {
        {"lightroom_result_with_a_photo", kinds::LightroomImport{7, "Imported 3 photos", {}, "/lib"},
         "Lightroom Catalog Import", 380, "zorva-dialog", {true, "Close", "Show in Library"}},
        {"lightroom_result_without", kinds::LightroomImport{}, "Lightroom Catalog Import", 380, "zorva-dialog", CLOSE_ONLY},
        {"print", kinds::Print{}, "Print", 1100, "zorva-print-dialog", ok_buttons("Print to PDF…"), OnError::Toast},
        {"contact_sheet", kinds::ContactSheet{}, "Contact Sheet PDF", 380, "zorva-dialog", ok_buttons("Choose PDF…"), OnError::Toast},
        {"slideshow_export", kinds::SlideshowExport{}, "Export Slideshow", 380, "zorva-dialog", ok_buttons("Export…"), OnError::Toast},
        {"create_album", kinds::NewAlbum{}, "Create Album", 380, "zorva-dialog", ok_buttons(), OnError::Toast},
        {"create_folder", kinds::NewAlbum{std::nullopt, "", true}, "Create Folder", 380, "zorva-dialog", ok_buttons(), OnError::Toast},
        {"rename_album", kinds::RenameAlbum{"Trip", 3}, "Rename Album", 380, "zorva-dialog", ok_buttons()},
        {"prompt", kinds::Prompt{"New Library", "Library name"}, "New Library", 380, "zorva-dialog", ok_buttons()},
        {"capture_time", kinds::CaptureTime{}, "Edit Capture Time", 380, "zorva-dialog", ok_buttons()},
        {"import_one", import_with(1, 2, false), "Import Photos", 960, "zorva-import-dialog",
         ok_buttons("Import 1 Photo"), OnError::Toast},
        {"import_moves", import_with(3, 0, true), "Import Photos", 960,
         "zorva-import-dialog", ok_buttons("Move 3 Photos"), OnError::Toast},
        {"label_names", kinds::LabelNames{}, "Edit Color Label Names", 380, "zorva-dialog", ok_buttons()},
        {"rename_photos", kinds::RenamePhotos{"{name}", 1}, "Rename Photos", 380, "zorva-dialog", ok_buttons()},
        {"rename_keyword", kinds::RenameKeyword{"Places|Harbour", "Port"}, "Rename Keyword", 380, "zorva-dialog", ok_buttons()},
        // The demo library has no face named Ana: nothing to rename.
        {"rename_person", kinds::RenamePerson{"Ana", "Anna"}, "Rename Person", 380, "zorva-dialog",
         ok_buttons("OK", true, false)},
        {"create_keyword", kinds::KeywordTag{}, "Create Keyword Tag", 380, "zorva-dialog", ok_buttons("Create"), OnError::Toast},
        {"edit_keyword", kinds::KeywordTag{"Harbour", "", std::string("Places|Harbour")}, "Edit Keyword Tag", 380,
         "zorva-dialog", ok_buttons("Save"), OnError::Toast},
        {"keyword_set", kinds::KeywordSet{}, "Edit Keyword Set", 380, "zorva-dialog", ok_buttons("Save"), OnError::Toast},
        {"move_merge", kinds::MergeKeyword{"A|B"}, "Merge Keywords", 380, "zorva-dialog", ok_buttons("Merge Keywords")},
        {"delete_keyword", kinds::DeleteKeyword{"A", 2}, "Delete Keyword", 380, "zorva-dialog", ok_buttons("Delete", false)},
        {"merge_keywords", kinds::MergeKeywords{}, "Merge Keywords", 380, "zorva-dialog", ok_buttons()},
        {"auto_stack", kinds::AutoStack{}, "Auto-Stack by Capture Time", 380, "zorva-dialog", ok_buttons()},
        {"create_smart_album", kinds::CreateSmartAlbum{}, "Create Smart Album", 380, "zorva-dialog", ok_buttons(), OnError::Toast},
        {"whats_new", kinds::WhatsNew{}, "What's New", 380, "zorva-dialog", CLOSE_ONLY},
        {"culling", kinds::Culling{}, "Assisted Culling", 380, "zorva-dialog", ok_buttons()},
        {"denoise_download_unacknowledged", kinds::DenoiseModel{download, false}, "AI Denoise Model", 380,
         "zorva-dialog", ok_buttons("Accept & Download", true, false)},
        {"denoise_install_acknowledged", kinds::DenoiseModel{local, true}, "AI Denoise Model", 380, "zorva-dialog",
         ok_buttons("Install")},
        {"denoise_unsupported", kinds::DenoiseModel{json{{"kind", "unsupported"}}, true}, "AI Denoise Model", 380,
         "zorva-dialog", CLOSE_ONLY},
        {"face_download", kinds::FaceModel{"/m", json{{"download", "https://example.org/f.onnx"}}, true},
         "Download Face Model", 460, "zorva-dialog", ok_buttons("Download")},
        {"face_install_unacknowledged", kinds::FaceModel{"/m", json{{"download", nullptr}}, false}, "Add Face Model", 460,
         "zorva-dialog", ok_buttons("Install", true, false)},
        {"face_unsupported", kinds::FaceModel{"/m", json{{"kind", "unsupported"}}, false}, "Add Face Model", 460,
         "zorva-dialog", CLOSE_ONLY},
        {"system_info", kinds::SystemInfo{}, "System Info", 380, "zorva-dialog", CLOSE_ONLY},
        {"all_metadata", kinds::AllMetadata{}, "All Metadata", 620, "zorva-dialog", CLOSE_ONLY},
        {"new_smart_album", kinds::SmartAlbum{std::nullopt, std::nullopt, "Best", rating_at_least(3)}, "New Smart Album",
         680, "zorva-dialog", ok_buttons(), OnError::Toast},
        {"smart_album_with_a_problem", kinds::SmartAlbum{std::nullopt, std::nullopt, "Best", rating_at_least("many")},
         "New Smart Album", 680, "zorva-dialog", ok_buttons("OK", true, false), OnError::Toast},
        {"create_preset", state::Dialog::create_preset(), "Create Preset", 380, "zorva-dialog", ok_buttons()},
        {"copy_settings", kinds::CopySettings{}, "Choose Edit Settings to Copy", 380, "zorva-dialog", ok_buttons()},
        {"sync_settings", kinds::SyncSettings{}, "Sync Settings", 380, "zorva-dialog", ok_buttons()},
        {"paste_settings", kinds::PasteSettings{}, "Paste Selected Settings", 380, "zorva-dialog", ok_buttons()},
        {"export", kinds::Export{}, "Export", 380, "zorva-dialog", ok_buttons(), OnError::Toast},
        {"merge", kinds::Merge{{"merge.panorama"}}, "Panorama Merge Preview", 780, "zorva-dialog",
         ok_buttons("Merge"), OnError::Toast},
        {"settings", kinds::Settings{}, "Settings", 380, "zorva-settings-dialog", CLOSE_ONLY},
        // No download source in this build: the model is placed by hand.
        {"sam_by_hand", kinds::SamModel{}, "Install the SAM 3 Model", 380, "zorva-dialog", CLOSE_ONLY, OnError::Store},
        {"lightroom_catalog", kinds::LightroomCatalog{"/lr", std::nullopt}, "Lightroom Classic Catalog", 440,
         "zorva-dialog", ok_buttons("Import Lightroom Catalog…")},
        {"new_effect_preset", kinds::NewEffectPreset{}, "New Effect Preset", 380, "zorva-dialog", ok_buttons("Create"),
         OnError::Toast},
        {"manage_effect_presets", kinds::ManageEffectPresets{}, "Manage Effect Presets", 560, "zorva-dialog", CLOSE_ONLY},
        {"delete_effect_preset", kinds::DeleteEffectPresets{{"Warm"}}, "Delete Effect Preset", 380, "zorva-dialog",
         ok_buttons("Delete", false)},
        {"delete_effect_presets", kinds::DeleteEffectPresets{{"Warm", "Cool"}}, "Delete Effect Presets", 380,
         "zorva-dialog", ok_buttons("Delete", false)},
        {"delete_photos", kinds::DeletePhotos{2}, "Delete Photos", 380, "zorva-dialog", ok_buttons("Delete", false)},
        {"empty_trash", kinds::EmptyTrash{3, 1536, false}, "Empty Recently Deleted", 380, "zorva-dialog",
         ok_buttons("Remove from Library")},
        {"empty_trash_deleting_files", kinds::EmptyTrash{3, 1536, true}, "Empty Recently Deleted", 380, "zorva-dialog",
         ok_buttons("Delete from Disk")},
        {"confirm", confirm, "Delete Preset", 380, "zorva-dialog", ok_buttons("Delete")},
        {"move_photos", kinds::MovePhotos{{1, 2}, "/photos/b", "b", 0}, "Move Photos", 380, "zorva-dialog", ok_buttons("Move")},
        {"remove_folder", kinds::RemoveFolder{"/photos", "photos", 3, false}, "Remove Folder from Library", 380,
         "zorva-dialog", ok_buttons("Remove", false)},
        {"remove_disk", kinds::RemoveFolder{"/Volumes/Card", "Card", 1, true}, "Remove Disk from Library", 380,
         "zorva-dialog", ok_buttons("Remove", false)},
        {"sync_folder_scanning", kinds::SyncFolder{"/photos", "photos", std::nullopt}, "Synchronize Folder", 440,
         "zorva-dialog", ok_buttons("Synchronize", true, false), OnError::Toast},
        {"sync_folder_counted", kinds::SyncFolder{"/photos", "photos", state::SyncCounts{}}, "Synchronize Folder", 440,
         "zorva-dialog", ok_buttons("Synchronize"), OnError::Toast},
        {"about", kinds::About{}, "About Kelvara Zorva", 380, "zorva-dialog", CLOSE_ONLY},
        {"keymap", kinds::KeyboardShortcuts{}, "Keyboard Shortcuts", 380, "zorva-dialog", CLOSE_ONLY},
    };
}

// Runs every row through the five lookups. The title and the button row also take the app, because
// they can depend on the library or on installed files; width, window id and error policy follow
// from the dialog value alone.
TEST(DialogKinds, EveryKindHasItsTitleWidthAndButtons) {
    auto app = testing_support::demo_app();
    // Collects the variant index of each dialog tried. Being a set, it counts a kind once however
    // many rows it has: create_album and create_folder are both NewAlbum and add a single index.
    std::set<std::size_t> seen;
    for (const auto& c : all_kinds()) {
        // The checks below share their source lines across all rows, so the row's name in the
        // trace is what tells which dialog failed.
        SCOPED_TRACE(c.name);
        seen.insert(c.dialog.value.index());
        EXPECT_EQ(panels::dialogs::shown_title(app, c.dialog), c.title);
        // The comparison is exact, which works because the table's widths are whole numbers that a
        // float holds without rounding.
        EXPECT_EQ(panels::dialogs::default_width(c.dialog), c.width);
        EXPECT_EQ(panels::dialogs::window_id(c.dialog), c.window);
        EXPECT_EQ(panels::dialogs::button_row(app, c.dialog), c.buttons);
        EXPECT_EQ(panels::dialogs::on_error(c.dialog), c.on_error);
    }
    // The indices are distinct and lie below the variant's size, so equal counts mean that every
    // alternative occurred. Comparing the number of rows instead would let a second row for one
    // kind hide a missing one.
    EXPECT_EQ(seen.size(), std::variant_size_v<state::Dialog::Value>) << "the table covers every kind";
}

// A photo of the library showing `person`'s face.
void face_photo(ZorvaApp& app, std::uint64_t id, std::string person) {
    // The name is copied into the path and the title here, before the region below takes it by
    // move. Swapping the two steps would build both from a moved-from string.
    auto photo = catalog::model::Photo::create(catalog::model::PhotoId{id}, catalog::model::Source::file("/p/" + person + ".jpg"),
                                               person + ".jpg", "JPG", 600, 400, "2026-01-01T00:00:00");
    photo.meta.regions.push_back({{0.1, 0.1, 0.3, 0.3}, meta::RegionKind::face(), std::move(person), std::nullopt});
    // A fatal assertion in a helper returns from the helper only. If the photo can't be added, the
    // failure is recorded but the calling test carries on without that face.
    ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::AddPhoto{photo}));
}

// Covers how the typed name decides the button: a free name renames, a name already in use offers
// a merge that has to be ticked first, and a blank or unchanged name is refused.
TEST(DialogKinds, RenamingAPersonIsRefusedOrMergesByItsPlan) {
    auto app = testing_support::demo_app();
    // Ana has to exist, because renaming a person without faces disables OK whatever is typed, as
    // the rename_person row of the table shows. Ben supplies the name to collide with.
    face_photo(app, 9001, "Ana");
    face_photo(app, 9002, "Ben");
    struct Case {
        std::string to;
        // Matters only where the new name belongs to someone else: "ben" without the tick gives a
        // disabled Merge, " Ben " with it an enabled one.
        bool merge_ticked;
        ButtonRow buttons;
    };
    // "Anna" is unused, so plain OK is enabled. Three spaces count as no name, and "Ana" changes
    // nothing, so both disable OK. "ben" matches Ben despite its case, and " Ben " matches despite
    // the spaces around it, so both turn the label into "Merge".
    for (const Case& c : {Case{"Anna", false, ok_buttons()}, Case{"   ", false, ok_buttons("OK", true, false)},
                          Case{"Ana", false, ok_buttons("OK", true, false)}, Case{"ben", false, ok_buttons("Merge", true, false)},
                          Case{" Ben ", true, ok_buttons("Merge")}}) {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(panels::dialogs::button_row(app, kinds::RenamePerson{"Ana", c.to, c.merge_ticked}), c.buttons);
    }
}

// Walks one dialog value through two states of the model folder, first empty and then holding the
// model's files. The order of the steps is the test: the first checks need the folder still empty.
TEST(DialogKinds, TheSamModelsButtonsFollowItsState) {
    auto app = testing_support::demo_app();
    // The process id in the name keeps test processes that run at the same time from seeing each
    // other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("sam-dialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Points the app at the temporary folder, so the result doesn't depend on a model that happens
    // to be installed on the machine running the test.
    app.session().segmenter.model_dir = folder;
    // The pair stands for something that waits for the model. Once the model is installed, its
    // presence is what separates a "Continue" button from no OK label at all.
    const kinds::SamModel waiting{std::pair<std::string, std::string>{"object", "new"}, std::nullopt};
    EXPECT_EQ(panels::dialogs::button_row(app, waiting), CLOSE_ONLY) << "nothing there and nowhere to download from";
    EXPECT_EQ(panels::dialogs::shown_title(app, waiting), "Install the SAM 3 Model");
    // Each stream is a temporary that is flushed and closed at the end of its statement, so all
    // three files are on disk before the next check. One byte in each is enough for the folder to
    // count as installed here. The folder must already exist, since opening a stream doesn't
    // create directories.
    for (auto file : {"model.safetensors", "vocab.json", "merges.txt"}) std::ofstream(folder / file) << "x";
    // The extra parentheses are needed: the preprocessor would otherwise split the braced
    // initializer at its commas into several macro arguments.
    EXPECT_EQ(panels::dialogs::button_row(app, waiting), (ButtonRow{true, "Close", "Continue"})) << "installed";
    // This row is not CLOSE_ONLY, although both have an empty OK label: the first flag is true
    // here and false there.
    EXPECT_EQ(panels::dialogs::button_row(app, kinds::SamModel{}), (ButtonRow{true, "Close", ""}))
        << "installed, nothing waiting: no OK";
    // The title follows the folder as well. The same dialog value was titled "Install the SAM 3
    // Model" while the folder was empty.
    EXPECT_EQ(panels::dialogs::shown_title(app, waiting), "Download the SAM 3 Model?");
    // Reached even when a check above fails, because EXPECT records the failure and goes on. An
    // ASSERT before this line could return early and leave the folder behind.
    std::filesystem::remove_all(folder);
}

// The language is passed in as an argument, so this test neither changes the current UI language
// nor has to restore it.
TEST(DialogKinds, TheImportButtonCountsInTheUiLanguage) {
    struct Case {
        i18n::Locale language;
        bool move;
        std::size_t n;
        std::string label;
    };
    // German and Japanese put the count and noun before the verb, and German tells "1 Foto" from
    // "2 Fotos". The verb is taken from the translation table instead of being spelled out, so
    // rewording a translation doesn't break these cases, while a changed word order or plural
    // does.
    for (const Case& c : {Case{i18n::Locale::English, false, 1, "Import 1 Photo"},
                          Case{i18n::Locale::English, true, 12, "Move 12 Photos"},
                          Case{i18n::Locale::German, false, 1, "1 Foto " + std::string(i18n::tr_in(i18n::Locale::German, "Import"))},
                          Case{i18n::Locale::German, true, 2, "2 Fotos " + std::string(i18n::tr_in(i18n::Locale::German, "Move"))},
                          Case{i18n::Locale::Japanese, false, 2,
                               "2 枚の写真を" + std::string(i18n::tr_in(i18n::Locale::Japanese, "Import"))}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(panels::dialogs::import_label(c.language, c.move, c.n), c.label);
    }
}

}  // namespace
}  // namespace zorva::ui
