#pragma once
// The record of file moves under way, kept beside the library ("file-moves.pending") from
// before the first file is touched until the catalog changes they go with are in the
// journal. A process killed in between leaves it behind, and the next opening puts the
// catalog and the disk back in agreement from it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/files/rename.h"

namespace zorva::engine::rename {

inline constexpr std::string_view INTENT_FILE = "file-moves.pending";

// One file or folder about to move, with the catalog photos that point at it.
struct IntentMove {
    std::vector<catalog::model::PhotoId> photos;
    std::string from, to;
    std::optional<std::string> temporary;  // the hidden name a respelling goes through
    std::vector<RetainedPacket> packets;   // its sidecars as they were before the move
    bool folder = false;
    friend bool operator==(const IntentMove&, const IntentMove&) = default;
};

// The moves of one command (or one undo or redo).
struct IntentEntry {
    std::uint64_t id = 0;
    std::int64_t pid = 0;  // whose temporary copies may be left
    std::vector<IntentMove> moves;
    bool done = false;  // its catalog changes are queued; leaves with the next written append
    friend bool operator==(const IntentEntry&, const IntentEntry&) = default;
};

std::string intent_json(const std::vector<IntentEntry>& entries);
// Malformed when the text is not such a record.
std::expected<std::vector<IntentEntry>, base::ErrorCause> parse_intent(std::string_view text);

// Writes the record whole (removes it when empty) and syncs the library folder.
fsx::IoResult<void> write_intent(const std::filesystem::path& library_folder, const std::vector<IntentEntry>& entries);

// The temporary name the next respelling in the folder would take.
std::string first_free_temporary(MoveFs& disk, const std::string& from);

}  // namespace zorva::engine::rename
