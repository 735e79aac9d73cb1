// The soft-proofing block: target (named space or ICC profile), gamut warnings, intent and
// paper-and-ink while a profile is loaded, and a virtual copy for proofing. It reads the state
// as the frame began; every change goes to "view.softProof" and shows from the next frame.

#include <array>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "panels/edit/parts.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/services.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/choosers.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;
using pipeline::output::OutputSpace;

// Ties a space to the name the command takes and to the name the user reads. The shown names are
// not translated.
struct NamedSpace {
    OutputSpace space;
    std::string_view json_name, shown;
};
// The order is that of the drop-down. The first entry also names a space the table lacks, so it
// should stay a sensible fallback.
constexpr std::array<NamedSpace, 5> PROOF_SPACES{{
    {OutputSpace::Srgb, "srgb", "sRGB"},
    {OutputSpace::DisplayP3, "displayP3", "Display P3"},
    {OutputSpace::AdobeRgb, "adobeRgb", "Adobe RGB (1998) compatible"},
    {OutputSpace::ProPhoto, "proPhoto", "ProPhoto RGB"},
    {OutputSpace::Rec2020, "rec2020", "Rec. 2020"},
}};

// The texts the toggles and the check box translate.
// translated
constexpr std::array<std::string_view, 3> PROOF_TEXTS{"Show destination gamut warning", "Show display gamut warning",
                                                      "Simulate Paper & Ink"};

// Gives both the drop-down's face and the name of a proof copy while no ICC profile is loaded.
std::string_view space_name(OutputSpace s) {
    for (const NamedSpace& n : PROOF_SPACES)
        if (n.space == s) return n.shown;
    return PROOF_SPACES[0].shown;
}

// The row is 24 points high whatever the text size, so labels of 13 and 12 points line up with the
// controls beside them.
void proof_label(kit::Ui& row, std::string_view text, float size, kit::Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, {.size = size});
    const kit::Rect r = row.allocate_space({g.size().x, 24});
    row.painter().galley({r.min.x, r.center().y - g.size().y / 2}, g, colour);
}

// A small toggle showing a square of `colour`; whether it was clicked.
bool warning_toggle(kit::Ui& row, std::string_view name, kit::Color32 colour, bool on, std::string_view hover) {
    // The background shows the state, pressed while on and lighter under the pointer, and the
    // 10-point square in the middle keeps its colour either way, so it can be matched with the
    // warning it stands for.
    const theme::Tokens t = theme::tokens(row.ctx());
    const auto [r, response] = row.allocate_exact_size({22, 22}, kit::Sense::click_only());
    if (on || response.hovered()) row.painter().rect_filled(r, 4, on ? t.control_pressed : t.control_hover);
    row.painter().rect_filled(kit::Rect::from_center_size(r.center(), {10, 10}), 1, colour);
    row.on_hover_text(response, i18n::tr(hover));
    // The same translated text is the tooltip and the announced name, since the button has no
    // visible label.
    widgets::announce_selected(row.ctx(), response, i18n::tr(hover), on);
    widgets::register_widget(row.ctx(), std::string(name), r);
    return response.clicked() || response.activated();
}

}  // namespace

