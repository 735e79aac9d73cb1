#pragma once
// Place names for photos with a GPS position: the three commands (the dataset's status, its
// download from GeoNames in the background, filling place fields in one undo step) and
// `PlaceNames`, the session's share of them: the download's progress and outcome, which the
// download thread writes and the UI polls each frame, and the loaded index. It belongs to
// the process, not to a library: the dataset lives in the settings folder and a download
// outlasts a library switch.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::geocode {
class GeoNames;
}

namespace zorva::engine {
class Session;
class TaskGuard;
}  // namespace zorva::engine

namespace zorva::engine::cmd::geocode {

// The GeoNames dump folder, and the attribution every command answers with.
inline constexpr std::string_view DEFAULT_BASE = "https://download.geonames.org/export/dump/";
inline constexpr std::string_view ATTRIBUTION = "Place names: GeoNames (geonames.org), CC-BY 4.0";

struct Done {
    std::uint64_t places = 0;
    friend bool operator==(const Done&, const Done&) = default;
};
struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
};
struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
};
using PlaceNamesOutcome = std::variant<Done, Failed, Cancelled>;

// Shared by the session and the download thread, under `lock`.
struct DownloadShared {
    std::mutex lock;
    bool running = false;  // from the accepted start until the thread recorded its outcome
    std::optional<PlaceNamesOutcome> last;     // the latest finished download's
    std::optional<PlaceNamesOutcome> pending;  // the same, until the UI takes it
};

// The loaded index and the cities file it was loaded from.
struct IndexCache {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::optional<std::filesystem::file_time_type> modified;
    std::shared_ptr<const zorva::geocode::GeoNames> index;
};

class PlaceNames {
public:
    bool downloading() const;
    // The outcome the UI has not shown yet, taken.
    std::optional<PlaceNamesOutcome> take_outcome();

    std::optional<IndexCache> cache;
    std::shared_ptr<DownloadShared> shared = std::make_shared<DownloadShared>();
};

// "metadata.reverseGeocode", "metadata.placeNamesStatus", "metadata.downloadPlaceNames".
std::vector<CommandSpec> specs();

// The "dataset" parameter when it is text, else "geonames" in the settings folder; none
// without a settings folder.
std::optional<std::filesystem::path> dataset_dir(const nlohmann::json& params);

Outcome status(Session& session, const nlohmann::json& params);
Outcome reverse(Session& session, const nlohmann::json& params);

namespace download {
Outcome start(Session& session, const nlohmann::json& params);
// The download itself, on the calling thread: the cities archive, the optional files, the
// cities file last, each written atomically; the number of places or why it failed.
std::variant<std::uint64_t, std::string> run(std::string_view base, const std::filesystem::path& dataset,
                                             const std::atomic<bool>& cancel, TaskGuard& task);
}  // namespace download

}  // namespace zorva::engine::cmd::geocode
