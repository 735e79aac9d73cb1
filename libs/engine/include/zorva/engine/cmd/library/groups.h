#pragma once
// The command groups of this library, each in its own fixed order.

#include <cstdint>
#include <vector>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::edit {
// "edit.undo", "edit.redo".
std::vector<CommandSpec> specs();
}  // namespace zorva::engine::cmd::edit

namespace zorva::engine::cmd::activity {
// "activity.list", "activity.cancel".
std::vector<CommandSpec> specs();
}  // namespace zorva::engine::cmd::activity

namespace zorva::engine::cmd::library {
// The library group's 67 entries; those whose features are not built yet have no handler.
std::vector<CommandSpec> specs();
// A library folder is open: "no library is open (in-memory session)".
Enabled has_library(const Session& session);
}  // namespace zorva::engine::cmd::library

namespace zorva::engine::cmd::trash {
// "library.emptyRecentlyDeleted".
std::vector<CommandSpec> specs();
// A photo of the catalog is in Recently Deleted; else "Recently Deleted is empty".
Enabled has_deleted(const Session& session);
// What emptying Recently Deleted would remove: its photos, and the recorded sizes of their
// files that no kept photo uses, each file once.
struct Summary {
    std::uint64_t photos = 0, bytes = 0;
    friend bool operator==(const Summary&, const Summary&) = default;
};
Summary summary(const Session& session);
}  // namespace zorva::engine::cmd::trash

// Entries the table defines whose handlers come with their features.
namespace zorva::engine::cmd::lut_profiles {
std::vector<CommandSpec> specs();  // "profile.import", "profile.deleteImported"
}
namespace zorva::engine::cmd::preset_files {
std::vector<CommandSpec> specs();  // "preset.import", "preset.export"
}
namespace zorva::engine::cmd::before {
std::vector<CommandSpec> specs();  // the five "beforeAfter." commands
}
namespace zorva::engine::cmd::recheck {
std::vector<CommandSpec> specs();  // "library.recheckPreviewOnly"
}
namespace zorva::engine::cmd::sync {
std::vector<CommandSpec> specs();  // "folder.scanChanges", "folder.synchronize"
}
namespace zorva::engine::cmd::previews {
std::vector<CommandSpec> specs();  // the six preview and smart-preview build commands
}
namespace zorva::engine::cmd::face_detect {
std::vector<CommandSpec> specs();  // "faces.detect", "faces.gpu"
}
namespace zorva::engine::cmd::query {
std::vector<CommandSpec> specs();  // the 16 query commands
}
namespace zorva::engine::cmd::focus {
std::vector<CommandSpec> specs();  // "photo.readFocusPoints", "focus.pump"
// Forward to focus_scan::read_points and focus_scan::pump.
Outcome read_points(Session& s, const nlohmann::json& params);
Outcome pump(Session& s, const nlohmann::json& params);
}
