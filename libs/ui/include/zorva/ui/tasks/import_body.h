#pragma once
// The Import Photos dialog's content, drawn each frame from its record: the summary line, the
// file-type bar, the grid of scanned files with their ticks and badges, and the option rows
// (source, transfer, destination, folders, names, Recently Deleted, album, presets, keywords).
// The parts the drawing is made of are here too, so that they can be checked on their own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::engine::import {
struct ImportCandidate;
}
namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Ui;
class Context;
}  // namespace kit
}  // namespace zorva::ui

namespace zorva::ui::import {

struct ImportDialog;

// Draws the dialog's content and applies the user's changes to `dialog` at once.
void body(const TaskScope& scope, kit::Ui& ui, ImportDialog& dialog);
// The host's step after `body`: the bottom edge of the dialog's content, which sizes the grid
// in the next frame.
void note_dialog_bottom(kit::Context& ctx, float bottom);
// The host's step before `body` when the body scrolls inside a room above the buttons: the
// room's bottom edge, which the grid's height is measured to (in place of the region's).
void note_room_bottom(kit::Context& ctx, float bottom);

// ---- the parts of the drawing ----

inline constexpr float CELL_EDGE = 116, CELL_PITCH_X = 122, CELL_PITCH_Y = 142;

struct SummaryCounts {
    std::size_t found = 0, selected = 0, trashed = 0, identical = 0, in_library = 0;
};
// Read from the dialog's tally and facts: no pass over the candidates.
SummaryCounts summary_counts(const ImportDialog& dialog);
// Cells per row in `width` points; never below 1.
std::size_t grid_columns(float width);
// The grid's greatest height in `available` points, from the bottoms the last frame kept.
float grid_max_height(const kit::Context& ctx, float available);
// The file name under a cell: whole below 19 characters, else 17 and "…".
std::string shown_name(std::string_view name);
// The badge of candidate `i` ("Unreadable", "Will be restored", "In library"…); none when it
// has none. `in_recently_deleted`: its existing photo lies in Recently Deleted.
std::optional<std::string_view> badge_text(const ImportDialog& dialog, std::size_t i, bool in_recently_deleted);
// The cell's hover text: path, size, format, megabytes and the capture time.
std::string cell_hover_text(const engine::import::ImportCandidate& candidate);
// A click on cell `i` (with Shift held or not): the range's tickable cells take the opposite of
// the clicked one's tick, and the anchor moves to it. Cells that cannot be ticked ignore it.
void click_cell(ImportDialog& dialog, std::size_t i, bool shift);

}  // namespace zorva::ui::import
