// The Import tab: the library's import preferences read from the session every frame, each
// change sent as a command (the next frame shows what the engine kept).

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/ui/panels/settings/import_tab.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/task_scope.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::settings {

namespace {

using nlohmann::json;
using engine::import::ImportDefaults;

// Draws the import preferences and sends what the user changes as commands. import_tab copies the
// import defaults once, the import rows draw from that copy, and a command carries just the part
// that changed. Popups only record a choice, and the command follows once the popup has been
// drawn. Text being typed is kept in the context's temporary store between frames. cameras()
// merges the cameras of the catalogue's raw photos with those named in the defaults, and a row
// with a default of its own points back to it by index.
constexpr float COMBO_WIDTH = 240;
// translated
constexpr std::string_view COPY_LABEL[] = {"Copy into the library (else use the files where they are)"};

// Folds only A to Z, so "CAM-1" equals "cam-1", while all other bytes must match exactly.
bool same_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Marks an id whose preset can't be found. The wording is chosen here and not looked up through
// tr, and a language without a case gets the English form.
std::string missing_text(std::string_view id) {
    switch (static_cast<i18n::Locale::Value>(i18n::language())) {
        case i18n::Locale::German: return fmt::format("{} (fehlt)", id);
        case i18n::Locale::French: return fmt::format("{} (manquant)", id);
        case i18n::Locale::Spanish: return fmt::format("{} (falta)", id);
        default: return fmt::format("{} (missing)", id);
    }
}

// The preset's shown name, none when no preset has the id.
std::optional<std::string> preset_name(const ViewScope& scope, std::string_view id) {
    // A linear search that returns a copy of the name, so the result does not depend on the preset
    // list staying as it is.
    for (const auto& preset : scope.session.library.presets.presets)
        if (preset.id == id) return std::string(presets::display_name(preset));
    return std::nullopt;
}

// The command's result is dropped: a refused change simply shows the old value again when the next
// frame reads the session.
void send(const ViewScope& scope, std::string_view command, json params) { (void)scope.commands.run_for_user(command, std::move(params)); }

// Wraps one key for the preferences command: "perCamera" with true becomes {"import":
// {"perCamera": true}}.
void send_import(const ViewScope& scope, std::string_view key, json value) {
    send(scope, "library.preferences", json{{"import", json{{std::string(key), std::move(value)}}}});
}

// JSON null stands for "no preset", which keeps it distinct from leaving the key out.
json id_or_null(const std::optional<std::string>& id) { return id ? json(*id) : json(nullptr); }

// The popup's entry for "none" or a camera's plain choice.
bool popup_entry(kit::Ui& list, bool selected, std::string_view label) { return list.selectable(selected, i18n::tr(label)).clicked(); }

// A camera has three states: no entry, so it follows the raw default; an entry without a preset,
// which means the application's default; and an entry with a preset id. The popup offers all
// three, and an id that matches no preset is shown as it is.
void camera_combo(const ViewScope& scope, kit::Ui& ui, std::size_t i, const CameraRow& camera, const ImportDefaults& defaults) {
    // Points into the caller's defaults, and the index comes from cameras() run on those same
    // defaults. Pairing a row with another copy could reach the wrong entry.
    const engine::import::CameraDefault* entry = camera.entry ? &defaults.cameras[*camera.entry] : nullptr;
    std::string shown;
    if (!entry)
        shown = i18n::tr("Same as raw default");
    else if (!entry->preset)
        shown = i18n::tr("Kelvara Zorva Default");
    else
        shown = preset_name(scope, *entry->preset).value_or(*entry->preset);
    const std::string key = fmt::format("settingsCamera-{}", i);
    std::optional<json> choice;
    const auto& list = scope.session.library.presets;
    const kit::Response r = widgets::combo_box(ui, key, shown, COMBO_WIDTH, [&](kit::Ui& popup) {
        // Following the raw default means removing the camera's entry, whereas the next choice
        // keeps an entry and sets its preset to null.
        if (popup_entry(popup, !entry, "Same as raw default")) choice = json{{"camera", camera.name}, {"remove", true}};
        if (popup_entry(popup, entry && !entry->preset, "Kelvara Zorva Default"))
            choice = json{{"camera", camera.name}, {"preset", nullptr}};
        if (auto id = presets::picker_rows(popup, key, list.presets, list.generation, entry ? entry->preset : std::nullopt))
            choice = json{{"camera", camera.name}, {"preset", *id}};
    });
    widgets::register_widget(ui.ctx(), "combo:" + key, r.rect);
    // Sent after the popup is drawn, because its rows read the session's presets by reference and
    // a command may change the session.
    if (choice) send(scope, "library.preferences", json{{"camera", std::move(*choice)}});
}

void raw_defaults(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const ImportDefaults& defaults) {
    heading(ui, tokens, "Raw defaults");
    hint(ui, tokens, "Settings new raw photos start from. Changing them doesn't touch photos already in the library.");
    row(ui, tokens, "Raw photos", [&](kit::Ui& line) {
        if (auto pick = preset_combo(scope, line, "settingsRawPreset", defaults.raw_preset, "Kelvara Zorva Default"))
            send_import(scope, "rawPreset", id_or_null(pick->id));
    });
    // A local copy that check flips at once, so the camera list appears or disappears in the same
    // frame as the click.
    bool per_camera = defaults.per_camera;
    row(ui, tokens, "", [&](kit::Ui& line) {
        if (check(line, "settings.perCamera", per_camera, "Use camera-specific defaults"))
            send_import(scope, "perCamera", per_camera);
    });
    if (!per_camera) return;
    // Rebuilt from the catalogue whenever the list is shown, so a newly imported camera needs no
    // separate update.
    const std::vector<CameraRow> list = cameras(scope.session.library.catalog, defaults);
    if (list.empty()) {
        hint(ui, tokens, "No raw photos yet: cameras appear here once their photos are in the library.");
        return;
    }
    ui.scroll_area("settingsCameras", 150, [&](kit::Ui& area) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            area.horizontal([&](kit::Ui& line) {
                const kit::Rect cell = line.allocate_space({LABEL_WIDTH, 24});
                // The name is kept to one line, 6 narrower than the label column, so a long camera
                // name does not run into its combo box.
                const kit::Galley g = widgets::one_line(list[i].name, {.size = 13, .family = kit::PROPORTIONAL_FAMILY},
                                                        LABEL_WIDTH - 6);
                line.painter().galley({cell.min.x, cell.center().y - g.size().y / 2}, g, tokens.text_dim);
                camera_combo(scope, line, i, list[i], defaults);
            });
        }
    });
}

