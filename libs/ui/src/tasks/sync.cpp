// The folder scan behind the synchronize dialog, asked of the engine's "folder.scanChanges".

#include "zorva/ui/tasks/sync.h"

#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::sync {

namespace {

std::uint64_t listed(const nlohmann::json& scan, const char* key) {
    const auto it = scan.find(key);
    return it != scan.end() && it->is_array() ? it->size() : 0;
}

}  // namespace

std::optional<std::string> open(ZorvaApp& app, std::string_view path, std::string_view label, bool whole_disk) {
    const auto scan = app.run_typed("folder.scanChanges", nlohmann::json{{"path", path}, {"disk", whole_disk}});
    if (!scan) return scan.error().message;
    state::dialogs::SyncFolder dialog{std::string(path), std::string(label)};
    if (scan->is_object()) {
        state::SyncCounts counts;
        counts.new_files = listed(*scan, "new");
        counts.duplicates = listed(*scan, "duplicates");
        counts.unreadable = listed(*scan, "unreadable");
        counts.missing = listed(*scan, "missing");
        counts.metadata = listed(*scan, "metadata");
        counts.moved = listed(*scan, "moved");
        dialog.scan = counts;
    }
    app.state.dialog = state::Dialog(std::move(dialog));
    return std::nullopt;
}

std::expected<nlohmann::json, std::string> confirm(ZorvaApp&, const state::dialogs::SyncFolder&) {
    return std::unexpected(std::string("Synchronizing folders isn't available yet"));
}

}  // namespace zorva::ui::sync
