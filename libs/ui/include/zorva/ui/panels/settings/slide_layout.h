#pragma once
// The slide layout sections of the Slideshow settings: margins, guides, the preview's aspect,
// zooming, stroke, shadow, backdrop, wash and background photo. Every change is sent as
// "slideshow.layout" with the changed key; a dragged slider changes the session's layout
// frame by frame and sends once, when let go.

#include <array>
#include <cstdint>
#include <string_view>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::slide_layout {

using Rgb = std::array<std::uint8_t, 3>;

void sections(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// A percentage slider of a share up to `max` (an angle: degrees, -180 to 180) bound to `key`,
// registered as "slider:" + `id`.
void slider(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, bool angle, double current,
            double max);
// A colour button bound to `key`, registered as "button:" + `id`.
void colour(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, Rgb current);
// A check box bound to `key`, registered as "check:settings." + `id`; the flag after this
// frame's click.
bool toggle(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, bool current,
            std::string_view label);
// Sends the default layout, every key.
void reset(const ViewScope& scope);

}  // namespace zorva::ui::panels::slide_layout
