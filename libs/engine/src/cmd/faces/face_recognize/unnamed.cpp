// The unnamed faces of the library and their look-alike order: a greedy chain of nearest
// neighbours over the embeddings, each pair compared at most once.

#include <nlohmann/json.hpp>

#include "gallery.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::face_recognize {

namespace {

namespace matching = zorva::faces::matching;

constexpr std::string_view UNNAMED = "faces.unnamed";

struct Embedded {
    std::size_t at;  // in the list given
    faces_index::Embedding embedding;
};

// The chain's order as positions into `set`.
std::vector<std::size_t> chain_of(std::span<const Embedded> set) {
    std::vector<std::size_t> chain;
    if (set.empty()) return chain;
    chain.reserve(set.size());
    std::vector<std::size_t> left(set.size() - 1);  // not yet chained, in list order
    for (std::size_t i = 1; i < set.size(); ++i) left[i - 1] = i;
    std::size_t current = 0;
    chain.push_back(current);
    while (!left.empty()) {
        const auto here = set[current].embedding.values();
        std::size_t best = 0;
        float best_score = 0;
        for (std::size_t k = 0; k < left.size(); ++k) {
            const float score = matching::cosine(here, set[left[k]].embedding.values()).value_or(-1.0f);
            if (k == 0 || score > best_score) {
                best = k;
                best_score = score;
            }
        }
        current = left[best];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(best));
        chain.push_back(current);
    }
    return chain;
}

}  // namespace

std::size_t unnamed_limit(const nlohmann::json& params) {
    const auto* value = param(params, "limit");
    const auto n = value ? whole_number(*value) : std::nullopt;
    if (!n) return UNNAMED_LIMIT;
    return std::clamp<std::uint64_t>(*n, 1, UNNAMED_MOST);
}

std::vector<UnnamedFace> unnamed_faces(const Session& s) {
    std::vector<UnnamedFace> out;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (!in_library(*photo)) continue;
        const auto& regions = photo->meta.regions;
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (is_face(regions[i]) && !regions[i].name) out.push_back({id, i, regions[i].rect});
    }
    return out;
}

Arranged arrange_unnamed(const Session& s, std::vector<UnnamedFace>& faces, std::size_t limit, float threshold) {
    const auto& index = s.library.face_files.index;
    std::vector<Embedded> arranged, rest;
    std::vector<UnnamedFace> bare;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (auto embedding = index.get(faces[i].photo, faces[i].rect)) {
            (arranged.size() < MOST_ARRANGED ? arranged : rest).push_back({i, std::move(*embedding)});
        } else {
            bare.push_back(faces[i]);
        }
    }
    const auto chain = chain_of(arranged);

    const auto gallery = gallery_of(s);

    Arranged out;
    out.ordered = !arranged.empty();
    for (std::size_t k = 0; k < std::min(limit, chain.size()); ++k) {
        const auto& face = arranged[chain[k]];
        const auto ranked = matching::rank(face.embedding.values(), gallery.references);
        if (auto chosen = matching::suggest(ranked, threshold, DEFAULT_MARGIN))
            out.suggestions[{faces[face.at].photo.value, faces[face.at].index}] = {std::move(chosen->name),
                                                                                   chosen->score};
    }
    std::vector<UnnamedFace> ordered;
    ordered.reserve(faces.size());
    for (const auto k : chain) ordered.push_back(faces[arranged[k].at]);
    for (const auto& face : rest) ordered.push_back(faces[face.at]);
    ordered.insert(ordered.end(), bare.begin(), bare.end());
    faces = std::move(ordered);
    return out;
}

Arranged imp::arrange_unnamed(Session& s, std::vector<UnnamedFace>& faces, std::size_t limit) {
    const auto recogniser = usable(s, UNNAMED);
    if (!recogniser) return {};
    auto out = face_recognize::arrange_unnamed(s, faces, limit, match_cosine(*recogniser).value_or(DEFAULT_THRESHOLD));
    out.ready = true;
    return out;
}

Outcome unnamed(Session& s, const nlohmann::json& params) {
    using Json = nlohmann::json;
    const std::size_t limit = unnamed_limit(params);
    auto faces = unnamed_faces(s);
    const std::size_t total = faces.size();
    const auto arranged = imp::arrange_unnamed(s, faces, limit);
    faces.resize(std::min(limit, faces.size()));
    Json listed = Json::array();
    for (const auto& face : faces) {
        Json suggestion = nullptr;
        if (const auto it = arranged.suggestions.find({face.photo.value, face.index}); it != arranged.suggestions.end())
            suggestion = {{"name", it->second.name}, {"score", it->second.score}};
        listed.push_back({{"photo", face.photo.value},
                          {"index", face.index},
                          {"rect", rect_json(face.rect)},
                          {"view", rect_json(view_of(s, face.photo, face.rect))},
                          {"suggestion", std::move(suggestion)}});
    }
    return Json{{"total", total}, {"faces", std::move(listed)}, {"ordered", arranged.ordered}, {"ready", arranged.ready}};
}

}  // namespace zorva::engine::cmd::face_recognize