void soft_proofing(const ViewScope& scope, kit::Ui& ui, PhotoId photo) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // The state as the frame began: a choice made here shows from the next frame.
    const pipeline::output::Proof proof = scope.state.proof;
    // A copy, not a reference: the commands below may change the state while this frame still
    // draws from the profile's name.
    const std::optional<state::ProofProfile> profile = scope.state.runtime.proof_profile;
    // An intent other than relative colorimetric shows as Perceptual, so exactly one of the two
    // buttons is lit.
    const bool relative = scope.state.runtime.proof_intent.kind == codecs::proof::ProofIntent::RelativeColorimetric;
    const bool paper_ink = scope.state.proof_paper_ink;
    padded(ui, 12, 12, [&](kit::Ui& f) {
        f.horizontal([&](kit::Ui& row) {
            proof_label(row, i18n::tr("Soft Proofing"), 13, t.text);
            // The box fits both toggles exactly: 22 + 8 + 22 = 52 points.
            at_right_end(row, {52, 24}, [&](kit::Ui& end) {
                end.set_spacing({8, 0});
                bool dest = proof.dest_warning, display = proof.display_warning;
                // Laid out left to right: the blue one stands left of the red one.
                const bool blue = warning_toggle(end, "button:proofDisplayWarning", {40, 90, 255, 255}, display,
                                                 PROOF_TEXTS[1]);
                const bool red =
                    warning_toggle(end, "button:proofDestWarning", {255, 40, 40, 255}, dest, PROOF_TEXTS[0]);
                // Both flags go out together, the untouched one with its value from the start of
                // the frame. With only the destination warning on, a click on the blue square
                // sends destWarning true and displayWarning true.
                if (red) dest = !dest;
                if (blue) display = !display;
                if (red || blue)
                    (void)scope.commands.run_for_user("view.softProof", {{"destWarning", dest}, {"displayWarning", display}});
            });
        });
        f.add_space(6);
        f.horizontal([&](kit::Ui& row) {
            proof_label(row, i18n::tr("Profile:"), 12, t.text_dim);
            // A loaded ICC profile takes precedence over the named space, in the face here, in the
            // menu's selection and in the proof copy's name.
            const std::string_view face = profile ? std::string_view(profile->name) : space_name(proof.space);
            const kit::Response drop =
                widgets::dropdown_within(row, "proof-space", face, {.size = 12}, t.text, 170);
            // Derived from the drop-down's own id, so the popup stays tied to this control.
            const kit::Id popup = drop.id.with("proofSpaces");
            if (drop.clicked()) kit::Ui::toggle_popup(row.ctx(), popup);
            bool other = false;
            row.popup_below(popup, drop, [&](kit::Ui& menu) {
                menu.allocate_space({170, 0});
                // While a profile is loaded no named space is marked, even though proof.space
                // still holds one.
                for (const NamedSpace& n : PROOF_SPACES)
                    if (menu.selectable(!profile && proof.space == n.space, n.shown).clicked())
                        (void)scope.commands.run_for_user("view.softProof", {{"space", n.json_name}});
                // Shows what is active; clicking it sends nothing, as the profile is already in
                // use.
                if (profile) (void)menu.selectable(true, profile->name);
                // The entry appears only where the application supplies a file picker, which also
                // guards the call further down: other can't be set without one.
                if (scope.services.pick_icc_profile && menu.selectable(false, i18n::tr("Other…")).clicked()) {
                    other = true;
                    ImGui::CloseCurrentPopup();
                }
            });
            // The picker is called after the popup's contents are finished and its closing is
            // requested, not from inside the menu's layout.
            if (other) {
                const PathList paths = scope.services.pick_icc_profile();
                // An empty list means nothing was picked, and the proof stays as it is.
                if (!paths.empty()) {
                    // The typed call hands back the error, which is shown here as a short toast.
                    if (auto r = scope.commands.run_typed("view.softProof", {{"profile", paths.front()}}); !r)
                        scope.commands.toast_for(r.error().message, toast::SHORT_SECONDS);
                }
            }
        });
        // Intent and paper simulation belong to an ICC profile; with a named space both rows are
        // absent and the block is shorter.
        if (profile) {
            f.add_space(6);
            f.horizontal([&](kit::Ui& row) {
                proof_label(row, i18n::tr("Intent:"), 12, t.text_dim);
                if (widgets::text_button(row, "proofIntent-perceptual", "Perceptual", !relative).clicked())
                    (void)scope.commands.run_for_user("view.softProof", {{"intent", "perceptual"}});
                if (widgets::text_button(row, "proofIntent-relative", "Relative", relative).clicked())
                    (void)scope.commands.run_for_user("view.softProof", {{"intent", "relative"}});
            });
            f.add_space(4);
            // Holds the new value only when the box was changed in this frame, so the command
            // isn't sent on each redraw.
            if (const auto on = widgets::check_box(f, "button:proofPaperInk", PROOF_TEXTS[2], paper_ink))
                (void)scope.commands.run_for_user("view.softProof", {{"paperInk", *on}});
        }
        f.add_space(8);
        // The copy is named after the target on show, the profile's name or the space's, and the
        // confirming toast appears only if the command succeeded.
        if (widgets::text_button(f, "createProofCopy", "Create Proof Copy", false).clicked()) {
            const std::string_view target = profile ? std::string_view(profile->name) : space_name(proof.space);
            if (scope.commands.run_for_user("photo.virtualCopy",
                              {{"ids", json::array({photo.value})}, {"name", i18n::proof_copy_name(target)}}))
                scope.commands.toast_for(std::string(i18n::tr("Proof copy created")), toast::SHORT_SECONDS);
        }
    });
}

}  // namespace zorva::ui::panels::edit
