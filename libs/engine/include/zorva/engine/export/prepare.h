#pragma once
// Preparing an export batch on the session's thread, and each photo's own run on any
// thread. Preparation turns every photo into self-contained work (render jobs with the
// export metadata, or the path of its original file with its XMP packet) and a memory
// estimate; it fails as a whole on the first photo that cannot be prepared, before anything
// is written. A run renders and encodes, or reads and copies or converts, one photo.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/export/batch.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/files/look_memo.h"
#include "zorva/engine/render/job.h"
#include "zorva/meta/metadata.h"
#include "zorva/pipeline/request.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::export_ {

// A photo's renders and what the encoder reads.
struct RenderWork {
    RenderJob main;
    std::optional<RenderJob> hdr;  // the gain map's HDR render (HDR JPEG only)
    std::optional<meta::Metadata> metadata;
    ExportOptions options;  // hdr off when the photo has no HDR output
    bool without_denoise = false;  // Denoise is on, but the render has no denoised picture to use
    // Raised by the render's denoise step when the photo cannot be denoised.
    std::shared_ptr<const std::atomic<bool>> denoise_refused;
};

// The DNG mode of an "original" copy; "dng" carries its DngCompression.
inline constexpr std::uint8_t ORIGINAL_MODE = 255;

// A photo's original file, to be copied ("original") or converted ("dng").
struct SourceWork {
    std::string path;
    std::string xmp;  // the sidecar of "original", embedded by "dng"
    std::string file_name;
    std::shared_ptr<const files::FileReader> reader;  // none: read the file here
    bool reduce = false;  // a lossy DNG is reduced to long_edge
    std::uint32_t long_edge = 0;
    std::uint32_t width = 0;  // as recorded
    std::uint32_t height = 0;
    bool remove_location = false;
    std::uint8_t dng_mode = ORIGINAL_MODE;
    std::uint8_t quality = 90;
    // The library's kept starting colours: a DNG takes the file's fit from there.
    std::shared_ptr<files::LookMemo> looks;
};

// A failure keeps its kind: the source's or the render's, an encoder's as internal.
std::expected<Exported, base::ErrorCause> run_render(RenderWork work);
std::expected<Exported, base::ErrorCause> run_source(SourceWork work);

// The space and precision the main render is asked for: the space the encoder declares, so
// that nothing is converted after rendering.
struct RenderTarget {
    OutputSpace space;
    pipeline::OutputKind kind;
    friend bool operator==(const RenderTarget&, const RenderTarget&) = default;
};
RenderTarget render_target(const ExportOptions& options);

// The longest source side a job decodes at its level; none for full size.
std::optional<std::uint64_t> source_cap(Level level);
// 12 bytes per decoded source pixel plus 36 per output pixel, saturating.
std::uint64_t render_gate_bytes(std::uint32_t width, std::uint32_t height, std::optional<std::uint64_t> cap,
                                std::uint64_t out_w, std::uint64_t out_h);
// What an enlarging export may hold: the export gate's limit (`allowance`), or what the photo
// takes at its own size when that is more, and never more than the machine's memory.
struct EnlargeLimits {
    std::uint64_t native_gate_bytes = 0;
    std::uint64_t allowance = 0;
    std::optional<std::uint64_t> total_ram;
};
// The refusal of an enlarging export whose gate bytes are above its limits; an export at or
// below the photo's own size is never refused. `doing` and `work` name it in the message
// ("exporting", "an export").
std::optional<std::string> memory_refusal(std::uint64_t out_w, std::uint64_t out_h, std::uint64_t native_pixels,
                                          std::uint64_t gate_bytes, const EnlargeLimits& limits,
                                          std::string_view doing = "exporting", std::string_view work = "an export");

// One photo at 1-based `position` of its batch.
std::expected<PreparedExport, base::ErrorCause> prepare_guarded(Session& session, PhotoId id, const ExportOptions& options,
                                                           std::uint64_t position,
                                                           std::shared_ptr<const originals::OriginalGuard> guard);
// Every photo in the order of `ids`, or the first one's failure.
std::expected<std::vector<PreparedExport>, base::ErrorCause> prepare_batch(Session& session, std::span<const PhotoId> ids,
                                                                      const ExportOptions& options);

// Prepared and run at once, stopping at the first failure.
std::expected<nlohmann::json, base::ErrorCause> export_batch(Session& session, std::span<const PhotoId> ids,
                                                        const ExportOptions& options, const Destination& destination,
                                                        const OutputWriter& writer, const Placer::Exists& exists);

}  // namespace zorva::engine::export_
