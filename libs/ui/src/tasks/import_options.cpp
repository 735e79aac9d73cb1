// The Import Photos dialog's option rows: where the files come from, whether they are added
// in place, copied or moved, where copies go and how their folders and names are made, what
// becomes of photos in Recently Deleted, and the album, presets and keywords the new photos
// get. Picker answers arrive on later frames and touch the dialog only if it is still open.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "tasks/import_common.h"
#include "tasks/import_rows.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/naming/tokens.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/left/fs_cached.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/import_dialog.h"
#include "zorva/ui/tasks/import_tags.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::import {

namespace {

using i18n::tr;

constexpr float LABEL_WIDTH = 78, LABEL_HEIGHT = 24, ROW_SPACING = 4;
constexpr float ORGANIZE_WIDTH = 260, CHOICE_WIDTH = 200, PRESET_WIDTH = 300;
constexpr double TOAST_SECONDS = 1.4;
// Serves as the field's hint and as the text filled in when Custom template is picked with a blank
// template. It makes two levels, a year and a full date, such as 2024/20240315.
constexpr std::string_view DEFAULT_FOLDER_TEMPLATE = "{date:%Y}/{date:%Y%m%d}";

// The check boxes' labels, which the box translates.
// translated
constexpr std::string_view BOX_LABELS[] = {"Include Subfolders", "Copy as DNG"};
// Pairs by position with ORGANIZE_TEXTS, which the loops read with the same index, so both need
// the same length and order. "custom" is also the value organize_param() tests for.
constexpr std::string_view ORGANIZE_VALUES[] = {"date", "month", "flat", "custom"};
// translated
constexpr std::string_view ORGANIZE_TEXTS[] = {"By day (YYYY/YYYY-MM-DD)", "By month (YYYY/YYYY-MM)", "Into one folder",
                                               "Custom template\u2026"};

// A row: the label cell (`shown` already translated), then the controls 4 points apart.
void option_row(kit::Ui& ui, const theme::Tokens& t, std::string_view shown, bool wrap,
                const std::function<void(kit::Ui&)>& controls) {
    const auto draw = [&](kit::Ui& row) {
        const kit::Galley g = kit::Galley::layout(shown, {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
        // The cell is at least LABEL_WIDTH wide, so controls line up from row to row, and grows
        // for a longer translation instead of letting the text run into them. An empty label still
        // takes its cell, which keeps the source buttons under the source text.
        const kit::Rect cell = row.allocate_space({std::max(LABEL_WIDTH, g.size().x), LABEL_HEIGHT});
        if (!shown.empty()) {
            row.painter().galley({cell.min.x, cell.center().y - g.size().y / 2}, g, t.text);
            kit::note_drawn(shown);
            // The text is painted directly and not through a label widget, so the cell has to be
            // registered by hand to be known as a Label.
            row.ctx().register_widget_view({row.next_auto_id(), kit::Role::Label, shown, std::nullopt, false,
                                            row.is_enabled(), std::nullopt, cell});
        }
        row.set_spacing({ROW_SPACING, row.spacing().y});
        controls(row);
    };
    if (wrap)
        ui.horizontal_wrapped(draw);
    else
        ui.horizontal(draw);
}

// A note (translated) beside a row's controls, wrapped in what is left of the row.
void side_note(kit::Ui& row, std::string_view note, const theme::Tokens& t) {
    row.vertical([&](kit::Ui& column) { column.label(note, t.text_weak); });
}

// Asked again inside the picker callbacks: the dialog may have been closed while the picker was
// up, which is also why they capture no reference to it.
bool still_open(const TaskScope& scope) { return open_import_dialog(scope) != nullptr; }

// Either service is enough to offer Add Files.
bool can_pick_files(const TaskScope& scope) {
    return static_cast<bool>(scope.services.show_file_dialog) || static_cast<bool>(scope.services.pick_photos);
}

// One text out of many paths, one per line. source_row uses it as the input of the cached summary,
// splits it again inside the job, and shows it as the hover text.
std::string joined(const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& p : paths) out += (out.empty() ? "" : "\n") + p;
    return out;
}

// Keeps the first occurrence of each path and the order of the rest: a, b, a gives a, b. Paths are
// compared as text, so two spellings of one folder both stay.
std::vector<std::string> unique_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& p : paths)
        if (seen.insert(p).second) out.push_back(p);
    return out;
}

