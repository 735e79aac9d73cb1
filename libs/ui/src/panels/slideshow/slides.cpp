// The slides a show asks the render bridge for, their sizes, and how a frame's pictures are
// laid over each other while they fade.

#include "zorva/ui/panels/slideshow/slideshow.h"

#include <algorithm>
#include <cmath>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/title_compose.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/detail/requests.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/slideshow/slide_jobs.h"

namespace zorva::ui::panels::slideshow {

namespace {

using engine::slideshow::Title;
using catalog::model::PhotoId;
using render::Slot;

constexpr std::uint64_t MIN_SCREEN = 16;
// Stands in for the renderer's limit where it reports none, and is the upper bound where it
// reports more.
constexpr std::uint64_t MAX_SIDE = 8192;

// Takes finite values from zero up. 1000.2 becomes 1001 and then 1024, while 1024 stays; nearby
// sizes therefore come out the same.
std::uint64_t round_up_64(double v) {
    const auto n = static_cast<std::uint64_t>(std::ceil(v));
    return (n + 63) / 64 * 64;
}

// The finite test comes first because casting NaN or infinity to an integer is undefined. Negative
// sizes become 0 and then the minimum of 16.
std::uint64_t screen_side(double v) {
    return std::isfinite(v) ? std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(std::round(v), 0.0)), MIN_SCREEN)
                            : MIN_SCREEN;
}

std::uint64_t largest_side(std::optional<std::size_t> max_side) {
    return max_side ? static_cast<std::uint64_t>(*max_side) : MAX_SIDE;
}

Rect sub_rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// The texture coordinates of `part` of a picture drawn over `whole`.
Rect uv_of(Rect whole, Rect part) {
    // `whole` must have an area, as both sides are divisors. A part from 250 to 750 of a picture
    // from 0 to 1000 gets 0.25 to 0.75.
    const float w = whole.width(), h = whole.height();
    return {{(part.min.x - whole.min.x) / w, (part.min.y - whole.min.y) / h},
            {(part.max.x - whole.min.x) / w, (part.max.y - whole.min.y) / h}};
}

const Rect FULL_UV{{0, 0}, {1, 1}};

}  // namespace

// Lists the items from most to least urgent. What is on screen comes first, then what is fading
// out, then what the playback waits for, then the next two.
std::vector<Wanted> wanted(const Playback& playback, double now) {
    std::vector<Wanted> out;
    const auto add = [&](const Item& item, std::uint32_t priority) {
        // The first entry of an item wins. As the calls go from high to low priority, an item
        // wanted for two reasons keeps the higher one.
        if (std::none_of(out.begin(), out.end(), [&](const Wanted& w) { return w.item == item; }))
            out.push_back({item, priority});
    };
    const auto frame = playback.frame(now);
    add(frame.current, 100);
    if (frame.fading_from) add(*frame.fading_from, 99);
    if (playback.waiting_for) add(*playback.waiting_for, 98);
    // With the setting off, a coming slide is requested only once the playback waits for it.
    if (playback.settings.prepare_previews) {
        const auto next = playback.upcoming(2);
        for (std::size_t k = 0; k < next.size(); ++k) add(next[k], static_cast<std::uint32_t>(97 - k));
    }
    return out;
}

// The screen in pixels, scaled down as a whole when its longer side passes the limit: 6000 by 4000
// with a limit of 4096 becomes 4096 by 2731.
std::pair<std::uint64_t, std::uint64_t> screen_pixels(float width, float height, float ppp,
                                                      std::optional<std::size_t> max_side) {
    std::uint64_t w = screen_side(double(width) * ppp), h = screen_side(double(height) * ppp);
    const std::uint64_t limit = std::clamp<std::uint64_t>(largest_side(max_side), MIN_SCREEN, MAX_SIDE);
    const std::uint64_t longest = std::max(w, h);
    if (longest > limit) {
        const double scale = double(limit) / double(longest);
        // The minimum is applied again, since scaling can push the short side of a very narrow
        // window below it.
        w = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::round(double(w) * scale)), MIN_SCREEN);
        h = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::round(double(h) * scale)), MIN_SCREEN);
    }
    return {w, h};
}

