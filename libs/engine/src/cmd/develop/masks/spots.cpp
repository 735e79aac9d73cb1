// The spot commands: adding, selecting, editing, re-sourcing and deleting the retouch spots
// of the active photo, and the automatic source search they share with the finders.

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "spot_sources.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/read.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;

// Spots are addressed by their position in the document's list, and active_spot in the session's
// library remembers the selected one. spot_index turns a request into a checked position, which
// the edit callbacks then use without another check. Because deleting shifts positions,
// spot_delete also has to correct the selection. The source search renders a preview from the
// photo and picks an offset from it, both for a new spot without a source and for a refresh.
constexpr std::string_view SPOT_ADD = "spot.add", SPOT_SELECT = "spot.select", SPOT_UPDATE = "spot.update",
                           SPOT_REFRESH = "spot.refreshSource", SPOT_DELETE = "spot.delete";

// None for a missing value or one of another type, so spot_update can leave a field alone where
// spot_add takes a default.
std::optional<double> spot_number(const Json& params, std::string_view key) {
    const auto* value = param(params, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::expected<ds::SpotMode, EngineError> spot_mode(const Json& value, std::string_view command) {
    auto mode = zorva::json::from_value<ds::SpotMode>(value);
    if (!mode) return std::unexpected(bad(command, mode.error().message()));
    return *mode;
}

// Counts zero when there is no active photo or no document. Index checks against this count then
// fail, and a passed check proves that both exist.
std::size_t spot_count(const Session& s) {
    const auto photo = s.active();
    if (!photo) return 0;
    const auto doc = DevelopReads{s}.develop_of(*photo);
    return doc ? (**doc).spots.size() : 0;
}

double spot_size_clamped(double v) { return std::clamp(v, ds::Spot::MIN_SIZE, ds::Spot::MAX_SIZE); }
double spot_percent(double v) { return std::clamp(v, 0.0, 100.0); }

}  // namespace

std::optional<geom::Point> SourceSearch::pick(const ds::Spot& spot, const std::optional<geom::Point>& current) {
    if (!tried_) {
        // Set before the attempt, so a failed load is remembered too and later calls return none
        // at once instead of loading again.
        tried_ = true;
        if (auto source = PhotoSources{session_}.source_now(photo_, Level::Thumbnail))
            preview_ = pipeline::spots::search_preview(**source, SourceFacts{session_}.source_info(photo_), doc_);
    }
    if (!preview_) return std::nullopt;
    return pipeline::spots::pick_source(*preview_, spot, current);
}

// A search for a single spot: the preview is built for this call and dropped after it. A caller
// with several spots under one document should keep one SourceSearch.
std::optional<geom::Point> pick_source(Session& session, catalog::model::PhotoId photo, const ds::DevelopSettings& doc,
                                       const ds::Spot& spot, const std::optional<geom::Point>& current) {
    return SourceSearch(session, photo, doc).pick(spot, current);
}

std::expected<std::size_t, EngineError> spot_index(const Session& s, const Json& params, std::string_view command) {
    std::optional<std::size_t> index;
    // An `index` that is not a whole number is treated as missing, so the selected spot is used.
    // One that is a whole number but too large is an error and does not fall back.
    if (const auto* given = param(params, "index"))
        if (const auto n = whole_number(*given)) index = static_cast<std::size_t>(*n);
    if (!index) index = s.library.active_spot;
    if (!index) return std::unexpected(bad(command, "no spot selected (give `index`)"));
    // The selected position is checked as well, since active_spot is kept apart from the list and
    // may not fit the active photo.
    if (*index >= spot_count(s)) return std::unexpected(bad(command, "no such spot"));
    return *index;
}

Outcome spot_add(Session& s, const Json& params) {
    const auto* given_mode = param(params, "mode");
    const auto mode = spot_mode(given_mode ? *given_mode : Json("remove"), SPOT_ADD);
    if (!mode) return std::unexpected(mode.error());
    const auto* points = param(params, "points");
    ds::Spot spot;
    spot.mode = *mode;
    if (points && points->is_array()) spot.points = point_list(params, "points");
    // This covers a missing list, a value that is no array and a list without one usable point,
    // since point_list leaves malformed entries out.
    if (spot.points.empty()) return std::unexpected(bad(SPOT_ADD, "missing points"));
    spot.size = spot_size_clamped(spot_number(params, "size").value_or(0.02));
    spot.feather = spot_percent(spot_number(params, "feather").value_or(50.0));
    spot.opacity = spot_percent(spot_number(params, "opacity").value_or(100.0));
    spot.source_offset = pair_param(params, "source");

    std::size_t index = 0;
    auto stored = edit_document(s, SPOT_ADD, "Remove", [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
        if (doc.spots.size() >= ds::Spot::MAX_PER_PHOTO)
            return std::unexpected(bad(
                SPOT_ADD, fmt::format("a photo can have at most {} spots; delete one first", ds::Spot::MAX_PER_PHOTO)));
        // The search runs only when no source was given, and not for Fill. It may find nothing, in
        // which case the spot is stored without an offset. It uses the document under edit, before
        // the new spot is appended.
        if (!spot.source_offset && spot.mode != ds::SpotMode::Fill)
            spot.source_offset = pick_source(s, *s.active(), doc, spot, std::nullopt);
        index = doc.spots.size();
        doc.spots.push_back(spot);
        return {};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    s.library.active_spot = index;
    return Json{{"index", index}};
}

Outcome spot_select(Session& s, const Json& params) {
    const auto* given = param(params, "index");
    const auto n = given ? whole_number(*given) : std::nullopt;
    // No usable index means deselect, and this succeeds. An index past the end is an error and
    // leaves the selection unchanged.
    if (!n) {
        s.library.active_spot.reset();
        return Json{{"activeSpot", nullptr}};
    }
    if (*n >= spot_count(s)) return std::unexpected(bad(SPOT_SELECT, "no such spot"));
    s.library.active_spot = static_cast<std::size_t>(*n);
    return Json{{"activeSpot", *n}};
}

Outcome spot_update(Session& s, const Json& params) {
    const auto index = spot_index(s, params, SPOT_UPDATE);
    if (!index) return std::unexpected(index.error());
    std::optional<ds::SpotMode> mode;
    // The mode is parsed ahead of the edit, so an unreadable one fails the command before any
    // field has changed.
    if (const auto* given = param(params, "mode")) {
        auto read = spot_mode(*given, SPOT_UPDATE);
        if (!read) return std::unexpected(read.error());
        mode = *read;
    }
    auto stored = edit_document(s, SPOT_UPDATE, "Edit Spot", [&](ds::DevelopSettings& doc) {
        ds::Spot& spot = doc.spots[*index];
        // Moving shifts every point by the same amount and leaves source_offset as it is.
        if (const auto move = pair_param(params, "move"))
            for (auto& p : spot.points) p = {p.x + move->x, p.y + move->y};
        if (const auto source = pair_param(params, "source")) spot.source_offset = *source;
        // Applied after `source`, so both can come in one call: source (0.1, 0) with moveSource
        // (0.05, 0) gives (0.15, 0). A spot without an offset starts from (0, 0).
        if (const auto by = pair_param(params, "moveSource")) {
            const auto from = spot.source_offset.value_or(geom::Point{0, 0});
            spot.source_offset = geom::Point{from.x + by->x, from.y + by->y};
        }
        if (const auto size = spot_number(params, "size")) spot.size = spot_size_clamped(*size);
        if (const auto feather = spot_number(params, "feather")) spot.feather = spot_percent(*feather);
        if (const auto opacity = spot_number(params, "opacity")) spot.opacity = spot_percent(*opacity);
        if (mode) spot.mode = *mode;
        return std::expected<void, EngineError>{};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    return Json{{"index", *index}};
}

Outcome spot_refresh_source(Session& s, const Json& params) {
    const auto index = spot_index(s, params, SPOT_REFRESH);
    if (!index) return std::unexpected(index.error());
    // Both dereferences rest on spot_index: it passes only if there is an active photo with a
    // document that holds this spot.
    const auto photo = *s.active();
    const auto held = *DevelopReads{s}.develop_of(photo);
    const ds::Spot spot = (*held).spots[*index];
    // The spot's present offset is handed to the search as the current one, where spot_add passes
    // none. The search runs before the edit, so finding nothing leaves the document untouched.
    const auto source = pick_source(s, photo, *held, spot, spot.source_offset);
    if (!source) return std::unexpected(bad(SPOT_REFRESH, "no other source fits in the photo"));
    auto stored = edit_document(s, SPOT_REFRESH, "Refresh Source", [&](ds::DevelopSettings& copy) {
        copy.spots[*index].source_offset = *source;
        return std::expected<void, EngineError>{};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    return Json{{"index", *index}, {"source", {source->x, source->y}}};
}

Outcome spot_delete(Session& s, const Json& params) {
    const auto index = spot_index(s, params, SPOT_DELETE);
    if (!index) return std::unexpected(index.error());
    auto stored = edit_document(s, SPOT_DELETE, "Delete Spot", [&](ds::DevelopSettings& doc) {
        doc.spots.erase(doc.spots.begin() + static_cast<std::ptrdiff_t>(*index));
        return std::expected<void, EngineError>{};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    auto& selected = s.library.active_spot;
    // The selection has to follow its spot through the shift. With 4 selected, deleting 1 makes it
    // 3, deleting 4 clears it and deleting 6 leaves it at 4. This runs only after the edit has
    // succeeded.
    if (selected && *selected == *index)
        selected.reset();
    else if (selected && *selected > *index)
        --*selected;
    return nullptr;
}

}  // namespace zorva::engine::cmd::masks
