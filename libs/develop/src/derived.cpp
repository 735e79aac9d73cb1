// Documents derived for rendering: switched-off sections neutralised, and the SDR
// rendition of an HDR edit.

#include <algorithm>
#include <memory>

#include "zorva/develop/control_keys.h"
#include "zorva/develop/document.h"

namespace zorva::develop::settings {

namespace {

using controls::Section;

constexpr std::string_view LIGHT = "light";
constexpr std::string_view COLOR = "color";
constexpr std::string_view DETAIL = "detail";

// Covers the fixed controls first, then the instances that indexed_instances finds in this
// document, each under its own key.
void controls_to_default(DevelopSettings& d, Section section) {
    for (const auto& spec : controls::CONTROLS)
        if (spec.section == section) controls::set(d, spec.id, spec.default_value);
    for (const auto& [key, spec] : controls::indexed_instances(d))
        if (spec->section == section) controls::set(d, key, spec->default_value);
}

}  // namespace

SettingsHandle DevelopSettings::effective(const SettingsHandle& doc) {
    if (!doc) return doc;
    // These flags are true when the section is switched off, the reverse of section_enabled.
    const bool light = !doc->section_enabled(LIGHT);
    const bool color = !doc->section_enabled(COLOR);
    const bool detail = !doc->section_enabled(DETAIL);
    // With nothing switched off the caller gets the same handle back and no copy is made;
    // otherwise the edits go to a copy and the shared document stays as it was.
    if (!light && !color && !detail) return doc;
    auto copy = std::make_shared<DevelopSettings>(*doc);
    if (light) {
        // HDR output itself stays as it was; only its slider values go back.
        controls_to_default(*copy, Section::Light);
        copy->reset_section(Section::Curve);
    }
    if (color) {
        controls_to_default(*copy, Section::Color);
        // Set after the controls, so the copy ends at AsShot whatever resetting them did to the
        // mode.
        copy->wb.mode = WbMode::AsShot;
        for (Section s : {Section::Mixer, Section::BwMix, Section::Grading, Section::PointColor})
            controls_to_default(*copy, s);
        // The loop works through control values; this removes the entries themselves, so it comes
        // after it.
        copy->point_colors().clear();
    }
    if (detail) {
        controls_to_default(*copy, Section::Detail);
        copy->enhance().denoise_on.reset();
    }
    return copy;
}

// Folds the SDR offsets into the light values and clarity of a copy. A null handle or a document
// with HDR off comes back unchanged.
SettingsHandle DevelopSettings::sdr_rendition(const SettingsHandle& doc) {
    if (!doc || !doc->hdr().enabled) return doc;
    auto copy = std::make_shared<DevelopSettings>(*doc);
    const Hdr& h = copy->hdr();
    Light& l = copy->light;
    l.exposure = std::clamp(l.exposure + h.sdr_brightness / Hdr::SDR_BRIGHTNESS_PER_EV, -5.0, 5.0);
    // Each sum is held to its limits: a contrast of 80 with an offset of 30 stops at 100.
    l.contrast = std::clamp(l.contrast + h.sdr_contrast, -100.0, 100.0);
    l.highlights = std::clamp(l.highlights + h.sdr_highlights, -100.0, 100.0);
    l.shadows = std::clamp(l.shadows + h.sdr_shadows, -100.0, 100.0);
    l.whites = std::clamp(l.whites + h.sdr_whites, -100.0, 100.0);
    copy->effects.clarity = std::clamp(copy->effects.clarity + h.sdr_clarity, -100.0, 100.0);
    // Needed so that a second pass returns early instead of adding the offsets again.
    copy->hdr().enabled = false;
    return copy;
}

}  // namespace zorva::develop::settings
