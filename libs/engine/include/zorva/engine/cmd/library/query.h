#pragma once
// How the command interface shows the library to the UI, the control channel and the
// console: the photo object of "catalog.query", the nested album object of "albums.list",
// and which photo a command with an optional "id" means. Objects print their keys in
// ascending order, as every JSON value does.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/error.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Album;
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::query {

// Albums nest at most this deep in an album object; deeper ones are cut off.
inline constexpr std::uint32_t ALBUM_DEPTH = 64;

// The 18 keys, always present: "id", "fileName", "format", "kind", "width", "height",
// "captured", "rating", "flag", "label", "edited" (from the develop settings, not the
// stored field), "title", "keywords", "camera", "deleted", "copyOf", "copyName",
// "previewOnly"; a missing optional is null.
nlohmann::json photo_summary(const catalog::model::Photo& photo);

// "id", "name", "folder", "count", "cover" and "children" (the albums of `all` whose parent
// it is, in the order of `all`, each one level deeper; empty from ALBUM_DEPTH on); a smart
// album adds "smart", "rules", "rulesText" and "problems".
nlohmann::json album_json(const catalog::model::Album& album, std::span<const catalog::model::Album* const> all,
                          const catalog::Catalog& catalog, std::uint32_t depth);

// The photo "id" names when it is a whole number from 0 ("no such photo {id}" when the
// catalog lacks it); any other "id" is ignored for the active photo ("no photo" without
// one). Errors are the invalid parameters of `command`.
std::expected<catalog::model::PhotoId, EngineError> photo_arg(const Session& session, const nlohmann::json& params,
                                                              std::string_view command);

}  // namespace zorva::engine::cmd::query
