// "photo.allMetadata": every EXIF tag of a photo's file and the properties of its XMP packet
// (its sidecar, else the one inside the file), for the All Metadata window.

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/library/query.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/meta/all_tags.h"
#include "zorva/meta/container.h"
#include "zorva/meta/xmp.h"

namespace zorva::engine::cmd::query {

using Json = nlohmann::json;
namespace zm = catalog::model;

namespace {

constexpr std::string_view ALL_METADATA = "photo.allMetadata";

// The program's own settings namespace is not shown.
constexpr std::string_view OWN_PREFIX = "bn:";

std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_whole(const Session& s, const std::string& path) {
    if (s.media.file_reader) return s.media.file_reader->call(path);
    return files::read_file(path);
}

// The sidecar's packet, else the one inside the file's bytes.
std::optional<std::string> packet_of(const Session& s, const zm::Photo& photo, const std::string& path,
                                     std::span<const std::uint8_t> bytes) {
    const auto naming = sidecar::namings_in(s.library.catalog, s.library.prefs.sidecar_naming, std::span(&photo.id, 1));
    // Asked as for a picture that is no raw: the packet inside the file is read from the bytes
    // in hand instead of reading the file a second time.
    if (auto found = sidecar::read_packet(path, zm::MediaKind::Image, naming.front())) return std::move(found->text);
    return meta::container::embedded(bytes).xmp;
}

}  // namespace

Outcome all_metadata(Session& s, const Json& params) {
    const auto id = photo_arg(s, params, ALL_METADATA);
    if (!id) return std::unexpected(id.error());
    const zm::Photo* photo = s.library.catalog.find_photo(*id);
    if (!photo) return std::unexpected(bad(ALL_METADATA, "no such photo"));
    const auto* file = photo->source.as_file();
    if (!file)
        return Json{{"exif", Json::array()}, {"note", "a generated demo photo has no file"}, {"xmp", Json::array()}};
    auto bytes = read_whole(s, file->path);
    if (!bytes) return std::unexpected(bad(ALL_METADATA, std::move(bytes.error())));

    Json exif = Json::array();
    for (const auto& row : meta::tags::file_tag_rows(*bytes))
        exif.push_back(Json{{"group", row.group}, {"name", row.name}, {"tag", row.tag}, {"value", row.value}});

    Json xmp = Json::array();
    if (const auto packet = packet_of(s, *photo, file->path, *bytes))
        if (const auto parsed = meta::xmp::parse_xmp(*packet))
            for (const auto& [name, values] : parsed->props) {
                if (name.starts_with(OWN_PREFIX)) continue;
                std::string joined;
                for (const auto& value : values) {
                    if (&value != &values.front()) joined += "; ";
                    joined += value;
                }
                xmp.push_back(Json{{"name", name}, {"value", std::move(joined)}});
            }
    return Json{{"exif", std::move(exif)}, {"xmp", std::move(xmp)}};
}

}  // namespace zorva::engine::cmd::query
