// The Rename Photos, Edit Capture Time and Edit Color Label Names bodies: rows with their
// label in the form's column, the rename preview polled each frame, the active photo's
// capture-time change worked out as the command will, and the saved label sets read afresh
// every frame.

#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/photo_bodies.h"

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/stacks/iso_seconds.h"
#include "zorva/engine/cmd/library/label_sets.h"
#include "zorva/engine/session.h"
#include "zorva/json/number.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/dialogs/counted.h"
#include "zorva/ui/panels/dialogs/form.h"
#include "zorva/ui/panels/dialogs/number_fields.h"
#include "zorva/ui/panels/dialogs/rename_preview.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/import_tags.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

using nlohmann::json;
using i18n::tr;
namespace kinds = state::dialogs;

// The horizontal gap in this form's rows; the vertical spacing is left as each row has it.
constexpr float ROW_SPACING = 4;

struct RenamePresetRow {
    std::string_view label, pattern;
};
// A preset's position is part of its button's key, and its button shows as chosen while the
// template equals the pattern exactly.
constexpr std::array<RenamePresetRow, 4> RENAME_PRESETS{{
    {"Name", "{name}"},
    {"Date\u2013Name", "{date}_{name}"},
    {"Title\u2013Seq", "{title}-{seq:3}"},
    {"Custom\u2013Seq", "Photo-{seq:3}"},
}};

// The limits appear again as plain numbers where rename_photos_body prepares the start for the
// preview; keep them equal.
constexpr DragNumber START_FIELD{.id = "drag:renameStart", .lo = 0, .hi = 999999, .speed = 0.2, .width = 90};

struct LabelRow {
    std::string_view key, name;  // name: English
    kit::Color32 colour;
};
// The order matters: a row's position is the index of its name in the dialog's list and in a saved
// label set. The key goes into the field's identifier and the English name is translated for
// display.
constexpr std::array<LabelRow, 5> LABEL_ROWS{{
    {"red", "Red", {0xDE, 0x48, 0x48, 255}},
    {"yellow", "Yellow", {0xE8, 0xC4, 0x3A, 255}},
    {"green", "Green", {0x58, 0xB0, 0x5C, 255}},
    {"blue", "Blue", {0x48, 0x82, 0xDE, 255}},
    {"purple", "Purple", {0x9E, 0x64, 0xD2, 255}},
}};

struct CaptureMode {
    std::string_view label, mode;
};
// The mode texts are compared in capture_time_body and capture_offset. "zone" is not tested there
// by name: it is what remains after "set" and "shift".
constexpr std::array<CaptureMode, 3> CAPTURE_MODES{{
    {"Set date & time", "set"},
    {"Shift by", "shift"},
    {"Time zone", "zone"},
}};

// The limits of the three shift fields stay inside the 32-bit range, about 2.1e9, because the
// values are cast to int32 when stored.
constexpr DragNumber SHIFT_DAYS{.id = "drag:captureShiftDays", .lo = -1e9, .hi = 1e9, .speed = 0.1, .suffix = " d"};
constexpr DragNumber SHIFT_HOURS{.id = "drag:captureShiftHours", .lo = -1e9, .hi = 1e9, .speed = 0.1, .suffix = " h"};
constexpr DragNumber SHIFT_MINUTES{.id = "drag:captureShiftMinutes", .lo = -1e9, .hi = 1e9, .speed = 0.2, .suffix = " min"};
// Two decimals allow zones that are not whole hours apart, such as 5.75.
constexpr DragNumber ZONE_HOURS{.id = "drag:captureZoneHours", .lo = -26, .hi = 26, .speed = 0.25, .decimals = 2, .width = 90};

// For display: "2026-09-30T14:05:00" becomes "2026-09-30 14:05:00".
std::string spaced(std::string_view iso) {
    std::string out(iso);
    for (char& c : out)
        if (c == 'T') c = ' ';
    return out;
}

void dim_line(kit::Ui& ui, std::string_view text) { ui.label(text, theme::tokens(ui.ctx()).text_dim); }

