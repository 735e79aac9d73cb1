// Menu items: their live labels, shortcuts and check marks, the labels drawn, and the runner
// of a chosen item.

#include <algorithm>
#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "menubar_parts.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menubar {
namespace {

using i18n::Locale;
using state::ViewMode;

// Per language: the counted labels of "photo.delete", "dialog.rename" and
// "photo.virtualCopy", then the undo and redo labels; "{}" takes the count or the step.
struct LiveTemplates {
    // Each text holds one "{}", which parts::filled() replaces.
    std::string_view delete_photos, rename, virtual_copies, undo, redo;
};

// Indexed by the numeric value of Locale, so the rows must stand in the order of that enum. Too
// many rows do not compile, but a missing one would leave empty texts and thus blank labels.
constexpr std::array<LiveTemplates, Locale::COUNT> LIVE_TEMPLATES{{
    {"Delete {} Photos", "Rename {} Photos…", "Create {} Virtual Copies", "Undo {}", "Redo {}"},
    {"删除 {} 张照片", "重命名 {} 张照片…", "创建 {} 个虚拟副本", "撤销 {}", "重做：{}"},
    {"刪除 {} 張照片", "重新命名 {} 張照片…", "建立 {} 張虛擬副本", "復原 {}", "重做 {}"},
    {"{}枚の写真を削除", "{}枚の写真の名前を変更…", "{}枚の仮想コピーを作成", "取り消す：{}", "やり直す：{}"},
    {"Excluir {} fotos", "Renomear {} fotos…", "Criar {} cópias virtuais", "Desfazer {}", "Refazer {}"},
    {"Eliminar {} fotos", "Cambiar nombre de {} fotos…", "Crear {} copias virtuales", "Deshacer {}", "Rehacer {}"},
    {"{} Fotos löschen", "{} Fotos umbenennen…", "{} virtuelle Kopien erstellen", "Rückgängig: {}", "Wiederholen: {}"},
    {"Удалить фото: {}", "Переименовать фото: {}…", "Создать виртуальные копии: {}", "Отменить {}", "Повторить {}"},
    {"Supprimer {} photos", "Renommer {} photos…", "Créer {} copies virtuelles", "Annuler {}", "Rétablir {}"},
    {"Видалити фото: {}", "Перейменувати фото: {}…", "Створити віртуальні копії: {}", "Скасувати {}", "Повторити {}"},
    {"Usuń {} zdjęć", "Zmień nazwy {} zdjęć…", "Utwórz {} kopii wirtualnych", "Cofnij {}", "Ponów {}"},
    {"Odstranit fotografie: {}", "Přejmenovat fotografie: {}…", "Vytvořit virtuální kopie: {}", "Zpět {}", "Znovu {}"},
    {"Elimina {} foto", "Rinomina {} foto…", "Crea {} copie virtuali", "Annulla {}", "Ripeti {}"},
    {"ფოტოების წაშლა: {}", "ფოტოების გადარქმევა: {}…", "ვირტუალური ასლების შექმნა: {}", "დაბრუნება: {}",
     "{}-ის გამეორება"},
}};

// The lambdas in the table capture nothing, so they convert to plain function pointers and the
// table can be constexpr.
struct Toggle {
    std::string_view id;
    bool (*on)(const ViewScope&);
};

// The toggles whose state is one switch of the UI state, the settings or the session.
constexpr Toggle TOGGLES[] = {
    {"panel.presets", [](const ViewScope& v) { return v.state.presets; }},
    {"view.leftPanel", [](const ViewScope& v) { return v.state.left_panel; }},
    {"view.filmstrip", [](const ViewScope& v) { return v.state.filmstrip; }},
    {"view.clipping", [](const ViewScope& v) { return v.state.show_clipping; }},
    {"view.histogram", [](const ViewScope& v) { return v.state.histogram; }},
    {"view.softProof", [](const ViewScope& v) { return v.state.soft_proof; }},
    {"view.maskOverlay", [](const ViewScope& v) { return v.state.mask_overlay; }},
    {"view.maskOverlayAll", [](const ViewScope& v) { return v.state.mask_overlay_all; }},
    {"view.maskPins", [](const ViewScope& v) { return v.state.mask_pins; }},
    {"view.photoCounts", [](const ViewScope& v) { return v.state.show_counts; }},
    {"view.faceBoxes", [](const ViewScope& v) { return v.state.face_boxes; }},
    {"view.filterBar", [](const ViewScope& v) { return v.state.filter_bar; }},
    {"view.navigator", [](const ViewScope& v) { return v.state.navigator; }},
    {"view.secondWindow", [](const ViewScope& v) { return v.state.second_window; }},
    {"view.visualizeHdr", [](const ViewScope& v) { return v.state.hdr_visualize; }},
    {"view.autoAdvance", [](const ViewScope& v) { return v.state.auto_advance; }},
    {"view.fullScreenPreview", [](const ViewScope& v) { return v.state.fullscreen; }},
    {"view.soloSections", [](const ViewScope& v) { return v.state.single_panel; }},
    {"view.showOriginal", [](const ViewScope& v) { return v.state.before_after == state::BeforeAfter::Original; }},
    {"view.beforeAfter", [](const ViewScope& v) { return v.state.before_after == state::BeforeAfter::SideBySide; }},
    {"view.beforeAfterSplit", [](const ViewScope& v) { return v.state.before_after == state::BeforeAfter::Split; }},
    {"view.layoutImage",
     [](const ViewScope& v) {
         // Showing is not enough: a path that is empty or all white space counts as no image, so
         // the item stays unchecked.
         const auto& image = v.state.layout_image;
         return image.show && image.path.find_first_not_of(" \t\r\n\f\v") != std::string::npos;
     }},
    {"view.focusPoint", [](const ViewScope& v) { return v.state.settings.focus_point; }},
    {"view.zoomToFocus", [](const ViewScope& v) { return v.state.settings.zoom_to_focus; }},
    {"view.lightsOut", [](const ViewScope& v) { return v.state.lights_out != state::LightsOut::On; }},
    {"develop.autoSync", [](const ViewScope& v) { return v.session.auto_sync; }},
    {"library.holdView", [](const ViewScope& v) { return v.session.library.view.hold; }},
    {"library.toggleAutoWriteXmp", [](const ViewScope& v) { return v.session.library.prefs.auto_xmp; }},
};

// These work like radio buttons: every mode appears once and is compared with the one current
// view, so at most one item is checked.
constexpr std::pair<std::string_view, ViewMode> VIEW_ITEMS[] = {
    {"view.photoGrid", ViewMode::PhotoGrid}, {"view.squareGrid", ViewMode::SquareGrid},
    {"view.detail", ViewMode::Detail},       {"view.compare", ViewMode::Compare},
    {"view.survey", ViewMode::Survey},       {"view.reference", ViewMode::Reference},
    {"view.people", ViewMode::People},
};

// The same scheme for the right-hand panel, compared with state().right.
constexpr std::pair<std::string_view, state::RightPanel> PANEL_ITEMS[] = {
    {"panel.edit", state::RightPanel::Edit},         {"panel.crop", state::RightPanel::Crop},
    {"panel.remove", state::RightPanel::Remove},     {"panel.masking", state::RightPanel::Masking},
    {"panel.redeye", state::RightPanel::RedEye},     {"panel.versions", state::RightPanel::Versions},
    {"panel.activity", state::RightPanel::Activity}, {"panel.keywords", state::RightPanel::Keywords},
    {"panel.info", state::RightPanel::Info},         {"panel.profiles", state::RightPanel::Profiles},
};

// The commands that rate, flag or label: aimed at the photo Compare or Survey shows.
constexpr std::string_view MARKING[] = {"photo.rate",    "photo.flag",      "photo.pick",
                                        "photo.label",   "photo.reject",    "photo.unflag",
                                        "photo.cycleFlag", "photo.increaseFlag", "photo.decreaseFlag"};

}  // namespace

