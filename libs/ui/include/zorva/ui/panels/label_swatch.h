#pragma once
// The fixed colours of the five colour labels, as every view draws their swatches.

#include <cmath>

#include "zorva/catalog/model/labels.h"
#include "zorva/ui/kit/color.h"

namespace zorva::ui {

constexpr kit::Color32 label_swatch(catalog::model::ColorLabel label) {
    using catalog::model::ColorLabel;
    switch (label) {
        case ColorLabel::Red: return {222, 72, 72, 255};
        case ColorLabel::Yellow: return {232, 196, 58, 255};
        case ColorLabel::Green: return {88, 176, 92, 255};
        case ColorLabel::Blue: return {72, 130, 222, 255};
        case ColorLabel::Purple: return {158, 100, 210, 255};
    }
    return {};
}

// `fill` moved towards the label's colour by `share` (0 to 1), channel by channel, alpha
// included: the tint of a labelled cell.
inline kit::Color32 label_tinted(kit::Color32 fill, catalog::model::ColorLabel label, float share) {
    const kit::Color32 to = label_swatch(label);
    const auto mix = [share](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (static_cast<float>(y) - x) * share));
    };
    return {mix(fill.r, to.r), mix(fill.g, to.g), mix(fill.b, to.b), mix(fill.a, to.a)};
}

// The labels in their order.
inline constexpr catalog::model::ColorLabel ALL_LABELS[] = {
    catalog::model::ColorLabel::Red, catalog::model::ColorLabel::Yellow, catalog::model::ColorLabel::Green,
    catalog::model::ColorLabel::Blue, catalog::model::ColorLabel::Purple};

}  // namespace zorva::ui
