// One person's faces, and the unnamed faces most like them: every embedded unnamed face is
// ranked against all of the person's embedded faces taken as one name.

#include <algorithm>
#include <cmath>
#include <compare>

#include <nlohmann/json.hpp>

#include "gallery.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::face_recognize {

namespace {

using Json = nlohmann::json;
namespace matching = zorva::faces::matching;

// Answers who a person is in two parts joined into one reply. person reads the name,
// confirmed_faces scans the catalog for the faces that bear it, and only if there are some does
// imp::similar ask for a recogniser and let similar_faces rank the unnamed ones. Both scans match
// names by person_key and keep to photos that pass in_library. The reply has the same keys on each
// path, so a caller can read `more`, `ready` and `pendingPhotos` without testing for them.
constexpr float PERSON_SHARE = 0.8f;
constexpr std::string_view PERSON = "faces.person";

// `index` is the position among all regions of the photo, the same numbering the naming commands
// take.
Json face_json(const Session& s, PhotoId photo, std::size_t index, const geom::Rect& rect) {
    return {{"photo", photo.value},
            {"index", index},
            {"rect", rect_json(rect)},
            {"view", rect_json(view_of(s, photo, rect))}};
}

struct Proposal {
    float score;
    PhotoId photo;
    std::size_t index;
    geom::Rect rect;
};

}  // namespace

// An absent or unusable `more` gives the default, and 0 is kept and gives an empty list. The cap
// is applied while the number is still 64 bits wide, so the cast to size_t cannot wrap a huge
// value to a small one.
std::size_t person_more(const Json& params) {
    const auto* value = param(params, "more");
    const auto n = value ? whole_number(*value) : std::nullopt;
    return n ? static_cast<std::size_t>(std::min<std::uint64_t>(*n, PERSON_MOST_MORE)) : PERSON_MORE;
}

// A match cosine of 0.5 gives a threshold of 0.4, so faces somewhat below the recogniser's own
// match value still qualify. Without such a value the default is scaled in the same way.
float person_threshold(std::optional<float> match_cosine) {
    return PERSON_SHARE * match_cosine.value_or(DEFAULT_THRESHOLD);
}

// The index may hold no view for a face; its own rectangle then stands in, so the caller always
// gets one.
geom::Rect view_of(const Session& s, PhotoId photo, const geom::Rect& rect) {
    return s.library.face_files.index.view(photo, rect).value_or(rect);
}

// `total` counts every matching face while `confirmed` stops growing at its cap, so the total can
// exceed the length of the list.
Json confirmed_faces(const Session& s, std::string_view name) {
    const auto key = person_key(name);
    std::string shown(base::trim_white(name));
    std::uint64_t total = 0;
    Json confirmed = Json::array();
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (!in_library(*photo)) continue;
        const auto& regions = photo->meta.regions;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            if (!is_face(regions[i]) || !regions[i].name || person_key(*regions[i].name) != key) continue;
            // True for the first match only, whose spelling replaces the one asked for: a request
            // for "ann" is answered as "Ann" if that face says so. With no match the trimmed
            // request stays.
            if (total++ == 0) shown = base::trim_white(*regions[i].name);
            if (confirmed.size() < PERSON_MOST_CONFIRMED) confirmed.push_back(face_json(s, id, i, regions[i].rect));
        }
    }
    return {{"name", std::move(shown)}, {"total", total}, {"confirmed", std::move(confirmed)}};
}

// One pass over the catalog parts the faces in two: unnamed ones become candidates, those with the
// person's key become references, and other people's faces are ignored. A face without an
// embedding can be neither, as there is nothing to compare.
Json similar_faces(const Session& s, std::string_view key, std::size_t more, float threshold) {
    const auto& index = s.library.face_files.index;
    struct Candidate {
        PhotoId photo;
        std::size_t index;
        geom::Rect rect;
        faces_index::Embedding embedding;
    };
    std::vector<Candidate> candidates;
    Gallery person;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (!in_library(*photo)) continue;
        const auto& regions = photo->meta.regions;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            if (!is_face(regions[i])) continue;
            const bool unnamed = !regions[i].name;
            if (!unnamed && person_key(*regions[i].name) != key) continue;
            auto embedding = index.get(id, regions[i].rect);
            if (!embedding) continue;
            if (unnamed) {
                candidates.push_back({id, i, regions[i].rect, std::move(*embedding)});
            } else {
                // One name for all, so that the ranking takes them as one person.
                person.references.push_back({"person", embedding->values()});
                // Moved only after the reference above has read its values, since `embedding` must
                // not be read once it is moved from.
                person.kept.push_back(std::move(*embedding));
            }
        }
    }
    Json out = Json::array();
    if (person.references.empty()) return out;

    std::vector<Proposal> proposals;
    for (const auto& c : candidates) {
        const auto ranked = matching::rank(c.embedding.values(), person.references);
        // The bar is inclusive: at a threshold of 0.4 a score of 0.4 stays and 0.39 goes. Testing
        // for "not at least" rather than "less than" also turns away a comparison with NaN. All
        // references share one name, so the first ranked entry is the person's score.
        if (ranked.empty() || std::isnan(ranked[0].score) || !(ranked[0].score >= threshold)) continue;
        proposals.push_back({ranked[0].score, c.photo, c.index, c.rect});
    }
    std::ranges::stable_sort(proposals, [](const Proposal& a, const Proposal& b) {
        // strong_order is a total order on floats, as a sort needs, and a positive result puts the
        // higher score first. Equal scores fall back to photo and then index: at 0.7 each, photo 4
        // comes before photo 9, so the same data gives the same list.
        if (const auto order = std::strong_order(a.score, b.score); order != 0) return order > 0;
        if (a.photo != b.photo) return a.photo < b.photo;
        return a.index < b.index;
    });
    // The list is cut after sorting, so the best scores are the ones that remain.
    for (std::size_t k = 0; k < std::min(more, proposals.size()); ++k) {
        const auto& p = proposals[k];
        auto face = face_json(s, p.photo, p.index, p.rect);
        face["score"] = p.score;
        out.push_back(std::move(face));
    }
    return out;
}

// Having no usable recogniser is not an error here: the caller still gets the confirmed faces,
// with `ready` false and nothing pending.
Json imp::similar(Session& s, std::string_view key, std::size_t more) {
    const auto recogniser = usable(s, PERSON);
    if (!recogniser) return {{"more", Json::array()}, {"ready", false}, {"pendingPhotos", 0}};
    const auto& files = s.library.face_files;
    return {{"more", similar_faces(s, key, more, person_threshold(match_cosine(*recogniser)))},
            {"ready", true},
            {"pendingPhotos", files.pending.size() + files.in_flight.size()}};
}

Outcome person(Session& s, const Json& params) {
    const auto name = str_param(params, "name");
    if (!name || base::trim_white(*name).empty()) return std::unexpected(bad(PERSON, "missing `name`"));
    auto out = confirmed_faces(s, *name);
    // With no face of that name there is nothing to compare against, so the recogniser is not
    // asked for at all. `ready` false in this case says nothing about whether one is available.
    if (out["total"] == 0) {
        out.update({{"more", Json::array()}, {"ready", false}, {"pendingPhotos", 0}});
    } else {
        out.update(imp::similar(s, person_key(*name), person_more(params)));
    }
    return out;
}

}  // namespace zorva::engine::cmd::face_recognize
