/*
 * Lowers a camera look's tone curve to a second curve carried as text, and hands the look back
 * unchanged whenever a step fails. The text is parsed once into a shared curve. The one-argument
 * overload fetches that curve and passes it to the other, which takes the lower value at every
 * knot, limits the last segment's slope, rebuilds the tone and checks it on a dense grid before
 * accepting it.
 */
#include "zorva/looks/dro_off.h"

#include <algorithm>
#include <cmath>

#include "zorva/looks/carried.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"

template struct zorva::json::Codec<zorva::looks::sony_dro_off_tone::File>;

namespace zorva::looks {

using pipeline::tone::CameraTone;
using pipeline::tone::KNOT_COUNT;

namespace sony_dro_off_tone {

json::Result<File> read(std::string_view text) { return json::from_text<File>(text); }

std::optional<CameraTone> curve_of(std::string_view text) {
    const auto file = read(text);
    if (!file) return std::nullopt;
    CameraTone::Knots knots{};
    for (std::size_t i = 0; i < KNOT_COUNT; ++i) knots[i] = {file->knots[i][0], file->knots[i][1]};
    return CameraTone::make(knots);
}

std::shared_ptr<const CameraTone> curve() {
    // Built on the first call and shared afterwards. A failed parse is kept too, as null, so later
    // calls do not try again.
    static const std::shared_ptr<const CameraTone> carried = []() -> std::shared_ptr<const CameraTone> {
        auto tone = curve_of(carried::sony_dro_off_tone_text());
        if (!tone) return nullptr;
        return std::make_shared<const CameraTone>(*tone);
    }();
    return carried;
}

}  // namespace sony_dro_off_tone

CameraLook with_dro_off_tone(CameraLook look) {
    const auto curve = sony_dro_off_tone::curve();
    if (!curve) return look;
    return with_dro_off_tone(std::move(look), *curve);
}

CameraLook with_dro_off_tone(CameraLook look, const CameraTone& curve) {
    const CameraTone::Knots& fitted = look.tone.knots();
    CameraTone::Knots lowered = fitted;
    // fmin takes the other value when one of the two is not a number.
    for (auto& [x, y] : lowered) y = std::fmin(y, curve.apply(x));

    // Keep a shoulder: the second-to-last knot may not fall so far below the last that the
    // segment turns steeper than the fitted one allowed for.
    const auto [x30, y30] = fitted[KNOT_COUNT - 2];
    const auto [x31, y31] = fitted[KNOT_COUNT - 1];
    const float s = std::clamp((y31 - y30) / (x31 - x30), 0.1f, 16.0f);
    const float top = lowered[KNOT_COUNT - 1].second;
    // The drop allowed in the last segment scales with the headroom above its end. With a width of
    // 0.5, s = 0.2 and y31 = 0.9 the fitted drop is 0.1; a top of 0.8 doubles the headroom, so c =
    // 0.8 - 0.2 = 0.6.
    const float c =
        top - (x31 - x30) * s * std::max(1.0f - top, 0.01f) / std::max(1.0f - y31, 0.01f);
    float& y30_new = lowered[KNOT_COUNT - 2].second;
    y30_new = std::min(std::max(y30_new, c), top);

    const auto rebuilt = CameraTone::make(lowered);
    if (!rebuilt) return look;
    // make was given knots alone, so the chroma has to be carried over from the look.
    const auto tone = rebuilt->with_chroma(look.tone.chroma());
    if (!tone) return look;
    // Lower knots do not prove lower values between them, so the curve is sampled from 14 stops
    // below 0.18 to 10 above. One sample above the old tone drops the whole change.
    for (int i = 0; i < 4096; ++i) {
        const float x = static_cast<float>(0.18 * std::exp2(24.0 * i / 4095.0 - 14.0));
        if (tone->apply(x) > look.tone.apply(x) + 0.00001f) return look;
    }
    look.tone = *tone;
    return look;
}

}  // namespace zorva::looks
