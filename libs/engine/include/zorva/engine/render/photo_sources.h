#pragma once
// The photos' decoded sources as the session loads, renders and keeps them, and what a loaded
// source teaches the library (the as-shot white, the file's damage). Use it for one call,
// `PhotoSources{session}.source_now(photo, level)`; the facts alone, on a const session:
// `SourceFacts{session}.source_info(photo)`. The cache itself lives in the open library.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/render/decoded_source.h"

namespace zorva::pipeline {
struct Rendered;
}

namespace zorva::engine {

class Session;
struct SizedRender;
struct RenderResult;

class PhotoSources {
public:
    using PhotoId = catalog::model::PhotoId;

    explicit PhotoSources(Session& session) : session_(session) {}

    // The photo's linear working-space picture at that level, loaded now on this thread
    // (from the media cache when it holds it) and then cached, learning a raw's as-shot
    // white; "no such photo" (not found), or the loader's failure with its kind.
    std::expected<std::shared_ptr<const raster::RgbImage>, base::ErrorCause> source_now(PhotoId photo, Level level);
    // The job of render_now, or why it may not run: no such photo (not found), or an
    // enlargement whose memory is more than an export may use (too large, the refusal of
    // export_::memory_refusal).
    std::expected<SizedRender, base::ErrorCause> sized_render(PhotoId photo, std::uint64_t width, std::uint64_t height);
    // On the calling thread, under the export gate; what was loaded is kept (source_now: above).
    // A failure keeps the render's kind.
    std::expected<pipeline::Rendered, base::ErrorCause> render_now(PhotoId photo, std::uint64_t width,
                                                                   std::uint64_t height);
    // Takes the result's decoded source into the media cache, unless the photo's file
    // changed since the job was built; learns a raw's as-shot white.
    void accept(RenderResult& result);
    // The photo whose full-size sources are kept outside the cache budget (the loupe's);
    // the budget is enforced again when it changes.
    void set_on_screen(std::optional<PhotoId> photo);
    // Records the white a raw's file reports, once, without an undo step.
    void learn_as_shot_wb(PhotoId photo, const pipeline::SourceInfo& info);
    // What a loaded source tells of its photo: the as-shot white, the file's damage.
    void learn_source(PhotoId photo, const pipeline::SourceInfo& info);

private:
    // Caches a decoded source of the open library's, within the cache budget.
    void keep_source(PhotoId photo, Level level, DecodedSource source);

    Session& session_;
};

class SourceFacts {
public:
    using PhotoId = catalog::model::PhotoId;

    explicit SourceFacts(const Session& session) : session_(session) {}

    // What is known of the photo's source: the facts its catalog record gives (no photo: a
    // rendered picture's), under those of a cached decoded source.
    pipeline::SourceInfo source_info(PhotoId photo) const;
    // Why the photo's file decoded only in part when its picture was last loaded (for the
    // views to say so); none when it decoded whole or has not been loaded since start.
    std::optional<std::string> damage_of(PhotoId photo) const;

private:
    const Session& session_;
};

}  // namespace zorva::engine
