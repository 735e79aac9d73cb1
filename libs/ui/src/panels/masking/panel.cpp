// The Masking tab as the tools panel shows it for the active photo: its header, the new-mask
// section, the mask list, and for the selected mask its components, the brush sliders while
// the brush paints, its effect preset and its adjustment sliders.

#include <algorithm>
#include <memory>

#include "panels/masking/sections.h"
#include "zorva/develop/document.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/edit/tool_sliders.h"
#include "zorva/ui/panels/mask_effects/menu.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::masking {

using develop::controls::ControlSpec;
using develop::controls::Section;
using develop::controls::Track;
using develop::controls::TrackKind;

namespace {

constexpr Track MASK_CENTRED{TrackKind::Centered};

}  // namespace

// The order is the order on screen. The id does double duty: adjustment_sliders reads the mask's
// value with it through local_get and builds the matching edit from the same spec. Exposure alone
// runs from -4 to 4 in steps of 0.01; the others run from -100 to 100 in whole steps.
const std::array<ControlSpec, 17> MASK_SLIDERS{{
    {"temp", "Temp", Section::Light, -100, 100, 0, 1, 0, Track{TrackKind::Temp}},
    {"tint", "Tint", Section::Light, -100, 100, 0, 1, 0, Track{TrackKind::Tint}},
    {"exposure", "Exposure", Section::Light, -4, 4, 0, 0.01, 2, MASK_CENTRED},
    {"contrast", "Contrast", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"highlights", "Highlights", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"shadows", "Shadows", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"whites", "Whites", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"blacks", "Blacks", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"texture", "Texture", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"clarity", "Clarity", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"dehaze", "Dehaze", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"hue", "Hue", Section::Light, -100, 100, 0, 1, 0, Track{TrackKind::Rainbow}},
    {"saturation", "Saturation", Section::Light, -100, 100, 0, 1, 0, Track{TrackKind::Gradient, 0, "#7a7a7a", "#e04a3a"}},
    {"sharpness", "Sharpness", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"noise", "Noise", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"moire", "Moiré", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
    {"defringe", "Defringe", Section::Light, -100, 100, 0, 1, 0, MASK_CENTRED},
}};

// The bounds are in the slider's units, not the stored ones: the size is stored divided by
// BRUSH_SIZE_SCALE, while feather and flow are stored as shown. Size and flow stop at 1, so
// neither can be set to nothing.
const ControlSpec BRUSH_SIZE{"ui.brushSize", "Size", Section::Light, 1, 100, 1, 1, 0, Track{}};
const ControlSpec BRUSH_FEATHER{"ui.brushFeather", "Feather", Section::Light, 0, 100, 0, 1, 0, Track{}};
const ControlSpec BRUSH_FLOW{"ui.brushFlow", "Flow", Section::Light, 1, 100, 1, 1, 0, Track{}};

namespace {

namespace ds = develop::settings;
namespace sliders = edit::tool_sliders;

// Slider units per stored unit of brush size: a stored 0.05 shows as 20, and the slider's range of
// 1 to 100 stores 0.0025 to 0.25.
constexpr float BRUSH_SIZE_SCALE = 400;

// A frame used for its margin alone, with no fill, stroke or inner margin, to indent the tab's
// sections.
void plain_frame(kit::Ui& ui, kit::Margin margin, const std::function<void(kit::Ui&)>& add) {
    (void)ui.frame({.inner_margin = 0, .margin = margin, .rounding = 0, .fill = {}, .stroke = {0, {}}}, add);
}

// A brush setting's slider: a new value goes straight into the UI state, no command.
void brush_slider(kit::Ui& ui, const ControlSpec& spec, float& stored, float scale) {
    // Whole steps, as the slider shows them, so the stored f32 is never taken for a change.
    const double shown = widgets::snapped(spec, double(stored) * scale);
    // The slider gets the snapped value, and the state is written only on a reported change. A
    // stored 0.05f times 400 is a hair off 20 as a double; snapping makes it 20 again, so drawing
    // alone does not rewrite the setting.
    const widgets::SliderOut out = widgets::slider(ui, spec, true, std::nullopt, shown);
    if (out.changed) stored = static_cast<float>(*out.changed / scale);
}

// These settings belong to the tool and not to the mask: they live in the UI state, so they stay
// as they are when another mask is selected.
void brush_section(const ViewScope& scope, kit::Ui& ui) {
    widgets::divider(ui);
    plain_frame(ui, {24, 22, 6, 0}, [&](kit::Ui& body) { brush_options(scope, body); });
    auto& s = scope.state;
    plain_frame(ui, {24, 22, 0, 0}, [&](kit::Ui& body) {
        brush_slider(body, BRUSH_SIZE, s.brush_size, BRUSH_SIZE_SCALE);
        brush_slider(body, BRUSH_FEATHER, s.brush_feather, 1);
        brush_slider(body, BRUSH_FLOW, s.brush_flow, 1);
    });
}

// Unlike the brush settings, these values belong to the document, so each slider's result goes
// through sliders::apply as an edit. The mask comes from the document held by show(), so all
// sliders in a frame show values from the same reading, even after one of them has applied a
// change.
void adjustment_sliders(const ViewScope& scope, kit::Ui& ui, const ds::Mask& mask) {
    plain_frame(ui, {24, 22, 0, 0}, [&](kit::Ui& body) {
        for (const ControlSpec& spec : MASK_SLIDERS) {
            const sliders::ToolSlider slider = sliders::local_adjustment(spec);
            sliders::apply(scope, slider, widgets::slider(body, spec, true, std::nullopt, local_get(mask.adjust, spec.id)));
        }
        // Amount and edge refinement are not in MASK_SLIDERS and are not read through local_get:
        // the one is a field of the mask's adjustments, the other of the mask itself. Their specs
        // come with their ToolSlider.
        const sliders::ToolSlider amount = sliders::mask_amount();
        sliders::apply(scope, amount, widgets::slider(body, amount.spec, true, std::nullopt, mask.adjust.amount));
        const sliders::ToolSlider refine = sliders::refine_edges();
        sliders::apply(scope, refine, widgets::slider(body, refine.spec, true, std::nullopt, mask.refine));
    });
}

}  // namespace

// Draws the tab from top to bottom for one photo. The header, the new-mask section and the list
// are always there; everything after them needs a selected mask.
void show(const panels::ToolsScope& scope, kit::Ui& ui, catalog::model::PhotoId photo) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // A photo the catalog no longer knows draws as one without masks. The document is shared
    // and immutable: it is held for the frame, the selected mask's strokes are never copied.
    std::shared_ptr<const ds::DevelopSettings> doc;
    if (auto stored = engine::DevelopReads{scope.session}.develop_of(photo)) {
        doc = stored->handle();
    } else {
        doc = std::make_shared<const ds::DevelopSettings>();
    }
    right::header(ui, "Masking");
    plain_frame(ui, {24, 22, 0, 10}, [&](kit::Ui& body) { new_mask_section(scope, body, t); });
    widgets::divider(ui);
    plain_frame(ui, {16, 16, 8, 8}, [&](kit::Ui& body) {
        body.set_spacing({body.spacing().x, 4});
        mask_list(scope, body, photo, *doc);
    });
    // Read after the list has been drawn, so a selection changed there already counts in this
    // frame. The document, however, was read before the sections above ran their commands.
    const auto selected = scope.session.library.active_mask;
    const auto found = std::ranges::find_if(doc->masks, [&](const ds::Mask& m) { return selected == m.id; });
    // If no mask in this document has the selected id, for instance because nothing is selected or
    // the id belongs to another photo, the tab ends after the list.
    if (found == doc->masks.end()) return;
    // Refers into the document, which doc keeps alive until the function returns.
    const ds::Mask& mask = *found;
    widgets::divider(ui);
    plain_frame(ui, {24, 22, 8, 8}, [&](kit::Ui& body) { components(scope, body, mask.id, mask.invert, mask.components, t.icon); });
    // Depends on the active tool alone and not on the kind of mask, so any selected mask shows the
    // brush settings while the brush is the tool.
    if (scope.state.tool == "brush") brush_section(scope, ui);
    widgets::divider(ui);
    mask_effects::effect_row(scope, ui, mask);
    adjustment_sliders(scope, ui, mask);
    ui.add_space(30);
}

}  // namespace zorva::ui::panels::masking
