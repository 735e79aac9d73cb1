#pragma once
// AI-mask requests made on the session: each becomes one job for the "sam3" worker, either
// waited for (at most the segmenter's reply wait) or queued and applied later by a poll, which
// writes every result as an ordinary undoable edit. Use it for one call on the UI thread,
// `Requests{session}.segment_clicks(photo, clicks)`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/mask_shape.h"
#include "zorva/develop/segmask.h"
#include "zorva/engine/error.h"
#include "zorva/engine/render/decoded_source.h"
#include "zorva/engine/segment/worker.h"
#include "zorva/geom/point.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::segment {

using catalog::model::PhotoId;
using develop::segmask::SegMask;

// What one poll applied.
struct Polled {
    // For the user, in the order the outcomes were applied.
    std::vector<std::string> errors;
    // The mask to select now; the last one set wins.
    std::optional<std::uint32_t> mask;
    // The photo of the last learned mask (not a detail pass) stored in this poll: the one to
    // refine next.
    std::optional<PhotoId> detail;
    // Some photo's settings changed: repaint.
    bool changed = false;
};

// A subject found: its mask and the points it was found from.
struct Subject {
    SegMask mask;
    std::vector<Point> points;
};

// The include points as include clicks, then the exclude points, order kept.
std::vector<Click> clicks_of(const std::vector<Point>& include, const std::vector<Point>& exclude);
// Subject hints as a job: one include click per hint, or the subject search without any.
worker::Kind subject_kind(const std::vector<Point>& hints);
// The key of a photo's encoded image: its settings without masks, its id and its identity
// text folded together.
std::uint64_t image_key(std::uint64_t settings_hash, PhotoId photo, std::string_view identity);
// The source a region of the photo is rendered from at 1008 pixels.
Level region_level(const geom::Rect& region);
// The part of the photo worth refining a mask of this grid on, photo width over height
// `aspect`; none when the mask is empty, already large, or the region would be nearly all.
std::optional<geom::Rect> detail_region(const SegMask& seg, double aspect);
// The shape with no detail grids (shapes without them unchanged).
develop::settings::MaskShape strip_detail(develop::settings::MaskShape shape);

class Requests {
public:
    explicit Requests(Session& session) : session_(session) {}

    // ---- waited for ----
    std::expected<Subject, EngineError> segment_subject(PhotoId photo, const std::vector<Point>& hints);
    std::expected<SegMask, EngineError> segment_clicks(PhotoId photo, const std::vector<Click>& clicks);
    // None: nothing matched.
    std::expected<std::optional<SegMask>, EngineError> segment_text(PhotoId photo, std::string_view text);
    // Encodes the photo; queued instead in background mode.
    std::expected<void, EngineError> segment_prepare(PhotoId photo);

    // ---- queued; the poll applies them ----
    std::expected<void, EngineError> segment_subject_later(PhotoId photo, std::uint32_t mask, std::size_t component,
                                                           const std::vector<Point>& hints);
    std::expected<void, EngineError> segment_clicks_later(PhotoId photo, std::uint32_t mask, std::size_t component,
                                                          const std::vector<Point>& include,
                                                          const std::vector<Point>& exclude);
    std::expected<void, EngineError> segment_text_later(PhotoId photo, bool as_component, std::uint32_t mask,
                                                        std::string_view op, std::optional<std::string> name,
                                                        std::string_view text);

    // True when a detail pass ran or was queued; false when the component cannot or need not
    // be refined, or (background mode) a pass runs already.
    std::expected<bool, EngineError> segment_detail(PhotoId photo, std::uint32_t mask, std::size_t component);

    // Applies every outcome that has arrived, without waiting.
    Polled segment_poll();
    void apply_outcome(worker::Outcome outcome, Polled& polled);

    // ---- building blocks ----
    std::expected<worker::Job, EngineError> segment_job(PhotoId photo, worker::Kind kind, Tag tag,
                                                        preview::channel::Sender<worker::Outcome> reply,
                                                        std::optional<geom::Rect> region = std::nullopt);
    std::expected<void, EngineError> segment_queue(PhotoId photo, worker::Kind kind, Tag tag,
                                                   std::optional<geom::Rect> region = std::nullopt);
    std::expected<worker::Outcome, EngineError> segment_wait_outcome(PhotoId photo, worker::Kind kind,
                                                                     std::optional<geom::Rect> region = std::nullopt);

private:
    void apply_object(const Tag::ObjectClicks& target, worker::Result result, Polled& polled);
    void apply_subject(const Tag::SubjectComponent& target, const worker::Outcome& outcome, Polled& polled);
    void apply_described(const Tag::Described& target, worker::Result result, Polled& polled);
    void apply_detail(const Tag::DetailComponent& target, worker::Result result, Polled& polled);

    Session& session_;
};

}  // namespace zorva::engine::segment
