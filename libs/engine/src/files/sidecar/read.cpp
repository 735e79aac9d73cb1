#include "zorva/base/unicode.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/fsx/read.h"
#include "zorva/meta/container.h"

namespace zorva::engine::sidecar {
namespace fs = std::filesystem;

namespace {

// A raw file is read whole to find its packet; none is larger than this.
constexpr std::uint64_t MAX_PHOTO_BYTES = std::uint64_t{4} << 30;

}  // namespace

std::optional<Packet> read_packet(const fs::path& photo, catalog::model::MediaKind kind, SidecarNaming naming) {
    // A sidecar that is too large, no regular file or no UTF-8 text counts as none.
    if (const auto sidecar = find_sidecar(photo, naming))
        if (auto bytes = fsx::read_regular(*sidecar, MAX_SIDECAR_BYTES); bytes && base::is_valid_utf8(*bytes))
            return Packet{std::move(*bytes), *sidecar};
    if (kind != catalog::model::MediaKind::Raw) return std::nullopt;
    const auto bytes = fsx::read_regular(photo, MAX_PHOTO_BYTES);
    if (!bytes) return std::nullopt;
    auto blocks = meta::container::embedded(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!blocks.xmp) return std::nullopt;
    return Packet{std::move(*blocks.xmp), photo};
}

}  // namespace zorva::engine::sidecar
