// The dialog host: the open dialog in a window of its own over the disabled UI, with its whole
// title. A confirmation shows its question with its button; a prompt its field with OK; the
// other kinds what they show of their own (System Info its rows) and a Close button.

#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::dialogs {

namespace {

namespace kinds = state::dialogs;

enum class Choice { None, Confirm, Cancel, Close };

// Points; the kinds with wide bodies take more.
float default_width(const state::Dialog& dialog) {
    if (dialog.as<kinds::Print>()) return 1100;
    if (dialog.as<kinds::Import>()) return 960;
    if (dialog.as<kinds::SmartAlbum>()) return 680;
    if (dialog.as<kinds::AllMetadata>()) return 620;
    if (dialog.as<kinds::ManageEffectPresets>()) return 560;
    if (dialog.as<kinds::FaceModel>()) return 460;
    if (dialog.as<kinds::SystemInfo>()) return 520;
    if (dialog.as<kinds::LightroomCatalog>()) return 440;
    return 380;
}

bool button(ZorvaApp& app, std::string_view label, const char* id, std::string_view name) {
    const bool clicked = ImGui::Button((std::string(label) + "###" + id).c_str());
    app.record_item(std::string(name));
    return clicked;
}

bool ok_button(ZorvaApp& app, std::string_view label) { return button(app, label, "dialog-ok", "button:dialogOk"); }

bool cancel_button(ZorvaApp& app, std::string_view label) {
    return button(app, label, "dialog-cancel", "button:dialogCancel");
}

Choice confirm_body(ZorvaApp& app, const kinds::Confirm& asked) {
    ImGui::TextWrapped("%s", asked.message.c_str());
    if (!asked.detail.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", asked.detail.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    Choice choice = Choice::None;
    if (cancel_button(app, i18n::tr("Cancel"))) choice = Choice::Cancel;
    ImGui::SameLine();
    if (ok_button(app, i18n::tr(asked.button))) choice = Choice::Confirm;
    return choice;
}

Choice prompt_body(ZorvaApp& app, kinds::Prompt& asked) {
    ImGui::TextUnformatted(std::string(i18n::tr(asked.label)).c_str());
    ImGui::SetNextItemWidth(-1);
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    const bool entered = ImGui::InputText("##prompt", &asked.text, ImGuiInputTextFlags_EnterReturnsTrue);
    app.record_item("field:prompt");
    ImGui::Spacing();
    Choice choice = entered ? Choice::Confirm : Choice::None;
    if (cancel_button(app, i18n::tr("Cancel"))) choice = Choice::Cancel;
    ImGui::SameLine();
    if (ok_button(app, i18n::tr("OK"))) choice = Choice::Confirm;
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
        // The kind's width, never narrower than its whole title: sized to its buttons alone, the
        // window would cut the title short.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float title = ImGui::CalcTextSize(shown.c_str()).x + 2 * (style.FramePadding.x + style.WindowPadding.x);
        const float width = std::min(std::max(default_width(*ui.dialog), title), viewport->Size.x);
        ImGui::SetNextWindowSizeConstraints({width, 0}, {width, viewport->Size.y});
        ImGui::Begin((shown + "###zorva-dialog").c_str(), nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
        if (auto* confirm = ui.dialog->as<kinds::Confirm>()) {
            choice = confirm_body(app, *confirm);
        } else if (auto* prompt = ui.dialog->as<kinds::Prompt>()) {
            choice = prompt_body(app, *prompt);
        } else {
            body(*ui.dialog);
            if (cancel_button(app, i18n::tr("Close"))) choice = Choice::Close;
        }
        // A window sizing itself is placed from its next frame on.
        if (!ImGui::IsWindowAppearing()) {
            const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
            app.widget_registry.push_back({"dialog:window", at.x, at.y, size.x, size.y});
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
