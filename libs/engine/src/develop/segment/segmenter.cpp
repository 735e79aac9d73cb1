// The segmenter's model check: a remote server, or a model folder that holds the model.

#include <fmt/format.h>

#include "zorva/engine/models.h"
#include "zorva/segment/model_dir.h"
#include "zorva/segment/remote.h"

namespace zorva::engine::segment {

std::expected<std::filesystem::path, EngineError> Segmenter::require_model() const {
    if (remote_endpoint()) return std::filesystem::path();
    if (!model_dir) return std::unexpected(EngineError(EngineError::Failed{"no folder is set for the SAM 3 model"}));
    if (zorva::segment::is_model_dir(*model_dir)) return *model_dir;
    return std::unexpected(EngineError(EngineError::NeedsModel{
        SEGMENTATION_MODEL_KIND,
        fmt::format("The SAM 3 model is not installed. Download it (about {:.1f} GB, {}) when Kelvara Zorva offers "
                    "it, with `segment.model.download {{\"acknowledged\": true}}`, or put model.safetensors, "
                    "vocab.json and merges.txt in {}.",
                    static_cast<double>(MODEL_DOWNLOAD_BYTES) / 1e9, MODEL_LICENSE, model_dir->string())}));
}

bool Segmenter::installed() const { return model_dir && zorva::segment::is_model_dir(*model_dir); }

std::optional<std::string> Segmenter::remote_endpoint() const { return zorva::segment::remote::configured(); }

}  // namespace zorva::engine::segment