// Whether the tag help is open.
bool template_row(kit::Ui& ui, kinds::RenamePhotos& d, bool& submitted) {
    bool tags_open = false;
    form_row(ui, "Template", [&](kit::Ui& row) {
        row.horizontal_wrapped([&](kit::Ui& line) {
            line.set_spacing({ROW_SPACING, line.spacing().y});
            text_field::TextField field{.key = "field:renameTemplate", .text = &d.pattern};
            field.hint("{name}");
            field.label(tr("Template"));
            field.desired_width = import::tag_field_width(line);
            const auto shown = field.show(line);
            line.on_hover_text(shown.response, tr("Template"));
            // Set to true on Return and left alone otherwise, so a submit noted earlier in the
            // frame is kept.
            if (shown.outcome == text_field::FieldOutcome::Submitted) submitted = true;
            tags_open = import::tag_toggle(line, "renameTemplate");
        });
    });
    return tags_open;
}

void preview_rows(kit::Ui& ui, const RenamePreview& preview) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // Missing rows mean that the names are still being worked out; an empty list is a finished
    // answer and draws no table.
    if (!preview.rows) {
        dim_line(ui, tr("Checking names\u2026"));
        return;
    }
    if (!preview.rows->empty()) {
        // The grid needs tighter spacing on the shared ui, so the old value is kept and put back
        // afterwards. Otherwise the lines that follow would be squeezed too.
        const kit::Vec2 spacing = ui.spacing();
        ui.set_spacing({8, 2});
        ui.grid("rename-preview", 3, false, t.row, [&](kit::Grid& grid) {
            for (const auto& row : *preview.rows) {
                grid.cell([&](kit::Ui& cell) { cell.label(row.from, t.text_dim); });
                grid.cell([&](kit::Ui& cell) {
                    const kit::Rect box = cell.allocate_space({16, 16});
                    icons::paint_with(cell.painter(), box, icons::Icon::Forward, t.text_dim);
                });
                grid.cell([&](kit::Ui& cell) { cell.label(row.to, t.text); });
                grid.end_row();
            }
        });
        ui.set_spacing(spacing);
    }
    // The count covers all the renames and the table shows just the first ones. With a limit of 5
    // and a count of 12, this line would speak of 7 more.
    if (preview.count > RENAME_PREVIEW_ROWS)
        dim_line(ui, more_rows_text(i18n::language(), preview.count - RENAME_PREVIEW_ROWS));
}

// The capture time the command moves: the edited one, else the import time.
std::optional<std::pair<std::string, std::string>> active_capture(const ViewScope& scope) {
    // Returns the file name and the time as copies. Nothing comes back without an active photo, or
    // when the catalog does not find it.
    const auto active = scope.session.active();
    if (!active) return std::nullopt;
    const auto* photo = scope.session.library.catalog.find_photo(*active);
    if (!photo) return std::nullopt;
    return std::pair{photo->file_name, photo->captured.value_or(photo->imported)};
}

void label_set_row(const ViewScope& scope, kit::Ui& ui, kinds::LabelNames& d) {
    const json sets = engine::cmd::manage::label_sets_json(scope.session);
    // Anything but an object is given the end iterator, so one comparison below covers both a
    // wrong type and a missing "sets".
    const auto found = sets.is_object() ? sets.find("sets") : sets.end();
    form_row(ui, "Set", [&](kit::Ui& row) {
        if (found == sets.end() || !found->is_array()) return;
        row.horizontal_wrapped([&](kit::Ui& line) {
            line.set_spacing({ROW_SPACING, line.spacing().y});
            for (const auto& set : *found) {
                // A malformed entry is passed over and the others keep their buttons. The order of
                // the tests matters: reading a missing key from a constant json object is
                // undefined.
                if (!set.is_object() || !set.contains("name") || !set["name"].is_string()) continue;
                const auto& name = set["name"].get_ref<const std::string&>();
                if (!widgets::text_button(line, "labelSet-" + name, name, false).clicked()) continue;
                d.names = label_set_names_of(set);
            }
        });
    });
}

}  // namespace

