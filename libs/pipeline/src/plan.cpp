/*
 * Turns a picture, its settings and a render request into a plan: the settings in their final
 * form, the geometry, the size and scale to render at, and a key for each of the early stages. The
 * settings pass through a fixed series of steps, each handing on a shared document that is copied
 * rather than changed in place. A requested window then narrows the frame, while scale and
 * airlight still come from the whole output. The keys are chained, each hashing the one before it,
 * so a change to an early stage also changes the keys of the later ones.
 */
#include "zorva/pipeline/plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <string_view>

#include "zorva/base/siphash.h"
#include "zorva/develop/settings/debug_text.h"
#include "zorva/pipeline/local/airlight.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/profiles.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/spots.h"
#include "zorva/pipeline/upright/source.h"
#include "zorva/pipeline/visualize.h"

namespace zorva::pipeline {

namespace {

using develop::settings::DevelopSettings;
using develop::settings::SettingsHandle;

// The stage keys: SipHash-1-3 over the listed values in order, texts with their length first.
class KeyHasher {
public:
    KeyHasher& text(std::string_view s) {
        // The length keeps neighbouring texts apart: without it "ab" then "c" would hash like "a"
        // then "bc".
        h_.write_u64(s.size());
        h_.write({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
        return *this;
    }
    KeyHasher& u64(std::uint64_t v) {
        h_.write_u64(v);
        return *this;
    }
    // Hashes the bit pattern, so 0.0 and −0.0 give different keys although they compare equal.
    KeyHasher& f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
    std::uint64_t finish() { return h_.finish()[0]; }

private:
    base::SipHasher<1, 3, 64> h_{base::ZORVA_SIP_KEY};
};

// This text feeds linear_key, so an eye's field has to be written here for a change in it to be
// noticed.
std::string eyes_text(const std::vector<redeye::EyeK>& eyes) {
    using develop::settings::append_debug_text;
    std::string out = "[";
    for (const redeye::EyeK& e : eyes) {
        // The opening bracket alone has size 1, so the comma appears from the second eye on.
        if (out.size() > 1) out += ", ";
        out += "EyeK { cx: ";
        append_debug_text(out, e.cx);
        out += ", cy: ";
        append_debug_text(out, e.cy);
        out += ", r: ";
        append_debug_text(out, e.r);
        out += ", darken: ";
        append_debug_text(out, e.darken);
        out += ", pet: ";
        append_debug_text(out, e.pet);
        out += ", catchlight: ";
        if (e.catchlight) {
            append_debug_text(out, e.catchlight->x);
            out += " ";
            append_debug_text(out, e.catchlight->y);
            out += " ";
            append_debug_text(out, e.catchlight->r);
        } else {
            out += "absent";
        }
        out += " }";
    }
    return out + "]";
}

// Copies and repairs the document; the caller's own handle when repairing changed nothing.
SettingsHandle sanitized(const SettingsHandle& settings) {
    DevelopSettings copy = *settings;
    copy.sanitize();
    if (copy == *settings) return settings;
    return std::make_shared<const DevelopSettings>(std::move(copy));
}

// Spots without a source get one from the photo's search preview, so that every render of the
// photo, whole or zoomed, heals them from the same place (and a zoomed one's window reaches it).
SettingsHandle with_spot_sources(const SettingsHandle& settings, const raster::RgbImage& source,
                                 const SourceInfo& info) {
    const auto& spots = settings->spots;
    // Also true for an empty list, so photos without spots return here before the preview is made.
    if (std::all_of(spots.begin(), spots.end(), [](const auto& s) { return s.source_offset.has_value(); }))
        return settings;
    // One preview serves every spot.
    const spots::SearchPreview preview = spots::search_preview(source, info, *settings);
    auto copy = std::make_shared<DevelopSettings>(*settings);
    for (auto& spot : copy->spots) {
        if (!spot.source_offset) spot.source_offset = spots::pick_source(preview, spot, std::nullopt);
    }
    return copy;
}

// Halves go away from zero: 2.5 becomes 3.
double round_half_away(double v) { return std::round(v); }

// Dehaze may be set for the whole picture or on a single mask; either one calls for the airlight,
// unless the effects section is switched off.
bool needs_airlight(const DevelopSettings& s) {
    if (!s.section_enabled("effects")) return false;
    return s.effects.dehaze != 0 ||
           std::any_of(s.masks.begin(), s.masks.end(), [](const auto& m) { return m.adjust.dehaze != 0; });
}

// The requested size fitted to the crop's aspect, unless it is within half a pixel of it.
std::pair<std::uint64_t, std::uint64_t> fitted_size(const geometry::Frame& frame, std::uint64_t width,
                                                    std::uint64_t height) {
    // The crop rectangle is in fractions of the frame, so these are the crop's sides in pixels.
    const double cw = frame.ow * (frame.crop.rect.x1 - frame.crop.rect.x0);
    const double ch = frame.oh * (frame.crop.rect.y1 - frame.crop.rect.y0);
    const double a = std::max(cw, 1.0) / std::max(ch, 1.0);
    std::uint64_t w = std::max<std::uint64_t>(width, 1), h = std::max<std::uint64_t>(height, 1);
    const double fw = static_cast<double>(w), fh = static_cast<double>(h);
    // Tests whether some width within half a pixel of w matches some height within half a pixel of
    // h. At aspect 1.5, 1000 × 667 is kept as asked, since 999.5 / 1.5 ≈ 666.3 and 1000.5 / 1.5 =
    // 667 both fall within the range.
    if ((fw - 0.5) / a <= fh + 0.5 && (fw + 0.5) / a >= fh - 0.5) return {w, h};
    const auto at_least_one = [](double v) { return static_cast<std::uint64_t>(std::max(round_half_away(v), 1.0)); };
    // Only the side that is too long shrinks, so the result stays inside the requested box: 1000 ×
    // 1000 at aspect 1.5 becomes 1000 × 667.
    if (fw / fh > a) {
        w = at_least_one(a * fh);
    } else {
        h = at_least_one(fw / a);
    }
    return {w, h};
}

}  // namespace

Plan plan(const raster::RgbImage& source, const SourceInfo& info, const SettingsHandle& settings,
          const RenderRequest& request) {
    Plan p;
    // Repair comes first, so the later steps read only repaired values. The spot sources come
    // last, because their preview is made from the settings as the other steps leave them.
    SettingsHandle s = sanitized(settings);
    s = profiles::effective(s);
    s = upright::resolve(source, info.lens, s);
    s = visualize::adjust_settings(request.overlay, s);
    s = with_spot_sources(s, source, info);

    geometry::Frame frame = frame_for(source, info.lens, *s, request.crop);
    const auto [w, h] = fitted_size(frame, request.width, request.height);
    const double cw = frame.ow * (frame.crop.rect.x1 - frame.crop.rect.x0);
    // The longer side of the uncropped frame in output pixels. With a 6000 × 4000 frame, a crop
    // 3000 wide and an output of 1500, it is 3000. It is set before the window is applied, so a
    // zoomed render keeps the scale of the whole one.
    p.scale = std::max(frame.ow, frame.oh) * static_cast<double>(w) / cw;

    p.render_width = w;
    p.render_height = h;
    if (request.window) {
        const PixelWindow clamped = request.window->clamped(w, h);
        if (needs_airlight(*s)) {
            // The airlight is estimated on the whole crop, at most 384 pixels on its longer side,
            // before the window narrows the frame; every window thus gets the same value. 6000 ×
            // 4000 is estimated at 384 × 256, and small outputs are not enlarged.
            const double k = std::min(384.0 / static_cast<double>(std::max(w, h)), 1.0);
            const auto side = [&](std::uint64_t v) {
                return static_cast<std::uint32_t>(std::max(round_half_away(k * static_cast<double>(v)), 1.0));
            };
            p.airlight = local::frame_airlight(source, info, *s, frame, side(w), side(h));
        }
        PixelWindow read = clamped;
        // For this kind of output the window may grow to take in the pixels that spots read from;
        // without a grown window the clamped one is used.
        if (request.kind == OutputKind::Rgba8) {
            if (const auto grown = spots::window_for_reads_checked(*s, frame, w, h, clamped, p.scale)) read = *grown;
        }
        if (!(read == clamped))
            p.inner = PixelWindow{clamped.x - read.x, clamped.y - read.y, clamped.width, clamped.height};

        const double fw = static_cast<double>(w), fh = static_cast<double>(h);
        double fx0 = static_cast<double>(read.x) / fw, fx1 = static_cast<double>(read.x + read.width) / fw;
        double fy0 = static_cast<double>(read.y) / fh, fy1 = static_cast<double>(read.y + read.height) / fh;
        // The window is measured in the flipped output but the crop in the unflipped frame, so the
        // fractions are mirrored. The ends are exchanged too, to keep the smaller first: 0.1 to
        // 0.3 becomes 0.7 to 0.9.
        if (frame.flip_h) std::tie(fx0, fx1) = std::pair{1.0 - fx1, 1.0 - fx0};
        if (frame.flip_v) std::tie(fy0, fy1) = std::pair{1.0 - fy1, 1.0 - fy0};
        // A copy, because all four new edges are computed from the old rectangle.
        const geom::Rect r = frame.crop.rect;
        frame.crop.rect = {r.x0 + (r.x1 - r.x0) * fx0, r.y0 + (r.y1 - r.y0) * fy0, r.x0 + (r.x1 - r.x0) * fx1,
                           r.y0 + (r.y1 - r.y0) * fy1};
        // Remembers where the window lies in the whole output and how large that is, which the
        // narrowed crop alone no longer tells.
        frame.view = geometry::ViewWindow{static_cast<double>(read.x), static_cast<double>(read.y), fw, fh};
        p.render_width = read.width;
        p.render_height = read.height;
    }

    const std::uint64_t long_side = std::max(source.width(), source.height());
    p.source_long_side = long_side;
    // The source may be a reduced version of the photo, so the full side is taken from the info
    // when that is larger.
    const std::uint64_t full = std::max(long_side, info.full_long_side.value_or(0));
    const float nr = static_cast<float>(p.scale / static_cast<double>(std::max<std::uint64_t>(full, 1)));
    // The output's size relative to the full photo, held to 0 to 1: scale 3000 against a full side
    // of 6000 gives 0.5. Anything not finite counts as 1.
    p.nr_scale = !std::isfinite(nr) || nr > 1.0f ? 1.0f : (nr < 0.0f ? 0.0f : nr);

    // Taken after the window has changed the frame and the size, so each window gets a key of its
    // own.
    p.sample_key = KeyHasher().text(geometry::debug_text(frame)).u64(p.render_width).u64(p.render_height).finish();

    const color::TempTint wb = local::effective_wb(info, *s);
    // Has to run before linear_key, which hashes the resolved eyes.
    if (!s->red_eye().empty()) {
        p.eyes = redeye::resolve(s->red_eye(), source, s->orientation, frame,
                                 frame.norm_to_out(static_cast<double>(p.render_width),
                                                   static_cast<double>(p.render_height)),
                                 p.scale);
    }
    // The picture must offer it, come from raw, and have it enabled in the profile.
    const bool local_tone = info.local_tone && info.raw && s->profile.camera_local_tone;
    // A value the stage reads but this list lacks could change without changing the key, and a
    // stale result would be taken for a current one.
    p.linear_key = KeyHasher()
                       .u64(p.sample_key)
                       .f64(wb.temp)
                       .f64(wb.tint)
                       .f64(info.as_shot_temp)
                       .f64(info.as_shot_tint)
                       .text(develop::settings::debug_text(s->spots))
                       .text(eyes_text(p.eyes))
                       .text(develop::settings::debug_text(s->optics()))
                       .u64(local_tone ? 1 : 0)
                       .u64(long_side)
                       .finish();
    const auto& d = s->detail;
    // nr_scale takes part because the same sliders act differently at another output size; its 32
    // bits are hashed as they are.
    p.nr_key = KeyHasher()
                   .u64(p.linear_key)
                   .f64(d.nr_luminance)
                   .f64(d.nr_detail)
                   .f64(d.nr_contrast)
                   .f64(d.nr_color)
                   .f64(d.nr_color_detail)
                   .f64(d.nr_color_smoothness)
                   .u64(std::bit_cast<std::uint32_t>(p.nr_scale))
                   .finish();
    p.mattes = info.mattes;
    // Moved only now, since the keys above still read both the frame and the settings.
    p.frame = std::move(frame);
    p.settings = std::move(s);
    return p;
}

}  // namespace zorva::pipeline
