#pragma once
// Where the session's machine-learning features find their models: the parts of the
// segmenter and of the denoise state that the session's set-up writes, and the segmenter's
// check that its model can be used.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/engine/denoise/state.h"
#include "zorva/engine/error.h"

namespace zorva::engine::segment {

// What the SAM 3 model download is, as the user is told before agreeing to it.
inline constexpr std::uint64_t MODEL_DOWNLOAD_BYTES = 3439938512;
inline constexpr std::string_view MODEL_LICENSE = "SAM License (Meta)";
// The kind of model a NeedsModel error names when the segmentation model is missing.
inline constexpr std::uint8_t SEGMENTATION_MODEL_KIND = 1;

struct Segmenter {
    std::optional<std::filesystem::path> model_dir;
    std::optional<std::filesystem::path> mirrors_file;
    // AI mask work is queued to the worker and collected by polling instead of waited for.
    // Off until a worker runs beside the window.
    bool background = false;

    // The folder the model is used from (empty when a remote server does the work), or why
    // the model cannot be used: "no folder is set for the SAM 3 model" (Failed), or the
    // not-installed text offering the download (NeedsModel of the segmentation model).
    std::expected<std::filesystem::path, EngineError> require_model() const;
    // A model folder is set and holds the model.
    bool installed() const;
    // The remote segmentation server's address, when one is configured.
    std::optional<std::string> remote_endpoint() const;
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