// A preview limit of 0 sets no bound of its own; others are held between 512 and 8192. A texture
// limit of 16384 with a preview limit of 2048 gives 2048, and 4096 with 0 gives 4096. The result
// is at least 512.
std::uint64_t source_cap(std::optional<std::size_t> max_side, std::uint32_t preview_limit) {
    const std::uint64_t p = preview_limit == 0 ? MAX_SIDE : std::clamp<std::uint64_t>(preview_limit, 512, MAX_SIDE);
    return std::min(std::max<std::uint64_t>(largest_side(max_side), 512), p);
}

// The size for a photo shown without composition. A photo of 6000 by 4000 on a screen of 1920 by
// 1080 at scale 1 is fitted to a height of 1080, so its long side is 1620, which rounds up to
// 1664.
std::pair<std::uint64_t, std::uint64_t> plain_size(std::uint64_t output_width, std::uint64_t output_height,
                                                   float width, float height, float ppp, std::uint64_t cap) {
    double aspect = double(std::max<std::uint64_t>(output_width, 1)) / double(std::max<std::uint64_t>(output_height, 1));
    if (!std::isfinite(aspect) || aspect <= 0) aspect = 1.5;
    const double fitted_height = std::min(double(width) / aspect, double(height));
    const double side = std::clamp(double(ppp) * std::max(fitted_height, aspect * fitted_height), 8.0, double(cap));
    const std::uint64_t wanted_long = round_up_64(std::isfinite(side) ? side : 8.0);
    // Rounding up must not ask for more pixels than the photo's output or the cap allows.
    const std::uint64_t longest = std::min({cap, std::max<std::uint64_t>(std::max(output_width, output_height), 8), wanted_long});
    return detail::sized(double(longest), aspect);
}

// Runs on each frame of the show. It requests the wanted items, notes those no job can be made
// for, and releases the slides no longer wanted.
void request_slides(const ViewScope& scope, Rect screen, float ppp, double now) {
    auto& run = *scope.state.slideshow;
    auto& session = scope.session;
    auto& r = scope.bridge.renderer();
    const auto max_side = r.max_texture_side();
    const auto [sw, sh] = screen_pixels(screen.width(), screen.height(), ppp, max_side);
    const std::uint64_t cap = source_cap(max_side, scope.state.settings.preview_limit);
    const std::vector<Wanted> want = wanted(run.playback, now);
    // Gathered here and remembered in the run below, where ready looks them up: such an item
    // counts as ready, so the show does not wait for a picture that will not come.
    std::vector<Item> unrenderable;
    for (const Wanted& w : want) {
        const Slot slot = Slot::slide(w.item);
        if (const auto* title = std::get_if<Title>(&w.item.value)) {
            auto composer = engine::SlideJobs{session}.title_compose(*title, sw, sh);
            if (!composer) {
                unrenderable.push_back(w.item);
                continue;
            }
            r.request_title(slot, std::move(composer), w.priority);
            continue;
        }
        const PhotoId photo = std::get<PhotoId>(w.item.value);
        const auto record = session.library.catalog.photo(photo);
        if (!record) {
            unrenderable.push_back(w.item);
            continue;
        }
        const detail::OutputSize out = detail::output_size(detail::frame_of(*record, *record->develop, true));
        const std::uint64_t out_long = std::max<std::uint64_t>(std::max(out.width, out.height), 8);
        std::optional<engine::RenderJob> job;
        // A plain show asks for the photo at its fitted size. Otherwise the job gets the whole
        // screen size, and its last argument is the smallest of the cap, the photo's own long side
        // and the screen's long side rounded up.
        if (engine::SlideJobs{session}.plain()) {
            const auto [w_px, h_px] = plain_size(out.width, out.height, screen.width(), screen.height(), ppp, cap);
            job = engine::RenderJobs{session}.loupe(photo, w_px, h_px, true);
        } else {
            const std::uint64_t screen_long = round_up_64(double(std::max<std::uint64_t>(std::min(cap, std::max(sw, sh)), 8)));
            job = engine::SlideJobs{session}.job(photo, sw, sh, true, std::min({cap, out_long, screen_long}));
        }
        if (!job) {
            unrenderable.push_back(w.item);
            continue;
        }
        r.request(slot, std::move(*job), w.priority);
    }
    // Added once each, although the same item may come by again on the next frame.
    for (const Item& item : unrenderable)
        if (std::find(run.unrenderable.begin(), run.unrenderable.end(), item) == run.unrenderable.end())
            run.unrenderable.push_back(item);
    // Unrenderable items are kept too: the list is what is wanted, not what was requested.
    std::vector<Item> keep;
    keep.reserve(want.size());
    for (const Wanted& w : want) keep.push_back(w.item);
    r.release_slides(keep);
}

