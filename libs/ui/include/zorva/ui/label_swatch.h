#pragma once
// The fixed colours of the five colour labels, as every view draws their swatches.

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

// The labels in their order.
inline constexpr catalog::model::ColorLabel ALL_LABELS[] = {
    catalog::model::ColorLabel::Red, catalog::model::ColorLabel::Yellow, catalog::model::ColorLabel::Green,
    catalog::model::ColorLabel::Blue, catalog::model::ColorLabel::Purple};

}  // namespace zorva::ui
