#pragma once
// Photos turned into other files and read again from theirs: raws written as verified
// lossless DNGs and relinked to them, duplicates with files of their own, records brought
// back in step with files another program changed. Also the list steps these commands and
// the edit-in-another-program command share.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/version.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/files/look_memo.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::ops {
class Op;
}
namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::raw {
struct RawImage;
}
namespace zorva::engine {
struct ProbeInfo;
}
namespace zorva::engine::export_ {
enum class Written;
}

namespace zorva::engine::cmd::convert {

// "photo.convertToDng".
std::vector<CommandSpec> specs();
// "photo.duplicate", "photo.reload", "photo.editExternal".
std::vector<CommandSpec> edit_specs();

// ---- conversion to DNG ----

// The DNG bytes of a decoded raw with its XMP packet (empty: none given).
using DngEncoder = std::function<std::expected<std::vector<std::uint8_t>, base::ErrorCause>(
    const raw::RawImage&, const std::string& packet)>;
// Lossless JPEG tiles of 256 pixels, little-endian.
std::expected<std::vector<std::uint8_t>, base::ErrorCause> lossless_dng(const raw::RawImage& image,
                                                                        const std::string& packet);

// `{folder}/{stem}.dng`, then `{stem}-2.dng`, `{stem}-3.dng`, ... without end.
fsx::NameSource dng_names(const std::filesystem::path& folder, const std::string& stem);

// Decodes the raw, writes it as a DNG beside it under the first free name and answers that
// path, once the written bytes are proven to decode to the very same samples; nothing is
// written otherwise, and the raw is never touched. Errors name the raw's path and keep the
// reader's, decoder's or disk's kind; a DNG that fails its proof is internal. With `looks`, the
// raw's starting colour is the fit kept there for the file, else fitted and kept.
std::expected<std::string, base::ErrorCause> write_dng_with(const std::filesystem::path& raw, const std::string& packet);
std::expected<std::string, base::ErrorCause> write_dng_with(const std::filesystem::path& raw, const std::string& packet,
                                                            const DngEncoder& encode, files::LookMemo* looks = nullptr);

// The handler of "photo.convertToDng"; `encode` in place of lossless_dng.
Outcome convert(Session& s, const nlohmann::json& params);
Outcome convert_with(Session& s, const nlohmann::json& params, const DngEncoder& encode);

// ---- reload from disk ----

// The handler of "photo.reload".
Outcome reload(Session& s, const nlohmann::json& params);
// The operations that bring the photo and its virtual copies in step with the probe of its
// file, appended with the ids they change; nothing for a photo the catalog lacks.
void reload_ops(const catalog::Catalog& catalog, catalog::model::PhotoId id, const ProbeInfo& probe,
                std::vector<catalog::ops::Op>& ops, std::vector<catalog::model::PhotoId>& reloaded);
// setContent with the probe's size, hash and preview-only state, unless all equal the photo's.
std::optional<catalog::ops::Op> content_op(catalog::model::PhotoId id, const catalog::model::Photo& photo,
                                      const ProbeInfo& probe);
// setEmbeddedLens when the lens data differs, and a setDevelop turning on lens correction
// when new data reaches an untouched photo.
std::vector<catalog::ops::Op> lens_ops(catalog::model::PhotoId id, const catalog::model::Photo& photo,
                                  const ProbeInfo& probe);

// ---- duplicates ----

// The handler of "photo.duplicate".
Outcome duplicate(Session& s, const nlohmann::json& params);

// ---- edit copies for another program ----

// Writes an edit copy's bytes at the path, never replacing anything there (Taken when the
// name is in use); errors are of their kinds, their texts naming the path.
using EditWriter = std::function<std::expected<engine::export_::Written, base::ErrorCause>(const std::string& path,
                                                                                         std::string_view bytes)>;
// Placed without replacing, the temporary file synced before and the folder after.
std::expected<engine::export_::Written, base::ErrorCause> write_copy_file(const std::string& path, std::string_view bytes);

// The handler of "photo.editExternal"; `write` in place of write_copy_file.
Outcome edit_external(Session& s, const nlohmann::json& params);
Outcome edit_external_with(Session& s, const nlohmann::json& params, const EditWriter& write);

// ---- list steps ----

// The versions a duplicate keeps: the automatic ones removed, the others in their order.
void duplicate_kept_versions(std::vector<catalog::model::Version>& versions);

// For each id in turn, the id and its file's path when the catalog holds the photo and its
// source is a file; an id given twice gives two pairs.
std::vector<std::pair<catalog::model::PhotoId, std::string>> reload_file_targets(
    std::span<const catalog::model::PhotoId> ids, const catalog::Catalog& catalog);
// Each pair's path, in the same order.
std::vector<std::string> reload_probe_paths(std::span<const std::pair<catalog::model::PhotoId, std::string>> targets);

// The "id" of each value that is an object whose "id" is a whole number from 0 written without
// fraction or exponent; every other value gives nothing.
std::vector<catalog::model::PhotoId> edit_copy_ids(std::span<const nlohmann::json> results);

}  // namespace zorva::engine::cmd::convert