void source_row(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    option_row(ui, t, tr("Source"), false, [&](kit::Ui& row) {
        if (d.paths.empty()) {
            row.label(tr("Choose a folder or files to import"), t.text_weak);
            return;
        }
        const bool subfolders = !d.top_only;
        const std::string input = joined(d.paths);
        // The result is looked up by name and input text. The flat and the recursive scan use
        // different names, so that switching subfolders does not show the heading worked out for
        // the other setting.
        const auto summary = panels::left::fs_cached<SourceSummary>(
            scope.tasks.tasks, row.ctx(), d.top_only ? "import-source-flat" : "import-source", input,
            [subfolders](const std::string& text) {
                std::vector<std::string> paths;
                std::string_view rest = text;
                // Undoes joined(): "/a\n/b" gives "/a" and "/b". The last path has no newline
                // after it, so the loop leaves through the break.
                while (!rest.empty()) {
                    const auto cut = rest.find('\n');
                    paths.emplace_back(rest.substr(0, cut));
                    if (cut == std::string_view::npos) break;
                    rest.remove_prefix(cut + 1);
                }
                return inspect_sources(paths, subfolders);
            },
            std::numeric_limits<double>::infinity(), scope.now);
        std::string shown;
        if (summary) {
            shown = summary->display();
        } else {
            // Until the summary is there, the number of chosen paths stands in for it, so the row
            // is not blank meanwhile.
            const std::size_t n = d.paths.size();
            shown = fmt::format(fmt::runtime(tr("{} item{}")), n, n == 1 ? "" : "s");
        }
        const auto r = row.label(shown, t.text);
        widgets::register_widget(row.ctx(), "label:importSource", r.rect);
        row.on_hover_text(r, input);
    });
}

void source_buttons_row(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    const bool folders = file_dialogs::can_pick_folder(scope);
    option_row(ui, t, "", false, [&](kit::Ui& row) {
        // Set before any button is drawn, so choosing sources and switching subfolders are both
        // disabled while a scan is under way.
        row.set_enabled(!scope.tasks.imports.scan);
        if (folders && widgets::text_button(row, "importChooseFolder", "Choose Folders\u2026", false).clicked())
            file_dialogs::choose(scope, {FileDialogKind::Kind::folders}, [](ZorvaApp& a, kit::Context&, const PathList& p) {
                // The middle argument tells the buttons apart: Choose Folders passes false, while
                // Add Folders and Add Files pass true.
                if (still_open(a)) rescan_open(a, false, p);
            });
        if (folders && !d.paths.empty() &&
            widgets::text_button(row, "importAddFolder", "Add Folders\u2026", false).clicked())
            file_dialogs::choose(scope, {FileDialogKind::Kind::folders}, [](ZorvaApp& a, kit::Context&, const PathList& p) {
                if (still_open(a)) rescan_open(a, true, p);
            });
        if (can_pick_files(scope) && widgets::text_button(row, "importAddFiles", "Add Files\u2026", false).clicked())
            file_dialogs::choose(scope, {FileDialogKind::Kind::photos}, [](ZorvaApp& a, kit::Context&, const PathList& p) {
                if (still_open(a)) rescan_open(a, true, p);
            });
        row.vertical([&](kit::Ui& column) {
            column.label(tr("Select multiple folders with Ctrl/Shift-click (Windows) or Cmd/Shift-click (macOS). For folders in different locations, choose one first, then use Add Folders."),
                         t.text_weak);
            const auto box = widgets::check_box(column, "checkbox:importSubfolders", BOX_LABELS[0], !d.top_only);
            if (!box) return;
            // The box asks about including subfolders while the field stores the opposite, so the
            // value is negated both when shown and when stored.
            d.top_only = !*box;
            // Without a source there is nothing to scan; the setting is kept for the next one.
            // Otherwise the scan starts over, because the list was made under the old setting, and
            // a refusal to start is shown as a toast.
            if (d.paths.empty()) return;
            auto started = scan(scope, unique_paths(d.paths), d.top_only, true);
            if (!started) scope.commands.toast_for(started.error().message, TOAST_SECONDS);
        });
    });
}

