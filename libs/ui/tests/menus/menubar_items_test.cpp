// Menu items: identity keys and JSON form, live labels and shortcuts, check marks, the labels
// drawn, and what running a chosen item does.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/menu_state.h"
#include "fixtures/sent.h"
#include "zorva/engine/session.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::menubar {
namespace {

using nlohmann::json;
using testing_support::Sent;
using i18n::Locale;
namespace zm = catalog::model;

// The key is the bare id when an item has no params, otherwise the id, a bar and the params as
// compact JSON. An empty object still counts as params, so "library.shuffle|{}" differs from
// "library.shuffle". Object keys come out sorted, which puts background before preset although the
// case writes them the other way round, so equal params give equal keys.
TEST(MenuNodeForm, KeysAndJson) {
    struct Case {
        const char* name;
        MenuNode node;
        std::string key;
        json form;
    };
    const Case cases[] = {
        {"bare_id", item("view.detail", nullptr, "Detail", "D", true, std::nullopt), "view.detail",
         {{"kind", "item"}, {"id", "view.detail"}, {"label", "Detail"}, {"shortcut", "D"}, {"enabled", true}}},
        {"empty_object_params", item("library.shuffle", json::object(), "Reshuffle", std::nullopt, false, std::nullopt),
         "library.shuffle|{}",
         {{"kind", "item"}, {"id", "library.shuffle"}, {"params", json::object()}, {"label", "Reshuffle"}, {"enabled", false}}},
        {"compact_params", item("app.export", {{"preset", "Web"}, {"background", true}}, "Web", std::nullopt, true, false),
         R"(app.export|{"background":true,"preset":"Web"})",
         {{"kind", "item"}, {"id", "app.export"}, {"params", {{"preset", "Web"}, {"background", true}}}, {"label", "Web"},
          {"enabled", true}, {"checked", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuNode::key(c.node.id, c.node.params), c.key);
        // Absent parts are left out of the JSON instead of being written as null: the bare item
        // has no params or checked, and the items without a shortcut have no such field. A checked
        // value of false is written, because it marks a toggle that is off.
        EXPECT_EQ(c.node.to_json(), c.form);
    }
    EXPECT_EQ(MenuNode::separator().to_json(), (json{{"kind", "separator"}}));
    const json sub = MenuNode::submenu("Sort", {MenuNode::separator()}).to_json();
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(sub, (json{{"kind", "submenu"}, {"label", "Sort"}, {"children", {{{"kind", "separator"}}}}}));
    EXPECT_FALSE(sub.contains("id"));
}

// Nodes copied or moved out of a tree keep their texts once everything they were built from
// is gone (the native menu keeps its items from one build to the next): owned texts short
// enough to sit inside the string and longer ones, a copied id, a borrowed title.
TEST(MenuNodeForm, TextsOutliveWhatTheyWereBuiltFrom) {
    // Forty characters are more than the common standard libraries keep inside a string object, so
    // this label lives on the heap while "Trip" does not.
    const std::string long_label(40, 'x');
    std::vector<MenuNode> built;
    for (const std::string& label : {std::string("Trip"), long_label}) {
        std::string id = "dialog.deletePreset";
        MenuNode n = item(id, nullptr, std::string(label), std::nullopt, true, std::nullopt);
        // Overwriting the id at the same length changes the characters in place. A node that
        // merely pointed at this string would now read question marks.
        id.assign(id.size(), '?');
        built.push_back(n);
        // The copy above has to come first, since n is left in a moved-from state here. Each label
        // therefore yields two nodes, one copied and one moved.
        built.push_back(std::move(n));
    }
    // A borrowed title is not copied, so its characters must outlive the node; a string literal
    // lasts as long as the program. The child is a copy of the first "Trip" node.
    built.push_back(MenuNode::submenu(NodeText::borrowed("Export with Preset"), {built.front()}));
    std::vector<MenuNode> kept = built;
    // The copies in kept must stand alone from here on: clearing destroys the source nodes, and
    // shrinking asks the vector to give its storage back.
    built.clear();
    built.shrink_to_fit();
    const std::string_view labels[] = {"Trip", "Trip", long_label, long_label, "Export with Preset"};
    // A fatal check, because the loop indexes labels by position in kept.
    ASSERT_EQ(kept.size(), std::size(labels));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].label, labels[i]) << i;
        // The submenu at the end was built without an id, so the id is compared for items alone.
        if (kept[i].kind == MenuNode::Kind::item) EXPECT_EQ(kept[i].id, "dialog.deletePreset") << i;
    }
    EXPECT_EQ(kept.back().children.at(0).label, "Trip");
}

