// What the dialog host shows of a dialog's own beside its title.

#include <imgui.h>

#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::dialogs {

namespace {

void text(std::string_view shown) {
    kit::note_drawn(shown);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
}

void system_info(const state::dialogs::SystemInfo& info) {
    // The report as it is answered: its labels stay English, as in a bug report. A long value
    // wraps within the dialog instead of running past its edge.
    if (!ImGui::BeginTable("##system-info", 2, ImGuiTableFlags_RowBg)) return;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    for (const auto& [label, value] : info.rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        text(label);
        ImGui::TableNextColumn();
        kit::note_drawn(value);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(value.data(), value.data() + value.size());
        ImGui::PopTextWrapPos();
    }
    ImGui::EndTable();
}

}  // namespace

void body(const state::Dialog& dialog) {
    if (const auto* info = dialog.as<state::dialogs::SystemInfo>()) system_info(*info);
}

}  // namespace zorva::ui::panels::dialogs
