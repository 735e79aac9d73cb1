#pragma once
// The session's builders of render and quick jobs, and the keys they compute. Use it for one
// call, `RenderJobs{session}.thumb(photo, size)`; what the jobs read (the catalog, the media
// cache, the decoded sources) lives in the session.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/document.h"
#include "zorva/engine/error.h"
#include "zorva/engine/render/job.h"
#include "zorva/preview/hash.h"

namespace zorva::pipeline {
struct PixelWindow;
enum class OutputKind : std::uint8_t;
namespace output {
enum class OutputSpace : std::uint8_t;
}
}  // namespace zorva::pipeline

namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine {

class Session;

namespace import {
struct ImportCandidate;
}

class RenderJobs {
public:
    using PhotoId = catalog::model::PhotoId;
    using DevelopSettings = develop::settings::DevelopSettings;

    explicit RenderJobs(Session& session) : session_(session) {}

    // The common builder: the photo's own settings (or its "before" settings), the source
    // level the size needs, the source, keys and facts; a thumbnail job also reads and fills
    // the memory cache. None for a missing photo. Updates the settings-hash memo.
    std::optional<RenderJob> build(PhotoId photo, std::uint64_t width, std::uint64_t height, bool before, bool cropped,
                                   bool thumb, std::uint64_t size);
    std::optional<RenderJob> render(PhotoId photo, std::uint64_t width, std::uint64_t height, bool before,
                                    bool cropped);
    // The source size that such a render (or a window of it) reads: the crop counts, and the
    // before settings' crop for `before`. None for a photo the catalog does not hold.
    std::optional<Level> source_level(PhotoId photo, std::uint64_t width, std::uint64_t height, bool before,
                                      bool cropped) const;
    // At the size's bucket, cropped, cached in memory.
    std::optional<RenderJob> thumb(PhotoId photo, std::uint64_t size);
    // The thumbnail of an import candidate, 64 to 512 pixels, from its file with the camera's
    // starting settings (what the probe cache knows of it filled in); `index` is its place in
    // the candidate list. None for a candidate that failed.
    std::optional<RenderJob> candidate_thumb(const import::ImportCandidate& candidate, std::uint64_t size,
                                             std::size_t index);
    // The given settings instead of the photo's.
    std::optional<RenderJob> preview(PhotoId photo, std::uint64_t width, std::uint64_t height, bool cropped,
                                     const DevelopSettings& settings);
    // Stored under the view key for the quick view; never reads it itself.
    std::optional<RenderJob> loupe(PhotoId photo, std::uint64_t width, std::uint64_t height, bool cropped);
    // One entry for the loupe of a photo at any size.
    preview::Hash128 view_key(const catalog::model::Photo& photo, bool cropped) const;
    // One window of the output; none when the spots it shows read too far.
    std::optional<RenderJob> region_of(PhotoId photo, std::uint64_t width, std::uint64_t height,
                                       const pipeline::PixelWindow& window, bool cropped, bool before);
    std::optional<RenderJob> region(PhotoId photo, std::uint64_t width, std::uint64_t height,
                                    const pipeline::PixelWindow& window, bool cropped);
    std::optional<RenderJob> region_before(PhotoId photo, std::uint64_t width, std::uint64_t height,
                                           const pipeline::PixelWindow& window, bool cropped);
    // A thumbnail of other settings (versions, profiles, presets): 16 to 512 pixels.
    std::optional<RenderJob> variant(PhotoId photo, const DevelopSettings& settings, std::uint64_t size);
    preview::Hash128 variant_key(const catalog::model::Photo& photo, const DevelopSettings& settings,
                                 std::uint64_t size) const;
    // The loupe's cached picture, else the embedded preview when it shows the photo as it
    // would render, else (cropped only) the thumbnail render.
    std::optional<QuickJob> quick_view(PhotoId photo, std::uint64_t size_hint, bool cropped);
    // The embedded preview in place of a thumbnail render, when it shows the photo as is.
    std::optional<QuickJob> quick_thumb(const RenderJob& job);
    // A raw at its camera defaults whose embedded preview can be read.
    bool embedded_thumb_is_final(const catalog::model::Photo& photo) const;
    // For export: the output space and kind folded in; with denoise on a raw, the denoised
    // picture (or why it cannot be had: not found, or a denoise that cannot run).
    std::expected<RenderJob, EngineError> for_export(PhotoId photo, std::uint64_t width, std::uint64_t height,
                                                     pipeline::output::OutputSpace space, pipeline::OutputKind kind);
    // A square tile around a face (normalised x0, y0, x1, y1 of the stored picture), 16 to
    // 512 pixels in steps of 16, cut from the embedded preview when that shows the photo.
    std::optional<RenderJob> face(PhotoId photo, const std::array<double, 4>& face, std::uint64_t size);

private:
    // The settings hash with the content of the LUT profile the settings name.
    std::uint64_t look_hash(std::uint64_t settings_hash, const DevelopSettings& settings) const;
    // A square, cropped, memory-cached job of other settings, keyed by the variant key.
    RenderJob cached_tile(const catalog::model::Photo& photo, DevelopSettings settings, std::uint64_t side,
                          Level level);

    Session& session_;
};

}  // namespace zorva::engine
