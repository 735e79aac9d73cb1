#pragma once
// The Slideshow tab's own rows: the playback durations, the fade choice and the export
// buttons. Every change is sent at once as "slideshow.playback" with the changed key; a
// dragged duration changes the session's playback frame by frame and is sent when let go.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::settings {

// The Fade row's button for a fade colour: 0 crossfade (none), 1 black, 2 white, 3 any other.
std::size_t fade_choice(const std::optional<std::array<std::uint8_t, 3>>& colour);
// A slider of `key`'s seconds over `min`..`max`, registered as "slider:" + `id`; logarithmic
// for the slide duration.
void duration_slider(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, double current, double min,
                     double max);
// "Export PDF…", "Export JPEG…" and "Export Video…", greyed while `running`.
void export_section(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, bool running);

}  // namespace zorva::ui::panels::settings
