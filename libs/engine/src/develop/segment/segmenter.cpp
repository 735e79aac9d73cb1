// The segmenter: whether its model can be used, the model download, and what it reads of the
// AI-mask worker.

#include <fmt/format.h>

#include <cstdlib>

#include "zorva/engine/segment/worker.h"
#include "zorva/base/utf8_fault.h"
#include "zorva/engine/models.h"
#include "zorva/segment/fetch.h"
#include "zorva/segment/model_dir.h"
#include "zorva/segment/remote.h"

namespace zorva::engine::segment {

namespace {

// Failed rather than NeedsModel: without a folder a download would have nowhere to go.
EngineError no_folder() { return EngineError(EngineError::Failed{"no folder is set for the SAM 3 model"}); }

// done × 100 / total in whole percent, the product held at the largest value instead of wrapping.
std::uint64_t percent(std::uint64_t done, std::uint64_t total) {
    // A total of 0, as before the size is known, reads as 0 % instead of dividing by zero.
    // Otherwise the result is rounded down: 2 of 3 gives 200 / 3 = 66.
    if (total == 0) return 0;
    const std::uint64_t scaled = done > UINT64_MAX / 100 ? UINT64_MAX : done * 100;
    return scaled / total;
}

}  // namespace

// Both ends of the outcome channel live here; queued jobs take the sender along. The worker's
// thread is not started yet, that happens at the first submit.
Segmenter::Segmenter() : worker(std::make_unique<worker::Worker>()) {
    auto [sender, receiver] = preview::channel::make<worker::Outcome>();
    outcome_sender = std::move(sender);
    outcome_receiver = std::move(receiver);
}

Segmenter::Segmenter(Segmenter&&) noexcept = default;
Segmenter& Segmenter::operator=(Segmenter&&) noexcept = default;
Segmenter::~Segmenter() = default;

// The order of the checks matters. A remote endpoint needs no folder and yields an empty path; a
// complete folder is used even while a download is marked as running; only then does the message
// depend on whether a download is under way.
std::expected<std::filesystem::path, EngineError> Segmenter::require_model() const {
    if (remote_endpoint()) return std::filesystem::path();
    if (!model_dir) return std::unexpected(no_folder());
    if (zorva::segment::is_model_dir(*model_dir)) return *model_dir;
    if (download.shared->running.load())
        return std::unexpected(EngineError(EngineError::NeedsModel{
            SEGMENTATION_MODEL_KIND,
            fmt::format("The SAM 3 model is not installed yet: it is downloading ({} %).",
                        percent(download.shared->done.load(), download.shared->total.load()))}));
    return std::unexpected(EngineError(EngineError::NeedsModel{
        SEGMENTATION_MODEL_KIND,
        fmt::format("The SAM 3 model is not installed. Download it (about {:.1f} GB, {}) when Kelvara Zorva offers "
                    "it, with `segment.model.download {{\"acknowledged\": true}}`, or put model.safetensors, "
                    "vocab.json and merges.txt in {}.",
                    static_cast<double>(MODEL_DOWNLOAD_BYTES) / 1e9, MODEL_LICENSE, model_dir->string())}));
}

bool Segmenter::installed() const { return model_dir && zorva::segment::is_model_dir(*model_dir); }

std::optional<std::string> Segmenter::remote_endpoint() const { return zorva::segment::remote::configured(); }

// A moved-from segmenter has no worker, hence the null test here and in the two methods below.
bool Segmenter::busy() const { return worker && worker->busy(); }

bool Segmenter::analyzing() const { return worker && worker->analyzing(); }

bool Segmenter::detail_busy() const { return worker && worker->detail_running(); }

std::vector<std::string> Segmenter::mirrors() const {
    std::optional<std::string_view> listed;
    if (const char* value = std::getenv(zorva::segment::fetch::MIRRORS_VARIABLE);
        value && !base::first_invalid_utf8(value))
        listed = value;
    std::vector<std::string> builtin;
    if (const auto base = zorva::segment::fetch::PUBLISHED.mirror_base; !base.empty()) builtin.emplace_back(base);
    return fetch::mirrors(listed, mirrors_file, builtin);
}

// False means the model is already installed and nothing was started; otherwise the download's own
// answer is passed on. The installed check comes before the mirrors, so a missing mirror list is
// no error once the model is there.
std::expected<bool, EngineError> Segmenter::start_download(const Activity& activity) {
    if (!model_dir) return std::unexpected(no_folder());
    if (installed()) return false;
    std::vector<std::string> bases = mirrors();
    if (bases.empty())
        return std::unexpected(EngineError(EngineError::Failed{zorva::segment::fetch::no_mirrors_message()}));
    auto started = download.start(download_files, std::move(bases), *model_dir, download_options, activity, "SAM 3");
    if (!started) return std::unexpected(EngineError::from(std::move(started.error())));
    return *started;
}

// Only raises the flag and doesn't wait, so the download may still count as running after this
// returns true. With no download running the flag stays untouched.
bool Segmenter::cancel_download() {
    if (!download.shared->running.load()) return false;
    download.shared->cancel->store(true);
    return true;
}

}  // namespace zorva::engine::segment