// Copyright and Creator: edited in memory while focused, sent trimmed when left changed.
void meta_field(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, std::string_view label, std::string_view key,
                const std::string& stored, std::string_view placeholder) {
    row(ui, tokens, label, [&](kit::Ui& line) {
        kit::Context& ctx = line.ctx();
        const kit::Id memo = kit::Id::of("settingsMeta").with(key);
        // Unfinished text wins over the stored value. Without it, each frame would put the stored
        // text back while the user types.
        std::string text = ctx.get_temp<std::string>(memo) ? *ctx.get_temp<std::string>(memo) : stored;
        const std::string name = fmt::format("field:settings.{}", key);
        text_field::TextField field{.key = name, .text = &text};
        field.hint_text = std::string(placeholder);
        field.desired_width = COMBO_WIDTH;
        const auto shown = field.show(line);
        if (shown.outcome == text_field::FieldOutcome::Left || shown.outcome == text_field::FieldOutcome::Submitted) {
            const std::string trimmed(base::trim(text));
            // The comparison uses the trimmed text, so a stored "Studio" edited to " Studio "
            // sends nothing.
            if (trimmed != stored) send_import(scope, key, trimmed);
        }
        // The text is moved away here, so this has to come after the trimmed copy is made.
        // Removing the memo lets the field show what the engine stored from the next frame on.
        if (shown.editing)
            ctx.insert_temp(memo, std::move(text));
        else
            ctx.remove_temp(memo);
    });
}