// Two flags hold three modes: `transfer` off is Add in place, `transfer` alone is Copy, both
// together are Move. Each button sets both flags, so Move is not left half set when the user
// changes over.
void transfer_row(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    const auto& storage = scope.session.library.storage;
    // Copies need somewhere to go: the storage of a persistent library, or a folder the user can
    // pick. With neither, Copy and Move are disabled while Add in place, drawn outside their
    // scope, stays usable.
    const bool can_transfer = (storage && storage->persistent) || file_dialogs::can_pick_folder(scope);
    option_row(ui, t, tr("Transfer"), false, [&](kit::Ui& row) {
        const auto add = widgets::text_button(row, "importAdd", "Add in place", !d.transfer);
        row.on_hover_text(add, tr("Reference the files where they are"));
        if (add.clicked()) d.transfer = d.move_files = false;
        row.scope([&](kit::Ui& rest) {
            rest.set_enabled(can_transfer);
            const auto copy = widgets::text_button(rest, "importCopy", "Copy", d.transfer && !d.move_files);
            rest.on_hover_text(copy, tr("Copy the files (into the library's Originals/, or a folder you choose)"));
            if (copy.clicked()) {
                d.transfer = true;
                d.move_files = false;
            }
            const auto move = widgets::text_button(rest, "importMove", "Move", d.transfer && d.move_files);
            rest.on_hover_text(
                move, tr("Move the files (into the library's Originals/, or a folder you choose), removing them from the source"));
            if (move.clicked()) d.transfer = d.move_files = true;
        });
    });
    // The flags are read after the buttons, so the explanation already matches a click made in
    // this frame. Move gets the warning colour because it removes files from the source.
    std::string_view note;
    kit::Color32 colour = t.text_weak;
    if (!d.transfer) {
        note = tr("Add in place: the library references the files where they are; nothing is copied or moved.");
    } else if (!d.move_files) {
        note = tr("Copy: the files are copied to the folder below and the library uses the copies; the originals are left as they are.");
    } else {
        note = tr("Move: the files are moved to the folder below; each original (and its XMP sidecar) is removed from the source only after its copy is verified. Duplicates and files that fail stay where they are.");
        colour = t.warning;
    }
    const auto r = ui.label(note, colour);
    widgets::register_widget(ui.ctx(), "label:importModeHelp", r.rect);
}

void destination_row(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    option_row(ui, t, d.move_files ? tr("Move to") : tr("Copy to"), false, [&](kit::Ui& row) {
        // A blank destination stands for the library's own Originals folder, and the Library
        // button returns to it by clearing the text.
        const bool blank = base::trim_white(d.destination).empty();
        row.label(blank ? std::string(tr("Library Originals")) : d.destination, t.text);
        if (file_dialogs::can_pick_folder(scope) && widgets::text_button(row, "importDest", "Choose\u2026", false).clicked())
            file_dialogs::choose(scope, {FileDialogKind::Kind::folder}, [](ZorvaApp& a, kit::Context&, const PathList& p) {
                // The dialog is looked up again when the answer arrives, as `d` belongs to the
                // frame that opened the picker. An empty answer leaves the destination as it was.
                if (auto* open = open_import_dialog(a); open && !p.empty()) open->destination = p.front();
            });
        if (!d.destination.empty() && widgets::text_button(row, "importDestReset", "Library", false).clicked())
            d.destination.clear();
    });
}

