#pragma once
// The merge preview dialog: its options record (kept per merge command under the library's
// "lastMerge"), its opening from the selection and its body. The runs it starts, the preview
// beside the options and the batches are in zorva/ui/tasks/merge_runs.h.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/json/describe.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"

namespace zorva::engine {
class Session;
}
namespace zorva::ui {
namespace kit {
class Ui;
}
}  // namespace zorva::ui

namespace zorva::ui::merge {

inline constexpr std::string_view HDR = "merge.hdr";
inline constexpr std::string_view PANORAMA = "merge.panorama";
inline constexpr std::string_view HDR_PANORAMA = "merge.hdrPanorama";

struct MergeDialog {
    std::string command{HDR};    // "merge.hdr", "merge.panorama" or "merge.hdrPanorama"
    bool align = true;           // HDR kinds
    std::string deghost = "none";  // "none", "low", "medium" or "high"
    bool show_overlay = false;   // the ghost tint in the preview (HDR)
    bool auto_settings = true;
    bool stack = false;
    std::string projection = "auto";  // "auto", "spherical", "cylindrical" or "perspective"
    double boundary_warp = 0;    // 0 to 100, whole numbers
    bool auto_crop = true;
    bool fill_edges = false;
    std::uint32_t bracket = 0;   // photos per bracket of an HDR panorama; 0: found from the frames

    // "HDR Merge Preview", "Panorama Merge Preview" or "HDR Panorama Merge Preview".
    std::string_view title() const;
    bool is_hdr() const { return command != PANORAMA; }
    bool is_panorama() const { return command == PANORAMA || command == HDR_PANORAMA; }

    friend bool operator==(const MergeDialog&, const MergeDialog&) = default;
};

constexpr auto json_record(std::type_identity<MergeDialog>) {
    using zorva::json::field;
    using D = MergeDialog;
    return zorva::json::record("MergeDialog", field("command", &D::command), field("align", &D::align),
                        field("deghost", &D::deghost), field("showOverlay", &D::show_overlay),
                        field("autoSettings", &D::auto_settings), field("stack", &D::stack),
                        field("projection", &D::projection), field("boundaryWarp", &D::boundary_warp),
                        field("autoCrop", &D::auto_crop), field("fillEdges", &D::fill_edges),
                        field("bracket", &D::bracket));
}

// The options as JSON; null when they cannot be written (a warp that is not a number).
nlohmann::json to_json(const MergeDialog& options);
// The record of a stored entry; the defaults for anything that does not read cleanly.
MergeDialog from_json(const nlohmann::json& value);

// The options last used with `command` (its "lastMerge" entry, else the defaults), with
// "command" set to `command`.
MergeDialog last_options(const engine::Session& session, std::string_view command);

// Opens the preview of `command` for the selected photos, which become the merge's sources,
// forgetting the last preview: {"photos": n}, or "select at least 2 photos to merge".
std::expected<nlohmann::json, base::ErrorCause> open(const panels::dialogs::DialogScope& scope, std::string_view command);

// The dialog's content: the preview on the left, the options on the right, edited in place.
void body(const panels::dialogs::DialogScope& scope, kit::Ui& ui, MergeDialog& options);

// The line under the preview from the merge's details: "3 photos · exposures -2.0 / +0.0 /
// +2.0 EV" for an HDR merge, "3 photos · cylindrical · 120° × 40°" for the panoramas.
std::string preview_label(std::string_view command, const nlohmann::json& details);

}  // namespace zorva::ui::merge
