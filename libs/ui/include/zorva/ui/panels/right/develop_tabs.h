#pragma once
// The right panel's tabs over a photo's develop settings: Crop & Rotate (aspect lock, turns,
// flips, straightening, overlays, upright and the manual transform), the custom aspect ratio
// of its aspect menu, the Versions tab and the History tab. Like every tab they change
// nothing themselves: each action is a command given to the application.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::develop::settings {
struct DevelopSettings;
}
namespace zorva::ui::theme {
struct Tokens;
}

namespace zorva::ui::panels::right {

// The Crop & Rotate tab's blocks under its header, for the active photo.
void crop(const ViewScope& scope, kit::Ui& ui, catalog::model::PhotoId photo);
// The aspect menu's last row: a ratio typed as width and height, kept for the session.
void custom_aspect(const ViewScope& scope, kit::Ui& ui);
// The Versions tab's body: the photo's versions, named or automatic, newest first.
void versions(const panels::ToolsScope& scope, kit::Ui& ui, const catalog::model::Photo& photo, const theme::Tokens& tokens,
              catalog::model::PhotoId id);
// The History tab's body: the photo's develop steps, newest on top.
void activity(const ViewScope& scope, kit::Ui& ui, const catalog::model::Photo& photo, const theme::Tokens& tokens);

// ---- what the tabs show, as data --------------------------------------------------------

using AspectLock = std::pair<std::uint32_t, std::uint32_t>;

// Width over height of the photo as the crop sees it (turned by the document's orientation);
// none without a record.
std::optional<double> photo_aspect(const catalog::model::Photo* photo, const develop::settings::DevelopSettings& doc);
// The English name of a locked aspect: "Free", "Original", a preset's label, else the
// ratio as "1.85 : 1".
std::string aspect_name(std::optional<AspectLock> lock, std::optional<double> photo_aspect);
// An angle typed into the Angle field (a trailing "°" allowed), snapped and clamped.
std::optional<double> typed_angle(std::string_view text);
// One side of a custom ratio: a number above 0 and at most 1000, "," as the decimal point.
std::optional<double> ratio_side(std::string_view text);
// Both sides when each is valid and the ratio lies within 1:20 and 20:1.
std::optional<std::pair<double, double>> custom_ratio(std::string_view width, std::string_view height);
// The part of a `width` × `height` thumbnail texture that fills `box`: its centre band across
// the longer side.
kit::Rect thumbnail_uv(std::uint64_t width, std::uint64_t height, kit::Rect box);
// The catalog's English display time ("January 5, 2024 at 2:22:10 PM") shortened to
// "Jan 5, 2024, 2:22 PM".
std::string short_display_time(std::string_view display);

}  // namespace zorva::ui::panels::right