void folders_row(kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    // An empty choice is displayed as "By day" but stays empty in the dialog until the user picks
    // something, so organize_param() still returns nullopt.
    const std::string_view current = d.organize.empty() ? std::string_view("date") : std::string_view(d.organize);
    std::string_view face = ORGANIZE_TEXTS[0];
    for (std::size_t k = 0; k < std::size(ORGANIZE_VALUES); ++k)
        if (ORGANIZE_VALUES[k] == current) face = ORGANIZE_TEXTS[k];
    option_row(ui, t, tr("Folders"), false, [&](kit::Ui& row) {
        std::optional<std::string_view> picked;
        const auto r = widgets::combo_box(row, "import-organize", tr(face), ORGANIZE_WIDTH, [&](kit::Ui& list) {
            for (std::size_t k = 0; k < std::size(ORGANIZE_VALUES); ++k) {
                const auto entry = list.selectable(ORGANIZE_VALUES[k] == current, tr(ORGANIZE_TEXTS[k]));
                widgets::register_widget(list.ctx(), "button:importOrganize-", ORGANIZE_VALUES[k], entry.rect);
                if (entry.clicked()) picked = ORGANIZE_VALUES[k];
            }
        });
        widgets::register_widget(row.ctx(), "combo:importOrganize", r.rect);
        if (!picked) return;
        d.organize = std::string(*picked);
        // Starts Custom with a working example. A template typed earlier is kept, so switching to
        // another layout and back loses nothing.
        if (*picked == "custom" && base::trim_white(d.folder_template).empty())
            d.folder_template = std::string(DEFAULT_FOLDER_TEMPLATE);
    });
}

// A template field with its Tags switch; whether the tag list is open.
bool template_field(kit::Ui& row, std::string_view name, std::string& text, std::string_view hint, std::string_view tags) {
    text_field::TextField field{.key = name, .text = &text};
    field.hint(hint);
    field.desired_width = tag_field_width(row);
    (void)field.show(row);
    return tag_toggle(row, tags);
}

void warning_line(kit::Ui& ui, const std::optional<ColouredText>& warning) {
    if (warning) ui.label(warning->text, warning->color);
}

void template_rows(kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    bool open = false;
    option_row(ui, t, tr("Template"), true, [&](kit::Ui& row) {
        open = template_field(row, "field:importFolderTemplate", d.folder_template, DEFAULT_FOLDER_TEMPLATE, "importFolders");
    });
    // The id is made from the same key the field was drawn with, so the tag list belongs to this
    // field; change the two together.
    if (open) tag_help(ui, "importFolders", text_field::field_id("field:importFolderTemplate"), d.folder_template);
    // The same check on the same trimmed text as in organize_param(), so a template it would
    // refuse is explained here while being typed. The milder warning about unknown tags waits
    // until the template passes.
    if (auto error = naming::folder_template_error(base::trim_white(d.folder_template)))
        ui.label(*error, t.warning);
    else
        warning_line(ui, unknown_tags_warning(ui.ctx(), d.folder_template));
    ui.label(tr("Each / starts a folder level; tags are filled in per photo (a level with missing metadata is \"unknown\")."),
             t.text_weak);
}

void rename_rows(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    bool open = false;
    option_row(ui, t, tr("Rename"), true, [&](kit::Ui& row) {
        open = template_field(row, "field:importRename", d.rename, tr("keep names \u2014 or e.g. {date}_{seq:3}"),
                              "importRename");
    });
    if (open) tag_help(ui, "importRename", text_field::field_id("field:importRename"), d.rename);
    warning_line(ui, unknown_tags_warning(ui.ctx(), d.rename));
    // Without an example to show, the line and its note about dates are both left out.
    const auto example = example_destination(scope, d);
    if (!example) return;
    std::string line(tr("Example: {}"));
    // Filled in by replacing the placeholder instead of formatting: braces in a translation cannot
    // throw, and a translation without "{}" is shown as it stands.
    if (const auto at = line.find("{}"); at != std::string::npos) line.replace(at, 2, *example);
    const auto r = ui.label(line, t.text_weak);
    widgets::register_widget(ui.ctx(), "label:importExample", r.rect);
    ui.label(tr("Folders and {date} use the capture time; a photo without one uses today's date."), t.text_weak);
}