// The language is passed in with each call, not taken from the current setting. The third argument
// goes into the template unchanged, which is why "Crop" stays as it is in each language. Its place
// varies: Japanese puts the count first, and Georgian puts the step's name first for redo but last
// for undo.
TEST(LiveLabels, EveryLanguagesCountedAndUndoTemplates) {
    struct Case {
        Locale language;
        const char *deleting, *renaming, *copying, *undoing, *redoing;
    };
    const Case cases[] = {
        {Locale::English, "Delete 3 Photos", "Rename 3 Photos…", "Create 3 Virtual Copies", "Undo Crop", "Redo Crop"},
        {Locale::SimplifiedChinese, "删除 3 张照片", "重命名 3 张照片…", "创建 3 个虚拟副本", "撤销 Crop", "重做：Crop"},
        {Locale::TraditionalChinese, "刪除 3 張照片", "重新命名 3 張照片…", "建立 3 張虛擬副本", "復原 Crop", "重做 Crop"},
        {Locale::Japanese, "3枚の写真を削除", "3枚の写真の名前を変更…", "3枚の仮想コピーを作成", "取り消す：Crop", "やり直す：Crop"},
        {Locale::Portuguese, "Excluir 3 fotos", "Renomear 3 fotos…", "Criar 3 cópias virtuais", "Desfazer Crop", "Refazer Crop"},
        {Locale::Spanish, "Eliminar 3 fotos", "Cambiar nombre de 3 fotos…", "Crear 3 copias virtuales", "Deshacer Crop",
         "Rehacer Crop"},
        {Locale::German, "3 Fotos löschen", "3 Fotos umbenennen…", "3 virtuelle Kopien erstellen", "Rückgängig: Crop",
         "Wiederholen: Crop"},
        {Locale::Russian, "Удалить фото: 3", "Переименовать фото: 3…", "Создать виртуальные копии: 3", "Отменить Crop",
         "Повторить Crop"},
        {Locale::French, "Supprimer 3 photos", "Renommer 3 photos…", "Créer 3 copies virtuelles", "Annuler Crop",
         "Rétablir Crop"},
        {Locale::Ukrainian, "Видалити фото: 3", "Перейменувати фото: 3…", "Створити віртуальні копії: 3", "Скасувати Crop",
         "Повторити Crop"},
        {Locale::Polish, "Usuń 3 zdjęć", "Zmień nazwy 3 zdjęć…", "Utwórz 3 kopii wirtualnych", "Cofnij Crop", "Ponów Crop"},
        {Locale::Czech, "Odstranit fotografie: 3", "Přejmenovat fotografie: 3…", "Vytvořit virtuální kopie: 3", "Zpět Crop",
         "Znovu Crop"},
        {Locale::Italian, "Elimina 3 foto", "Rinomina 3 foto…", "Crea 3 copie virtuali", "Annulla Crop", "Ripeti Crop"},
        {Locale::Georgian, "ფოტოების წაშლა: 3", "ფოტოების გადარქმევა: 3…", "ვირტუალური ასლების შექმნა: 3",
         "დაბრუნება: Crop", "Crop-ის გამეორება"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language.code()));
        EXPECT_EQ(live_label(c.language, "photo.delete", "3"), c.deleting);
        EXPECT_EQ(live_label(c.language, "dialog.rename", "3"), c.renaming);
        EXPECT_EQ(live_label(c.language, "photo.virtualCopy", "3"), c.copying);
        EXPECT_EQ(live_label(c.language, "edit.undo", "Crop"), c.undoing);
        EXPECT_EQ(live_label(c.language, "edit.redo", "Crop"), c.redoing);
    }
    // An id without a template gives no value, which tells the caller to keep the ordinary label.
    EXPECT_EQ(live_label(Locale::English, "view.detail", "3"), std::nullopt);
}

// The node of one entry in a state: its shortcut, label and check mark.
struct NodeCase {
    const char* name;
    menus::MenuEntry entry;
    std::function<void(ZorvaApp&)> setup;
    // The shortcut expected on the finished node, which can differ from the entry's own: inside an
    // album the Delete key moves from one item to another.
    std::optional<std::string> shortcut;
    std::string label;
    // No value means the item is not a toggle; false means it is a toggle that is off.
    std::optional<bool> checked;
};

