// The unnamed faces of the library and their look-alike order: a greedy chain of nearest
// neighbours over the embeddings, every pair's cosine worked out once beforehand.

#include <cmath>

#include <nlohmann/json.hpp>

#include "cosine_table.h"
#include "gallery.h"
#include "zorva/base/parallel.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::face_recognize {

namespace {

namespace matching = zorva::faces::matching;

// Lists the faces without a name and, when a recogniser is usable, reorders them so that similar
// faces are neighbours and attaches suggested names. The command collects all the faces first,
// arranges the whole list in place, and cuts it to the limit last. The arranging splits the faces
// into those to be chained, embedded ones beyond the cap, and those without an embedding, and
// returns them in that order. Suggestions travel separately, keyed by photo and region index, so
// they survive the reordering.
constexpr std::string_view UNNAMED = "faces.unnamed";
// Faces of the chain one task ranks against the named faces.
constexpr std::size_t RANKED_AT_ONCE = 16;

// Refers to a face by its position in the caller's list, so that list must keep its order until
// the last lookup through `at`. It owns its embedding, because the chain and the ranking work on
// views into it.
struct Embedded {
    std::size_t at;  // in the list given
    faces_index::Embedding embedding;
};

// The chain's order as positions into `set`. Embeddings of one length, as the index holds
// them, are compared all at once; empty or mixed ones pair by pair.
std::vector<std::size_t> chain_of(std::span<const Embedded> set) {
    // Starts at position 0 and repeatedly steps to the most similar face not yet used. With
    // similarities 0-1 = 0.2 and 0-2 = 0.9 the result is 0, 2, 1. Each step scans the whole set,
    // so the work grows with the square of its size.
    std::vector<std::size_t> chain;
    const std::size_t n = set.size();
    if (n == 0) return chain;
    std::vector<std::span<const float>> values;
    values.reserve(n);
    for (const auto& face : set) values.push_back(face.embedding.values());
    // The read of values[0] relies on the early return for an empty set.
    const bool one_length = !values[0].empty() && std::ranges::all_of(values, [&](const auto& v) {
        return v.size() == values[0].size();
    });
    const auto table = one_length ? cosine_table(values) : std::vector<float>();
    // Rows of the table are `width` apart, which need not equal n, so an entry has to be addressed
    // through columns(n).
    const std::size_t width = columns(n);
    const auto similarity = [&](std::size_t a, std::size_t b) {
        if (!one_length) return matching::cosine(values[a], values[b]).value_or(-1.0f);
        const float sum = table[a * width + b];
        // A similarity that can't be worked out counts as -1, the lowest possible cosine, so such
        // a face is joined late instead of upsetting the comparisons with a NaN.
        return std::isfinite(sum) ? sum : -1.0f;
    };

    chain.reserve(n);
    std::vector<bool> chained(n, false);
    std::size_t current = 0;
    chained[0] = true;
    chain.push_back(0);
    while (chain.size() < n) {
        std::size_t best = n;
        float best_score = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (chained[k]) continue;
            const float score = similarity(current, k);
            // The test for `best == n` accepts the first free face whatever its score. Without it,
            // a round in which every score is negative would leave `best` at n and index past the
            // end. The strict comparison lets the lower position win a tie.
            if (best == n || score > best_score) {
                best = k;
                best_score = score;
            }
        }
        current = best;
        chained[current] = true;
        chain.push_back(current);
    }
    return chain;
}

}  // namespace

std::size_t unnamed_limit(const nlohmann::json& params) {
    const auto* value = param(params, "limit");
    const auto n = value ? whole_number(*value) : std::nullopt;
    if (!n) return UNNAMED_LIMIT;
    // A limit of 0 becomes 1 and a huge one becomes UNNAMED_MOST. The clamp is done in 64 bits,
    // before the value is narrowed to size_t. A value that isn't a whole number has already fallen
    // back to the default.
    return std::clamp<std::uint64_t>(*n, 1, UNNAMED_MOST);
}

std::vector<UnnamedFace> unnamed_faces(const Session& s) {
    std::vector<UnnamedFace> out;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (!in_library(*photo)) continue;
        const auto& regions = photo->meta.regions;
        // The index counts all regions of the photo, not just faces: if the third region is its
        // first unnamed face, the index is 2.
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (is_face(regions[i]) && !regions[i].name) out.push_back({id, i, regions[i].rect});
    }
    return out;
}

// Reorders `faces` in place without dropping any. Only the first `limit` faces of the chain are
// ranked; embedded faces beyond MOST_ARRANGED get no suggestion, even when they fall within the
// limit.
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

    // Built once, before the tasks start, and then only read by them.
    const auto gallery = gallery_of(s);

    Arranged out;
    out.ordered = !arranged.empty();
    // Each face is ranked on its own, so side by side.
    std::vector<std::optional<matching::Suggestion>> chosen(std::min(limit, chain.size()));
    (void)base::par_chunks(chosen.size(), RANKED_AT_ONCE, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            chosen[k] = matching::suggest(matching::rank(arranged[chain[k]].embedding.values(), gallery.references),
                                          threshold, DEFAULT_MARGIN);
    });
    for (std::size_t k = 0; k < chosen.size(); ++k)
        if (chosen[k]) {
            // `at` refers to the order on entry, so this lookup must come before `faces` is
            // replaced below.
            const auto& face = faces[arranged[chain[k]].at];
            out.suggestions[{face.photo.value, face.index}] = {std::move(chosen[k]->name), chosen[k]->score};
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
    // Without a usable recogniser the faces stay in catalog order and no suggestion is made.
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
    // Arranging comes before the cut, so a look-alike from far down the list can still move up
    // into the part shown. With 5 faces and a limit of 2, all 5 may be reordered, 2 are listed and
    // `total` says 5.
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