void deleted_row(kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    // Pairs by position with TEXTS. The empty value means the photos are left alone, and its text
    // is the starting face, so an unrecognised value also reads "Leave them".
    constexpr std::string_view VALUES[] = {"restore", "fresh", ""};
    // translated
    constexpr std::string_view TEXTS[] = {"Restore them", "Import as new", "Leave them"};
    std::string_view face = TEXTS[2];
    for (std::size_t k = 0; k < std::size(VALUES); ++k)
        if (VALUES[k] == d.on_deleted) face = TEXTS[k];
    option_row(ui, t, tr("In Recently Deleted"), false, [&](kit::Ui& row) {
        std::optional<std::string_view> picked;
        (void)widgets::combo_box(row, "import-on-deleted", tr(face), CHOICE_WIDTH, [&](kit::Ui& list) {
            for (std::size_t k = 0; k < std::size(VALUES); ++k)
                if (list.selectable(VALUES[k] == d.on_deleted, tr(TEXTS[k])).clicked()) picked = VALUES[k];
        });
        // Goes through the setter because the ticks depend on this choice: picking "Leave them"
        // unticks the marked rows, and leaving it ticks them again. Assigning the field directly
        // would leave ticks and tally behind.
        if (picked) d.set_on_deleted(std::string(*picked));
        side_note(row, tr("Restore keeps their edits; Import as new deletes the old record first."), t);
    });
}

// `key` is the lower-case name, made once per album so that sorting need not convert it at each
// comparison.
struct AlbumEntry {
    std::uint64_t id = 0;
    std::string name, key;
};

// Smart albums and album folders are left out of the choices. Sorting ignores case, and the stable
// sort keeps the catalog's order for names that differ only in case, such as "Trip" and "trip", so
// they do not swap places between frames.
std::vector<AlbumEntry> receiving_albums(const TaskScope& scope) {
    std::vector<AlbumEntry> out;
    for (const auto& [id, album] : scope.session.library.catalog.albums())
        if (!album.smart && !album.folder) out.push_back({id.value, album.name, base::to_lower(album.name)});
    std::stable_sort(out.begin(), out.end(), [](const AlbumEntry& a, const AlbumEntry& b) { return a.key < b.key; });
    return out;
}

// Two fields hold the choice: `album` set is an existing album, `album` empty with a name is a new
// one, and both empty is none. Every entry in the list clears the field it does not use, so the
// two do not contradict each other.
void album_row(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    const auto albums = receiving_albums(scope);
    std::string face;
    if (d.album) {
        for (const auto& a : albums)
            if (a.id == *d.album) face = a.name;
    } else {
        face = d.album_name.empty() ? tr("None") : tr("New album");
    }
    option_row(ui, t, tr("Album"), false, [&](kit::Ui& row) {
        (void)widgets::combo_box(row, "import-album", face, CHOICE_WIDTH, [&](kit::Ui& list) {
            if (list.selectable(!d.album && d.album_name.empty(), tr("None")).clicked()) {
                d.album.reset();
                d.album_name.clear();
            }
            if (list.selectable(!d.album && !d.album_name.empty(), tr("New album\u2026")).clicked()) {
                d.album.reset();
                // Fills in a starting name, without which the choice would read as None. A name
                // already typed is kept when the entry is picked again.
                if (d.album_name.empty()) d.album_name = tr("Imported Photos");
            }
            for (const auto& a : albums)
                if (list.selectable(d.album == a.id, a.name).clicked()) {
                    d.album = a.id;
                    d.album_name.clear();
                }
        });
        // The name field belongs to a new album only. Being tested after the list, it appears in
        // the same frame as the choice.
        if (d.album || d.album_name.empty()) return;
        text_field::TextField field{.key = "field:importAlbumName", .text = &d.album_name};
        field.desired_width = std::numeric_limits<float>::infinity();
        (void)field.show(row);
    });
}

