/*
 * Keeps a record of file moves as JSON in the library folder and reads it back. intent_json
 * appends entries, moves and packets to one string; parse_intent rebuilds them, skipping moves and
 * packets that lack the strings they need. The two halves share no schema, so a key changed in one
 * must be changed in the other. write_intent puts the record on disk, or removes it once no
 * entries are left. Two helpers serve the rename itself, by collecting the packets noted under one
 * id and by finding an unused temporary name.
 */
#include "zorva/engine/files/rename/intent.h"
#include "zorva/engine/files/rename/noted.h"

#include <unistd.h>

#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/error.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::rename {
namespace {

using nlohmann::json;

// A JSON string. Text that is not UTF-8 is left to the JSON library, which refuses it.
void put_string(std::string& out, const std::string& text) {
    if (!base::is_valid_utf8(text)) {
        out += zorva::json::dump_text(json(text));
        return;
    }
    out += '"';
    for (const char c : text) {
        // JSON requires escapes only for the quote, the backslash and control characters; other
        // UTF-8 bytes are copied unchanged.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    out += '"';
}

// Hash and size are written together or not at all, and packet_of accepts them only as a pair.
void put_packet(std::string& out, const RetainedPacket& packet) {
    out += "{\"path\":";
    put_string(out, packet.path);
    if (packet.version)
        fmt::format_to(std::back_inserter(out), ",\"hash\":\"{}\",\"size\":{}", packet.version->first.to_hex(),
                       packet.version->second);
    out += '}';
}

// The temporary name and the folder flag are left out when unset, and move_of reads their absence
// as no temporary and not a folder.
void put_move(std::string& out, const IntentMove& move) {
    out += "{\"from\":";
    put_string(out, move.from);
    out += ",\"to\":";
    put_string(out, move.to);
    out += ",\"photos\":[";
    // The separator goes before each id but the first, so ids 4 and 9 give [4,9].
    for (std::size_t i = 0; i < move.photos.size(); ++i)
        fmt::format_to(std::back_inserter(out), "{}{}", i ? "," : "", move.photos[i].value);
    out += "],\"packets\":[";
    for (std::size_t i = 0; i < move.packets.size(); ++i) {
        if (i) out += ',';
        put_packet(out, move.packets[i]);
    }
    out += ']';
    if (move.temporary) {
        out += ",\"temporary\":";
        put_string(out, *move.temporary);
    }
    if (move.folder) out += ",\"folder\":true";
    out += '}';
}

// Only the path is essential. If the hash or size is missing, of the wrong type or can't be
// parsed, the packet is still returned, without a version.
std::optional<RetainedPacket> packet_of(const json& j) {
    if (!j.is_object() || !j.contains("path") || !j["path"].is_string()) return std::nullopt;
    RetainedPacket packet{std::nullopt, j["path"].get<std::string>()};
    if (j.contains("hash") && j["hash"].is_string() && j.contains("size") && j["size"].is_number_unsigned()) {
        if (auto hash = base::Hash128::parse(j["hash"].get<std::string>()))
            packet.version = PacketVersion{*hash, j["size"].get<std::uint64_t>()};
    }
    return packet;
}

// A move without both ends as strings is useless and yields nothing. Photos and packets are
// filtered one by one, so a bad element costs only itself.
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

// Written directly rather than through a document: a large rename's record holds thousands of
// moves and is written before every such rename.
std::string intent_json(const std::vector<IntentEntry>& entries) {
    std::string out = "{\"moves\":[";
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const auto& entry = entries[e];
        // Doubled braces are how fmt writes a literal one. Each entry and each move starts on a
        // new line; with no entries the text is {"moves":[]} and a newline.
        fmt::format_to(std::back_inserter(out), "{}\n{{\"id\":{},\"pid\":{},\"moves\":[", e ? "," : "", entry.id,
                       entry.pid);
        for (std::size_t m = 0; m < entry.moves.size(); ++m) {
            out += m ? ",\n" : "\n";
            put_move(out, entry.moves[m]);
        }
        out += "]}";
    }
    out += "]}\n";
    return out;
}

// Only a wrong outer shape is reported as Malformed: text that doesn't parse, or a document that
// isn't an object with a "moves" array.
std::expected<std::vector<IntentEntry>, base::ErrorCause> parse_intent(std::string_view text) {
    const auto doc = zorva::json::parse_text_or_discarded(text);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("moves") || !doc["moves"].is_array())
        return failure(base::ErrorKind::Malformed, "not a record of file moves");
    std::vector<IntentEntry> out;
    for (const auto& e : doc["moves"]) {
        if (!e.is_object()) continue;
        IntentEntry entry;
        // A missing id or pid reads as 0.
        entry.id = e.value("id", std::uint64_t{0});
        entry.pid = e.value("pid", std::int64_t{0});
        if (e.contains("moves") && e["moves"].is_array())
            for (const auto& m : e["moves"])
                if (auto move = move_of(m)) entry.moves.push_back(std::move(*move));
        // Kept even if none of its moves could be read, so its id and pid still reach the caller.
        out.push_back(std::move(entry));
    }
    return out;
}

// The entries given become the whole record: what the file held before is replaced, not added to.
fsx::IoResult<void> write_intent(const std::filesystem::path& library_folder, const std::vector<IntentEntry>& entries) {
    const auto path = library_folder / INTENT_FILE;
    if (entries.empty()) {
        std::error_code ec;
        // remove also returns false when there was no file, but then leaves ec clear, so clearing
        // a record that doesn't exist succeeds.
        if (!std::filesystem::remove(path, ec) && ec)
            return std::unexpected(fsx::IoError::make(fsx::IoKind::Other, fmt::format("{}: {}", path.string(), ec.message())));
        (void)fsx::sync_folder(library_folder);
        return {};
    }
    return fsx::replace(path, intent_json(entries));
}

// Gathers over all entries with the given id, as more than one may carry it. Folder moves add
// neither their path nor their packets.
KnownPackets noted_packets(const std::vector<IntentEntry>& entries, std::uint64_t id) {
    KnownPackets out;
    for (const auto& entry : entries) {
        if (entry.id != id) continue;
        for (const auto& move : entry.moves) {
            if (move.folder) continue;
            out.photos.insert(move.from);
            // try_emplace keeps the first version noted for a path: if a later move lists the same
            // packet with another hash, the earlier one stays.
            for (const auto& packet : move.packets) out.versions.try_emplace(packet.path, packet.version);
        }
    }
    return out;
}

// The name lies in the same folder as the source, so moving to it crosses no folder. The process
// id keeps two running processes from trying the same names. If .bn-rename-812-0 exists, process
// 812 gets .bn-rename-812-1. Nothing is created here; the name was merely unused when checked.
std::string first_free_temporary(MoveFs& disk, const std::string& from) {
    const auto folder = std::filesystem::path(from).parent_path();
    for (int i = 0; i < 1000; ++i) {
        auto candidate = (folder / fmt::format(".bn-rename-{}-{}", ::getpid(), i)).string();
        if (!disk.exists(candidate)) return candidate;
    }
    return (folder / fmt::format(".bn-rename-{}-0", ::getpid())).string();
}

}  // namespace zorva::engine::rename
