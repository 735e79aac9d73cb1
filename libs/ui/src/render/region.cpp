/*
 * Decides how large the loupe's pictures are rendered and which part of a photo gets a window of
 * its own. DragScale measures a drag's renders through observe and lowers the scale when they are
 * slow, remembering slow keys for later drags. That scale can be fed to plan, which chooses
 * between the whole photo and a region and gives the render size. window_for then turns the
 * visible rectangle into a window aligned to 256 px steps, and the cap functions bound the sides.
 */
#include "zorva/ui/render/region.h"

#include <algorithm>
#include <cmath>

#include "zorva/engine/files/media.h"
#include "zorva/ui/state/settings.h"

namespace zorva::ui::region {

// No key ends the drag, the same key continues it, and a different key ends one and starts the
// next. While the key stays the same, the value changes only when observe lowers it.
std::optional<float> DragScale::scale(const std::optional<DragKey>& next, bool gpu_renders,
                                      std::optional<std::uint64_t> token) {
    if (!next) {
        finish();
        return std::nullopt;
    }
    if (key == next) return value;
    finish();
    key = next;
    value = gpu_renders && !slow_keys.contains(*next) ? 1.0f : SLOW;
    // The picture shown now was rendered before the drag: never one of its samples.
    last_token = token;
    return value;
}

// A sample needs two calls: a new token stores its render time, and the next call adds its own
// frame time. A 20 ms render followed by a 15 ms frame gives 35. Nothing is measured outside a
// drag or at reduced scale.
void DragScale::observe(std::uint64_t token, double render_ms, std::optional<double> frame_ms) {
    if (!key || value < 1.0f) {
        pending.reset();
        return;
    }
    if (const auto p = std::exchange(pending, std::nullopt)) {
        if (samples.size() < MAX_SAMPLES) {
            const double frame = frame_ms && std::isfinite(*frame_ms) && *frame_ms >= 0 ? *frame_ms : 0.0;
            samples.push_back(*p + frame);
        }
        // The first sample is ignored, so four leave three to judge: 80, 30, 35, 40 has the median
        // 35, above 32, and the drag drops to the slow scale.
        if (samples.size() >= 4) {
            if (const auto m = median_after_first(samples); m && *m > 32.0) {
                value = SLOW;
                return;
            }
        }
    }
    if (last_token != token) {
        last_token = token;
        if (std::isfinite(render_ms) && render_ms >= 0) pending = render_ms;
    }
}

void DragScale::finish() {
    if (const auto k = std::exchange(key, std::nullopt)) {
        // Stricter than the limit within a drag: a median of 20 leaves the running drag at full
        // scale, but the next one with this key starts slow.
        if (const auto m = median_after_first(samples); m && *m > 16.0) {
            if (slow_keys.size() >= MAX_SLOW_KEYS) slow_keys.clear();
            slow_keys.insert(*k);
        }
    }
    samples.clear();
    pending.reset();
    last_token.reset();
}

std::optional<double> median_after_first(std::span<const double> samples) {
    if (samples.size() < 2) return std::nullopt;
    std::vector<double> rest(samples.begin() + 1, samples.end());
    // A total order even for NaN, which plain < would not give the sort.
    std::sort(rest.begin(), rest.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
    // Index (n − 1) / 2 of the n − 1 kept samples, n counting the first: the upper middle one.
    return rest[rest.size() / 2];
}

namespace {

constexpr std::int64_t STEP = 256;

// Division truncates towards zero, so both helpers need values of zero or more; axis clamps before
// it calls them.
std::int64_t down(std::int64_t v) { return v / STEP * STEP; }
std::int64_t up(std::int64_t v) { return (v + STEP - 1) / STEP * STEP; }

// One axis: [start, end) around lo … hi within 0 … size.
std::optional<std::pair<std::uint64_t, std::uint64_t>> axis(double a, double b, std::uint64_t size, std::int64_t margin,
                                                            std::uint64_t largest) {
    const double lo = std::max(a, 0.0), hi = std::min(b, static_cast<double>(size));
    if (hi <= lo) return std::nullopt;
    const auto n = static_cast<std::int64_t>(size);
    std::int64_t start = down(std::max(static_cast<std::int64_t>(std::floor(lo)) - margin, std::int64_t{0}));
    std::int64_t end = std::min(up(static_cast<std::int64_t>(std::ceil(hi)) + margin), n);
    // Too long with its margins, the window is centred on the visible part instead. For 1000 …
    // 2000 of 6000 with margin 512, 256 … 2560 exceeds a limit of 2048 and becomes 256 … 2304.
    if (static_cast<std::uint64_t>(end - start) > largest) {
        const double centre = (lo + hi) / 2 - static_cast<double>(largest) / 2;
        start = down(static_cast<std::int64_t>(std::max(centre, 0.0)));
        end = std::min(start + static_cast<std::int64_t>(largest), n);
    }
    return std::pair{static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end)};
}

}  // namespace

std::optional<Window> window_for(std::uint64_t width, std::uint64_t height, const Visible& v, std::uint64_t largest) {
    if (width == 0 || height == 0) return std::nullopt;
    if (!std::isfinite(v.x0) || !std::isfinite(v.y0) || !std::isfinite(v.x1) || !std::isfinite(v.y1)) return std::nullopt;
    const auto spread = static_cast<std::int64_t>(std::min(static_cast<double>(std::max(width, height)) * 0.045, 3072.0));
    // The margin is 4.5 % of the longer side, rounded up to whole steps: 6000 px gives 270, so
    // 512.
    const std::int64_t margin = STEP * std::max<std::int64_t>((spread + STEP - 1) / STEP, 1);
    // Keeps the later casts to signed integers and doubles exact.
    largest = std::min<std::uint64_t>(largest, std::uint64_t{1} << 40);
    const auto x = axis(v.x0, v.x1, width, margin, largest);
    const auto y = axis(v.y0, v.y1, height, margin, largest);
    if (!x || !y) return std::nullopt;
    return Window{x->first, y->first, x->second - x->first, y->second - y->first};
}

std::uint64_t texture_cap(std::uint32_t preview_limit) {
    // Zero means no limit set, so it is handled before the clamp, which would turn it into the
    // smallest side.
    return preview_limit == 0 ? 8192 : std::clamp<std::uint64_t>(preview_limit, MIN_TEXTURE_SIDE, 8192);
}

std::uint64_t window_cap(std::uint64_t max_texture) {
    const auto steps = static_cast<std::uint64_t>(STEP);
    // Whole steps only: 5000 gives 4864.
    return std::min<std::uint64_t>(6144, std::max<std::uint64_t>(steps, max_texture / steps * steps));
}

std::uint64_t region_cap(std::uint32_t preview_limit) {
    return preview_limit == 0 ? engine::MediaCache::PREVIEW_SIDE : preview_limit;
}

Plan plan(const state::AppSettings& settings, const PlanInputs& in) {
    const std::uint32_t limit = settings.preview_limit;
    const std::uint64_t t = std::clamp<std::uint64_t>(in.max_texture, MIN_TEXTURE_SIDE, texture_cap(limit));
    const std::uint64_t s_long = std::max<std::uint64_t>(in.source_long, 8);
    const double canvas = std::isfinite(in.canvas_long) ? std::max(in.canvas_long, 8.0) : 8.0;
    const double displayed = std::isfinite(in.displayed_long) ? std::max(in.displayed_long, 8.0) : canvas;
    const double s = in.drag_scale && std::isfinite(*in.drag_scale) ? std::clamp(*in.drag_scale, 0.1f, 1.0f) : 1.0;

    const auto size = [&](double x, bool capped) {
        // NaN passes through a clamp, and casting it to an integer is undefined.
        const double c = std::isnan(x) ? 8.0 : std::clamp(x, 8.0, static_cast<double>(t));
        const auto truncated = static_cast<std::uint64_t>(c);
        const std::uint64_t rounded = (truncated + 63) / 64 * 64;
        // Source and texture limits come after the rounding, so 1000 gives 1024, but only 1010
        // from a source of 1010 px.
        std::uint64_t out = std::min({s_long, rounded, t});
        if (capped) out = std::min(out, region_cap(limit));
        return out;
    };
    const auto full = std::min<std::uint64_t>({s_long, static_cast<std::uint64_t>(std::clamp(displayed, 8.0, 65536.0)), 65536});
    const double m = std::min(displayed, canvas);
    if (!in.region_allowed) {
        const std::uint64_t render = in.drag_scale ? size(m * s, false) : size(displayed, false);
        return {PlanKind::WholePhoto, full, render};
    }
    // Sized without the drag scale, so starting a drag doesn't switch between whole photo and
    // region.
    const std::uint64_t view = size(m, true);
    // A whole picture will do when it reaches four fifths of the displayed size: 2048 serves 2400,
    // but not 4000.
    if (static_cast<double>(view) * 1.25 >= static_cast<double>(full) || (displayed <= 1.05 * canvas && limit != 0))
        return {PlanKind::WholePhoto, full, size(m * s, true)};
    const double f = in.drag_scale ? std::min(s, 0.6) : 1.0;
    return {PlanKind::Region, full, size(m * f, true)};
}

}  // namespace zorva::ui::region