// Centred and as large as fits, small pictures being enlarged: 1500 by 1000 on 1920 by 1080 is
// scaled by 1.08 to 1620 by 1080, with 150 free on either side.
Rect fitted(Rect screen, std::size_t w, std::size_t h) {
    if (w == 0 || h == 0) return Rect::from_center_size(screen.center(), {0, 0});
    const float scale = std::min(screen.width() / float(w), screen.height() / float(h));
    return Rect::from_center_size(screen.center(), {float(w) * scale, float(h) * scale});
}

// Returns the layers from back to front, for show to paint in that order. There are three cases:
// no fade, a fade through a colour, and a crossfade. A picture without a size is left out.
std::vector<Paint> paints(Rect screen, std::optional<PixelSize> current, std::optional<PixelSize> outgoing, bool fading,
                          std::optional<engine::slideshow::Rgb> colour, float progress) {
    std::vector<Paint> out;
    const auto image = [&](bool is_outgoing, const PixelSize& size, float alpha) {
        out.push_back(PaintImage{is_outgoing, fitted(screen, size.first, size.second), FULL_UV, alpha});
    };
    // A progress that is not finite counts as a finished fade.
    const float t = std::clamp(std::isfinite(progress) ? progress : 1.0f, 0.0f, 1.0f);
    if (!fading) {
        if (current) image(false, *current, 1);
        return out;
    }
    if (colour) {
        // The pictures change places at the midpoint, where the colour covers the screen
        // completely and hides the switch.
        if (t < 0.5f) {
            if (outgoing) image(true, *outgoing, 1);
        } else if (current) {
            image(false, *current, 1);
        }
        // Rises from 0 to 1 in the first half and falls back in the second: 0.5 at t = 0.25, 1 at
        // 0.5, and 0.5 again at 0.75.
        const float a = std::clamp(t < 0.5f ? 2 * t : 2 - 2 * t, 0.0f, 1.0f);
        const auto channel = [a](std::uint8_t c) {
            // The colour is premultiplied, so its channels shrink along with the alpha: 200 at 0.5
            // becomes 100.
            return static_cast<std::uint8_t>(std::min(std::round(float(c) * a), 255.0f));
        };
        out.push_back(PaintFill{screen, kit::Color32{channel((*colour)[0]), channel((*colour)[1]),
                                                     channel((*colour)[2]), channel(255)}});
        return out;
    }
    if (outgoing && current) {
        const Rect from = fitted(screen, outgoing->first, outgoing->second);
        const Rect to = fitted(screen, current->first, current->second);
        const Rect overlap = from.intersect(to);
        if (!overlap.is_positive()) {
            out.push_back(PaintImage{true, from, FULL_UV, 1 - t});
        } else {
            // Where both pictures lie, the outgoing one stays opaque under the incoming one at t,
            // which mixes them as 1 - t and t. Fading both would let the black through, a quarter
            // of it at the midpoint.
            out.push_back(PaintImage{true, overlap, uv_of(from, overlap), 1});
            // The parts of the outgoing picture the incoming one leaves open fade out.
            const Rect bands[] = {
                sub_rect(from.min.x, from.min.y, from.max.x, overlap.min.y),
                sub_rect(from.min.x, overlap.max.y, from.max.x, from.max.y),
                sub_rect(from.min.x, overlap.min.y, overlap.min.x, overlap.max.y),
                sub_rect(overlap.max.x, overlap.min.y, from.max.x, overlap.max.y),
            };
            // The top and bottom bands span the full width and the side bands only the height of
            // the overlap, so no corner is painted twice. From a picture at 150 to 1770 to one at
            // 600 to 1320, equally high, only the side bands have an area.
            for (const Rect& band : bands)
                if (band.is_positive()) out.push_back(PaintImage{true, band, uv_of(from, band), 1 - t});
        }
        out.push_back(PaintImage{false, to, FULL_UV, t});
    } else if (outgoing) {
        // With one texture missing, the other fades alone against the black.
        image(true, *outgoing, 1 - t);
    } else if (current) {
        image(false, *current, t);
    }
    return out;
}

}  // namespace zorva::ui::panels::slideshow
