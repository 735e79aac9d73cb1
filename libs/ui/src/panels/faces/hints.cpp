// The engine's name suggestions for the unnamed faces of the loupe's photo, asked once per
// photo, catalog change and indexing progress, never every frame.

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/models/model_scope.h"

namespace zorva::ui::panels::faces {

namespace {

using nlohmann::json;

// {"name": text, "score": number}, else none.
std::optional<Candidate> candidate_of(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto name = value.find("name");
    const auto score = value.find("score");
    // Both fields must be present with the right type, which keeps the get calls below from
    // throwing; an integer score is accepted too.
    if (name == value.end() || !name->is_string() || score == value.end() || !score->is_number()) return std::nullopt;
    return Candidate{name->get<std::string>(), score->get<float>()};
}

}  // namespace

// Reads the first photo alone, as hints_for asks about one. An answer of another shape gives an
// empty map instead of an exception.
Hints read_hints(const json& answer) {
    Hints hints;
    if (!answer.is_object()) return hints;
    const auto photos = answer.find("photos");
    if (photos == answer.end() || !photos->is_array() || photos->empty()) return hints;
    const json& first = photos->front();
    if (!first.is_object()) return hints;
    const auto faces = first.find("faces");
    if (faces == first.end() || !faces->is_array()) return hints;
    for (const json& face : *faces) {
        if (!face.is_object()) continue;
        const auto at = face.find("index");
        const auto index = at == face.end() ? std::nullopt : engine::cmd::whole_number(*at);
        // The index is the map key, so a face without a whole-number index is skipped and the
        // others are kept.
        if (!index) continue;
        Hint hint;
        if (const auto s = face.find("suggestion"); s != face.end()) hint.suggestion = candidate_of(*s);
        if (const auto c = face.find("candidates"); c != face.end() && c->is_array())
            for (const json& entry : *c)
                if (auto candidate = candidate_of(entry)) hint.candidates.push_back(std::move(*candidate));
        // If an index occurs twice, the later face replaces the earlier one.
        hints[*index] = std::move(hint);
    }
    return hints;
}

SharedHints hints_for(const ViewScope& scope, FaceState& faces, catalog::model::PhotoId photo) {
    const PumpReading& reading = faces.reading;
    if (!reading.active) return nullptr;
    // Taken before the request, so a catalog change while it runs makes the stored stamp out of
    // date and the next call asks again.
    const catalog::ViewStamp stamp = scope.session.library.catalog.stamp();
    auto& cache = faces.hints;
    if (cache && cache->photo == photo && cache->stamp == stamp && cache->indexed_faces == reading.indexed_faces)
        return cache->hints;
    // A budget of 0: only faces already indexed, no recognition work on this thread.
    auto answer = scope.session.execute("faces.suggest", json{{"ids", json::array({photo.value})}, {"budgetMs", 0}});
    // A failure is not cached: the old entry stays but is not returned, and the next call tries
    // again.
    if (!answer) return nullptr;
    // The hints are shared and const, so a caller still holding the previous pointer can go on
    // reading it after the cache is replaced.
    cache = HintsCache{photo, stamp, reading.indexed_faces, std::make_shared<const Hints>(read_hints(*answer))};
    return cache->hints;
}

}  // namespace zorva::ui::panels::faces
