// The place-name commands' table, the dataset's status, and places filled from GPS positions.

#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/config.h"
#include "zorva/engine/geocode/place_names.h"
#include "zorva/engine/session.h"
#include "zorva/geocode/geonames.h"

namespace zorva::engine::cmd::geocode {
namespace {

namespace fs = std::filesystem;
namespace gc = zorva::geocode;

constexpr std::string_view PHOTO_MENU[] = {"Photo"};
// These ids serve both the command table and the errors the handlers return, so a message names
// the command that was run.
constexpr std::string_view REVERSE_ID = "metadata.reverseGeocode";
constexpr std::string_view STATUS_ID = "metadata.placeNamesStatus";

// True only for a JSON true: a missing value, 1 or "true" all count as false.
bool flag(const nlohmann::json& params, std::string_view key) {
    const auto* value = param(params, key);
    return value && value->is_boolean() && value->get<bool>();
}

nlohmann::json place_json(const gc::Place& place) {
    return {{"sublocation", place.sublocation}, {"city", place.city},   {"state", place.state},
            {"country", place.country},         {"iso", place.iso},     {"distance", place.distance}};
}

// The index of the dataset's cities file: the cached one while the file keeps its size and
// time, else loaded afresh.
std::expected<std::shared_ptr<const gc::GeoNames>, EngineError> index_of(PlaceNames& names, const fs::path& dataset) {
    const fs::path path = dataset / gc::CITIES_FILE;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    const bool examined = !ec;
    // Stays empty when the time can't be read. Two empty times compare equal, so the path and size
    // alone then decide whether the cached index is used.
    std::optional<fs::file_time_type> modified;
    if (examined) {
        const auto time = fs::last_write_time(path, ec);
        if (!ec) modified = time;
    }
    if (examined && names.cache && names.cache->path == path && names.cache->size == size &&
        names.cache->modified == modified)
        return names.cache->index;
    auto loaded = gc::GeoNames::load(dataset);
    if (!loaded)
        return std::unexpected(bad(REVERSE_ID, loaded.error().message() +
                                                   ": download the place names first (Photo \u25b8 Download Place Names)"));
    // Shared ownership lets a caller go on using its index after the cache has been given another
    // one.
    auto index = std::make_shared<const gc::GeoNames>(std::move(*loaded));
    // The cache holds one index, so loading a second dataset folder replaces the first. A file
    // whose size couldn't be read is not cached, as there would be nothing to compare next time.
    if (examined) names.cache = IndexCache{path, size, modified, index};
    return index;
}

// Sets `field` to `text` when there is text, over what it holds only with `overwrite`.
void fill(catalog::model::CompactText& field, const std::string& text, bool overwrite) {
    // An empty lookup result never erases a field, even with `overwrite`.
    if (text.empty()) return;
    // A field holding only white space counts as empty and is filled without `overwrite`.
    if (overwrite || base::trim_white(field).empty()) field = text;
}

}  // namespace

bool PlaceNames::downloading() const {
    std::lock_guard hold(shared->lock);
    return shared->running;
}

std::optional<PlaceNamesOutcome> PlaceNames::take_outcome() {
    std::lock_guard hold(shared->lock);
    // Hands the outcome over once: a second call gets nothing until another one is stored.
    // status() reads `last` instead, which this leaves alone.
    return std::exchange(shared->pending, std::nullopt);
}

// A folder given in the parameters wins and is not checked here for existence. The result is empty
// only when none was given and there is no settings folder either.
std::optional<fs::path> dataset_dir(const nlohmann::json& params) {
    if (const auto given = str_param(params, "dataset")) return fs::path(std::string(*given));
    const auto config = config::config_dir();
    if (!config) return std::nullopt;
    return *config / "geonames";
}

Outcome status(Session& session, const nlohmann::json& params) {
    const auto dataset = dataset_dir(params);
    nlohmann::json out = {{"downloaded", false}, {"bytes", nullptr}, {"path", nullptr}};
    if (dataset) {
        // The path goes into the JSON reply, whose strings have to be valid UTF-8.
        if (!base::is_valid_utf8(dataset->native()))
            return std::unexpected(bad(STATUS_ID, "the place names folder's name is not valid UTF-8 text"));
        out["path"] = dataset->native();
        std::error_code ec;
        const auto size = fs::file_size(*dataset / gc::CITIES_FILE, ec);
        // Being downloaded means only that the cities file has a readable size; its content is not
        // loaded here.
        if (!ec) {
            out["downloaded"] = true;
            out["bytes"] = size;
        }
    }
    auto& shared = *session.place_names.shared;
    // Taken after the file lookups, so the disk is not waited on under the lock, and held to the
    // end so that `running` and `last` are read as one state.
    std::lock_guard hold(shared.lock);
    out["downloading"] = shared.running;
    out["lastDownload"] = nullptr;
    out["lastError"] = nullptr;
    // `lastDownload` takes three shapes: an object with the number of places, "cancelled", or
    // "failed" with the message in `lastError`. Both stay null while no result is stored.
    if (shared.last) {
        if (const auto* done = std::get_if<Done>(&*shared.last)) out["lastDownload"] = {{"places", done->places}};
        if (std::holds_alternative<Cancelled>(*shared.last)) out["lastDownload"] = "cancelled";
        if (const auto* failed = std::get_if<Failed>(&*shared.last)) {
            out["lastDownload"] = "failed";
            out["lastError"] = failed->message;
        }
    }
    out["attribution"] = ATTRIBUTION;
    out["source"] = DEFAULT_BASE;
    return out;
}

Outcome reverse(Session& session, const nlohmann::json& params) {
    const bool overwrite = flag(params, "overwrite");
    const bool dry_run = flag(params, "dryRun");
    auto targets = session.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    struct Kept {
        catalog::model::PhotoId id;
        // Points into the catalog, so it may be used only until the commit below; the lookup loop
        // has finished with it by then.
        const catalog::model::Photo* photo;
        gc::LatLon at;
    };
    std::vector<Kept> kept;
    for (const auto id : *targets) {
        const auto* photo = session.library.catalog.find_photo(id);
        if (!photo || !photo->meta.gps) continue;
        const gc::LatLon at{photo->meta.gps->first.get(), photo->meta.gps->second.get()};
        // The limits themselves are accepted: latitude 90 passes and 90.5 is skipped. NaN needs
        // the isfinite test, since it would pass both comparisons.
        if (!std::isfinite(at.lat) || !std::isfinite(at.lon) || std::fabs(at.lat) > 90 || std::fabs(at.lon) > 180) continue;
        kept.push_back({id, photo, at});
    }
    // Tested before the dataset is loaded, so a selection without positions gets this message and
    // not one about missing place names.
    if (kept.empty()) return std::unexpected(bad(REVERSE_ID, "none of these photos has a GPS position"));
    const auto dataset = dataset_dir(params);
    if (!dataset) return std::unexpected(bad(REVERSE_ID, "no settings folder: give `dataset`"));
    auto index = index_of(session.place_names, *dataset);
    if (!index) return std::unexpected(std::move(index.error()));

    std::optional<TaskGuard> task;
    if (kept.size() > 1) task.emplace(session.activity.start("geocode", "Looking up places", Cancel::new_flag()));
    std::vector<catalog::Op> changes;
    nlohmann::json photos = nlohmann::json::array();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (task) {
            // Changes are only collected in this loop, so cancelling leaves the catalog as it was.
            if (task->is_cancelled()) return std::unexpected(bad(REVERSE_ID, "cancelled"));
            task->progress(i, kept.size());
        }
        const auto place = (*index)->reverse(kept[i].at);
        if (!place) continue;
        // Works on a copy, which is compared with the photo's own data below to see whether
        // anything was really filled.
        catalog::model::Meta meta = kept[i].photo->meta;
        fill(meta.location, place->sublocation, overwrite);
        fill(meta.city, place->city, overwrite);
        fill(meta.state, place->state, overwrite);
        fill(meta.country, place->country, overwrite);
        if (!(meta == kept[i].photo->meta)) changes.emplace_back(catalog::ops::SetMeta{kept[i].id, std::move(meta)});
        // Photos with a place are listed even when nothing changed. Of 5 photos with positions, 4
        // with a place and 2 with empty fields to fill give looked 5, found 4, changed 2.
        photos.push_back({{"id", kept[i].id.value}, {"place", place_json(*place)}});
    }
    task.reset();
    // Counted before the commit moves the list away. A dry run reports the same number without
    // committing.
    const std::size_t changed = changes.size();
    if (!dry_run && !changes.empty()) {
        // One batch makes the whole selection a single undo step.
        if (auto done = session.commit("Reverse Geocode", catalog::Op(catalog::ops::Batch{std::move(changes)})); !done)
            return std::unexpected(std::move(done.error()));
    }
    const std::size_t found = photos.size();
    return nlohmann::json{{"looked", kept.size()}, {"found", found}, {"changed", changed},
                          {"photos", std::move(photos)}, {"attribution", ATTRIBUTION}};
}

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, REVERSE_ID, "Fill Location from GPS", PHOTO_MENU,
         "{ids?, overwrite?: bool (also replace place fields that already have text; default false: only empty ones "
         "are filled), dryRun?, dataset?: folder} \u2192 {looked, found, changed, photos: [{id, place: {sublocation, "
         "city, state, country, iso, distance}}], attribution} \u2014 fills City / State / Country (and Sublocation "
         "when known) from GPS with the offline GeoNames place names (download them first); one undo step",
         has_selection, reverse, true, false, "ids id overwrite dryRun dataset"},
        {std::nullopt, STATUS_ID, "Place Names Status", {},
         "{dataset?: folder} \u2192 {downloaded, bytes, path, attribution, source}", always, status, false, false,
         "dataset"},
        {std::nullopt, "metadata.downloadPlaceNames", "Download Place Names (GeoNames)", PHOTO_MENU,
         "{dataset?: folder} \u2192 {started, path, attribution} \u2014 downloads the GeoNames cities list (CC-BY 4.0, "
         "~3 MB, from download.geonames.org) in the background for Fill Location from GPS; no photo data is sent",
         always, download::start, true, false, "dataset base"},
    };
}

}  // namespace zorva::engine::cmd::geocode
