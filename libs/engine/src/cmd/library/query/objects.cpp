/*
 * Builds the JSON for photos and albums that the query handlers return, and settles which photo a
 * command is about. A handler first calls photo_arg to turn its params into an id or an error,
 * then looks the photo up itself. Photo lists are made of flat summaries, while albums become a
 * tree by recursion over one flat list. Nothing here changes the session or the catalog.
 */
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/library/query.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::query {

using Json = nlohmann::json;
namespace zm = catalog::model;

namespace {

// A std::optional, or a record's field held out of line that reads as one.
template <class Optional>
Json or_null(const Optional& value) {
    // An empty value is written as null, so the key stays in the object and readers need not test
    // for it.
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json photo_summary(const zm::Photo& p) {
    return Json{
        {"camera", p.meta.camera},
        {"captured", or_null(p.captured)},
        {"copyName", or_null(p.copy_name)},
        {"copyOf", p.copy_of ? Json(p.copy_of->value) : Json(nullptr)},
        {"deleted", p.deleted},
        {"edited", p.is_edited()},
        {"fileName", p.file_name},
        {"flag", zorva::json::to_value(p.flag)},
        {"format", p.format},
        {"height", p.height},
        {"id", p.id.value},
        {"keywords", p.meta.keywords},
        {"kind", zorva::json::to_value(p.kind)},
        {"label", p.label ? zorva::json::to_value(*p.label) : Json(nullptr)},
        {"previewOnly", or_null(p.preview_only)},
        {"rating", p.rating},
        {"title", p.meta.title},
        {"width", p.width},
    };
}

Json album_json(const zm::Album& album, std::span<const zm::Album* const> all, const catalog::Catalog& catalog,
                std::uint32_t depth) {
    Json children = Json::array();
    // Bounds the recursion. An album at depth ALBUM_DEPTH is still listed, but with empty
    // children. Every level scans the whole list, so the cost grows with the square of the number
    // of albums.
    if (depth < ALBUM_DEPTH)
        for (const zm::Album* child : all)
            if (child->parent == album.id) children.push_back(album_json(*child, all, catalog, depth + 1));
    Json out{
        {"children", std::move(children)},
        {"count", catalog.album_count(album.id)},
        {"cover", album.cover ? Json(album.cover->value) : Json(nullptr)},
        {"folder", album.folder},
        {"id", album.id.value},
        {"name", album.name},
    };
    // These four keys are present only on smart albums, so a reader must not expect smart to be
    // false on the others.
    if (album.smart) {
        Json problems = Json::array();
        for (const auto& problem : catalog.smart_album_problems(album.id)) problems.push_back(problem.to_string());
        out["smart"] = true;
        out["rules"] = zorva::json::to_value(*album.smart);
        out["rulesText"] = album.smart->describe_with(catalog::query::CatalogReader(catalog));
        out["problems"] = std::move(problems);
    }
    return out;
}

// A whole-number id decides alone: if it names no photo the result is an error, never the active
// photo. A missing id, or one that is not a whole number, falls through to the active photo. That
// id is returned without a lookup, so callers must still handle a failed find_photo.
std::expected<zm::PhotoId, EngineError> photo_arg(const Session& session, const Json& params, std::string_view command) {
    if (const Json* id = param(params, "id"))
        if (const auto number = whole_number(*id)) {
            if (session.library.catalog.find_photo(zm::PhotoId{*number})) return zm::PhotoId{*number};
            return std::unexpected(bad(command, "no such photo " + std::to_string(*number)));
        }
    if (const auto active = session.active()) return *active;
    return std::unexpected(bad(command, "no photo"));
}

}  // namespace zorva::engine::cmd::query
