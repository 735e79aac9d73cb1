#pragma once
// How well the chosen recogniser knows the people of this library: every named face in turn
// is ranked against the other named faces, leaving out its own photo and shots of the same
// burst, and for each threshold of a sweep it is counted whether a name would have been
// suggested and whether it was the right one. Nothing is changed but the face index, which
// may first get the embeddings of named faces within a time budget.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/error.h"
#include "zorva/engine/faces/index.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::face_recognize::imp {

// The longest embedding budget the evaluation takes, in milliseconds.
inline constexpr std::uint64_t EVALUATE_MOST_BUDGET_MS = 3'600'000;
// Shots this many seconds apart or closer are one burst; a week at most.
inline constexpr std::uint64_t DEFAULT_BURST_SECS = 5;
inline constexpr std::uint64_t MOST_BURST_SECS = 604'800;
// The sweep takes so many thresholds at most.
inline constexpr std::size_t MOST_THRESHOLDS = 64;

// The types of the evaluation. The class shares its name with the command's handler below,
// which hides it everywhere but before "::".
struct evaluate {
    // One named face that has an embedding.
    struct Named {
        std::optional<std::int64_t> capture;  // seconds, see capture_secs
        std::string name;                     // as stored
        faces_index::Embedding embedding;
        catalog::model::PhotoId photo;
    };
};

// A photo's capture text as seconds from 1970-01-01 00:00:00, no time zone: year, month, day,
// hour, minute and second at bytes 0, 5, 8, 11, 14 and 17, each a signed decimal of exactly
// its width, whatever lies between them. None unless all six are there, the month is 1 … 12
// and the day 1 … 31.
std::optional<std::int64_t> capture_secs(std::string_view captured);

struct EvaluateParams {
    std::uint64_t budget_ms = 0;
    std::uint64_t burst_secs = DEFAULT_BURST_SECS;
    float margin = 0;
    std::vector<float> thresholds;
    bool visible_only = false;
};
// "budgetMs", "burstSecs", "margin", "thresholds" and "scope" as read, with the defaults for
// what is absent or unusable.
EvaluateParams evaluate_params(const nlohmann::json& params);

// The named faces with an embedding, of the in-library photos (of `scope` when given) in
// ascending photo id and region order.
std::vector<evaluate::Named> named_faces(const Session& session,
                                         std::optional<std::span<const catalog::model::PhotoId>> scope);

struct SweepCount {
    float threshold = 0;
    std::uint64_t suggested = 0;
    std::uint64_t correct = 0;
    friend bool operator==(const SweepCount&, const SweepCount&) = default;
};
struct Evaluation {
    std::uint64_t queries = 0;
    std::uint64_t top1_hits = 0;
    std::uint64_t unmatchable = 0;
    std::vector<SweepCount> sweep;
    friend bool operator==(const Evaluation&, const Evaluation&) = default;
};
// The leave-one-out test over the named faces.
Evaluation leave_one_out(std::span<const evaluate::Named> named, std::uint64_t burst_secs, float margin,
                         std::span<const float> thresholds);

// round(x × 1000) ÷ 1000, halves away from zero.
double round3(double x);

// "faces.evaluate".
std::expected<nlohmann::json, EngineError> evaluate(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::face_recognize::imp
