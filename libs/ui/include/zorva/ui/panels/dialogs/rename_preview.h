#pragma once
// The live preview of the Rename Photos dialog: the new names of the first six photos to
// rename, planned on a short-lived thread per change of the preview key and polled each
// frame from a shared slot.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"

namespace zorva::catalog {
struct ViewStamp;
}

namespace zorva::ui::panels::dialogs {

// How many photos a preview plans, whatever the selection.
inline constexpr std::size_t RENAME_PREVIEW_ROWS = 6;
inline constexpr std::string_view RENAME_PREVIEW_THREAD = "bn-rename-preview";

struct RenameRow {
    std::string from, to;  // file names
    friend bool operator==(const RenameRow&, const RenameRow&) = default;
};

// Where a preview thread leaves its rows; empty until it has finished.
struct RenameSlot {
    std::mutex mutex;
    std::optional<std::vector<RenameRow>> rows;
};

// Changes with the template, the start, any catalog operation (or another library) and the
// selection, in its order.
std::uint64_t rename_preview_key(std::string_view name_template, std::uint64_t start, const catalog::ViewStamp& stamp,
                                 std::span<const catalog::model::PhotoId> selected);

// What the dialog shows in a frame.
struct RenamePreview {
    std::optional<std::vector<RenameRow>> rows;  // none: still checking names
    std::size_t count = 0;                       // photos to rename (files, once each)
};

// The preview for the current selection; starts a thread when the key moved since the last
// frame.
RenamePreview rename_preview(const DialogScope& scope, std::string_view name_template, std::uint32_t start);

}  // namespace zorva::ui::panels::dialogs
