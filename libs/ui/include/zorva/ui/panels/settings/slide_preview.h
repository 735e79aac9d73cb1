#pragma once
// The Slideshow tab's right-hand column: the active photo as a slide with the current look (or
// the look of the template pointed at), or the intro or ending screen, rendered by the render
// bridge. A change of what the picture shows waits until it has held for 0.15 seconds while
// the slot already shows that photo, so a dragged slider asks for few renders while the last
// picture stays up; another photo renders at once.

#include <cstdint>
#include <optional>

#include "zorva/slideshow/settings.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/settings/settings_scope.h"
#include "zorva/ui/tasks/task_scope.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::slideshow::templates {
struct SlideLook;
}

namespace zorva::ui::panels::slide_layout {

inline constexpr float PREVIEW_WIDTH = 300;
inline constexpr double PREVIEW_SETTLE_SECONDS = 0.15;
inline constexpr std::uint32_t PREVIEW_PRIORITY = 90;

void preview(const settings::SettingsScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// The screen's width / height: from the monitor when both its sides are known, else from the
// window's content area; none without either.
std::optional<double> screen_aspect(kit::Vec2 monitor, kit::Vec2 content);
std::optional<double> screen_aspect(const shell::WindowChrome& chrome);
// The slide's width / height for the look's aspect; a screen ratio that is missing, not
// finite or outside (0.05, 20) gives 1.6.
double slide_ratio(::zorva::slideshow::settings::Aspect aspect, std::optional<double> screen);
// The preview's height in points for a ratio: 300 / ratio within 80 … 320.
float preview_height(double ratio);
// The long side the photo is rendered at, at most: the larger pixel side within 8 … cap,
// rounded up to a multiple of 64, never above the cap.
std::uint64_t preview_long_side(std::uint64_t width, std::uint64_t height, std::uint64_t cap);
// What the photo's slide depends on: the photo, the pixel size, the layout's pixels and, with
// an overlay on, the overlays' and the photo's rating and metadata.
std::uint64_t preview_key(const catalog::model::Photo& photo, std::uint64_t width, std::uint64_t height,
                          const ::zorva::slideshow::templates::SlideLook& look);
// One debounce step for `key` at `now` under the memory `record`: none to ask now, else the
// seconds still to wait (a repaint is asked for then). Waits only while `holding` (the slot
// already shows this photo or a title screen).
std::optional<double> preview_wait(kit::Context& ctx, kit::Id record, std::uint64_t key, double now, bool holding);
// The intro or ending screen of `look` in `rect` at `width` × `height` pixels, and its hint.
void title_preview(const TaskScope& scope, kit::Ui& ui, const theme::Tokens& tokens, kit::Rect rect,
                   const ::zorva::slideshow::templates::SlideLook& look, bool ending, std::uint64_t width,
                   std::uint64_t height);

}  // namespace zorva::ui::panels::slide_layout
