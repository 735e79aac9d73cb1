/*
 * Turns the bytes of a photo into a picture fitted to max_side, together with the facts the render
 * pipeline needs. load_bytes_now() sends ordinary images to load_rendered() and raw files to
 * load_raw(); the public wrappers run it as a task of the pool, and two of them drop the twin.
 * load_raw() takes what it needs from the file's bytes, frees them, develops the sensor data,
 * frees that as well, and puts the picture and any denoised twin through the same develop_tail().
 * Its order matters: each release must follow the last use of what it frees.
 */
#include "zorva/engine/files/load.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "picture.h"
#include "saturating.h"
#include "zorva/base/parallel.h"
#include "zorva/codecs/decode.h"
#include "zorva/color/cct.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/engine/develop/camera_preview.h"
#include "zorva/engine/files/colour_model.h"
#include "zorva/engine/files/preview.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/develop/lens_profiles.h"
#include "zorva/meta/extract.h"
#include "zorva/pipeline/local_tone.h"
#include "zorva/pipeline/masks/mattes.h"
#include "zorva/pipeline/profiling.h"
#include "zorva/raw/color.h"
#include "zorva/raw/highlight.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/semantic.h"

namespace zorva::engine::files {
namespace {

namespace product = denoise_core::product;
using Clock = std::chrono::steady_clock;
using pipeline::SourceInfo;
using raster::RgbImage;

// The same level goes to the binned develop that makes the clip mask and to both highlight steps,
// so they agree on what counts as clipped.
constexpr float CLIP = 0.99f;


// The span points into bytes and is valid only until release() or a move of its owner.
std::span<const std::uint8_t> view(const FileBytes& bytes) {
    return std::visit([](const auto& b) { return std::span<const std::uint8_t>(b); }, bytes);
}

// Owned bytes go as soon as they are no longer needed.
void release(FileBytes& bytes) {
    if (auto* owned = std::get_if<std::vector<std::uint8_t>>(&bytes)) {
        owned->clear();
        owned->shrink_to_fit();
    }
    // Drops the vector alternative altogether and leaves an empty view; borrowed bytes are only
    // let go of, not freed.
    bytes = std::span<const std::uint8_t>{};
}

// The default crop clipped to the active area, or all of it when that leaves nothing.
raw::Rect crop_of(const raw::RawDescription& d) {
    const raw::Rect c = d.default_crop.clipped(d.active_area.width, d.active_area.height);
    if (c.width == 0 || c.height == 0) return raw::Rect{0, 0, d.active_area.width, d.active_area.height};
    return c;
}

// Halves go away from zero, which shows on negative tints: -2.5 becomes -3.
double round_away(double v) { return std::round(v); }

std::expected<LoadedPair, base::ErrorCause> load_rendered(FileBytes bytes, std::uint64_t max_side) {
    codecs::DecodeOptions options;
    options.max_pixels = DECODE_PIXEL_LIMIT;
    // The limit goes to the decoder as well, so it can already aim for a smaller picture; fit()
    // below settles the final size.
    options.fit_within = std::pair{narrowed(max_side), narrowed(max_side)};
    auto decoded = codecs::decode(view(bytes), options);
    if (!decoded) return std::unexpected(base::ErrorCause::of(decoded.error()));
    release(bytes);
    // Read before to_working() consumes the decoded image. The turn itself comes after the fit,
    // when fewer pixels have to move, and the square limit makes the order harmless.
    const base::Orientation own = decoded->orientation;
    SourceInfo info;
    info.damage = std::move(decoded->damage);
    RgbImage picture = std::move(*decoded).to_working();
    detail::fit(picture, max_side, raster::ResampleFilter::Lanczos3);
    if (own != base::Orientation::Normal) picture = std::move(picture).into_oriented(own);
    return LoadedPair{std::move(picture), std::nullopt, std::move(info)};
}

struct Marks {
    Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    std::vector<std::pair<std::string_view, double>> list;