void metadata_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const ImportDefaults& defaults) {
    heading(ui, tokens, "Metadata");
    hint(ui, tokens, "Added to photos you import that don't already have it.");
    meta_field(scope, ui, tokens, "Copyright", "copyright", defaults.copyright, "© 2026 Your Name");
    meta_field(scope, ui, tokens, "Creator", "creator", defaults.creator, "Your Name");
    const auto& presets = scope.session.library.prefs.metadata_presets;
    // With no metadata presets to choose from, the row is left out altogether.
    if (presets.empty()) return;
    row(ui, tokens, "Metadata preset", [&](kit::Ui& line) {
        const auto& current = defaults.metadata_preset;
        const std::string shown = current ? *current : std::string(i18n::tr("None"));
        // Set only by a click in the popup, so an empty optional means nothing was chosen in this
        // frame and no command is sent.
        std::optional<std::string> chosen;
        const kit::Response r = widgets::combo_box(line, "settingsMetaPreset", shown, COMBO_WIDTH, [&](kit::Ui& popup) {
            if (popup_entry(popup, !current, "None")) chosen = "";
            for (const auto& preset : presets)
                if (popup.selectable(current == preset.name, preset.name).clicked()) chosen = preset.name;
        });
        widgets::register_widget(line.ctx(), "combo:settingsMetaPreset", r.rect);
        if (chosen) send_import(scope, "metadataPreset", *chosen);
    });
}

void sidecar_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const auto& prefs = scope.session.library.prefs;
    heading(ui, tokens, "XMP sidecars");
    // check needs a variable it can write to, and the preference itself must change only through
    // the command.
    bool auto_write = prefs.auto_xmp;
    if (check(ui, "settings.autoWriteXmp", auto_write, "Automatically write changes into XMP sidecars"))
        send(scope, "library.xmpPreferences", json{{"autoWrite", auto_write}});
    row(ui, tokens, "Sidecar names", [&](kit::Ui& line) {
        line.set_spacing({4, line.spacing().y});
        // Both buttons test against the naming in force, so clicking the one already selected
        // sends nothing.
        const bool full = prefs.sidecar_naming == engine::SidecarNaming::Full;
        // File names, shown as they are.
        if (widgets::text_button(line, "settingsXmpNaming-0", "IMG_1.xmp", !full).clicked() && full)
            send(scope, "library.xmpPreferences", json{{"naming", "stem"}});
        if (widgets::text_button(line, "settingsXmpNaming-1", "IMG_1.CR3.xmp", full).clicked() && !full)
            send(scope, "library.xmpPreferences", json{{"naming", "full"}});
    });
}

// The album the watched folder's photos go to: its edit text lives for the run, but only for
// the library it was made for.
struct AlbumEdit {
    // The library generation the text belongs to. When it differs from the session's, the text is
    // dropped and the album is read from the defaults again.
    std::uint64_t generation = 0;
    std::string text;
};