menus::MenuEntry menu_entry_of(std::string_view id, std::string_view label,
                               std::optional<std::string> shortcut = std::nullopt) {
    // Static storage lets an entry go on referring to this path after the function has returned.
    // The same path serves for the edit, panel and language entries too.
    static constexpr std::string_view PHOTO[] = {"Photo"};
    return {id, label, PHOTO, std::move(shortcut), true};
}

// Replaces the selection with the ids in the order given, and an empty list clears it. The active
// photo is left as it was, so tests that depend on it set it separately.
void select_photos(ZorvaApp& app, std::vector<std::uint64_t> ids) {
    app.session().library.view.selection.clear();
    for (auto id : ids) app.session().library.view.selection.push_back(zm::PhotoId{id});
}

TEST(ItemNode, ShortcutsLabelsAndChecks) {
    using state::ViewMode;
    // With an album as the source, Delete belongs to "Remove from Album": photo.delete loses the
    // shortcut its entry carries, and album.removePhotos gains it although its entry has none.
    const auto in_album = [](ZorvaApp& a) {
        a.session().library.view.source = {engine::view::LibrarySource::Kind::Album, zm::AlbumId{2}};
    };
    // Counts appear from two photos up: one selected keeps "Delete Photo", two give "Delete 2
    // Photos". Undo and redo name their step when there is one and fall back to the plain label
    // when the stack is empty. The Presets key is shown in Detail but not in the square grid.
    const NodeCase cases[] = {
        {"one_selected_keeps_label", menu_entry_of("photo.delete", "Delete Photo", "Delete"), [](ZorvaApp& a) { select_photos(a, {1}); },
         "Delete", "Delete Photo", std::nullopt},
        {"two_selected_count", menu_entry_of("photo.delete", "Delete Photo", "Delete"), [](ZorvaApp& a) { select_photos(a, {1, 3}); },
         "Delete", "Delete 2 Photos", std::nullopt},
        {"rename_counted", menu_entry_of("dialog.rename", "Rename Photos…", "F2"), [](ZorvaApp& a) { select_photos(a, {1, 2, 3}); }, "F2",
         "Rename 3 Photos…", std::nullopt},
        {"album_view_hides_delete_key", menu_entry_of("photo.delete", "Delete Photo", "Delete"), in_album, std::nullopt,
         "Delete Photo", std::nullopt},
        {"remove_takes_delete_binding", menu_entry_of("album.removePhotos", "Remove from Album"), in_album, "Delete",
         "Remove from Album", std::nullopt},
        {"remove_without_delete_binding", menu_entry_of("album.removePhotos", "Remove from Album"),
         [&](ZorvaApp& a) {
             in_album(a);
             // The key shown on the remove item is read from photo.delete's binding, so taking
             // that binding away leaves the remove item without a shortcut.
             a.state().settings.keymap["photo.delete"] = "";
         },
         std::nullopt, "Remove from Album", std::nullopt},
        {"presets_key_in_detail", menu_entry_of("panel.presets", "Presets", "Shift+P"),
         [](ZorvaApp& a) { a.state().view = ViewMode::Detail; }, "Shift+P", "Presets", false},
        {"presets_no_key_in_grid", menu_entry_of("panel.presets", "Presets", "Shift+P"),
         [](ZorvaApp& a) { a.state().view = ViewMode::SquareGrid; }, std::nullopt, "Presets", false},
        {"empty_undo_plain", menu_entry_of("edit.undo", "Undo", "Cmd+Z"), [](ZorvaApp& a) { a.session().library.stacks.undo.clear(); },
         "Cmd+Z", "Undo", std::nullopt},
        {"undo_names_the_step", menu_entry_of("edit.undo", "Undo", "Cmd+Z"), [](ZorvaApp&) {}, "Cmd+Z", "Undo Set Rating",
         std::nullopt},
        {"empty_redo_plain", menu_entry_of("edit.redo", "Redo"), [](ZorvaApp&) {}, std::nullopt, "Redo", std::nullopt},
        {"show_in_file_manager", menu_entry_of("app.showInFinder", "Show in Finder", "Cmd+R"), [](ZorvaApp&) {}, "Cmd+R",
         std::string(i18n::tr("Show in Finder")), std::nullopt},
        {"language_checked", menu_entry_of("app.language.german", "Deutsch"),
         [](ZorvaApp& a) { a.state().language = Locale::German; }, std::nullopt, "Deutsch", true},
        {"other_language_unchecked", menu_entry_of("app.language.english", "English"),
         [](ZorvaApp& a) { a.state().language = Locale::German; }, std::nullopt, "English", false},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZorvaApp app = testing_support::menu_state_app(false);
        // The selection and the source are reset before the case's own setup, which must run last
        // to override them. The undo stack is left as the fixture made it, and
        // "undo_names_the_step" relies on the Set Rating step found there.
        select_photos(app, {});
        app.session().library.view.source = {};
        c.setup(app);
        const MenuNode n = node(app, c.entry);
        EXPECT_EQ(n.kind, MenuNode::Kind::item);
        EXPECT_EQ(n.params, std::nullopt);
        EXPECT_EQ(n.shortcut, c.shortcut);
        EXPECT_EQ(n.label, c.label);
        EXPECT_EQ(n.checked, c.checked);
        EXPECT_TRUE(n.enabled);
    }
}