// The value goes in as given, so the caller translates a step name beforehand. An id outside these
// five has no live label and gives no value. The language indexes the table without a range check
// and must be below Locale::COUNT.
std::optional<std::string> live_label(Locale language, std::string_view id, std::string_view value) {
    const LiveTemplates& t = LIVE_TEMPLATES[static_cast<std::size_t>(language)];
    if (id == "photo.delete") return parts::filled(t.delete_photos, value);
    if (id == "dialog.rename") return parts::filled(t.rename, value);
    if (id == "photo.virtualCopy") return parts::filled(t.virtual_copies, value);
    if (id == "edit.undo") return parts::filled(t.undo, value);
    if (id == "edit.redo") return parts::filled(t.redo, value);
    return std::nullopt;
}

// No value means that the item has no check mark at all; false means that it can be checked but is
// off now. to_json() keeps the two apart by leaving out the first.
std::optional<bool> checked(ZorvaApp& app, std::string_view id) {
    // Asked for every item of every frame: the language commands and the three tables by id,
    // sorted once.
    struct Row {
        // One row per id, with exactly one of the four fields after it set. Which one it is tells
        // how the state is read below.
        std::string_view id;
        std::optional<Locale> language;
        std::optional<ViewMode> view;
        std::optional<state::RightPanel> panel;
        bool (*on)(const ViewScope&) = nullptr;
    };
    // Built on the first call and kept for the life of the program. It holds no current state,
    // just where to look it up, so it never goes stale.
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        for (const auto& command : commands::LANGUAGE_COMMANDS)
            if (const auto language = menus::language_from_command(command.id)) out.push_back({command.id, language});
        for (const auto& [view_id, mode] : VIEW_ITEMS) out.push_back({view_id, std::nullopt, mode});
        for (const auto& [panel_id, panel] : PANEL_ITEMS) out.push_back({panel_id, std::nullopt, std::nullopt, panel});
        for (const Toggle& t : TOGGLES) out.push_back({t.id, std::nullopt, std::nullopt, std::nullopt, t.on});
        std::ranges::stable_sort(out, {}, &Row::id);  // an id in two tables: the first answers
        return out;
    }();
    // The window's state is the application's, not a view's.
    if (id == "view.enterFullScreen") return app.window_fullscreen();
    // The binary search relies on the sort by id above. It returns the first row not less than the
    // id, which may be a different command or the end, hence the test that follows.
    const auto row = std::ranges::lower_bound(rows, id, {}, &Row::id);
    if (row == rows.end() || row->id != id) return std::nullopt;
    if (row->language) return *row->language == app.state().language;
    if (row->view) return app.state().view == *row->view;
    if (row->panel) return app.state().right == *row->panel;
    // A row that gets this far came from TOGGLES, so the function pointer is set.
    return row->on(ViewScope(app));
}

