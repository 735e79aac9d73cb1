#pragma once
// The presets panel's pieces shared by its units: what one frame reads once, the menus and
// the Amount slider's re-application.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/document.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels::presets {

using develop::settings::DevelopSettings;

struct PanelFrame {
    const PresetsScope& scope;
    const theme::Tokens& t;
    std::optional<PhotoId> active;
    const DevelopSettings* source = nullptr;  // the active photo's document, the previews' base
    bool thumbs = false;                      // thumbnails shown: on and a photo active
    std::shared_ptr<const std::vector<Group>> groups;
    std::optional<std::string> applied;  // the preset of a current application
    bool hover_set = false;
};

// The More menu of the header and a row's context menu.
void more_menu(PanelFrame& f, kit::Ui& menu);
void row_menu(PanelFrame& f, kit::Ui& menu, const Preset& preset);

// The Amount slider's new value: the last application undone, the preset applied at `amount`;
// a failed apply is redone away and the record dropped.
void reapply(const ViewScope& view, kit::Context& ctx, const std::string& id, double amount);

}  // namespace zorva::ui::panels::presets
