// The Info tab's copyright status: a caption and a drop-down of the three statuses; choosing
// another status than the photo's sends "photo.setMeta" with "copyrightStatus".

#include <array>

#include <nlohmann/json.hpp>

#include "panels/right/info_parts.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/right/info.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {
namespace {

using catalog::model::CopyrightStatus;

// label is the English text, translated at each draw; json is the word sent with the command, and
// it also ends the entry's registered widget name.
struct StatusChoice {
    std::string_view label, json;
    CopyrightStatus status;
};
// translated
constexpr std::array<std::string_view, 4> STATUS_TEXTS{"Copyright Status", "Unknown", "Copyrighted", "Public Domain"};
constexpr std::array<StatusChoice, 3> STATUSES{{
    {STATUS_TEXTS[1], "unknown", CopyrightStatus::Unknown},
    {STATUS_TEXTS[2], "copyrighted", CopyrightStatus::Copyrighted},
    {STATUS_TEXTS[3], "publicDomain", CopyrightStatus::PublicDomain},
}};

// Looks the status up in STATUSES. A status without a row falls back to the first one, "Unknown",
// so the drop-down's face still gets a text.
std::string_view status_text(CopyrightStatus status) {
    for (const auto& s : STATUSES)
        if (s.status == status) return i18n::tr(s.label);
    return i18n::tr(STATUSES[0].label);
}

}  // namespace

// Keeps no selection of its own: the face and the marked entry both follow current, so a new
// choice shows once the caller passes the changed status.
void copyright_status(const ViewScope& scope, kit::Ui& ui, CopyrightStatus current) {
    info_parts::caption(ui, i18n::tr(STATUS_TEXTS[0]));
    const kit::Response face =
        widgets::combo_box(ui, "info-copyright-status", status_text(current), ui.available_width(), [&](kit::Ui& list) {
            for (const auto& s : STATUSES) {
                const kit::Response entry = list.selectable(s.status == current, i18n::tr(s.label));
                widgets::register_widget(list.ctx(), "copyrightStatus:", s.json, entry.rect);
                // Clicking the entry already marked sends nothing, so it causes no needless
                // metadata edit.
                if (entry.clicked() && s.status != current)
                    (void)scope.commands.run_for_user("photo.setMeta", nlohmann::json{{"copyrightStatus", s.json}});
            }
        });
    // Registered after the drop-down is laid out, because its rect comes from that response.
    widgets::register_widget(ui.ctx(), "field:copyrightStatus", face.rect);
    ui.add_space(6);
}

}  // namespace zorva::ui::panels::right
