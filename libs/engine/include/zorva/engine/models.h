#pragma once
// Where the session's machine-learning features find their models: the parts of the
// segmenter and of the denoise state that the session's set-up writes, and the segmenter's
// check that its model can be used.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/denoise/state.h"
#include "zorva/engine/error.h"
#include "zorva/engine/segment/download.h"
#include "zorva/geom/point.h"
#include "zorva/preview/channel.h"

namespace zorva::engine::segment {

namespace worker {
class Worker;
struct Outcome;
}  // namespace worker

// What the SAM 3 model download is, as the user is told before agreeing to it.
inline constexpr std::uint64_t MODEL_DOWNLOAD_BYTES = 3439938512;
inline constexpr std::string_view MODEL_LICENSE = "SAM License (Meta)";
inline constexpr std::string_view MODEL_LICENSE_URL = "https://github.com/facebookresearch/sam3/blob/main/LICENSE";
// The kind of model a NeedsModel error names when the segmentation model is missing.
inline constexpr std::uint8_t SEGMENTATION_MODEL_KIND = 1;

// The last click request queued for an object component: only its outcome is applied.
struct PendingClicks {
    std::vector<geom::Point> include;
    std::vector<geom::Point> exclude;
    catalog::model::PhotoId photo;
    std::size_t component = 0;
    std::uint32_t mask = 0;
    friend bool operator==(const PendingClicks&, const PendingClicks&) = default;
};

struct Segmenter {
    Segmenter();
    Segmenter(Segmenter&&) noexcept;
    Segmenter& operator=(Segmenter&&) noexcept;
    Segmenter(const Segmenter&) = delete;
    Segmenter& operator=(const Segmenter&) = delete;
    ~Segmenter();

    // Queued jobs answer here; each carries a clone of the sender.
    preview::channel::Sender<worker::Outcome> outcome_sender;
    preview::channel::Receiver<worker::Outcome> outcome_receiver;
    std::unique_ptr<worker::Worker> worker;
    std::optional<std::filesystem::path> model_dir;
    std::optional<std::filesystem::path> mirrors_file;
    std::optional<PendingClicks> pending_clicks;
    download::Downloader download;
    // AI mask work is queued to the worker and collected by polling instead of waited for.
    // Off until a worker runs beside the window.
    bool background = false;
    // How long a waiting request waits for the worker's answer.
    std::chrono::nanoseconds reply_wait = std::chrono::seconds(900);
    // What start_download fetches and how: the model's files and limits (tests give small
    // files and their own trust anchors).
    std::vector<fetch::FileSpec> download_files = download::model_files();
    fetch::Options download_options = download::model_options();

    // The folder the model is used from (empty when a remote server does the work), or why
    // the model cannot be used: "no folder is set for the SAM 3 model" (Failed), or, as a
    // NeedsModel of the segmentation model, the download's progress while it runs, else the
    // not-installed text offering the download.
    std::expected<std::filesystem::path, EngineError> require_model() const;
    // A model folder is set and holds the model.
    bool installed() const;
    // The remote segmentation server's address, when one is configured.
    std::optional<std::string> remote_endpoint() const;

    // Read from the worker's shared record; false once its thread has ended.
    bool busy() const;
    bool analyzing() const;
    bool detail_busy() const;

    // The download's base addresses: ZORVA_SAM3_MIRRORS, the mirror list file, the built-in ones.
    std::vector<std::string> mirrors() const;
    // True: the download started; false: the model is installed or a download runs already.
    // Errors: no model folder, no mirror (the no-mirrors text), the thread not started.
    std::expected<bool, EngineError> start_download(const Activity& activity);
    // True when a download was running; its cancel flag is now raised.
    bool cancel_download();
    DownloadStatus download_status() const { return download.status(); }
};

}  // namespace zorva::engine::segment

namespace zorva::engine::denoise {

// Where a photo stands with AI Denoise.
struct PhotoState {
    enum class Kind : std::uint8_t {
        notApplicable,  // no such photo, not a raw file, or otherwise not eligible
        noModel,        // no model is active, once the installed models were looked for
        ready,
        queued,
        running,
        failed,
        idle,  // also before the installed models were looked for
    };
    Kind kind = Kind::idle;
    std::uint64_t ahead = 0;            // queued: photos before it
    std::uint64_t done = 0, total = 0;  // running
    std::string reason;                 // failed: why
    bool unsupported = false;           // failed: asking again will not help
    friend bool operator==(const PhotoState&, const PhotoState&) = default;
};

}  // namespace zorva::engine::denoise
