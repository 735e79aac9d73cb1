// A photo's XMP packet read back into the library as catalog operations, so that reading
// metadata from a file is undoable and journaled like any other edit.

#include <fmt/format.h>

#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/engine/files/sidecars.h"

namespace zorva::engine {

namespace zm = catalog::model;
namespace zo = catalog::ops;

namespace {

constexpr std::string_view READ_LABEL = "Read Metadata from File";

}  // namespace

// StemOwners::among gets this one photo but still walks the catalog for others that share its
// stem. Full needs no such check, as that name keeps the photo's own extension. An unknown photo
// gets the preference as it stands.
SidecarNaming Sidecars::naming(PhotoId id) const {
    const SidecarNaming preferred = session_.library.prefs.sidecar_naming;
    const auto* photo = session_.library.catalog.find_photo(id);
    if (!photo) return preferred;
    if (preferred == SidecarNaming::Full) return SidecarNaming::Full;
    const PhotoId one[] = {id};
    return sidecar::StemOwners::among(session_.library.catalog, one).naming(*photo, SidecarNaming::Stem);
}

// A photo without a file, or one for which no packet is found, gives an empty result and no error.
// An unknown photo or a packet that does not parse is an error.
std::expected<std::optional<sidecar::SidecarRead>, EngineError> Sidecars::read_op(PhotoId id) {
    const auto* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(catalog::CatalogError::no_such_photo(id));
    const auto* file = photo->source.as_file();
    if (!file) return std::nullopt;
    const std::filesystem::path path(file->path);
    auto packet = sidecar::read_packet(path, photo->kind, naming(id));
    if (!packet) return std::nullopt;
    auto data = sidecar::parse_sidecar(packet->text, foreign::crs::Target::for_photo(*photo));
    if (!data)
        return std::unexpected(as_message(prefixed(packet->from.string(), std::move(data.error()))));
    // The parser does not know the photo, so the path is filled in here. The warnings are copied
    // out first because data is moved into op_of below.
    std::vector<ImportWarning> warnings = data->warnings;
    for (auto& w : warnings) w.path = file->path;
    auto op = op_of(id, std::move(*data));
    if (!op) return std::unexpected(std::move(op.error()));
    return sidecar::SidecarRead{std::move(*op), std::move(packet->from), std::move(warnings)};
}

std::expected<catalog::Op, EngineError> Sidecars::op_of(PhotoId id, sidecar::SidecarData data) {
    const auto* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(catalog::CatalogError::no_such_photo(id));
    // Done before the merge, which takes only the label and does not look at its name.
    if (data.label_name) data = data.resolve_label(session_.library.catalog);
    // The merge goes into a copy: the catalog's record stays as it is until the returned batch is
    // applied.
    zm::Photo merged = *photo;
    const bool develop_changed = sidecar::merge_into(merged, data, session_.now());

    zo::Batch batch;
    // These four go in even when nothing changed; the capture time and the develop settings follow
    // only when they differ.
    batch.ops.push_back(zo::SetRating{id, merged.rating});
    batch.ops.push_back(zo::SetFlag{id, merged.flag});
    batch.ops.push_back(zo::SetLabel{id, merged.label});
    batch.ops.push_back(zo::SetMeta{id, merged.meta});
    if (merged.captured != photo->captured) batch.ops.push_back(zo::SetCaptured{id, merged.captured});
    if (develop_changed)
        if (auto develop = DevelopEdits{session_}.develop_op(id, *merged.develop, READ_LABEL)) batch.ops.push_back(std::move(*develop));
    return catalog::Op(std::move(batch));
}

}  // namespace zorva::engine
