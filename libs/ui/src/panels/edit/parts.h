#pragma once
// The Edit panel's pieces, shared by its units: the facts of the shown photo, padded rows,
// the section chrome, flyouts and the section bodies and header rows.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/document.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::edit {

using catalog::model::PhotoId;
using develop::settings::DevelopSettings;

// What the catalog record says of the shown photo; all false for a photo it lacks.
struct PhotoFacts {
    bool raw = false;
    std::optional<std::string> preview_only;
    bool relative_wb = false;
    bool embedded_lens = false;
    // A raw decoded from its data whose white balance is kelvin and tint.
    bool absolute_wb() const { return raw && !preview_only && !relative_wb; }
};
PhotoFacts photo_facts(const ViewScope& scope, PhotoId photo);

// A frame 24 points in on the left, 22 on the right, with the given top and bottom padding.
void padded(kit::Ui& ui, float top, float bottom, const std::function<void(kit::Ui&)>& add);
void gap(kit::Ui& ui, float points);
// Inside a horizontal row: `add` laid out in a `size` box at the row's right end, centred on
// the row's height so far.
void at_right_end(kit::Ui& row, kit::Vec2 size, const std::function<void(kit::Ui&)>& add);
// The width `widgets::text_button` takes for the English `label`.
float text_button_width(std::string_view label);

// A collapsible section: header with its eye, context menu, the body while open, divider.
void section(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view title, const DevelopSettings& shown,
             const std::function<void(kit::Ui&)>& body);
// A flyout row, and its block `body` when it was open at the start of the frame. A section or
// flyout opened since the last frame is scrolled into sight with its block.
void flyout(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view label, icons::Icon icon,
            const std::function<void(kit::Ui&)>& body);

// The section bodies.
void hdr_row(const ViewScope& scope, kit::Ui& ui);
void light_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, PhotoId photo);
void effects_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown);
void detail_body(const models::ModelScope& scope, kit::Ui& ui, const DevelopSettings& shown, PhotoId photo);
void optics_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, const PhotoFacts& facts);
void calibration_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown);
void color_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, const PhotoFacts& facts, PhotoId photo);

// The tone-curve editor's pieces, the colour flyouts and the grading wheels.
void curve_footer(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown);
void curve_reset_menu(const ViewScope& scope, kit::Ui& menu, std::string_view channel);

// The header rows.
void quick_actions(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, bool& reset_request);
void sync_row(const ViewScope& scope, kit::Ui& ui);
void auto_sync_notice(const ViewScope& scope, kit::Ui& ui, std::size_t selected);
// `stored` is the photo's own document, which the profile menu previews profiles on.
void profile_row(const panels::ToolsScope& scope, kit::Ui& ui, const DevelopSettings& shown, const DevelopSettings& stored);
void camera_local_tone_row(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown);
// The shown name of a profile id: a look's translated, an imported one's as stored, else "Color".
std::string profile_display_name(const ViewScope& scope, std::string_view id);
// "Auto Sync: edits apply to N photos" in the UI language.
std::string auto_sync_text(std::size_t selected);

}  // namespace zorva::ui::panels::edit
