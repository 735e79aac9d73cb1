// The dialog host: the open dialog in a window of its own over the disabled UI, with its whole
// title. A confirmation shows its question with its button; a prompt its field with OK; the
// other kinds what they show of their own (System Info its rows) and a Close button.

#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <nlohmann/json.hpp>

#include "zorva/ui/app.h"
#include "zorva/ui/i18n.h"
#include "zorva/ui/panels/dialogs.h"

namespace zorva::ui::panels::dialogs {

namespace {

namespace kinds = state::dialogs;

enum class Choice { None, Confirm, Cancel, Close };

Choice confirm_body(const kinds::Confirm& asked) {
    ImGui::TextUnformatted(asked.message.c_str());
    if (!asked.detail.empty()) ImGui::TextDisabled("%s", asked.detail.c_str());
    ImGui::Spacing();
    Choice choice = Choice::None;
    if (ImGui::Button((asked.button + "###dialog-confirm").c_str())) choice = Choice::Confirm;
    ImGui::SameLine();
    if (ImGui::Button(i18n::tr("Cancel").data())) choice = Choice::Cancel;
    return choice;
}

Choice prompt_body(kinds::Prompt& asked) {
    ImGui::TextUnformatted(std::string(i18n::tr(asked.label)).c_str());
    ImGui::SetNextItemWidth(320);
    const bool entered = ImGui::InputText("##prompt", &asked.text, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    Choice choice = entered ? Choice::Confirm : Choice::None;
    if (ImGui::Button(i18n::tr("OK").data())) choice = Choice::Confirm;
    ImGui::SameLine();
    if (ImGui::Button(i18n::tr("Cancel").data())) choice = Choice::Cancel;
    return choice;
}

}  // namespace

void show(ZorvaApp& app) {
    auto& ui = app.state;
    Choice choice = Choice::None;
    if (ui.dialog) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        const std::string shown(i18n::tr(ui.dialog->title()));
        ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2},
                                ImGuiCond_Always, {0.5f, 0.5f});
        // Sized to its content alone, the window would cut its title to the width of its buttons.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float title = ImGui::CalcTextSize(shown.c_str()).x + 2 * (style.FramePadding.x + style.WindowPadding.x);
        ImGui::SetNextWindowSizeConstraints({std::min(title, viewport->Size.x), 0}, viewport->Size);
        ImGui::Begin((shown + "###zorva-dialog").c_str(), nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
        if (auto* confirm = ui.dialog->as<kinds::Confirm>()) {
            choice = confirm_body(*confirm);
        } else if (auto* prompt = ui.dialog->as<kinds::Prompt>()) {
            choice = prompt_body(*prompt);
        } else {
            body(*ui.dialog);
            if (ImGui::Button(i18n::tr("Close").data())) choice = Choice::Close;
        }
        ImGui::End();
    }
    switch (choice) {
        case Choice::Confirm:
            if (auto done = confirm_open(app); !done) app.toast_error(std::move(done.error()));
            break;
        case Choice::Cancel: cancel_open(ui); break;
        case Choice::None:
        case Choice::Close: break;
    }
    settle(ui, choice == Choice::Close);
}

}  // namespace zorva::ui::panels::dialogs
