// The targeted adjustment tool's switch: which target's drags on the photo move a setting.
// The canvas does the dragging; this only arms and disarms it in the UI state's one tool.

#include <algorithm>

#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {

void set_tat(const ViewScope& scope, kit::Context& ctx, std::string_view key, bool on_now) {
    (void)ctx;  // the toasts are the application's
    if (on_now) {
        scope.state.tool.clear();
        return;
    }
    scope.state.tool = std::string(key);
    scope.commands.toast_for(std::string(i18n::tr("Targeted adjustment on: drag up or down on the photo · Esc to stop")),
                  toast::SHORT_SECONDS);
}

void tat_button(const ViewScope& scope, kit::Ui& ui, std::string_view key, std::string_view hover) {
    const bool on = scope.state.tool == key;
    std::string id(key);
    std::ranges::replace(id, ':', '-');
    if (widgets::icon_button(ui, id, icons::Icon::TargetAdjust, on, true, hover, 26, 26).clicked())
        set_tat(scope, ui.ctx(), key, on);
}

}  // namespace zorva::ui::panels::edit
