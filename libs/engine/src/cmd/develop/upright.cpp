// Upright: the automatic perspective correction, measured when its mode is chosen, and the
// guide lines of guided upright.

#include <cmath>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/json/write.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/upright/source.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/render/photo_sources.h"

namespace zorva::engine::cmd::develop {
namespace {

using zorva::develop::settings::Guide;
using zorva::develop::settings::Upright;

// An array whose number elements are exactly four finite values; other elements are skipped.
std::optional<Guide> guide(const nlohmann::json& value) {
    if (!value.is_array()) return std::nullopt;
    // Numbers are gathered first and counted afterwards, so [0.1, 0.2, "x", 0.8, 0.9] still makes
    // a guide, while three or five numbers do not.
    std::vector<double> v;
    for (const auto& element : value) {
        if (element.is_number()) v.push_back(element.get<double>());
    }
    if (v.size() != 4 || !std::ranges::all_of(v, [](double x) { return std::isfinite(x); })) return std::nullopt;
    // The first two numbers are one end of the line and the last two the other.
    return Guide{{v[0], v[1]}, {v[2], v[3]}};
}

}  // namespace

Outcome upright(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "geometry.upright";
    const auto read = mode_param(params, ID, Upright::Auto);
    if (!read) return std::unexpected(read.error());
    const auto mode = *read;
    const auto photo = active_photo(session, ID);
    if (!photo) return std::unexpected(photo.error());
    // A working copy: if the measurement below fails, the photo keeps its settings.
    auto doc = *session.library.catalog.find_photo(*photo)->develop;
    // Stays empty for a mode that is not automatic, so choosing one also clears a transform
    // measured earlier.
    std::optional<geom::homography::Homography> transform;
    if (zorva::develop::settings::is_automatic(mode)) {
        const auto source = PhotoSources{session}.source_now(*photo, ANALYSIS_SOURCE);
        if (!source) return std::unexpected(bad(ID, source.error()));
        const auto info = SourceFacts{session}.source_info(*photo);
        // Measured on the settings as they stand, before the new mode and transform are written
        // into doc.
        transform = pipeline::upright::auto_transform(**source, info.lens, doc, mode);
    }
    // Mode and transform are stored together in a single edit, so the photo does not end up with
    // one mode and the transform of another.
    doc.geometry().upright = mode;
    doc.geometry().upright_transform = transform;
    if (auto done = DevelopEdits{session}.set_develop(*photo, std::move(doc), "Upright"); !done) {
        return std::unexpected(std::move(done.error()));
    }
    // Read back from the catalog because doc has been moved away; the answer thus reports what was
    // really stored, with null for no transform.
    const auto& kept = session.library.catalog.find_photo(*photo)->develop->geometry().upright_transform;
    return nlohmann::json{{"mode", json::to_value(mode)},
                          {"transform", kept ? json::to_value(*kept) : nlohmann::json()}};
}

Outcome guides(Session& session, const nlohmann::json& params) {
    // Parsed before the edit begins. Elements that don't form a guide are left out without an
    // error.
    std::vector<Guide> given;
    if (const auto* list = param(params, "guides"); list && list->is_array()) {
        for (const auto& element : *list) {
            if (const auto g = guide(element)) given.push_back(*g);
        }
    }
    const auto* add = param(params, "add");
    // Only a true boolean appends. Otherwise the new list replaces the old one, so a request with
    // neither "guides" nor "add" clears all guides.
    const bool append = add && add->is_boolean() && add->get<bool>();
    return edit(session, "geometry.guides", "Guided Upright", [&](DevelopSettings& doc) {
        auto& kept = doc.geometry().guides;
        if (!append) kept.clear();
        kept.insert(kept.end(), given.begin(), given.end());
        constexpr auto MAX = zorva::develop::settings::Geometry::MAX_GUIDES;
        // Over the limit the oldest guides go first: with two too many, the first two are removed
        // and the newest MAX remain.
        if (kept.size() > MAX) kept.erase(kept.begin(), kept.end() - MAX);
        doc.geometry().upright = Upright::Guided;
        // A transform measured for an earlier mode does not belong to these lines. It is dropped
        // even when the list ends up empty.
        doc.geometry().upright_transform.reset();
    });
}

}  // namespace zorva::engine::cmd::develop