    void mark(std::string_view label) {
        const auto now = Clock::now();
        // Each entry is the time since the previous mark, not since the start.
        list.emplace_back(label, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    std::string text() const {
        std::string out;
        for (const auto& [label, ms] : list) {
            if (!out.empty()) out += ", ";
            out += fmt::format("{} {:.1f}", label, ms);
        }
        return out;
    }
};

struct DevelopContext {
    std::vector<std::uint8_t> clip_mask;  // of a binned develop; empty otherwise
    CameraColourModel model;
    std::uint64_t max_side;
    base::Orientation orientation;
};

// Finishes a developed picture in place. The picture and its twin go through it with the same
// context, so both get the same highlights, colour, size and turn. Highlights come before colour,
// because the gains and the clip level refer to camera values that the colour model then replaces.
void develop_tail(RgbImage& picture, const DevelopContext& ctx, Marks& marks) {
    marks.mark("develop");
    marks.mark("transform");
    const auto white = clipped_white(ctx.model.matrix);
    // A binned develop brings its own mask, which must have the picture's dimensions; without one,
    // clipping is judged from the picture's values.
    if (!ctx.clip_mask.empty())
        raw::highlight::reconstruct_masked(picture, ctx.model.gains, white, ctx.clip_mask, CLIP);
    else raw::highlight::reconstruct_with(picture, ctx.model.gains, white, CLIP);
    marks.mark("highlights");
    ctx.model.apply(picture);
    marks.mark("colour");
    detail::fit(picture, ctx.max_side, raster::ResampleFilter::Box);
    marks.mark("fit");
    if (ctx.orientation != base::Orientation::Normal) picture = std::move(picture).into_oriented(ctx.orientation);
    marks.mark("orient");
}

// The DNG profile's tone curve sampled at 32 points from 2^-12 to 1.
std::optional<pipeline::tone::CameraTone> sampled_tone(const raw::profile::ToneCurve& curve) {
    pipeline::tone::CameraTone::Knots knots{};
    for (std::size_t i = 0; i < knots.size(); ++i) {
        // The points are evenly spaced in stops: i = 0 gives 2^-12, i = 31 gives 1, and each is
        // about 1.31 times the one before. The 31.0 belongs to 32 knots and has to change with
        // their number.
        const auto x = static_cast<float>(std::exp2(12.0 * static_cast<double>(i) / 31.0 - 12.0));
        float y = curve.eval(x);
        // NaN needs its own test, because std::min would return it unchanged.
        y = std::isnan(y) ? 0.9995f : std::min(y, 0.9995f);
        knots[i] = {x, y};
    }
    return pipeline::tone::CameraTone::make(knots);
}

// The AI-denoised picture made for this raw, developed as far as `picture` is: the whole of it
// finished like a fresh demosaic while opcodes remain, else the develop's crop at its bin
// factor. Anything amiss (no file, another key or size, a read error) only means no twin.
std::optional<RgbImage> denoised_twin(const raw::RawImage& raw, const DenoiseSpec& spec, std::size_t factor,
                                      const RgbImage& picture) {
    // The header is checked first, so a file made for another key or size is turned away before
    // its pixels are read.
    const auto header = product::read_header_at(spec.path);
    if (!header || header->key != spec.key || header->width != raw.active_area.width ||
        header->height != raw.active_area.height)
        return std::nullopt;
    product::Result<RgbImage> read = std::unexpected(product::ProductError::out_of_date());
    // load_raw() has already erased the lens opcodes, so only the others decide here.
    if (!raw.opcodes3.empty()) {
        read = product::read(spec.path, spec.key, 1);
        if (read) *read = raw.finish_demosaiced(std::move(*read));
    } else {
        const raw::Rect crop = raw.develop_crop(header->width, header->height);
        read = product::read_window(spec.path, spec.key,
                                    product::Window{crop.x, crop.y, crop.width, crop.height}, factor);
    }
    // The twin shares the picture's clip mask in develop_tail(), so a different size cannot be
    // used: a 3000-wide twin beside a 1500-wide binned picture is dropped.
    if (!read || read->width() != picture.width() || read->height() != picture.height()) return std::nullopt;
    return std::move(*read);
}

std::expected<LoadedPair, base::ErrorCause> load_raw(FileBytes bytes, std::uint64_t max_side, const DenoiseSpec* spec,
                                                     const LookRecall* recall) {
    // A view into bytes, so everything that reads file has to come before release(bytes) below.
    const auto file = view(bytes);
    auto decoded = raw::decode(file);
    if (!decoded) {
        // A raw this program cannot develop shows its camera's preview; without one it fails
        // of the kind the raw decoder found.
        const base::ErrorKind kind = decoded.error().kind();
        // This can refuse as well, and then its own error is returned and no preview is tried.
        auto reason = preview_reason(file, decoded.error());
        if (!reason) return std::unexpected(std::move(reason.error()));
        auto shown = load_embedded_preview(file, max_side);
        if (!shown)
            return std::unexpected(
                base::ErrorCause{kind, without_preview(*reason)});
        return LoadedPair{std::move(shown->picture), std::nullopt, std::move(shown->info)};
    }
    raw::RawImage raw = std::move(*decoded);
    const raw::RawInfo info = raw.info();
    // The metadata is handed over as a function, so it is extracted only if the lookup asks for
    // it.
    auto lens = lens_profiles::for_raw(info, [&] { return meta::extract(file); });
    // Read before the erase below, which takes the lens opcodes out of the list.
    const auto geometry = looks::lens_geometry(raw.opcodes3);
    // The render pipeline corrects the lens from the lens data; the develop must not as well.
    std::erase_if(raw.opcodes3, looks::lens_opcode);
    const auto wb = WbScaleOf::of(raw.format, raw.color, raw.wb_multipliers, raw.metadata);

    std::optional<looks::StartingColour> start;
    std::shared_ptr<const pipeline::masks::Mattes> mattes;
    // The two halves may run at the same time, and each writes only its own variable. Both are
    // finished when par_for returns, so start is set and file is no longer in use.
    base::par_for(2, [&](std::size_t half) {
        if (half == 0) start = camera_preview::recalled_starting_colour(raw, file, geometry, lens, recall);
        else mattes = dng_mattes(file, info);
    });
    release(bytes);
    Marks marks;

    DevelopContext ctx;
    ctx.max_side = max_side;
    ctx.orientation = raw.orientation;
    std::optional<RgbImage> picture;
    std::size_t factor = 1;
    if (const auto f = bin_factor(raw, max_side)) {
        auto binned = raw.develop_binned_masked(*f, CLIP);
        if (!binned) return std::unexpected(base::ErrorCause::of(binned.error()));
        // No error and no result means that binning was not done; the full develop below then
        // takes over and factor stays 1 for the twin.
        if (*binned) {
            picture = std::move((*binned)->first);
            ctx.clip_mask = std::move((*binned)->second);
            factor = *f;
        }
    }
    if (!picture) {
        auto full = raw.develop_releasing(max_side <= 600 ? 0 : 2);
        if (!full) return std::unexpected(base::ErrorCause::of(full.error()));
        picture = std::move(*full);
    }
    std::optional<RgbImage> twin;
    // Has to come before develop_tail(), which resizes and turns the picture whose dimensions the
    // twin is compared with.
    if (spec) twin = denoised_twin(raw, *spec, factor, *picture);
    // The sensor samples are freed before the colour passes to lower the peak memory; from here on
    // only the raw's descriptive fields are used.
    raw.data = std::vector<std::uint16_t>{};

    const auto& look = start->look;
    CameraColourModel& model = ctx.model;
    // The look's matrix is folded into the camera's, so each pixel needs only one matrix step.
    model.matrix = look ? look->matrix.mul(start->transform.matrix) : start->transform.matrix;
    if (auto tables = raw::profile::ProfileTables::make(raw.color.camera_profile,
                                                        raw::color::illuminant_weight(raw.color, start->white)))
        model.profile = std::make_shared<const raw::profile::ProfileTables>(std::move(*tables));
    if (look && look->hue_sat) {
        auto hue_sat = std::make_shared<const looks::HueSat>(*look->hue_sat);
        // A look without a table leaves model.look null, so that apply() can take its matrix-only
        // loop when there is no profile either.
        if (hue_sat->table()) model.look = std::move(hue_sat);
    }
    model.gains = start->transform.gains;
    // From stops to a factor: 1 becomes 2, and -0.5 becomes about 0.707.
    model.exposure = static_cast<float>(std::exp2(start->transform.baseline_exposure));

    develop_tail(*picture, ctx, marks);
    if (twin) {
        // The twin's times are thrown away, so the profile line describes the picture alone.
        Marks discarded;
        develop_tail(*twin, ctx, discarded);
    }
    if (pipeline::profiling())
        std::fprintf(stderr, "[profile] raw source %zu×%zu (max %llu, ms after decode): %s\n", picture->width(),
                     picture->height(), static_cast<unsigned long long>(max_side), marks.text().c_str());

    SourceInfo si;
    si.lens = std::move(lens);
    si.mattes = std::move(mattes);
    si.raw = true;
    si.relative_wb = wb.no_white;
    si.fitted_look = wb.from_table && wb.white.has_value();
    if (wb.has_matrix && !start->transform.no_matrix && (!look || raw.format == raw::RawFormat::Dng))
        si.camera = std::make_shared<const pipeline::CameraColor>(pipeline::CameraColor{raw.color, start->white});
    // The look's tone comes before the profile's curve, which is sampled only when there is no
    // look.
    if (look) si.camera_tone = look->tone;
    else if (raw.color.camera_profile.tone_curve) si.camera_tone = sampled_tone(*raw.color.camera_profile.tone_curve);
    if (raw.color.gain_table_map) {
        const raw::Rect crop = crop_of(raw);
        // Never below 1, so the divisions hold even for an empty area.
        const double W = static_cast<double>(std::max<std::size_t>(raw.active_area.width, 1));
        const double H = static_cast<double>(std::max<std::size_t>(raw.active_area.height, 1));
        raw::gaintable::SourcePlacement placement;
        // The crop as fractions of the active area: with a width of 6000, a crop from x = 12 that
        // is 5976 wide gives 0.002 and 0.996. The orientation travels along, since the picture has
        // already been turned while these numbers have not.
        placement.origin_x = static_cast<double>(crop.x) / W;
        placement.origin_y = static_cast<double>(crop.y) / H;
        placement.width = static_cast<double>(crop.width) / W;
        placement.height = static_cast<double>(crop.height) / H;
        placement.orientation = raw.orientation;
        si.local_tone = std::make_shared<const pipeline::local_tone::LocalTone>(
            pipeline::local_tone::LocalTone{*raw.color.gain_table_map, placement});
    }
    // The white from a camera table is preferred to the starting one; with no_white both values
    // stay unset.
    if (!wb.no_white) {
        const auto tt = color::xy_to_temp_tint(wb.white.value_or(start->white));
        si.as_shot_temp = round_away(tt.temp);
        si.as_shot_tint = round_away(tt.tint);
    }
    return LoadedPair{std::move(*picture), std::move(twin), std::move(si)};
}

// Runs the load as one task of the data-parallel pool, so that its nested loops run there.
template <class F>
auto on_pool(F&& load) -> std::invoke_result_t<F&> {
    // An optional, so that the result type needs no default constructor; par_for waits for the
    // task, so it is filled before it is read.
    std::optional<std::invoke_result_t<F&>> out;
    base::par_for(1, [&](std::size_t) { out.emplace(load()); });
    return std::move(*out);
}

}  // namespace

std::expected<LoadedPair, base::ErrorCause> load_bytes_now(FileBytes bytes, std::uint64_t max_side,
                                                      const DenoiseSpec* spec, const LookRecall* recall) {
    if (view(bytes).empty()) return std::unexpected(empty_file());
    // Both tests only look at the bytes; they are moved afterwards, into whichever loader is
    // chosen.
    if (!raw::probe(view(bytes))) return load_rendered(std::move(bytes), max_side);
    return load_raw(std::move(bytes), max_side, spec, recall);
}

namespace {
std::expected<Loaded, base::ErrorCause> without_twin(std::expected<LoadedPair, base::ErrorCause> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return Loaded{std::move(r->picture), std::move(r->info)};
}
}  // namespace

std::expected<Loaded, base::ErrorCause> load_bytes(std::span<const std::uint8_t> bytes, std::uint64_t max_side) {
    // The bytes are borrowed, not copied: the caller's buffer must last until this returns.
    return without_twin(on_pool([&] { return load_bytes_now(bytes, max_side, nullptr); }));
}

std::expected<Loaded, base::ErrorCause> load_vec(std::vector<std::uint8_t> bytes, std::uint64_t max_side,
                                                 const LookRecall* recall) {
    return without_twin(on_pool([&] { return load_bytes_now(std::move(bytes), max_side, nullptr, recall); }));
}

std::expected<LoadedPair, base::ErrorCause> load_vec_pair(std::vector<std::uint8_t> bytes, std::uint64_t max_side,
                                                     const DenoiseSpec& spec, const LookRecall* recall) {
    return on_pool([&] { return load_bytes_now(std::move(bytes), max_side, &spec, recall); });
}

// Finds the largest binning that leaves the long side at 90% of max_side or more. With a long side
// of 6000 and max_side 2048, need is 1843: factors 8, 6 and 4 give 750, 1000 and 1500, too small,
// and 3 gives 2000, which is taken if the raw can bin by 3. No result means a full develop.
std::optional<std::size_t> bin_factor(const raw::RawImage& raw, std::uint64_t max_side) {
    const std::size_t aw = raw.active_area.width, ah = raw.active_area.height;
    const raw::Rect crop = raw.default_crop.clipped(aw, ah);
    // A crop under 2 pixels on a side is ignored in favour of the active area.
    const std::uint64_t L = crop.width < 2 || crop.height < 2 ? std::max(aw, ah) : std::max(crop.width, crop.height);
    // sat_mul keeps a huge max_side from wrapping to a small need, which would bin a picture
    // wanted at full size; the lower bound of 1 covers max_side 0.
    const std::uint64_t need = std::max<std::uint64_t>(1, sat_mul(9, max_side) / 10);
    const std::uint64_t relaxed = std::max<std::uint64_t>(1, sat_mul(3, max_side) / 4);
    for (const std::size_t f : {8, 6, 4, 3})
        if (raw.can_bin(f) && L / f >= need) return f;
    // Where binning by 2 is impossible, 75% is enough for a factor of 3. With 6000 and max_side
    // 2500, 2000 misses 2250 but reaches 1875; a raw that can bin by 2 gets 3000 instead.
    if (L / 3 >= relaxed && raw.can_bin(3) && !raw.can_bin(2)) return 3;
    if (raw.can_bin(2) && L / 2 >= need) return 2;
    return std::nullopt;
}

std::array<float, 3> clipped_white(const color::Mat3& m) {
    constexpr std::array<float, 3> FALLBACK{1, 1, 1};
    if (std::abs(m.det()) < 1e-300) return FALLBACK;
    const color::Mat3 inv = m.inverse();
    const auto norm = [](const color::Mat3& a) {
        double best = 0;
        for (int r = 0; r < 3; ++r)
            best = std::max(best, std::abs(a.at(r, 0)) + std::abs(a.at(r, 1)) + std::abs(a.at(r, 2)));
        return best;
    };
    // The product of the two norms tells how far the inverse magnifies small errors; beyond 1000
    // its result is not used.
    if (norm(m) * norm(inv) > 1000.0) return FALLBACK;
    const auto Y = [](const std::array<double, 3>& v) { return 0.2627 * v[0] + 0.6780 * v[1] + 0.0593 * v[2]; };
    std::array<double, 3> w = inv.apply({1, 1, 1});
    const double y_one = Y(m.apply({1, 1, 1}));
    const double y_w = Y(m.apply(w));
    if (!std::isfinite(y_one) || !std::isfinite(y_w) || !(y_one > 0) || !(y_w > 0)) return FALLBACK;
    for (double& c : w) c *= y_one / y_w;
    for (const double c : w)
        if (!std::isfinite(c) || c < 0.25 || c > 4.0) return FALLBACK;
    const std::array<float, 3> wf{static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
    const auto out = m.to_f32().apply(wf);
    const float lo = std::min({out[0], out[1], out[2]});
    const float hi = std::max({out[0], out[1], out[2]});
    // Checked again in float, the precision the pixels use: the channels must agree within 0.1%,
    // so 1 and 1.0005 pass while 1 and 1.002 do not. The negated comparisons also turn NaN away.
    if (!(lo > 0.0f) || !(hi - lo <= 0.001f * hi)) return FALLBACK;
    return wf;
}

std::shared_ptr<const pipeline::masks::Mattes> dng_mattes(std::span<const std::uint8_t> bytes,
                                                          const raw::RawInfo& info) {
    using pipeline::masks::MatteKind;
    if (info.format != raw::RawFormat::Dng) return nullptr;
    static constexpr std::pair<std::string_view, MatteKind> KINDS[] = {
        {"semanticskymatte", MatteKind::Sky},    {"portraiteffectsmatte", MatteKind::Person},
        {"semanticskinmatte", MatteKind::Skin},  {"semantichairmatte", MatteKind::Hair},
        {"semanticteethmatte", MatteKind::Teeth}, {"semanticglassesmatte", MatteKind::Glasses}};
    const raw::Rect crop = crop_of(info);
    auto set = std::make_shared<pipeline::masks::Mattes>();
    for (const auto& mask : raw::semantic::semantic_masks(bytes)) {
        const std::string_view name = mask.semantic_name;
        if (name.size() <= 19 || !name.starts_with(MATTE_PREFIX)) continue;
        // The part after the last colon. Without a colon, rfind gives npos, adding 1 wraps to 0,
        // and the whole name is compared.
        const std::string_view last = name.substr(name.rfind(':') + 1);
        const auto* kind = std::find_if(std::begin(KINDS), std::end(KINDS), [&](const auto& k) { return k.first == last; });
        if (kind == std::end(KINDS)) continue;
        auto plane = mask.developed(info.active_area.width, info.active_area.height, crop);
        // A mask that cannot be developed is left out without giving up the others.
        if (!plane) continue;
        const auto px = plane->pixels();
        // A matte with no pixel of 128 or more is dropped as empty, except for the sky, which is
        // kept even then.
        if (kind->second != MatteKind::Sky && std::none_of(px.begin(), px.end(), [](std::uint8_t v) { return v >= 128; }))
            continue;
        // Turned the same way as the picture, so the two line up.
        set->push(kind->second, std::move(*plane).into_oriented(info.orientation));
    }
    // Null instead of an empty set, so one test of the pointer tells whether there are mattes.
    if (set->empty()) return nullptr;
    return set;
}

}  // namespace zorva::engine::files
