#pragma once
// The develop presets panel, the body of the dock's "presets" panel: the session's presets in
// collapsible groups, optionally with thumbnails of the active photo; a click applies one to
// the selected photos, resting on one previews it, and right after an application an Amount
// slider applies the same preset again at another strength. Beside it, the compact picker
// that dialogs use to choose one preset. Between frames they keep only GUI memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/presets.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::engine {
class Session;
}
namespace zorva::ui {
struct HoverPreview;
}

namespace zorva::ui::panels::presets {

using catalog::model::PhotoId;
using develop::presets::Preset;

// What the panel is given: a view's scope and the loupe's preview of the preset under the
// pointer, which the next frame shows.
struct PresetsScope : ViewScope {
    PresetsScope(const ViewScope& view, std::optional<HoverPreview>& hover_preview)
        : ViewScope(view), hover_preview(hover_preview) {}
    // From the whole application, for the callers that still hold it.
    PresetsScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    std::optional<HoverPreview>& hover_preview;
};

void show(const PresetsScope& scope, kit::Ui& ui);

// One group of the panel: its name and its presets' indexes in the session's list.
struct Group {
    std::string name;
    std::vector<std::size_t> indexes;
    bool any_builtin = false, any_user = false;
    bool operator==(const Group&) const = default;
};
// The presets grouped by "group", the groups in byte order of their names.
std::vector<Group> grouped(std::span<const Preset> presets);
// A group's title: translated when it holds a built-in preset.
std::string_view group_title(const Group& group);
// A preset's shown name: translated for a built-in one.
std::string_view display_name(const Preset& preset);

// The preset this panel applied last, as the session stood right after.
struct AppliedPreset {
    std::optional<PhotoId> active;
    std::string id;
    std::vector<PhotoId> selection;
    double amount = 100;  // percent
    std::uint64_t commit = 0;

    static AppliedPreset make(const engine::Session& session, std::string id, double amount);
    // Nothing happened since: same selection and active photo, no other step recorded, no
    // interaction open, nothing to redo, and the last step is this preset's.
    bool is_current(const engine::Session& session) const;
};

// The rows of `count` rows `row_height` high to lay out when the layout cursor is at
// `cursor_top` and the visible band runs from `clip_top` to `clip_bottom`: [first, last).
std::pair<std::size_t, std::size_t> rows_near_view(float clip_top, float clip_bottom, float cursor_top,
                                                   float row_height, std::size_t count);

// The thumbnail request size, in pixels along the long edge.
inline constexpr unsigned THUMB_SIZE = 128;

// ---- the picker --------------------------------------------------------------------------

// A row of the picker: a heading, or a preset by its index in the list.
struct PickRow {
    std::optional<std::string> heading;
    std::size_t index = 0;
    bool operator==(const PickRow&) const = default;
};
// A heading before every run of presets of one group (translated when the run's first preset
// is built-in), then its presets.
std::vector<PickRow> pick_rows(std::span<const Preset> presets);
// The rows shared by every picker, built again only when `generation` changes.
std::shared_ptr<const std::vector<PickRow>> cached_pick_rows(kit::Context& ctx, std::span<const Preset> presets,
                                                             std::uint64_t generation);
// The scrolling list, at most 300 points high; the id of the preset clicked in this frame.
std::optional<std::string> picker_rows(kit::Ui& ui, std::string_view salt, std::span<const Preset> presets,
                                       std::uint64_t generation, const std::optional<std::string>& current);

}  // namespace zorva::ui::panels::presets