// Turns a static entry into an item as it should look right now. The shortcut and the label may be
// replaced according to the view, the source, the selection and the undo stacks; the enabled state
// is taken over from the entry, and the item carries no params.
MenuNode node(ZorvaApp& app, const menus::MenuEntry& entry) {
    const std::string_view id = entry.id;
    auto& session = app.session();
    std::optional<std::string> shortcut = entry.shortcut;
    const bool grid = app.state().view == ViewMode::PhotoGrid || app.state().view == ViewMode::SquareGrid;
    // In both grid views the item is shown without its key.
    if (id == "panel.presets" && grid) shortcut.reset();
    // With an album as the source, "album.removePhotos" shows the delete key instead, so this item
    // must not show it as well.
    if (id == "photo.delete" && session.library.view.source.kind == engine::view::LibrarySource::Kind::Album)
        shortcut.reset();
    // Looked up in the user's keymap on every call, so a rebound delete key shows here too.
    if (id == "album.removePhotos") shortcut = shortcuts::shortcut_of(app.state().settings.keymap, "photo.delete");

    // The entry's own text is the default and is still untranslated; display_item_label()
    // translates it for drawing.
    NodeText label = NodeText::borrowed(entry.label);
    const Locale language = i18n::language();
    const auto& stacks = session.library.stacks;
    const std::size_t selected = session.library.view.selection.size();
    // The count appears from two photos up, which is why the templates may use plural wording.
    // With 5 selected, the English label is "Delete 5 Photos"; with one or none the entry's own
    // label stays. Reading the result without a test is fine because live_label() answers for all
    // three ids.
    if ((id == "photo.delete" || id == "dialog.rename" || id == "photo.virtualCopy") && selected >= 2) {
        label = *live_label(language, id, std::to_string(selected));
    } else if (id == "edit.undo") {
        // The last element is the step that would be undone next. The stack must be tested first,
        // as back() on an empty one is undefined. The step's name is translated before it is
        // filled in.
        label = stacks.undo.empty() ? NodeText::borrowed("Undo")
                                    : NodeText(*live_label(language, id, i18n::tr(stacks.undo.back().label)));
    } else if (id == "edit.redo") {
        label = stacks.redo.empty() ? NodeText::borrowed("Redo")
                                    : NodeText(*live_label(language, id, i18n::tr(stacks.redo.back().label)));
    } else if (id == "app.showInFinder") {
        label = std::string(i18n::tr("Show in Finder"));
    }
    return parts::lasting_item(id, std::nullopt, std::move(label), std::move(shortcut), entry.enabled, checked(app, id));
}

