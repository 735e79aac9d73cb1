// The segmentation commands outside any mask: the photo's encoding ahead of the
// first click, and the SAM 3 model's state, download and cancel.

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/models.h"
#include "zorva/engine/segment/requests.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace sg = zorva::engine::segment;

// These commands act on the session's one segmenter and leave the develop document alone.
// segment_prepare asks for work on the active photo, model_status reports a snapshot without
// starting anything, and the download pair starts or cancels the fetch. Starting a download needs
// an explicit acknowledgement, which is checked before the segmenter is asked.
constexpr std::string_view PREPARE = "segment.prepare";
constexpr std::string_view DOWNLOAD = "segment.model.download";

// Writes an absent value as JSON null, so the key is present in the reply either way.
template <class T>
Json json_or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Read from the worker's record, so false once its thread has ended.
bool worker_holds_model(const sg::Segmenter& segmenter) {
    // The order matters: each test guards the next, from the worker's existence to its shared
    // record, and `loaded` is read only once both are there. It is atomic because the worker's
    // thread may change it during the read.
    return segmenter.worker && !segmenter.worker->finished() && segmenter.worker->shared() &&
           segmenter.worker->shared()->loaded.load();
}

}  // namespace

Outcome segment_prepare(Session& s, const Json&) {
    const auto photo = s.active();
    if (!photo) return std::unexpected(bad(PREPARE, "no active photo"));
    // The model is required before the request is made, so a missing one is reported as the
    // segmenter's own error.
    if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
    if (auto prepared = sg::Requests{s}.segment_prepare(*photo); !prepared)
        return std::unexpected(std::move(prepared.error()));
    return Json{{"busy", s.segmenter.busy()}};
}

Outcome model_status(Session& s, const Json&) {
    const auto& seg = s.segmenter;
    return Json{{"available", true},
                {"installed", seg.installed()},
                {"dir", seg.model_dir ? Json(seg.model_dir->string()) : Json(nullptr)},
                {"remote", json_or_null(seg.remote_endpoint())},
                {"loaded", worker_holds_model(seg)},
                {"busy", seg.busy()},
                {"analyzing", seg.analyzing()},
                {"sizeBytes", sg::MODEL_DOWNLOAD_BYTES},
                {"license", sg::MODEL_LICENSE},
                {"licenseUrl", sg::MODEL_LICENSE_URL},
                {"mirrors", seg.mirrors()},
                {"download", json::to_value(seg.download_status())}};
}

Outcome model_download(Session& s, const Json& params) {
    const auto* acknowledged = param(params, "acknowledged");
    // Only a JSON `true` counts as agreement; a missing value, 1 or "true" gets the refusal, which
    // states the size and the licence. The size is shown in decimal gigabytes with one digit, so
    // 2,340,000,000 bytes would read 2.3 GB.
    if (!acknowledged || !acknowledged->is_boolean() || !acknowledged->get<bool>())
        return std::unexpected(bad(DOWNLOAD, fmt::format("the SAM 3 model is a {:.1f} GB download under Meta's "
                                                         "{} ({}): pass `acknowledged: "
                                                         "true` once the user has agreed to download it",
                                                         static_cast<double>(sg::MODEL_DOWNLOAD_BYTES) / 1e9,
                                                         sg::MODEL_LICENSE, sg::MODEL_LICENSE_URL)));
    const auto started = s.segmenter.start_download(s.activity);
    if (!started) return std::unexpected(std::move(started.error()));
    // `installed` and `downloading` are read after the start, so they describe the state this call
    // left behind.
    return Json{{"started", *started},
                {"installed", s.segmenter.installed()},
                {"downloading", s.segmenter.download_status().running}};
}

Outcome model_cancel(Session& s, const Json&) { return Json{{"cancelled", s.segmenter.cancel_download()}}; }

}  // namespace zorva::engine::cmd::masks