// Edits the template and the start number in place and returns true when Return was pressed in the
// template field. Picking a preset does not submit.
bool rename_photos_body(const DialogScope& scope, kit::Ui& ui, kinds::RenamePhotos& d) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    bool submitted = false;
    dim_line(ui, photo_count_text(i18n::language(), scope.session.selected().size()));
    // template_row draws the field first and reports whether the help is open, so the help appears
    // right below it.
    if (template_row(ui, d, submitted))
        import::tag_help(ui, "renameTemplate", text_field::field_id("field:renameTemplate"), d.pattern);
    if (const auto warning = import::unknown_tags_warning(ui.ctx(), d.pattern)) ui.label(warning->text, warning->color);
    form_row(ui, "Presets", [&](kit::Ui& row) {
        row.horizontal_wrapped([&](kit::Ui& line) {
            line.set_spacing({ROW_SPACING, line.spacing().y});
            for (std::size_t i = 0; i < RENAME_PRESETS.size(); ++i) {
                const auto& preset = RENAME_PRESETS[i];
                // The comparison is with the whole template, so typing one more character removes
                // the highlight.
                if (widgets::text_button(line, fmt::format("renamePreset-{}", i), preset.label, d.pattern == preset.pattern)
                        .clicked())
                    d.pattern = std::string(preset.pattern);
            }
        });
    });
    form_row(ui, "Start at", [&](kit::Ui& row) {
        // The field works on a limited copy, so a stored number out of range shows as the nearest
        // limit. The stored one is replaced once the user changes the field.
        const double start = std::clamp<double>(d.start, START_FIELD.lo, START_FIELD.hi);
        if (const auto v = drag_number_field(row, START_FIELD, start)) d.start = static_cast<std::int32_t>(*v);
    });
    ui.label(tr("Tags: see Tags beside the template. Files are renamed on disk (with their XMP sidecars); existing "
                "names get -1, -2\u2026"),
             t.text_dim);
    // Limited as a signed 64-bit number before the cast: a negative start becomes 0 and does not
    // wrap to a huge unsigned one.
    const auto start = static_cast<std::uint32_t>(std::clamp<std::int64_t>(d.start, 0, 999999));
    // Asked for after the fields were drawn, so the request carries the template and start as
    // edited in this frame.
    preview_rows(ui, rename_preview(scope, d.pattern, start));
    return submitted;
}

// Gives the number of seconds to add to a capture time, negative for earlier. Just the "set" mode
// can fail, when the typed date or the current time cannot be read.
std::optional<std::int64_t> capture_offset(const kinds::CaptureTime& d, std::string_view current) {
    if (d.mode == "set") {
        const auto normalized = catalog::dates::normalize_iso(d.date_time);
        if (!normalized) return std::nullopt;
        const auto target = catalog::stacks::iso_seconds(*normalized);
        const auto from = catalog::stacks::iso_seconds(base::trim_white(current));
        if (!target || !from) return std::nullopt;
        // The new time is held as a difference: 14:05:00 typed for a photo taken at 13:00:00 the
        // same day gives 3900.
        return *target - *from;
    }
    // Widened before multiplying, as a billion days in seconds does not fit 32 bits. The parts may
    // differ in sign: 1 day, -2 hours and 30 minutes make 86400 - 7200 + 1800 = 81000.
    if (d.mode == "shift")
        return std::int64_t{d.shift_days} * 86400 + std::int64_t{d.shift_hours} * 3600 + std::int64_t{d.shift_minutes} * 60;
    // The hours as the command reads them: the f32's own text, then halves away from zero.
    const auto hours = zorva::json::parse_text(zorva::json::f32_text(d.hours));
    // 5.75 hours give 20700 seconds, and a negative number of hours moves the time back.
    return static_cast<std::int64_t>(std::lround(hours.get<double>() * 3600));
}

// The same request for a date is shown whether the offset could not be worked out or the current
// time could not be moved by it.
std::string capture_preview_line(const kinds::CaptureTime& d, std::string_view name, std::string_view current) {
    const auto offset = capture_offset(d, current);
    const auto moved = offset ? catalog::dates::shift_iso(current, *offset) : std::nullopt;
    if (!moved) return std::string(tr("Enter a date as YYYY-MM-DD HH:MM:SS"));
    return fmt::format("{}: {} \u2192 {}", name, spaced(current), spaced(*moved));
}

