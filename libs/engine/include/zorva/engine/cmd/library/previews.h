#pragma once
// Building previews and smart previews of many photos in the background: the six commands,
// the shared progress record of a build, the workers that render each photo's grid
// thumbnail and loupe view into the preview cache, and the smart-preview runs (build,
// repair, refresh to the current camera look, discard) with their folder setting.
//
// A build runs on its own threads and shares only its work list, its PreviewBuild and its
// activity row; the session holds the last build in one slot, so that only one background
// build (preview or smart-preview) runs at a time.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/session/activity.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/render/source_ref.h"

namespace zorva::engine::cmd::previews {

using catalog::model::PhotoId;

// The progress of one preview or smart-preview build, shared by the session's slot, the
// workers and the activity row.
struct PreviewBuild {
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);  // also the activity row's
    std::string what;  // empty for previews; "smart previews" or "discarding smart previews"
    std::uint64_t total = 0;
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> failed{0};
    std::atomic<std::uint64_t> repaired{0};
    std::atomic<bool> finished{false};

    bool running() const { return !finished.load(); }
    bool cancelled() const { return cancel->load(); }
    // {cancelled, done, error, failed, repaired, running, total, what}.
    nlohmann::json json() const;
    std::optional<std::string> error() const;
    void set_error(std::string text);

private:
    mutable std::mutex error_lock_;
    std::optional<std::string> error_;
};

// The group's six table entries, in order: specs() (cmd/groups.h).

// ---- previews ----

// The box edge of a standard build: "edge" clamped to 256..8192; 2048 when missing or not a
// whole number.
std::uint64_t standard_edge(const nlohmann::json& params);
// "library.buildPreviews".
Outcome build(Session& session, const nlohmann::json& params);
// The loupe job (a box of the photo's long side, at most `edge` for a standard build) and the
// 512-pixel grid thumbnail job, the larger box first; none for a photo the catalog lacks.
std::vector<RenderJob> jobs_for(Session& session, PhotoId photo, bool standard, std::uint64_t edge);
// 1 below 4 processors; else processors / 4, at most the photos and 4; at most 2 full size.
std::size_t worker_count(std::uint64_t processors, std::uint64_t total, bool full);
// Runs the photos on `workers` threads (the caller's one of them) until all are done or the
// build is cancelled, then marks the build finished.
void run_all(std::vector<std::vector<RenderJob>> work, const std::shared_ptr<PreviewBuild>& build,
             const TaskHandle& activity, std::size_t workers);
// The activity row's progress: done, limited to a known total.
void report_progress(TaskHandle& activity, std::uint64_t done, std::uint64_t total);
// Runs one photo's jobs in order, the later ones on the source the first one loaded; true
// when every render succeeded.
bool run_photo(std::vector<RenderJob> jobs);

// ---- smart previews ----

// Held while one photo's smart-preview file is examined and written, by every run.
std::mutex& smart_write();

struct SmartItem {
    PhotoId photo;
    std::filesystem::path path;  // the sharded path in the current folder
    std::optional<SourceRef> source;
    bool refresh = false;  // a stale file is made again (the photo renders with a fitted look)
};

struct SmartCounts {
    std::vector<std::pair<PhotoId, std::string>> failed;
    std::uint64_t built = 0;  // photos with a valid smart preview after the run
    std::uint64_t repaired = 0;
    std::uint64_t refreshed = 0;
    std::uint64_t stale_kept = 0;
    std::uint64_t removed = 0;
};

// Builds, repairs, refreshes or (discard) removes the items' files; an error only when the
// folder cannot be used at all, of the system's kind.
std::expected<SmartCounts, base::ErrorCause> smart_run(const std::filesystem::path& folder, bool test_writable,
                                                       bool discard, std::vector<SmartItem> items,
                                                       const std::shared_ptr<PreviewBuild>& build,
                                                       const std::optional<TaskHandle>& activity);

// "library.smartPreviews", "library.smartPreviewsLocation", "photo.smartPreview".
Outcome smart(Session& session, const nlohmann::json& params);
Outcome smart_location(Session& session, const nlohmann::json& params);
Outcome status(Session& session, const nlohmann::json& params);
// {available, bytes, count, custom, default, path}.
nlohmann::json location_json(const Session& session);
bool has_smart_preview(const Session& session, PhotoId photo);

// After a library on disk opens: remakes, on "bn-smart-look", the smart previews that an older
// camera look made, then marks the folder checked. None when there is nothing to check.
std::optional<std::jthread> refresh_stale_smart_previews(Session& session);

}  // namespace zorva::engine::cmd::previews