TEST(ItemChecks, FollowTheirSettings) {
    using state::ViewMode;
    using state::RightPanel;
    struct Case {
        const char* id;
        std::function<void(ZorvaApp&)> on;
    };
    const Case cases[] = {
        {"view.survey", [](ZorvaApp& a) { a.state().view = ViewMode::Survey; }},
        {"view.people", [](ZorvaApp& a) { a.state().view = ViewMode::People; }},
        {"panel.redeye", [](ZorvaApp& a) { a.state().right = RightPanel::RedEye; }},
        {"panel.profiles", [](ZorvaApp& a) { a.state().right = RightPanel::Profiles; }},
        {"panel.presets", [](ZorvaApp& a) { a.state().presets = true; }},
        {"view.clipping", [](ZorvaApp& a) { a.state().show_clipping = true; }},
        {"view.photoCounts", [](ZorvaApp& a) { a.state().show_counts = true; }},
        {"view.soloSections", [](ZorvaApp& a) { a.state().single_panel = true; }},
        {"view.fullScreenPreview", [](ZorvaApp& a) { a.state().fullscreen = true; }},
        {"view.beforeAfterSplit", [](ZorvaApp& a) { a.state().before_after = state::BeforeAfter::Split; }},
        {"view.showOriginal", [](ZorvaApp& a) { a.state().before_after = state::BeforeAfter::Original; }},
        {"view.layoutImage",
         [](ZorvaApp& a) {
             a.state().layout_image.show = true;
             // The spaces around the path do not stop the item from being checked; a path made of
             // nothing but spaces does, as the end of this test shows.
             a.state().layout_image.path = " /a.png ";
         }},
        {"view.focusPoint", [](ZorvaApp& a) { a.state().settings.focus_point = true; }},
        {"view.zoomToFocus", [](ZorvaApp& a) { a.state().settings.zoom_to_focus = true; }},
        {"view.lightsOut", [](ZorvaApp& a) { a.state().lights_out = state::LightsOut::Dim; }},
        {"develop.autoSync", [](ZorvaApp& a) { a.session().auto_sync = true; }},
        {"library.holdView", [](ZorvaApp& a) { a.session().library.view.hold = true; }},
        {"library.toggleAutoWriteXmp", [](ZorvaApp& a) { a.session().library.prefs.auto_xmp = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ZorvaApp app = testing_support::menu_state_app(false);
        // Everything off first: each case turns its own setting on.
        app.state().view = ViewMode::PhotoGrid;
        app.state().right = RightPanel::None;
        app.state().presets = app.state().show_clipping = app.state().show_counts = app.state().single_panel = false;
        app.state().fullscreen = false;
        app.state().before_after = state::BeforeAfter::Off;
        app.state().settings.focus_point = app.state().settings.zoom_to_focus = false;
        // LightsOut::On is the state in which the item is unchecked; Dim is the one that checks
        // it.
        app.state().lights_out = state::LightsOut::On;
        // Checking for false first shows that the later true comes from the case's own setting. It
        // also covers auto sync, view hold and automatic XMP, which the lines above do not reset
        // and which must start off in the fixture.
        EXPECT_EQ(checked(app, c.id), false);
        c.on(app);
        EXPECT_EQ(checked(app, c.id), true);
    }
    ZorvaApp app = testing_support::menu_state_app(false);
    app.state().layout_image.show = true;
    app.state().layout_image.path = "   ";
    EXPECT_EQ(checked(app, "view.layoutImage"), false) << "a path of white space is no image";
    EXPECT_EQ(checked(app, "photo.rotateLeft"), std::nullopt) << "no toggle";
    // A language id that matches no known language is treated as no toggle, not as an unchecked
    // one.
    EXPECT_EQ(checked(app, "app.language.klingon"), std::nullopt);
}

TEST(DisplayLabels, NamesStayAsGiven) {
    // "Paper" is given a translation on purpose, so a user's own name and a translatable label
    // look the same. The params decide: app.export with a preset keeps "Paper", without one it
    // becomes "Papier". A theme is translated although it has params. The catalog must stay in
    // scope until the last label is compared.
    i18n::ScopedCatalog german(Locale::German, {{"Open Library…", "Bibliothek öffnen…"}, {"Paper", "Papier"}});
    i18n::set_language(Locale::German);
    struct Case {
        const char* id;
        json params;
        const char* label;
        const char* shown;
    };
    const Case cases[] = {
        {"app.openLibrary", {{"path", "/x/Paper"}}, "Paper", "Paper"},
        {"app.openLibrary", nullptr, "Open Library…", "Bibliothek öffnen…"},
        {"app.export", {{"preset", "Paper"}}, "Paper", "Paper"},
        {"app.export", nullptr, "Paper", "Papier"},
        {"label.applySet", {{"name", "Paper"}}, "Paper", "Paper"},
        {"album.addPhotos", {{"id", 1}}, "Paper", "Paper"},
        {"dialog.deletePreset", {{"kind", "export"}}, "Paper", "Paper"},
        {"metadata.applyPreset", {{"name", "Paper"}}, "Paper", "Paper"},
        {"view.theme", {{"theme", "paper"}}, "Paper", "Papier"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_item_label(c.id, c.params, c.label), c.shown) << c.id;
        // A node's label from its params text, as the open menu's rows are labelled.
        const MenuNode node = item(c.id, c.params, c.label, std::nullopt, true, std::nullopt);
        EXPECT_EQ(display_item_label(node), c.shown) << c.id << " as a node";
    }
    // An export item whose params name no preset is the translated label.
    EXPECT_EQ(display_item_label(item("app.export", {{"background", true}}, "Paper", std::nullopt, true, std::nullopt)),
              "Papier");
    // The language outlives this test, so it is put back for the tests that run after it in the
    // same process.
    i18n::set_language(Locale::English);
}

// What a chosen item does, with the engine's answers stood in.
struct RunCase {
    const char* name;
    std::function<void(ZorvaApp&)> setup;
    std::string id;
    json params;
    // The commands expected under the item's own id, in order. Any others that were sent are
    // filtered out before the comparison.
    std::vector<Sent> sent;
    // Whether the active photo is a different one after the run.
    bool advanced = false;
    std::optional<state::Dialog> dialog;
    bool fails = false;
};

TEST(RunItem, AimsAsksAndAdvances) {
    using state::ViewMode;
    // The flag is captured by value because the returned setup runs long after this call has
    // ended.
    const auto compare = [](bool advance) {
        return [advance](ZorvaApp& a) {
            a.state().view = ViewMode::Compare;
            a.state().auto_advance = advance;
        };
    };
    // The setup runs after the loop has installed its own successful answer for the same id, so
    // the case relies on this later answer taking effect. Auto advance is on, which shows that it
    // is the refusal that keeps the active photo in place.
    const auto failing = [](ZorvaApp& a) {
        a.state().view = ViewMode::Compare;
        a.state().auto_advance = true;
        testing_support::answer_commands(a, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            if (id == "photo.rate") return std::unexpected(CommandError{"rating refused"});
            return std::nullopt;
        });
    };
    // Compare view aims at one photo: with 1, 2 and 3 selected and 2 active, the command carries
    // ids {2}. Ids already in the params are kept, so {3} stays {3}, and the advance still
    // happens. Null params are sent as an empty object.
    const RunCase cases[] = {
        {"compare_rates_candidate", compare(false), "photo.rate", {{"rating", 3}},
         {{"photo.rate", {{"rating", 3}, {"ids", {2}}}}}},
        {"compare_rates_and_advances", compare(true), "photo.flag", {{"flag", "pick"}},
         {{"photo.flag", {{"flag", "pick"}, {"ids", {2}}}}}, true},
        {"named_photos_kept", compare(true), "photo.label", {{"label", "red"}, {"ids", {3}}},
         {{"photo.label", {{"label", "red"}, {"ids", {3}}}}}, true},
        {"failing_rating_stays", failing, "photo.rate", {{"rating", 9}}, {{"photo.rate", {{"rating", 9}, {"ids", {2}}}}},
         false, std::nullopt, true},
        {"grid_null_params_empty", [](ZorvaApp&) {}, "view.detail", nullptr, {{"view.detail", json::object()}}},
        {"delete_asks_for_active", [](ZorvaApp& a) { a.session().library.view.selection.clear(); }, "photo.delete", nullptr,
         {}, false, state::Dialog(state::dialogs::DeletePhotos{1})},
        {"delete_asks_for_selection", [](ZorvaApp&) {}, "photo.delete", nullptr, {}, false,
         state::Dialog(state::dialogs::DeletePhotos{3})},
        {"delete_nothing_runs",
         [](ZorvaApp& a) {
             // A delete asks about the selection, 3 photos here, or about the single active photo
             // when nothing is selected. With neither there is nothing to count, so the command is
             // sent without a question.
             a.session().library.view.selection.clear();
             a.session().library.view.active.reset();
         },
         "photo.delete", nullptr, {{"photo.delete", json::object()}}},
        {"delete_without_asking", [](ZorvaApp& a) { a.state().settings.ask_before_delete = false; }, "photo.delete",
         nullptr, {{"photo.delete", json::object()}}},
        {"empty_nothing_deleted_runs_nothing", [](ZorvaApp&) {}, "library.emptyRecentlyDeleted", nullptr, {}},
        {"empty_with_files_runs", [](ZorvaApp&) {}, "library.emptyRecentlyDeleted", {{"deleteFiles", true}},
         {{"library.emptyRecentlyDeleted", {{"deleteFiles", true}}}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZorvaApp app = testing_support::demo_app();
        std::vector<Sent> sent;
        testing_support::record_commands(app, [&](std::string_view id, const json& p) { sent.push_back({std::string(id), p}); });
        // The item's own command is answered; the steps after it run.
        testing_support::answer_commands(app, [id = c.id](std::string_view asked,
                                         const json&) -> std::optional<std::expected<json, CommandError>> {
            // A successful answer with an empty object stands in for the item's command, so its
            // real effect on the library never happens, though it is still recorded.
            if (asked == id) return json::object();
            return std::nullopt;
        });
        // These are the defaults the cases assume. The setup comes after them, so a case can turn
        // the question off or clear the selection and the active photo.
        app.state().settings.ask_before_delete = true;
        select_photos(app, {1, 2, 3});
        app.session().library.view.active = zm::PhotoId{2};
        c.setup(app);
        // Taken after the setup, which may itself change the active photo; otherwise that change
        // would count as an advance.
        const auto before = app.session().active();
        const auto result = run_item(app, c.id, c.params);
        // Opening a dialog, or finding nothing to empty, is a success too. Of these cases, only
        // the refused rating returns an error.
        EXPECT_EQ(result.has_value(), !c.fails);
        // The advance after a rating steps through the engine: only the item's own command counts.
        std::vector<Sent> own;
        for (const Sent& s : sent)
            if (s.id == c.id) own.push_back(s);
        EXPECT_EQ(own, c.sent);
        EXPECT_EQ(app.session().active() != before, c.advanced);
        EXPECT_EQ(app.state().dialog.has_value(), c.dialog.has_value());
        // Presence is compared first, so a missing or unexpected dialog fails there and neither
        // side is dereferenced while empty.
        if (c.dialog && app.state().dialog) EXPECT_TRUE(*app.state().dialog == *c.dialog);
    }
}

TEST(RunItem, EmptyingRecentlyDeletedAsksWithItsTotals) {
    ZorvaApp app = testing_support::menu_state_app(false);
    std::vector<Sent> sent;
    testing_support::record_commands(app, [&](std::string_view id, const json& p) { sent.push_back({std::string(id), p}); });
    // The call succeeds without sending anything: the command waits for the dialog's answer. Empty
    // params ask the question, whereas deleteFiles in the params runs the command at once, as the
    // cases above show.
    EXPECT_TRUE(run_item(app, "library.emptyRecentlyDeleted", json::object()));
    EXPECT_TRUE(sent.empty());
    // Fatal, because the next line dereferences the dialog. The lookup after it gives null if a
    // different kind of dialog is open, which the second fatal check catches before the count is
    // read.
    ASSERT_TRUE(app.state().dialog);
    const auto* trash = std::get_if<state::dialogs::EmptyTrash>(&app.state().dialog->value);
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->count, 1u) << "photo 2 is in Recently Deleted";
}

}  // namespace
}  // namespace zorva::ui::menubar