// Edits the mode and its values in place. Each mode has its own fields in the state, so switching
// back and forth keeps what was entered. Return counts as a submit in the date field alone.
bool capture_time_body(const ViewScope& scope, kit::Ui& ui, kinds::CaptureTime& d) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    bool submitted = false;
    form_row(ui, "Change", [&](kit::Ui& row) {
        row.horizontal_wrapped([&](kit::Ui& line) {
            line.set_spacing({ROW_SPACING, line.spacing().y});
            for (std::size_t i = 0; i < CAPTURE_MODES.size(); ++i)
                if (widgets::text_button(line, fmt::format("captureMode-{}", i), CAPTURE_MODES[i].label,
                                         d.mode == CAPTURE_MODES[i].mode)
                        .clicked())
                    d.mode = std::string(CAPTURE_MODES[i].mode);
        });
    });
    // Looked at after the mode buttons, so a click shows the fields of the new mode in the same
    // frame.
    if (d.mode == "set") {
        form_row(ui, "New time", [&](kit::Ui& row) {
            text_field::TextField field{.key = "field:captureTime", .text = &d.date_time};
            field.hint("2026-09-30 14:05:00");
            field.desired_width = row.available_width();
            if (field.show(row).outcome == text_field::FieldOutcome::Submitted) submitted = true;
        });
    } else if (d.mode == "shift") {
        form_row(ui, "Shift", [&](kit::Ui& row) {
            row.set_spacing({ROW_SPACING, row.spacing().y});
            // Days, hours and minutes are stored separately and are not carried over: 90 minutes
            // stay 90 minutes.
            if (const auto v = drag_number_field(row, SHIFT_DAYS, d.shift_days)) d.shift_days = static_cast<std::int32_t>(*v);
            if (const auto v = drag_number_field(row, SHIFT_HOURS, d.shift_hours)) d.shift_hours = static_cast<std::int32_t>(*v);
            if (const auto v = drag_number_field(row, SHIFT_MINUTES, d.shift_minutes))
                d.shift_minutes = static_cast<std::int32_t>(*v);
        });
    } else {
        form_row(ui, "Hours", [&](kit::Ui& row) {
            // A stored value beyond the limits shows as the nearest one and is replaced once the
            // field changes.
            const double hours = std::clamp<double>(d.hours, ZONE_HOURS.lo, ZONE_HOURS.hi);
            if (const auto v = drag_number_field(row, ZONE_HOURS, hours)) d.hours = static_cast<float>(*v);
        });
    }
    // Drawn after the fields, so the line already reflects this frame's edit. Without an active
    // photo it is left out.
    if (const auto active = active_capture(scope)) ui.label(capture_preview_line(d, active->first, active->second), t.text);
    // The example above covers one photo, so from two selected photos on a line about the shared
    // shift is added.
    if (const auto n = scope.session.selected().size(); n >= 2) ui.label(same_shift_text(i18n::language(), n), t.text_dim);
    return submitted;
}

// Without a "names" list the result is empty.
std::vector<std::string> label_set_names_of(const json& set) {
    std::vector<std::string> names;
    const auto listed = set.is_object() ? set.find("names") : set.end();
    if (listed == set.end() || !listed->is_array()) return names;
    // An entry that is not text becomes an empty name and is not skipped. Skipping it would move
    // the later names up to the wrong colours.
    for (const auto& n : *listed) names.push_back(n.is_string() ? n.get<std::string>() : std::string());
    return names;
}

// Returns true when Return was pressed in one of the name fields or in the field for the set's
// name. The names and the set's name are edited in place.
bool label_names_body(const ViewScope& scope, kit::Ui& ui, kinds::LabelNames& d) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    d.names.resize(LABEL_ROWS.size());
    bool submitted = false;
    label_set_row(scope, ui, d);
    for (std::size_t i = 0; i < LABEL_ROWS.size(); ++i) {
        const auto& label = LABEL_ROWS[i];
        form_row(ui, label.name, [&](kit::Ui& row) {
            row.set_spacing({ROW_SPACING, row.spacing().y});
            const kit::Rect swatch = row.allocate_space({14, 14});
            row.painter().circle_filled(swatch.center(), 6, label.colour);
            // Built from the colour's fixed key and not its translated name, so the field keeps
            // its identity when the language changes.
            const std::string key = fmt::format("field:labelName-{}", label.key);
            text_field::TextField field{.key = key, .text = &d.names[i]};
            field.hint_text = std::string(label.name);
            field.label(tr(label.name));
            field.desired_width = row.available_width();
            const auto shown = field.show(row);
            row.on_hover_text(shown.response, tr(label.name));
            if (shown.outcome == text_field::FieldOutcome::Submitted) submitted = true;
        });
    }
    form_row(ui, "Save as set", [&](kit::Ui& row) {
        // The name is just collected in the dialog's state here; nothing is saved while the form
        // is drawn.
        text_field::TextField field{.key = "field:labelSetName", .text = &d.save_as};
        field.hint(tr("Optional name"));
        field.desired_width = row.available_width();
        if (field.show(row).outcome == text_field::FieldOutcome::Submitted) submitted = true;
    });
    ui.label(tr("Names appear in the label menu, the filter bar and the Info panel, and are written to XMP. Empty = the "
                "colour's name."),
             t.text_dim);
    return submitted;
}

}  // namespace zorva::ui::panels::dialogs
