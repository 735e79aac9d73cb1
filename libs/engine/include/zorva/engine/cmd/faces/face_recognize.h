#pragma once
// People as names on face regions: the nine recognition commands' table entries, and the
// naming commands with what the people commands share (the name rules, naming one region,
// the JSON form of a face box).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/error.h"
#include "zorva/geom/point.h"

namespace zorva::meta {
struct Region;
}

namespace zorva::engine::cmd::face_recognize {

// "faces.index", "faces.suggest", "faces.pump", "faces.evaluate", "faces.unnamed",
// "faces.nameFaces", "faces.person", "faces.setName", "faces.renamePerson", in this order.
std::vector<CommandSpec> specs();

// The longest name kept, in Unicode scalar values.
inline constexpr std::size_t MAX_NAME = 200;
inline constexpr std::string_view BAD_NAME = "a name is at most 200 characters, without control characters";

// The "name" parameter: none when absent, null or blank; else the text without white space
// at its ends, when it is at most MAX_NAME characters and holds no control character; else
// the invalid-parameters error of `command`.
std::expected<std::optional<std::string>, EngineError> name_param(const nlohmann::json& params,
                                                                  std::string_view command);

// Names the region, or clears its name. A name replaces a description that marks the region
// as found by a detector, so that a later detection never replaces a named face.
void apply_name(meta::Region& region, const std::optional<std::string>& name);

// {"x0", "y0", "x1", "y1"} as JSON numbers (null when not finite).
nlohmann::json rect_json(const geom::Rect& rect);

// Suggestions: the least score of a suggested name when the recogniser gives none, and the
// least lead of the best person over the runner-up.
inline constexpr float DEFAULT_THRESHOLD = 0.45f;
inline constexpr float DEFAULT_MARGIN = 0.06f;

// A finite number as a 32-bit value; beyond the 32-bit range, the infinity of its sign (a plain
// conversion of such a number is undefined).
float to_float(double number);

// The number at the key as a 32-bit value (to_float) when it is a finite JSON number; else
// `otherwise`.
float finite_param(const nlohmann::json& params, std::string_view key, float otherwise);

// Who the unnamed faces of the asked photos might be, from the index as it is: {"galleryFaces":
// the named faces of in-library photos that have an embedding, "photos": [{"id", "faces": one
// entry per unnamed face in region order}]}, the photos the catalog lacks left out. A face
// without an embedding is {"index", "pending": true}; else {"index", "suggestion": {"name",
// "score", "runnerUp": {"name", "score"} | null} | null, "candidates": the three best people}.
nlohmann::json suggestions(const Session& session, std::span<const catalog::model::PhotoId> asked, float threshold,
                           float margin);

// ---- the unnamed faces ----

inline constexpr std::size_t UNNAMED_LIMIT = 600;
inline constexpr std::size_t UNNAMED_MOST = 3000;
// Look-alike order costs a comparison per pair of faces: so many are arranged at most.
inline constexpr std::size_t MOST_ARRANGED = 1500;

// "limit": a whole number from 0 as min(n, UNNAMED_MOST) and at least 1; anything else
// UNNAMED_LIMIT.
std::size_t unnamed_limit(const nlohmann::json& params);

struct UnnamedFace {
    catalog::model::PhotoId photo;
    std::size_t index = 0;  // among all the photo's regions
    geom::Rect rect;
    friend bool operator==(const UnnamedFace&, const UnnamedFace&) = default;
};

// The face regions without a name of the in-library photos, in (photo, index) order.
std::vector<UnnamedFace> unnamed_faces(const Session& session);

struct NameScore {
    std::string name;
    float score = 0;
    friend bool operator==(const NameScore&, const NameScore&) = default;
};
struct Arranged {
    // By (photo id, index); only the faces that were given a name.
    std::map<std::pair<std::uint64_t, std::size_t>, NameScore> suggestions;
    bool ordered = false;  // the list starts with faces in look-alike order
    bool ready = false;    // recognition was on and its recogniser could be had
};

// Puts the first MOST_ARRANGED embedded faces in a chain of nearest look-alikes (from the
// first, each next the most similar face not yet chained; the earlier on a tie), then the
// other embedded faces, then those without an embedding, both in the order given. The first
// `limit` faces of the chain get the names the named faces suggest at `threshold`.
Arranged arrange_unnamed(const Session& session, std::vector<UnnamedFace>& faces, std::size_t limit,
                         float threshold);

namespace imp {
// The look-alike order and its suggestions at the recogniser's threshold, when recognition is
// on and a recogniser can be had; else the faces stay as they are, without suggestions.
Arranged arrange_unnamed(Session& session, std::vector<UnnamedFace>& faces, std::size_t limit);
}  // namespace imp

// "faces.unnamed": the unnamed faces, look-alikes together once recognition runs; never fails.
Outcome unnamed(Session& session, const nlohmann::json& params);

// ---- the faces of a person ----

inline constexpr std::size_t PERSON_MORE = 120;
inline constexpr std::size_t PERSON_MOST_MORE = 1000;
inline constexpr std::size_t PERSON_MOST_CONFIRMED = 5000;

// "more": a whole number from 0 as min(n, PERSON_MOST_MORE); anything else PERSON_MORE.
std::size_t person_more(const nlohmann::json& params);

// The least score of a proposed face: 0.8 of the recogniser's match threshold, else of
// DEFAULT_THRESHOLD, in 32-bit arithmetic.
float person_threshold(std::optional<float> match_cosine);

// The faces named `name` (trimmed, any capitalisation) in the in-library photos: {"name": the
// first one's trimmed name, else `name` trimmed, "total", "confirmed": the first
// PERSON_MOST_CONFIRMED as {"photo", "index", "rect", "view"}}.
nlohmann::json confirmed_faces(const Session& session, std::string_view name);

// The embedded unnamed faces whose score against the person's embedded faces (`key`: the
// trimmed, lower-cased name) reaches the threshold, best first (then photo, then index), at
// most `more`, as {"photo", "index", "rect", "view", "score"}. A face's score is the mean of
// its two best cosines with the person's faces, or the one with a single face.
nlohmann::json similar_faces(const Session& session, std::string_view key, std::size_t more, float threshold);

namespace imp {
// {"more": the proposals for the person of `key` (trimmed, lower-cased name), "ready",
// "pendingPhotos": the photos background recognition still has to do}; none proposed, not
// ready and 0 pending when recognition is off or has no recogniser.
nlohmann::json similar(Session& session, std::string_view key, std::size_t more);
}  // namespace imp

// "faces.person": the faces named so, and the unnamed ones most like them.
Outcome person(Session& session, const nlohmann::json& params);

// The box to show a face by: the view box the index holds for it, else its own box.
geom::Rect view_of(const Session& session, catalog::model::PhotoId photo, const geom::Rect& rect);

// "faces.setName", "faces.nameFaces", "faces.renamePerson".
Outcome set_name(Session& session, const nlohmann::json& params);
Outcome name_faces(Session& session, const nlohmann::json& params);
Outcome rename_person(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::face_recognize
