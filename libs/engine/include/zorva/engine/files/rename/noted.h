#pragma once
// The sidecars the record written before file moves looked up beside each photo and read,
// handed to the moves so that they do not look them up and read them again.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zorva/engine/files/rename.h"
#include "zorva/engine/files/rename/intent.h"

namespace zorva::engine::rename {

// For each photo path in `photos` every sidecar found beside it is in `versions`, by its
// path's text.
struct KnownPackets {
    std::unordered_set<std::string> photos;
    std::unordered_map<std::string, std::optional<PacketVersion>> versions;
};

// What the record's entry `id` noted (nothing for an id not among the entries).
KnownPackets noted_packets(const std::vector<IntentEntry>& entries, std::uint64_t id);

// move_all, each photo's sidecars taken from `known` where it holds them.
std::expected<void, BatchMoveError> move_all(MoveFs& disk, std::span<const FileMove> moves, const KnownPackets& known);

}  // namespace zorva::engine::rename