// Translates the label unless it is a name given from outside: a preset called like a menu word
// must not change with the language. "app.export" and "app.openLibrary" count as named just when
// the params hold "preset" or "path".
std::string display_item_label(std::string_view id, const nlohmann::json& params, std::string_view label) {
    const auto has = [&](const char* key) { return params.is_object() && params.contains(key); };
    // Names the user or the file system gave stay as they are.
    const bool named = (id == "app.export" && has("preset")) || id == "label.applySet" || id == "album.addPhotos" ||
                       (id == "app.openLibrary" && has("path")) || id == "dialog.deletePreset" ||
                       id == "metadata.applyPreset";
    return std::string(named ? label : i18n::tr(label));
}

// Parses the params for the two commands whose answer depends on them and passes null for the
// rest, which saves parsing for every label drawn. Another params test in the function above needs
// its id added here too.
std::string display_item_label(const MenuNode& item) {
    const bool reads_params = item.params && (item.id == "app.export" || item.id == "app.openLibrary");
    return display_item_label(item.id, reads_params ? zorva::json::parse_text(*item.params) : nlohmann::json(), item.label);
}

// Runs a chosen item and returns the command's result, or the error message alone on failure. A
// null JSON result can also mean that no command ran, because a question was put first or there
// was nothing to empty.
std::expected<nlohmann::json, std::string> run_item(const ViewScope& scope, std::string_view id,
                                                    nlohmann::json params) {
    // The steps below add to or search the params as an object.
    if (params.is_null()) params = nlohmann::json::object();
    const bool marking = std::ranges::find(MARKING, id) != std::end(MARKING);
    // Must come before the command runs, since it is what aims the params at the photo shown.
    if (marking) panels::compare::target_active(scope, params);
    // Deleting and emptying Recently Deleted ask first.
    if (id == "photo.delete" && menus::confirm_delete(scope)) return nullptr;
    // Params without "deleteFiles" mean that the user has not been asked yet. The dialog opens if
    // there are photos to remove; with none, nothing happens. Either way the command itself waits
    // for a call that carries "deleteFiles".
    if (id == "library.emptyRecentlyDeleted" && params.is_object() && !params.contains("deleteFiles")) {
        if (const auto trash = engine::cmd::trash::summary(scope.session); trash.photos > 0)
            scope.state.dialog = state::Dialog(state::dialogs::EmptyTrash{trash.photos, trash.bytes, false});
        return nullptr;
    }
    // Menu items are the user's choice: a failure shows.
    auto result = scope.commands.run_for_user(id, std::move(params));
    if (!result) return std::unexpected(std::move(result.error().message));
    // Reached after success alone, so a failed rating, flag or label leaves the user on the same
    // photo.
    if (marking && scope.state.auto_advance) panels::compare::advance(scope);
    return std::move(*result);
}

}  // namespace zorva::ui::menubar
