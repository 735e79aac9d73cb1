#pragma once
// The XMP packet a photo's sidecar holds, built from its catalog record alone: its
// descriptive metadata, rating, label and capture date, and the develop settings and flag in
// our own namespace. Exports carry it beside or inside their files. And what a sidecar file
// becomes when the packet is written: other programs' properties are kept, an unreadable
// file is first copied aside, nothing is ever lost.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/fsx/io_error.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::catalog::ops {
class Op;
}

namespace zorva::engine::sidecar {

// Never fails. With `leave_out_location`, no place names, position or bn:location.
std::string sidecar_packet_with(const catalog::model::Photo& photo, const catalog::Catalog& catalog,
                                bool leave_out_location);

// No sidecar larger than this is read or merged.
inline constexpr std::uint64_t MAX_SIDECAR_BYTES = 16 * 1024 * 1024;

struct Contents {
    std::string text;  // what the sidecar is to hold
    bool merged = false;  // into the XMP already there
    std::optional<std::filesystem::path> backup;  // where the unreadable old file was copied
    friend bool operator==(const Contents&, const Contents&) = default;
};

// What to write at `sidecar` for the new packet. `time` (the clock's text) names a backup.
// The sidecar itself is left alone; the caller replaces it atomically with `text`.
fsx::IoResult<Contents> sidecar_contents(const std::filesystem::path& sidecar, std::string_view packet,
                                         std::string_view time);

// One sidecar the library wrote: where, whether into an XMP file already there, and where an
// unreadable old file was copied first.
struct SidecarSaved {
    std::filesystem::path path;
    bool merged = false;
    std::optional<std::filesystem::path> backup;
    friend bool operator==(const SidecarSaved&, const SidecarSaved&) = default;
};

// UTF-16 with its byte-order mark (even length), else UTF-8; none for anything else.
std::optional<std::string> decode_text(std::string_view bytes);

// Appends the photos whose sidecars the operation makes stale, each once.
void op_photos(const catalog::ops::Op& op, std::vector<catalog::model::PhotoId>& out);

}  // namespace zorva::engine::sidecar
