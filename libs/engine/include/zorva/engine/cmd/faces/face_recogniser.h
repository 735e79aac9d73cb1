#pragma once
// Recognising faces for the engine's commands: the chosen recogniser loaded into the session
// and kept there, which photos still need face work and in which order, one photo's job for
// the face-scan worker, and taking a finished job back into the face index, the searched
// photos and the photo's face regions. Work begun for another library, another recogniser
// file or another content of the photo is dropped when it comes back. The background pump
// and the foreground commands are built on these.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/error.h"
#include "zorva/engine/faces/worker.h"
#include "zorva/geom/point.h"

namespace zorva::faces::manifest {
struct ModelManifest;
}

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::face_recognize::imp {

inline constexpr std::string_view NO_FOLDER = "this build has nowhere to keep face models";
inline constexpr std::string_view NOT_CHOSEN =
    "no recognition model is chosen: add one in Settings > Faces and press Use";
inline constexpr std::string_view NOT_INSTALLED = "the chosen recognition model is not installed";
// How long the chosen recogniser is trusted without looking at the settings again.
inline constexpr std::chrono::seconds RECHECK{1};

// The model id, "@" and the file's sha256 ("unknown" when the description has none).
std::string recogniser_key(const zorva::faces::manifest::ModelManifest& manifest);

// The chosen recogniser, loaded once per key and compared with the settings at most once a
// second unless `force`; errors are the invalid-parameters errors of `command`.
std::expected<faces_worker::Recogniser, EngineError> current_with(Session& session, std::string_view command,
                                                                  bool force);

// The photos that need face work, in working order: `first` before the rest, then photos with
// a named face still to embed, then other faces still to embed, then (with
// `include_unsearched`) photos never searched.
std::vector<catalog::model::PhotoId> pending(const Session& session, std::span<const catalog::model::PhotoId> first,
                                             bool include_unsearched);

// One photo's job; none when it needs nothing, is gone or cannot be rendered.
std::optional<faces_worker::Prepared> prepare(Session& session, catalog::model::PhotoId photo, bool search);

struct Ingested {
    std::size_t embedded = 0;
    std::size_t failed = 0;
    friend bool operator==(const Ingested&, const Ingested&) = default;
};
// Takes a finished job in; stale results count nothing.
Ingested ingest(Session& session, const faces_worker::Done& done);

// Adds the boxes as detected, unnamed face regions, unless the photo has a face region already.
void add_found(Session& session, catalog::model::PhotoId photo, std::span<const geom::Rect> boxes);

// Takes in every result the face-scan worker has waiting, when it runs; the faces embedded.
std::size_t take_finished(Session& session);

// Whether background recognition is switched on in the face settings: the value last read
// while it is less than a second old, else read again (a missing or unreadable file is off).
// Off without a face-models folder.
bool recognition_on(Session& session);
// The recogniser for the people views: none when recognition is off or no recogniser can be
// had (the reason is dropped: they only show less).
std::optional<faces_worker::Recogniser> usable(Session& session, std::string_view command);
// The recogniser's own least score of a match, when its description gives one.
std::optional<float> match_cosine(const faces_worker::Recogniser& recogniser);

// ---- the background pump ----

inline constexpr std::string_view PUMP_LOG = "zorva_engine::cmd::face_recognize::imp";
// How often the pump writes the face files at most.
inline constexpr std::chrono::seconds SAVE_EVERY{3};
// How long the pump rests after a recogniser failed to load.
inline constexpr std::chrono::seconds LOAD_RETRY{3};

// 0 pause, 1 light, 2 normal, 3 full: the exact texts; anything else is normal.
std::uint8_t pace_of(const nlohmann::json& params);
// Worker threads a pace allows on `processors` threads with that memory budget and cap (the
// environment's): none paused, one light, half or four fifths of the threads, within 1 … 24
// and no more than the cap (the cap, else the budget over 360 MiB, within 1 … 24).
std::size_t pace_workers(std::uint8_t pace, std::size_t processors, std::uint64_t budget,
                         std::optional<std::uint64_t> cap);
// Turns at once and share of GPU time for face work at the pace.
std::pair<std::uint64_t, float> gpu_pace(std::uint8_t pace);

// "faces.pump": one cheap step of background recognition, every frame; never an error.
std::expected<nlohmann::json, EngineError> pump(Session& session, const nlohmann::json& params);

// ---- the foreground ----

// The longest budget a foreground command takes, in milliseconds.
inline constexpr std::uint64_t MOST_BUDGET_MS = 600'000;
// "budgetMs" as a whole number from 0 (at most `most`); anything else is `otherwise`.
std::uint64_t budget_ms(const nlohmann::json& params, std::uint64_t otherwise, std::uint64_t most = MOST_BUDGET_MS);
// "ids" as photos to do first: the array's whole numbers from 0; anything else is none.
std::vector<catalog::model::PhotoId> first_ids(const nlohmann::json& params);

struct Worked {
    Ingested counts;
    std::size_t done = 0;  // photos taken from the front of the list
};
// Embeds the faces of the photos in order on this thread, without searches: none when the
// budget is 0, else the first photo whatever the budget and each next one while less than
// `budget_ms` have passed since `began` (the session's clock).
Worked embed_within(Session& session, const faces_worker::Recogniser& recogniser,
                    std::span<const catalog::model::PhotoId> work, std::uint64_t budget_ms,
                    std::chrono::steady_clock::time_point began);

// "faces.index": embeds the faces still without one, on this thread, within the budget.
std::expected<nlohmann::json, EngineError> index(Session& session, const nlohmann::json& params);

// "faces.suggest": embeds what the asked photos still lack within the budget (the asked ones
// first), then names for their unnamed faces from the named ones.
inline constexpr std::uint64_t SUGGEST_BUDGET_MS = 1500;
std::expected<nlohmann::json, EngineError> suggest(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::face_recognize::imp
