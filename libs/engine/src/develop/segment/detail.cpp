// The detail pass: the region of the photo that a learned mask covers, with a margin, rendered
// alone and segmented again with the component's own prompt; the result becomes the
// component's one detail grid.

#include <algorithm>
#include <cmath>

#include "zorva/engine/develop/edits.h"
#include "zorva/engine/segment/requests.h"
#include "zorva/engine/session.h"

namespace zorva::engine::segment {

namespace {

namespace ds = develop::settings;
namespace zw = worker;

// A mask covering more of the photo than this gains nothing from a closer look.
constexpr double LARGEST_BOX = 0.4;
// A region covering this much is the photo again.
constexpr double LARGEST_REGION = 0.8;
// A fraction of the photo's longer side, as detail_region multiplies it by the larger of the
// aspect and 1.
constexpr double SMALLEST_SIDE = 0.12;
// For an object, the included and excluded points count together against this.
constexpr std::size_t MOST_POINTS = 64;

// What to run again on the region; none for shapes that are not refined.
std::optional<Prompt> prompt_of(const ds::MaskShape& shape) {
    // An object needs a mask and at least one included point; excluded points alone give nothing
    // to look for.
    if (const auto* object = std::get_if<ds::ObjectShape>(&shape.value)) {
        if (!object->seg || object->hint.empty() || object->hint.size() + object->exclude.size() > MOST_POINTS)
            return std::nullopt;
        return Prompt{clicks_of(object->hint, object->exclude)};
    }
    const ds::SubjectShape* subject = std::get_if<ds::SubjectShape>(&shape.value);
    // A background is a separate alternative in the variant, so it needs its own get_if, but its
    // pointer converts to SubjectShape and both kinds share the code below.
    if (!subject) subject = std::get_if<ds::BackgroundShape>(&shape.value);
    if (subject) {
        if (!subject->seg || subject->hint.size() > MOST_POINTS) return std::nullopt;
        // Without points the subject is searched for by the fixed text, and with points by clicks
        // on them.
        if (subject->hint.empty()) return Prompt{std::string(worker::SUBJECT_TEXT)};
        return Prompt{clicks_of(subject->hint, {})};
    }
    if (const auto* prompt = std::get_if<ds::PromptShape>(&shape.value)) {
        if (!prompt->seg) return std::nullopt;
        return Prompt{prompt->text};
    }
    return std::nullopt;
}

// Call this only for a shape that prompt_of accepted. It dereferences the mask unchecked, and
// std::get throws for any other kind of shape.
const SegMask& seg_of(const ds::MaskShape& shape) {
    if (const auto* object = std::get_if<ds::ObjectShape>(&shape.value)) return *object->seg;
    if (const auto* prompt = std::get_if<ds::PromptShape>(&shape.value)) return *prompt->seg;
    if (const auto* background = std::get_if<ds::BackgroundShape>(&shape.value)) return *background->seg;
    return *std::get<ds::SubjectShape>(shape.value).seg;
}

}  // namespace

// Boxes the cells with a positive logit, maps the box to photo fractions, adds a margin and fits
// the result inside the photo. The aspect is width over height. Empty means that a second pass is
// not worthwhile or the mask cannot be read.
std::optional<geom::Rect> detail_region(const SegMask& seg, double aspect) {
    const auto logits = seg.logits();
    // A mask without a rectangle spans the whole photo.
    const auto rect = seg.rect ? seg.bounds() : std::optional(geom::Rect{0, 0, 1, 1});
    if (!logits || !rect) return std::nullopt;
    const std::size_t side = seg.side;
    // The minimums start past the last cell and the maximums at 0, so the first positive cell sets
    // them all.
    std::size_t cmin = side, cmax = 0, rmin = side, rmax = 0;
    bool any = false;
    for (std::size_t i = 0; i < logits->size(); ++i) {
        // Written as a negated comparison so that a NaN logit is skipped as well.
        if (!((*logits)[i] > 0.0f)) continue;
        any = true;
        cmin = std::min(cmin, i % side);
        cmax = std::max(cmax, i % side);
        rmin = std::min(rmin, i / side);
        rmax = std::max(rmax, i / side);
    }
    if (!any) return std::nullopt;
    const double n = static_cast<double>(side);
    const double bx0 = rect->x0 + (rect->x1 - rect->x0) * static_cast<double>(cmin) / n;
    // The +1 takes in the far edge of the last cell: with side 4, columns 1 to 2 span 0.25 to 0.75
    // of the rectangle.
    const double bx1 = rect->x0 + (rect->x1 - rect->x0) * static_cast<double>(cmax + 1) / n;
    const double by0 = rect->y0 + (rect->y1 - rect->y0) * static_cast<double>(rmin) / n;
    const double by1 = rect->y0 + (rect->y1 - rect->y0) * static_cast<double>(rmax + 1) / n;
    const double w = bx1 - bx0, h = by1 - by0;
    if (w * h > LARGEST_BOX) return std::nullopt;

    // In units of the photo's height.
    const double a = std::isfinite(aspect) ? std::clamp(aspect, 0.1, 10.0) : 1.0;
    // The margin is a quarter of the longer box side at each edge. With aspect 1.5 and a box of
    // 0.2 by 0.2, the sides are 0.3 and 0.2 in height units, m is 0.3, and the region becomes 0.45
    // by 0.35.
    const double m = std::max(a * w, h);
    double width = a * w + m / 2, height = h + m / 2;
    const double smallest = SMALLEST_SIDE * std::max(a, 1.0);
    width = std::max(width, smallest);
    height = std::max(height, smallest);
    // Keeps a thin mask from giving a sliver: each side is raised to at least half the other, then
    // capped at the photo's own extent, which has the last word.
    width = std::min(std::max(width, height / 2), a);
    height = std::min(std::max(height, width / 2), 1.0);
    // Near an edge the region slides inward instead of shrinking. The inner max keeps the upper
    // bound from falling below 0, which std::clamp does not allow.
    const double left = std::clamp(a * (bx0 + bx1) / 2 - width / 2, 0.0, std::max(a - width, 0.0));
    const double top = std::clamp((by0 + by1) / 2 - height / 2, 0.0, std::max(1 - height, 0.0));
    const geom::Rect region{left / a, top, (left + width) / a, top + height};
    if ((region.x1 - region.x0) * (region.y1 - region.y0) >= LARGEST_REGION) return std::nullopt;
    return region;
}

// Errors are for a missing model, photo or mask. False means there was nothing to do, and true
// that the pass was queued or has already run, not that the mask changed.
std::expected<bool, EngineError> Requests::segment_detail(PhotoId id, std::uint32_t mask, std::size_t index) {
    if (auto model = session_.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
    const catalog::model::Photo* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(EngineError(EngineError::Message{"no such photo"}));
    const ds::Mask* found = nullptr;
    for (const auto& m : photo->develop->masks)
        if (m.id == mask) found = &m;
    if (!found) return std::unexpected(EngineError(EngineError::Message{"no such mask"}));
    // A component past the end has nothing to refine.
    if (index >= found->components.size()) return false;
    const ds::MaskComponent* component = &found->components[index];

    auto prompt = prompt_of(component->shape);
    if (!prompt) return false;
    // A size of 0 is read as 1, so neither aspect below divides by zero.
    const double w = std::max<double>(photo->width, 1), h = std::max<double>(photo->height, 1);
    // For orientation values above 3 the sides trade places: 6000 by 4000 gives an aspect of 0.667
    // instead of 1.5.
    const bool turned = static_cast<std::uint8_t>(photo->develop->orientation) > 3;
    const auto region = detail_region(seg_of(component->shape), turned ? h / w : w / h);
    if (!region) return false;

    // Keeps a copy of the shape without its detail, which apply_detail later compares with the
    // current one to notice edits made in the meantime.
    Tag::DetailComponent target{strip_detail(component->shape), id, mask, index};
    zw::Kind kind{zw::Kind::DetailPass{std::move(*prompt)}};
    if (session_.segmenter.background) {
        // One detail pass at a time: a request made while another is under way is declined, not
        // queued.
        if (session_.segmenter.detail_busy()) return false;
        auto queued = segment_queue(id, std::move(kind), {std::move(target)}, region);
        if (!queued) return std::unexpected(std::move(queued.error()));
        return true;
    }
    auto outcome = segment_wait_outcome(id, std::move(kind), region);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    // apply_detail reports problems to the log, so nothing the caller needs is lost with this.
    Polled ignored;
    apply_detail(target, std::move(outcome->result), ignored);
    return true;
}

}  // namespace zorva::engine::segment
