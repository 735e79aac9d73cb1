// Suggesting names: every named face with an embedding forms the gallery, built once a call;
// each unnamed face is ranked against it person by person. "faces.suggest" first embeds, within
// its budget, what the asked photos still lack.

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "gallery.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::face_recognize {

namespace {

using Json = nlohmann::json;
namespace matching = zorva::faces::matching;

// Ranks unnamed faces against the named ones and reports the result for each photo asked about.
// suggest first collects what the background worker has finished and embeds what it can within its
// budget, and only then does suggestions build the gallery, so newly embedded faces count both as
// references and as questions. The gallery is built once and passed to face_entry for each face.
// Photos the budget did not reach are listed in the reply by id.
constexpr std::size_t CANDIDATES_SHOWN = 3;

Json scored(const std::string& name, float score) { return {{"name", name}, {"score", score}}; }

// The suggestion is null when no name passes the threshold and margin, but the candidates are
// listed regardless. With five people ranked, the first three are shown even if none of them is
// suggested.
Json face_entry(std::size_t index, std::span<const float> query, const Gallery& gallery, float threshold,
                float margin) {
    const auto ranked = matching::rank(query, gallery.references);
    Json suggestion = nullptr;
    if (const auto chosen = matching::suggest(ranked, threshold, margin)) {
        suggestion = scored(chosen->name, chosen->score);
        suggestion["runnerUp"] =
            chosen->runner_up ? scored(chosen->runner_up->first, chosen->runner_up->second) : Json(nullptr);
    }
    Json candidates = Json::array();
    for (std::size_t i = 0; i < std::min(ranked.size(), CANDIDATES_SHOWN); ++i)
        candidates.push_back(scored(ranked[i].name, ranked[i].score));
    return {{"index", index}, {"suggestion", std::move(suggestion)}, {"candidates", std::move(candidates)}};
}

}  // namespace

// Draws on the whole library and not just the photos asked about. Each named face with an
// embedding adds its own reference, so one person may have many under the same name.
Gallery gallery_of(const Session& s) {
    Gallery out;
    const auto& index = s.library.face_files.index;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (!in_library(*photo)) continue;
        for (const auto& region : photo->meta.regions) {
            if (!is_face(region) || !region.name) continue;
            auto embedding = index.get(id, region.rect);
            if (!embedding) continue;
            out.references.push_back({*region.name, embedding->values()});
            // Moved only after its values were read for the reference above.
            out.kept.push_back(std::move(*embedding));
        }
    }
    return out;
}

// Converting a double outside float's range is undefined behaviour in C++, so such values are
// turned into infinity by hand: 1e39 becomes infinity and -1e39 its negative.
float to_float(double number) {
    constexpr double MOST = std::numeric_limits<float>::max();
    if (number > MOST) return std::numeric_limits<float>::infinity();
    if (number < -MOST) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(number);
}

// Anything but a finite number gives `otherwise`, with no error. The test is made on the double,
// so 1e39 passes it and comes back as infinity.
float finite_param(const Json& params, std::string_view key, float otherwise) {
    const Json* value = param(params, key);
    if (!value || !value->is_number()) return otherwise;
    const double number = value->get<double>();
    return std::isfinite(number) ? to_float(number) : otherwise;
}

// Unknown photos are left out of the reply, while a known photo without unnamed faces appears with
// an empty list.
Json suggestions(const Session& s, std::span<const PhotoId> asked, float threshold, float margin) {
    const auto gallery = gallery_of(s);
    const auto& index = s.library.face_files.index;
    Json photos = Json::array();
    for (const PhotoId id : asked) {
        const auto* photo = s.library.catalog.find_photo(id);
        if (!photo) continue;
        Json faces = Json::array();
        const auto& regions = photo->meta.regions;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            if (!is_face(regions[i]) || regions[i].name) continue;
            const auto embedding = index.get(id, regions[i].rect);
            if (!embedding) {
                // Marked as pending in place of a suggestion, so the caller can tell "not embedded
                // yet" from "nobody fits".
                faces.push_back({{"index", i}, {"pending", true}});
                continue;
            }
            faces.push_back(face_entry(i, embedding->values(), gallery, threshold, margin));
        }
        photos.push_back({{"id", id.value}, {"faces", std::move(faces)}});
    }
    return {{"galleryFaces", gallery.references.size()}, {"photos", std::move(photos)}};
}

}  // namespace zorva::engine::cmd::face_recognize

namespace zorva::engine::cmd::face_recognize::imp {

namespace {
constexpr std::string_view SUGGEST = "faces.suggest";
}  // namespace

std::expected<nlohmann::json, EngineError> suggest(Session& s, const nlohmann::json& params) {
    // Forced, so the settings are read now and a model chosen a moment ago is used. Unlike usable,
    // this passes the error on to the caller.
    auto recogniser = current_with(s, SUGGEST, true);
    if (!recogniser) return std::unexpected(std::move(recogniser.error()));
    // Before pending is worked out, so that photos the background worker has already done are not
    // embedded a second time.
    take_finished(s);
    auto asked = s.targets(params);
    if (!asked) return std::unexpected(std::move(asked.error()));
    // A number in the request wins, then the recogniser's own match value, then the general
    // default.
    const float threshold = finite_param(params, "threshold", match_cosine(*recogniser).value_or(DEFAULT_THRESHOLD));
    const float margin = finite_param(params, "margin", DEFAULT_MARGIN);
    const std::uint64_t budget = budget_ms(params, SUGGEST_BUDGET_MS);

    // The clock starts before the scan for pending photos, and embed_within is given this start
    // along with the budget.
    const auto began = s.instant();
    // The asked photos are put first, but others in the library that lack embeddings follow, since
    // their named faces feed the gallery. Photos merely not searched yet are left out.
    const auto work = pending(s, *asked, false);
    const std::size_t done = embed_within(s, *recogniser, work, budget, began).done;
    nlohmann::json left = nlohmann::json::array();
    // `done` counts from the front of `work`: with 5 photos and 2 done, those at positions 2, 3
    // and 4 are reported as left.
    for (std::size_t i = done; i < work.size(); ++i) left.push_back(work[i].value);

    auto out = suggestions(s, *asked, threshold, margin);
    out["model"] = s.library.face_files.index.model();
    out["threshold"] = threshold;
    out["margin"] = margin;
    out["pendingPhotos"] = std::move(left);
    return out;
}

}  // namespace zorva::engine::cmd::face_recognize::imp
