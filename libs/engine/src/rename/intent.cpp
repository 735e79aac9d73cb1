/*
 * Keeps a JSON record of file moves in the library folder, so that moves can be read back later
 * with the photos and packets they concern. intent_json and parse_intent are the two directions,
 * and write_intent puts the text on disk, or removes the file when there are no entries. On
 * reading, a move without both paths or a packet without a path is left out, and the rest of the
 * record is kept. noted_packets and first_free_temporary serve the code that carries the moves
 * out.
 */
#include "zorva/engine/rename/intent.h"
#include "zorva/engine/rename/noted.h"

#include <unistd.h>

#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/safe_file/safe_file.h"

namespace zorva::engine::rename {
namespace {

using nlohmann::json;

// A packet without a version is written as its path alone, which packet_of reads back as a packet
// without a version.
json packet_json(const RetainedPacket& packet) {
    json out = {{"path", packet.path}};
    if (packet.version) {
        out["hash"] = packet.version->first.to_hex();
        out["size"] = packet.version->second;
    }
    return out;
}

std::optional<RetainedPacket> packet_of(const json& j) {
    if (!j.is_object() || !j.contains("path") || !j["path"].is_string()) return std::nullopt;
    RetainedPacket packet{std::nullopt, j["path"].get<std::string>()};
    // The version counts only when hash and size are both present and the hash parses; otherwise
    // the packet is kept by path, with no version.
    if (j.contains("hash") && j["hash"].is_string() && j.contains("size") && j["size"].is_number_unsigned()) {
        if (auto hash = base::Hash128::parse(j["hash"].get<std::string>()))
            packet.version = PacketVersion{*hash, j["size"].get<std::uint64_t>()};
    }
    return packet;
}

std::optional<IntentMove> move_of(const json& j) {
    if (!j.is_object() || !j.contains("from") || !j["from"].is_string() || !j.contains("to") || !j["to"].is_string())
        return std::nullopt;
    IntentMove move;
    move.from = j["from"].get<std::string>();
    move.to = j["to"].get<std::string>();
    if (j.contains("temporary") && j["temporary"].is_string()) move.temporary = j["temporary"].get<std::string>();
    move.folder = j.value("folder", false);
    if (j.contains("photos") && j["photos"].is_array())
        for (const auto& id : j["photos"])
            if (id.is_number_unsigned()) move.photos.push_back(catalog::model::PhotoId{id.get<std::uint64_t>()});
    if (j.contains("packets") && j["packets"].is_array())
        for (const auto& p : j["packets"])
            if (auto packet = packet_of(p)) move.packets.push_back(std::move(*packet));
    return move;
}

}  // namespace

std::string intent_json(const std::vector<IntentEntry>& entries) {
    json list = json::array();
    for (const auto& entry : entries) {
        json moves = json::array();
        for (const auto& move : entry.moves) {
            json photos = json::array();
            for (const auto id : move.photos) photos.push_back(id.value);
            json packets = json::array();
            for (const auto& packet : move.packets) packets.push_back(packet_json(packet));
            json m = {{"from", move.from}, {"to", move.to}, {"photos", photos}, {"packets", packets}};
            // Written only when set; move_of takes their absence as no temporary name and not a
            // folder.
            if (move.temporary) m["temporary"] = *move.temporary;
            if (move.folder) m["folder"] = true;
            moves.push_back(std::move(m));
        }
        list.push_back({{"id", entry.id}, {"pid", entry.pid}, {"moves", moves}});
    }
    return json{{"moves", list}}.dump(1) + "\n";
}

std::expected<std::vector<IntentEntry>, std::string> parse_intent(std::string_view text) {
    // The last argument turns parse exceptions off: broken text comes back as a discarded value
    // and gets the same error as a wrong top-level shape.
    const auto doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("moves") || !doc["moves"].is_array())
        return std::unexpected(std::string("not a record of file moves"));
    std::vector<IntentEntry> out;
    for (const auto& e : doc["moves"]) {
        if (!e.is_object()) continue;
        IntentEntry entry;
        entry.id = e.value("id", std::uint64_t{0});
        entry.pid = e.value("pid", std::int64_t{0});
        if (e.contains("moves") && e["moves"].is_array())
            for (const auto& m : e["moves"])
                if (auto move = move_of(m)) entry.moves.push_back(std::move(*move));
        out.push_back(std::move(entry));
    }
    return out;
}

fsx::IoResult<void> write_intent(const std::filesystem::path& library_folder, const std::vector<IntentEntry>& entries) {
    const auto path = library_folder / INTENT_FILE;
    if (entries.empty()) {
        std::error_code ec;
        // remove gives false without an error when the file wasn't there, so clearing a record
        // that doesn't exist succeeds. Only a set ec is a failure.
        if (!std::filesystem::remove(path, ec) && ec)
            return std::unexpected(fsx::IoError::make(fsx::IoKind::Other, fmt::format("{}: {}", path.string(), ec.message())));
        catalog::safe_file::sync_dir(library_folder);
        return {};
    }
    return catalog::safe_file::write_atomic(path, intent_json(entries));
}

// Entries that share the id are merged. Folder moves add nothing, and for a packet path noted
// twice the first version stays, because try_emplace doesn't overwrite.
KnownPackets noted_packets(const std::vector<IntentEntry>& entries, std::uint64_t id) {
    KnownPackets out;
    for (const auto& entry : entries) {
        if (entry.id != id) continue;
        for (const auto& move : entry.moves) {
            if (move.folder) continue;
            out.photos.insert(move.from);
            for (const auto& packet : move.packets) out.versions.try_emplace(packet.path, packet.version);
        }
    }
    return out;
}

// The name lies in the folder of the file itself, so moving to it doesn't leave that folder.
// Process 4321 moving /a/x.jpg tries /a/.bn-rename-4321-0, then -1, and so on up to -999; if all
// are taken it gets -0 again, so the result is no proof that the name is free.
std::string first_free_temporary(MoveFs& disk, const std::string& from) {
    const auto folder = std::filesystem::path(from).parent_path();
    for (int i = 0; i < 1000; ++i) {
        auto candidate = (folder / fmt::format(".bn-rename-{}-{}", ::getpid(), i)).string();
        if (!disk.exists(candidate)) return candidate;
    }
    return (folder / fmt::format(".bn-rename-{}-0", ::getpid())).string();
}

}  // namespace zorva::engine::rename