void auto_import_rows(const TaskScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const ImportDefaults& defaults) {
    heading(ui, tokens, "Auto Import");
    hint(ui, tokens, "Photos that arrive in this folder (tethering, a scanner, a sync app) are added as soon as they're complete.");
    const bool folder_set = defaults.auto_folder.has_value();
    row(ui, tokens, "Watched folder", [&](kit::Ui& line) {
        const kit::Response r = row_text(line, folder_set ? *defaults.auto_folder : std::string(i18n::tr("Off")), tokens.text);
        if (folder_set) line.on_hover_text(r, *defaults.auto_folder);
        button::Button choose;
        choose.widget("button:settingsAutoFolder");
        choose.label = "Choose…";
        choose.enabled = file_dialogs::can_pick_folder(scope);
        choose.size = button::ButtonSize::Small;
        if (choose.show(line).clicked()) {
            // The callback captures nothing and works through the application it is handed, so it
            // does not rely on this frame's scope or defaults still being there when the folder is
            // chosen.
            file_dialogs::choose(scope, FileDialogKind{FileDialogKind::Kind::folder, {}}, [](ZorvaApp& a, kit::Context&, const PathList& paths) {
                auto sent = a.run_typed("library.autoImport", json{{"folder", paths.front()}});
                if (!sent) a.toast_for(sent.error().message, 1.4);
            });
        }
        if (folder_set) {
            button::Button off;
            off.label = "Turn Off";
            off.size = button::ButtonSize::Small;
            if (off.show(line).clicked()) send(scope, "library.autoImport", json{{"folder", nullptr}});
        }
    });
    // Copying and the album matter only with a watched folder, so both rows are hidden without
    // one.
    if (!folder_set) return;
    row(ui, tokens, "", [&](kit::Ui& line) {
        bool copy = defaults.auto_copy;
        const auto wanted = widgets::check_box(line, "settingsAutoCopy", COPY_LABEL[0], copy);
        // The box may give no answer, and an answer equal to the record is ignored, so a command
        // goes out only for a real change.
        if (wanted && *wanted != copy) send(scope, "library.autoImport", json{{"copy", *wanted}});
    });
    row(ui, tokens, "Album", [&](kit::Ui& line) {
        kit::Context& ctx = line.ctx();
        const kit::Id memo = kit::Id::of("settingsAutoAlbum");
        const std::uint64_t generation = scope.session.library_generation();
        const AlbumEdit* kept = ctx.get_temp<AlbumEdit>(memo);
        // The stored album is the starting text only when none is kept for this library
        // generation; otherwise the kept text is used.
        AlbumEdit edit = kept && kept->generation == generation ? *kept : AlbumEdit{generation, defaults.auto_album.value_or("")};
        text_field::TextField field{.key = "settingsAutoAlbum", .text = &edit.text};
        field.hint(i18n::tr("None"));
        field.desired_width = 180;
        const auto shown = field.show(line);
        if (shown.outcome == text_field::FieldOutcome::Left || shown.outcome == text_field::FieldOutcome::Submitted)
            send(scope, "library.autoImport", json{{"album", std::string(base::trim(edit.text))}});
        // Stored whether or not the field has focus, unlike meta_field. It comes last because it
        // moves the text that the command above still reads.
        ctx.insert_temp(memo, std::move(edit));
    });
}

}  // namespace

// Returns one row per camera, sorted without regard to case, with the index of its entry in the
// defaults if it has one. The distinct texts are views into the catalogue and the defaults, so
// neither may change until the names are copied into rows.
std::vector<CameraRow> cameras(const catalog::Catalog& catalog, const ImportDefaults& defaults) {
    // The same camera text on many photos is looked at once: only the distinct texts, in the
    // order they first appear, are lower-cased and sorted. The walk of every photo each frame
    // finds a text's earlier copy through a small table keyed by its length and end bytes.
    std::vector<std::string_view> distinct;
    // The size is tied to the probe's start below: the key's top 8 bits give 0 to 255, one for
    // each slot.
    constexpr std::size_t SLOTS = 256;
    std::array<std::uint32_t, SLOTS> slots{};  // index + 1 into `distinct`; 0: free
    const auto key = [](std::string_view name) {
        std::uint64_t head = 0, tail = 0;
        std::memcpy(&head, name.data(), std::min<std::size_t>(8, name.size()));
        // The tail never overlaps the head: a 12-byte name gives its first 8 bytes and its last 4,
        // a 30-byte name its first 8 and last 8. Names of 8 bytes or fewer have a tail of 0.
        if (name.size() > 8) std::memcpy(&tail, name.data() + name.size() - std::min<std::size_t>(8, name.size() - 8),
                                         std::min<std::size_t>(8, name.size() - 8));
        return (head * 0x9e3779b97f4a7c15ULL) ^ (tail * 0xc2b2ae3d27d4eb4fULL) ^ name.size();
    };
    const auto note = [&](std::string_view name) {
        // Linear probing that wraps from slot 255 to 0. It always ends, because at most 128 slots
        // are ever filled and a free one is therefore reached.
        for (std::size_t probe = key(name) >> 56;; probe = (probe + 1) % SLOTS) {
            std::uint32_t& slot = slots[probe];
            if (slot == 0) {
                // From 128 distinct texts on, new ones no longer enter the table. A text that
                // reaches a free slot is then looked up in the whole list, so it is still added
                // only once.
                if (distinct.size() >= SLOTS / 2) break;  // many cameras: the plain search below
                distinct.push_back(name);
                // Written after the push, so the size is already index + 1: the first text has
                // index 0 and is stored as 1, which keeps 0 free to mean an empty slot.
                slot = static_cast<std::uint32_t>(distinct.size());
                return;
            }
            // The whole text is compared because the key skips the middle of long names, so
            // different cameras can share a slot.
            if (distinct[slot - 1] == name) return;
        }
        if (std::ranges::find(distinct, name) == distinct.end()) distinct.push_back(name);
    };
    for (const auto& [id, photo] : catalog.photos())
        if (photo->kind == catalog::model::MediaKind::Raw && !photo->meta.camera.empty()) note(photo->meta.camera);
    // Cameras named in the defaults are added even without a photo, so their entries can still be
    // changed or removed. They come after the photos, so a photo's spelling is met first.
    for (const auto& entry : defaults.cameras) note(entry.camera);
    struct Named {
        std::string lower;
        std::string_view name;
    };
    std::vector<Named> names;
    names.reserve(distinct.size());
    for (const std::string_view name : distinct) names.push_back({base::to_lower(name), name});
    // Stable, so spellings that differ only in case keep the order they were met in and the first
    // one gives the row its name.
    std::ranges::stable_sort(names, {}, &Named::lower);
    std::vector<CameraRow> out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Sorting has put such spellings next to each other: of "CAM-1" and "cam-1" only the first
        // becomes a row.
        if (k > 0 && same_ascii_case(names[k - 1].name, names[k].name)) continue;
        CameraRow row{std::string(names[k].name), std::nullopt};
        // The first matching entry wins, and a camera without one keeps an empty index, which
        // camera_combo shows as following the raw default.
        for (std::size_t i = 0; i < defaults.cameras.size(); ++i)
            if (same_ascii_case(defaults.cameras[i].camera, names[k].name)) {
                row.entry = i;
                break;
            }
        out.push_back(std::move(row));
    }
    return out;
}

