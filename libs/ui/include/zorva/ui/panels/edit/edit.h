#pragma once
// The Edit panel of the tools panel: the active photo's develop settings in six collapsible
// sections under a few rows of one-click actions. It keeps nothing between frames: it reads
// the photo's settings, the catalog record, the session and the UI state each frame, and
// every change goes out as a command through the scope's `commands`, one undo step per
// gesture.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/document.h"
#include "zorva/raster/histogram.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::edit {

using catalog::model::PhotoId;
using develop::settings::DevelopSettings;

// What the panel is given: the tools panel's scope, and the model features' scope its AI
// Denoise rows take.
struct EditScope : ToolsScope {
    EditScope(const ToolsScope& tools, const models::ModelScope& models) : ToolsScope(tools), models(models) {}
    // From the whole application, for the callers that still hold it.
    EditScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    models::ModelScope models;
};

// The whole panel for `photo`.
void show(const EditScope& scope, kit::Ui& ui, PhotoId photo);

// The settings the panel shows for `photo`: the stored document (the default one when it has
// none), shared; a copy when the white balance is shown otherwise than stored (6500 K and
// tint 0 for a relative one as shot, the source's effective values for an absolute one).
std::shared_ptr<const DevelopSettings> shown_settings(const ViewScope& scope, PhotoId photo);

// The develop slider of `key` showing its value in `settings`: a gesture is a begin of the
// control's English label, a set per changed value and an end. Disabled: no input, nothing
// sent. A key the control table does not know draws nothing.
void control(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& settings, std::string_view key, bool enabled);

// A sub-heading row inside a section; `text` is English.
void sub_title(kit::Ui& ui, std::string_view text);

// The Reset button's hover text, with the reset command's shortcut when it has one.
std::string reset_tip(const ViewScope& scope, bool mac);

// The develop sections an Edit-panel section covers, in order; empty for any other id.
std::span<const std::string_view> panel_sections(std::string_view id);

// Reloads a preview-only photo from its file and says on screen how it went.
void reload_preview_only(const ViewScope& scope, kit::Context& ctx, PhotoId photo);

// The reset entries of a section's context menu; `title` is the section's English title.
void reset_menu(const ViewScope& scope, kit::Ui& menu, std::string_view key, std::string_view title);

// The relative temperature slider's scale, 0.8 mired a unit with 0 at 6500 K: the unclamped
// value shown for `kelvin`, and the kelvin a slider value `v` sends.
double relative_temp(double kelvin);
double kelvin_of_relative(double v);

// The histogram box for `photo`, with its HDR strip, clipping buttons and shooting line.
void histogram(const ViewScope& scope, kit::Ui& ui, PhotoId photo);
// The histogram of the picture the render bridge holds for `photo`: the main picture's, else
// its thumbnail's.
std::optional<raster::Histogram> preview_histogram(const ViewScope& scope, PhotoId photo);
// Keeps the last HDR histogram of `photo` on screen while HDR is on and no new one is ready.
std::optional<raster::Histogram> steady_hdr_histogram(kit::Ui& ui, PhotoId photo, std::optional<raster::Histogram> given,
                                                      bool hdr_on);

// The gesture protocol of the develop slider for a tool panel's slider: a begin under the
// control's English label, `action` once per new value, an end. Called every frame the slider
// is shown, so that no start or end is lost.
void apply_slider_out(const ViewScope& scope, const widgets::ControlSpec& spec, const widgets::SliderOut& out,
                      const std::function<void(double)>& action);

// The targeted-adjustment switch for `key` ("tat:curve"): on shows a toast, off is silent.
void set_tat(const ViewScope& scope, kit::Context& ctx, std::string_view key, bool on_now);
// The 26-point icon button that turns the targeted adjustment of `key` on and off; `hover`
// is English.
void tat_button(const ViewScope& scope, kit::Ui& ui, std::string_view key, std::string_view hover);

// The tone-curve editor of the Light section's "curve" flyout: channel buttons, the plot over
// the preview's histogram (parametric curve with split handles, or a channel's points), the
// preset row and the sliders.
void curve_editor(const ViewScope& scope, kit::Ui& ui, PhotoId photo, const DevelopSettings& shown);

// The Color section's flyouts: the colour or black-and-white mixer, point colour (colour
// photos only) and the colour-grading wheels.
void mixer(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown);
void point_color(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown);
void grading(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, PhotoId photo);
// One colour wheel (index into the wheel table) centred at (cx, cy) with radius `radius`.
void grading_wheel(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, PhotoId photo, std::size_t index,
                   bool compact, float cx, float cy, float radius);

// The profile row's menu for a photo whose stored settings are `doc`: favourite and recent
// profiles, the looks' groups, the imported LUT profiles' groups, the favourite toggle and the
// browser. Hovering another profile previews it on the canvas at amount 100.
void profile_menu(const panels::ToolsScope& scope, kit::Ui& menu, const DevelopSettings& doc);

// The soft-proofing block at the top of the panel while soft proofing is on: the target (a
// named space or an ICC profile), the intent and paper-and-ink while a profile is loaded, the
// two gamut warnings, and a virtual copy for proofing. Everything goes to "view.softProof".
void soft_proofing(const ViewScope& scope, kit::Ui& ui, PhotoId photo);

// The quick develop block for `selected` photos: nine controls with four step buttons each,
// every click one "develop.quickAdjust" on the selection.
void quick_develop(const ViewScope& scope, kit::Ui& ui, std::size_t selected);

// One row of quick develop's table: the English label, the control key and the two steps.
struct QuickStep {
    std::string_view label, key;
    double small, large;
};
std::span<const QuickStep> quick_steps();

}  // namespace zorva::ui::panels::edit
