// Photos that look like a reference photo, by the signatures of their decoded sources,
// cached by content so that a later search costs one dot product per photo.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "cull_handlers.h"
#include "zorva/engine/cmd/library/cull.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/json/number.h"

namespace zorva::engine::cmd::cull {
namespace {

using Json = nlohmann::json;
using catalog::model::Photo;

constexpr std::string_view FIND_SIMILAR = "library.findSimilar";
constexpr std::string_view CULL_MENU_PATH[] = {"Photo"};

// Orders floats as their total order does (-0 before +0), so that the sort is well defined.
std::int32_t total_order_key(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// "file:{path}:{size}" and "demo:{scene}" keys are made; a content hash is looked up as it is.
template <class Use>
auto with_key(const Photo& photo, Use use) {
    if (photo.content_hash) return use(std::string_view(*photo.content_hash));
    return use(std::string_view(signature_key(photo)));
}

const Signature* cached_signature(const Session& s, std::string_view key) {
    const auto hit = s.similarity.find(key);
    return hit == s.similarity.end() ? nullptr : &hit->second;
}

}  // namespace

double shown_f32(float value) {
    if (!std::isfinite(value)) return 0;
    return std::strtod(json::f32_text(value).c_str(), nullptr);
}

std::string signature_key(const Photo& photo) {
    if (photo.content_hash) return *photo.content_hash;
    if (const auto* file = photo.source.as_file()) return "file:" + file->path + ":" + std::to_string(photo.file_size);
    return "demo:" + std::to_string(photo.source.as_demo()->scene);
}

const Signature* photo_signature(Session& s, catalog::model::PhotoId id) {
    const Photo* photo = s.library.catalog.find_photo(id);
    if (!photo) return nullptr;
    return with_key(*photo, [&](std::string_view key) -> const Signature* {
        if (const Signature* hit = cached_signature(s, key)) return hit;
        // Loading may learn facts into the photo's record, which then is another record.
        std::string owned(key);
        const auto source = PhotoSources{s}.source_now(id, CULL_SOURCE);
        if (!source) return nullptr;
        const Signature signature = pipeline::cull::signature(**source);
        return &s.similarity.insert_or_assign(std::move(owned), signature).first->second;
    });
}

Outcome find_similar(Session& s, const Json& params) {
    std::optional<catalog::model::PhotoId> reference;
    if (const Json* id = param(params, "id"))
        if (const auto number = whole_number(*id)) reference = catalog::model::PhotoId{*number};
    if (!reference) reference = s.active();
    if (!reference) return std::unexpected(bad(FIND_SIMILAR, "no photo"));

    float threshold = DEFAULT_SIMILARITY;
    if (const Json* given = param(params, "similarity"); given && given->is_number())
        threshold = static_cast<float>(given->get<double>());

    const Signature* wanted = photo_signature(s, *reference);
    if (!wanted) return std::unexpected(bad(FIND_SIMILAR, "can't read the photo"));
    const Signature ref = *wanted;

    // The cached signatures first, in one walk that changes nothing; then the photos the
    // cache lacks are loaded, which may change the catalog's records. Cache entries stay
    // where they are as the cache grows.
    std::vector<std::pair<catalog::model::PhotoId, const Signature*>> candidates;
    candidates.reserve(s.library.catalog.photos().size());
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (photo->deleted || photo->local) continue;
        candidates.emplace_back(id, with_key(*photo, [&](std::string_view key) { return cached_signature(s, key); }));
    }
    for (auto& [id, signature] : candidates)
        if (!signature) signature = photo_signature(s, id);

    std::vector<std::pair<catalog::model::PhotoId, float>> kept;
    for (const auto& [id, other] : candidates) {
        if (!other) continue;  // its picture cannot be read
        const float similarity = pipeline::cull::similarity(ref, *other);
        if (similarity >= threshold) kept.emplace_back(id, similarity);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return total_order_key(a.second) > total_order_key(b.second);
    });

    const Json* filter = param(params, "filter");
    if (!(filter && filter->is_boolean() && !filter->get<bool>())) {
        auto& only = s.library.view.filter.only;
        only.clear();
        for (const auto& [id, similarity] : kept) only.push_back(id);
    }

    Json photos = Json::array();
    for (const auto& [id, similarity] : kept)
        photos.push_back(Json{{"id", id.value}, {"similarity", shown_f32(std::round(similarity * 1000.0f) / 1000.0f)}});
    return Json{{"photos", std::move(photos)}};
}

std::vector<CommandSpec> specs() {
    static constexpr std::span<const std::string_view> CULL_MENU = CULL_MENU_PATH;
    return {
        {std::nullopt, "library.findSimilar", "Find Similar Photos", CULL_MENU,
         "{id?, similarity?: 0..1 (0.8), filter?: bool (true)} \u2014 photos that look like the active one "
         "(composition and tones), most similar first; filters the view to them (Clear Filters to go back) "
         "\u2192 {photos: [{id, similarity}]}",
         always, find_similar, true, false, "filter id similarity"},
        {std::nullopt, "photo.analyze", "Assisted Culling", {},
         "{ids?, rejectBelow?: sharpness 0..100, pickBest?: bool} \u2014 score the selected photos (else all in "
         "view) for focus (0..100) and clipping, group look-alike shots taken within 10 s and mark the sharpest "
         "of each; optionally reject blurry photos and pick each group's best; one undo step \u2192 {photos: "
         "[{id, sharpness, clipped, group, best}], groups, rejected, picked}",
         always, analyze, true, false, "id ids pickBest rejectBelow"},
    };
}

}  // namespace zorva::engine::cmd::cull