// The outer optional says whether something new was picked, and the id inside says which preset,
// with an empty id for the none entry. Callers must test the outer one first, or picking none
// would look like no pick.
std::optional<PresetPick> preset_combo(const ViewScope& scope, kit::Ui& ui, std::string_view key,
                                       const std::optional<std::string>& current, std::string_view none_label) {
    std::string shown;
    if (!current)
        shown = i18n::tr(none_label);
    else
        shown = preset_name(scope, *current).value_or(missing_text(*current));
    std::optional<PresetPick> pick;
    const auto& list = scope.session.library.presets;
    const kit::Response r = widgets::combo_box(ui, key, shown, COMBO_WIDTH, [&](kit::Ui& popup) {
        if (popup_entry(popup, !current, none_label)) pick = PresetPick{};
        if (auto id = presets::picker_rows(popup, key, list.presets, list.generation, current)) pick = PresetPick{*id};
    });
    widgets::register_widget(ui.ctx(), fmt::format("combo:{}", key), r.rect);
    // Picking the preset already in force counts as no pick, so the callers send no command for
    // it.
    if (!pick || pick->id == current) return std::nullopt;
    return pick;
}

void import_tab(const TaskScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    // A copy: a command sent below changes the session's record.
    const ImportDefaults defaults = scope.session.library.prefs.import_defaults;
    raw_defaults(scope, ui, tokens, defaults);
    heading(ui, tokens, "Other images (JPEG, PNG, TIFF, HEIC…)");
    row(ui, tokens, "Non-raw photos", [&](kit::Ui& line) {
        if (auto pick = preset_combo(scope, line, "settingsOtherPreset", defaults.other_preset, "None"))
            send_import(scope, "otherPreset", id_or_null(pick->id));
    });
    metadata_rows(scope, ui, tokens, defaults);
    sidecar_rows(scope, ui, tokens);
    heading(ui, tokens, "Cameras and Cards");
    // A local copy for check to flip. It is sent only when check reports a change, not in every
    // frame.
    bool on_card = defaults.show_on_card;
    if (check(ui, "settings.importOnCard", on_card, "Show the import review when a camera or card is connected"))
        send_import(scope, "showOnCard", on_card);
    auto_import_rows(scope, ui, tokens, defaults);
    const auto& storage = scope.session.library.storage;
    // Missing storage is treated like storage that is not persistent, as in the General tab's
    // location row.
    if (!storage || !storage->persistent) hint(ui, tokens, "In-memory session: these settings last until Kelvara Zorva quits.");
}

}  // namespace zorva::ui::panels::settings
