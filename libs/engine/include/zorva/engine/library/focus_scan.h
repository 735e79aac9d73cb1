#pragma once
// Cameras' focus points read in the background: one reader thread "focus-points" works
// through the candidate photos' file headers and hands outcomes over a channel; the UI
// thread takes them in through the pump ("focus.pump") and commits them in batches, with
// no undo step and no sidecar write. Photos read without a point are remembered in
// "focus-scanned.bin". Commands: "photo.readFocusPoints" and "focus.pump".

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/error.h"
#include "zorva/engine/faces/scanned.h"

namespace zorva::meta::focus_read {
struct HeaderRead;
}

namespace zorva::engine {
class Session;
struct LibraryToken;
}  // namespace zorva::engine

namespace zorva::engine::focus_scan {

enum class Pace : std::uint8_t { Pause = 0, Light = 1, Normal = 2 };

inline constexpr std::string_view SCANNED_FILE = "focus-scanned.bin";
inline constexpr std::size_t STEP_OUTCOMES = 5000;   // taken in per step at most
inline constexpr std::size_t COMMIT_OUTCOMES = 200;  // waiting outcomes that commit at once
inline constexpr auto COMMIT_EVERY = std::chrono::seconds(3);

struct Summary {
    std::uint64_t total = 0, done = 0, found = 0, none = 0, unavailable = 0, bytes_read = 0;
    double seconds = 0;
    bool cancelled = false;
    nlohmann::json json() const;
};

struct Job;

// The session's state; touched on the UI thread only.
struct FocusScan {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Reads one file's header, counting what it reads into `bytes`; tests swap it.
    using ReadFile =
        std::function<std::expected<meta::focus_read::HeaderRead, base::ErrorCause>(const std::string& path)>;

    FocusScan();
    FocusScan(FocusScan&&) noexcept;
    FocusScan& operator=(FocusScan&&) noexcept;
    ~FocusScan();

    faces_index::Scanned scanned;
    std::unique_ptr<Job> job;
    bool started = false;
    Pace pace = Pace::Normal;
    std::optional<Summary> last;
    std::shared_ptr<const LibraryToken> library;  // the opening this state belongs to
    Clock clock;                                  // none: the steady clock
    ReadFile read_file;                           // none: read_focus
};

// The photos to read, as (id, path), sorted by path, one per id.
std::vector<std::pair<catalog::model::PhotoId, std::string>> candidates(
    const Session& s, const std::optional<std::vector<catalog::model::PhotoId>>& ids);
// The header read of the file at `path`, opened without blocking (regular files only); the
// failure of the file system's or the reader's kind.
std::expected<meta::focus_read::HeaderRead, base::ErrorCause> read_focus(const std::string& path);
// The same, adding the bytes really read to `counted`.
std::expected<meta::focus_read::HeaderRead, base::ErrorCause> read_focus_counting(const std::string& path,
                                                                                 std::uint64_t& counted);
// Cancelled once the session is closing; the system's kind when no thread can be started.
std::expected<void, base::ErrorCause> start(Session& s,
                                            std::vector<std::pair<catalog::model::PhotoId, std::string>> list,
                                            Pace pace);
// Takes in and commits outcomes; whether a job still runs.
bool step(Session& s, Pace pace);
void follow_library(Session& s);
nlohmann::json status(const Session& s);
// The handlers of "focus.pump" and "photo.readFocusPoints".
nlohmann::json pump(Session& s, const nlohmann::json& params);
std::expected<nlohmann::json, EngineError> read_points(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::focus_scan