void preset_row(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    const auto& list = scope.session.library.presets;
    std::string face(tr("None"));
    for (const auto& preset : list.presets)
        if (!d.preset.empty() && preset.id == d.preset) face = panels::presets::display_name(preset);
    option_row(ui, t, tr("Preset"), false, [&](kit::Ui& row) {
        // An empty optional means nothing was clicked, while an empty string means None was
        // picked; a plain string could not tell these apart. The dialog is changed after the list
        // has been drawn, so all its entries compare with the same current value.
        std::optional<std::string> picked;
        (void)widgets::combo_box(row, "import-preset", face, PRESET_WIDTH, [&](kit::Ui& popup) {
            if (popup.selectable(d.preset.empty(), tr("None")).clicked()) picked = std::string();
            const std::optional<std::string> current =
                d.preset.empty() ? std::nullopt : std::optional<std::string>(d.preset);
            if (auto id = panels::presets::picker_rows(popup, "import-preset", list.presets, list.generation, current))
                picked = std::move(*id);
        });
        if (picked) d.preset = std::move(*picked);
    });
}

void metadata_row(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    const auto& presets = scope.session.library.prefs.metadata_presets;
    // Without any metadata presets the list could offer nothing but None, so the whole row is left
    // out.
    if (presets.empty()) return;
    option_row(ui, t, tr("Metadata"), false, [&](kit::Ui& row) {
        std::optional<std::string> picked;
        const std::string face = d.metadata.empty() ? std::string(tr("None")) : d.metadata;
        (void)widgets::combo_box(row, "import-metadata", face, CHOICE_WIDTH, [&](kit::Ui& list) {
            if (list.selectable(d.metadata.empty(), tr("None")).clicked()) picked = std::string();
            // These presets are stored in the dialog by name, unlike the develop presets above,
            // which are stored by id.
            for (const auto& preset : presets)
                if (list.selectable(preset.name == d.metadata, preset.name).clicked()) picked = preset.name;
        });
        if (picked) d.metadata = std::move(*picked);
    });
}

// The text is kept just as typed, so half-written entries are not disturbed; keyword_list() does
// the splitting and trimming when the keywords are needed.
void keywords_row(kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    option_row(ui, t, tr("Keywords"), false, [&](kit::Ui& row) {
        text_field::TextField field{.key = "field:importKeywords", .text = &d.keywords};
        field.hint(tr("comma, separated"));
        field.desired_width = std::numeric_limits<float>::infinity();
        (void)field.show(row);
    });
}

}  // namespace

// Draws the rows from top to bottom, each editing the dialog directly, so a choice in an upper row
// decides which rows follow in the same frame. Rows that are not drawn keep their values: going
// from Copy to Add in place and back brings back the earlier destination, layout and names.
void option_rows(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    source_row(scope, ui, d, t);
    source_buttons_row(scope, ui, d, t);
    ui.label(tr("Importing scans the source for photos; it doesn't add the folder to Local (use Local \u2192 Browse Folder\u2026 to work in a folder without importing)."),
             t.text_weak);
    transfer_row(scope, ui, d, t);
    if (d.transfer) {
        destination_row(scope, ui, d, t);
        folders_row(ui, d, t);
        if (d.organize == "custom") template_rows(ui, d, t);
        // Offered for Copy alone. The `dng` value is not cleared when Move is chosen, so the box
        // returns as it was left.
        if (!d.move_files) {
            option_row(ui, t, tr("Raw files"), false, [&](kit::Ui& row) {
                if (const auto v = widgets::check_box(row, "check:importDng", BOX_LABELS[1], d.dng)) d.dng = *v;
            });
        }
        rename_rows(scope, ui, d, t);
    }
    // The choice matters only when some photo is marked as being in Recently Deleted, so the row
    // stays hidden otherwise.
    if (d.any_trashed()) deleted_row(ui, d, t);
    album_row(scope, ui, d, t);
    preset_row(scope, ui, d, t);
    metadata_row(scope, ui, d, t);
    keywords_row(ui, d, t);
}

}  // namespace zorva::ui::import
