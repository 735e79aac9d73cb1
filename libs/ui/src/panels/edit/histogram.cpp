// The histogram box at the top of the Edit panel: which histogram to show (the preview's, or
// a small HDR render's while a slider is dragged on an HDR photo), the plot, the HDR strip,
// the two clipping buttons and the shooting line.

#include <array>
#include <cmath>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/edit/histogram_plot.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using kit::Color32;
using kit::Pos2;
using kit::Rect;
using raster::Histogram;
using render::Slot;
namespace hp = histogram_plot;

// translated
constexpr std::array<std::string_view, 2> CLIPPING_LABELS{"Shadow clipping", "Highlight clipping"};

// The line height is part of BOX_HEIGHT, while the strip is added to it for HDR. The plot
// therefore keeps its size: 118 - 26 - 6 = 86 without the strip, and 144 - 26 - 26 - 6 = 86 with
// it.
constexpr float BOX_HEIGHT = 118, STRIP_HEIGHT = 26, LINE_HEIGHT = 26;
constexpr std::uint32_t HDR_RENDER_SIDE = 192, HDR_RENDER_PRIORITY = 95;

// Returns a pointer into the renderer's own texture, or null when the slot has no texture for this
// photo or the texture has no histogram. Copy the value, as preview_histogram does, rather than
// keep the pointer.
const Histogram* histogram_in(const render::Renderer& r, const Slot& slot, PhotoId photo) {
    const render::Tex* tex = r.current(slot, photo);
    return tex && tex->histogram ? &*tex->histogram : nullptr;
}

// Asks for the small HDR render of the photo as it is now, once per job key.
void request_hdr_render(const ViewScope& scope, PhotoId photo) {
    // While the Crop panel is open the render is asked for without the crop.
    const bool cropped = scope.state.right != state::RightPanel::Crop;
    // The job is built even when no render turns out to be needed, because its key is what the
    // checks below compare. If it cannot be built, the function gives up quietly and the caller
    // shows what it has.
    auto job = engine::RenderJobs{scope.session}.render(photo, HDR_RENDER_SIDE, HDR_RENDER_SIDE, false, cropped);
    if (!job) return;
    const auto& held = scope.bridge.renderer().hdr_histogram();
    // The histogram already held was made from this very job, so another render would give nothing
    // new.
    if (held && held->key == job->key) return;
    // The same key asked while its render runs is dropped here too.
    if (!scope.bridge.renderer().request_needed(Slot::hdr_histogram(), job->key, HDR_RENDER_PRIORITY)) return;
    // The job is moved away here, so its key must be read before this call, as the two checks
    // above do.
    scope.bridge.renderer().request(Slot::hdr_histogram(), std::move(*job), HDR_RENDER_PRIORITY);
}

// The given point is the middle of the text, so half the laid-out size is taken off both ways to
// find the corner the painter wants.
void centred_text(kit::Painter& painter, Pos2 centre, std::string_view text, Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, {.size = 12.5f, .family = kit::PROPORTIONAL_FAMILY});
    painter.galley({centre.x - g.size().x / 2, centre.y - g.size().y / 2}, g, colour);
}

// The measures shared by the drawing helpers, filled in by histogram(). Without an HDR histogram
// split and hdr_width stay 0 and bands stays 1, so hdr_strip and hdr_guides must be called after
// those fields are set; plot needs just the box, top and bottom.
struct Geometry {
    Rect box;
    float top = 0, bottom = 0;  // of the plot
    // split is an x position on screen, where SDR ends; hdr_width is a length, from there to the
    // box's right edge.
    float split = 0, hdr_width = 0;
    std::size_t bands = 1;
};

// Draws in the space under the plot, measured from g.bottom: the bars from 2 to 7 below it, the
// captions centred 18 below it. This has to fit within STRIP_HEIGHT, or it would run into the
// shooting line.
void hdr_strip(kit::Ui& ui, const Geometry& g, bool visualize, const theme::Tokens& t) {
    kit::Painter& p = ui.painter();
    const float left = g.box.min.x, right = g.box.max.x, y = g.bottom;
    p.rect_filled({{left, y + 2}, {g.split - 1, y + 7}}, 0, {0xe4, 0xe4, 0xe6, 255});
    const float n = static_cast<float>(g.bands);
    for (std::size_t k = 0; k < g.bands; ++k) {
        const float kf = static_cast<float>(k);
        // Each band is drawn 1 short at both ends, which leaves a gap of 2 between neighbours.
        // With split 200, hdr_width 90 and 3 bands, band 1 runs from 231 to 259.
        p.rect_filled({{g.split + g.hdr_width * kf / n + 1, y + 2}, {g.split + g.hdr_width * (kf + 1) / n - 1, y + 7}}, 0,
                      hp::band_colour(k, visualize));
    }
    centred_text(p, {(left + g.split) / 2, y + 18}, i18n::tr("SDR"), t.text_dim);
    centred_text(p, {(g.split + right) / 2, y + 18}, i18n::tr("HDR"), t.text_dim);
    // The same rect places the icon and catches the hover, so the explanation appears just over
    // the icon.
    const Rect info = Rect::from_center_size({right - 16, y + 18}, {14, 14});
    icons::paint_with(p, info, icons::Icon::Info, t.text_dim);
    ui.on_hover_text(ui.interact(info, kit::Id::of("hdrHistogramInfo"), kit::Sense::hover()),
                     i18n::tr("Left: the standard (SDR) range up to SDR white. Right: the HDR range, one band per stop above SDR white (the orange line: the HDR headroom). With Visualize HDR range on, the bands take its colours."));
}

// Draws the dashed band limits, then the solid SDR limit, then the shade beyond the headroom.
// histogram() calls this before plot, so the curves lie on top of these guides.
void hdr_guides(kit::Painter& p, const Geometry& g, float max_ev, float stops) {
    const float t = g.top, b = g.bottom;
    if (g.bands >= 2 && t < b) {
        const float n = static_cast<float>(g.bands);
        // Starts at 1 because the left limit of band 0 is the split itself, which gets the solid
        // line below.
        for (std::size_t k = 1; k < g.bands; ++k) {
            const float x = g.split + g.hdr_width * static_cast<float>(k) / n;
            // Dashes 5 long with gaps of 4; the min cuts the last dash off at the plot's bottom.
            for (float y = t; y < b; y += 9) p.line_segment({x, y}, {x, std::min(y + 5, b)}, {1, {0x96, 0x96, 0x96, 255}});
        }
    }
    p.line_segment({g.split, t}, {g.split, b}, {1.5f, {0xa0, 0xa0, 0xa0, 255}});
    // No value means there is no limit to mark within the plot, so nothing is shaded. With max_ev
    // 2 and stops 4 the result is 0.5: the orange line stands halfway across the HDR part and the
    // half to its right is darkened.
    if (const auto at = hp::headroom(max_ev, stops)) {
        const float x = g.split + g.hdr_width * *at;
        p.rect_filled({{x, t}, {g.box.max.x, b}}, 0, Color32::from_rgba_premultiplied(0, 0, 0, 70));
        p.line_segment({x, t}, {x, b}, {1, {0xe6, 0x96, 0x3c, 255}});
    }
}

// Curves and fill share one scale, the peak from plot_of. The luminance fill is painted first so
// that the lines stay visible over it.
void plot(kit::Painter& p, const Geometry& g, const Histogram& h) {
    const hp::Plot plot = hp::plot_of(h);
    const float left = g.box.min.x, width = g.box.width();
    const auto points = [&](const hp::Smoothed& s) {
        // One point per bin. Dividing by 255 rather than 256 puts bin 0 on the left edge and bin
        // 255 exactly on the right edge.
        std::vector<Pos2> out(256);
        for (std::size_t i = 0; i < 256; ++i)
            out[i] = {left + width * static_cast<float>(i) / 255, hp::point_y(s[i], plot.peak, g.top, g.bottom)};
        return out;
    };
    // The luminance fill: a quad between each pair of points and their feet on the bottom.
    const std::vector<Pos2> luma = points(plot.smoothed[3]);
    std::vector<Pos2> vertices;
    std::vector<std::uint16_t> indices;
    vertices.reserve(512);
    // 256 points make 255 quads, of two triangles or six indices each. The 512 vertices fit easily
    // in 16-bit indices.
    indices.reserve(255 * 6);
    for (std::size_t i = 0; i < 256; ++i) {
        vertices.push_back(luma[i]);
        vertices.push_back({luma[i].x, g.bottom});
    }
    for (std::uint16_t i = 0; i < 255; ++i) {
        // Vertices alternate between curve and foot, so point i is at 2i and its foot at 2i + 1.
        // For i = 0 the quad becomes the triangles 0, 1, 2 and 1, 3, 2.
        const auto a = static_cast<std::uint16_t>(2 * i);
        for (const std::uint16_t k : {a, std::uint16_t(a + 1), std::uint16_t(a + 2), std::uint16_t(a + 1),
                                      std::uint16_t(a + 3), std::uint16_t(a + 2)})
            indices.push_back(k);
    }
    p.triangles(vertices, indices, Color32::from_rgba_premultiplied(42, 42, 42, 89));
    // In a neutral picture the three channels would lie almost on top of one another, so the green
    // curve alone is drawn, in grey.
    if (plot.neutral) {
        p.line(points(plot.smoothed[1]), {1.5f, {0xc8, 0xc8, 0xc8, 255}});
        return;
    }
    // In the order of smoothed[0] to smoothed[2]: red, green, blue.
    constexpr std::array<std::string_view, 3> COLOURS{"#df3939", "#44b072", "#3b6fe0"};
    for (std::size_t c = 0; c < 3; ++c) p.line(points(plot.smoothed[c]), {1.5f, widgets::hex(COLOURS[c])});
}

// One clipping button; true when it was clicked.
bool clipping_button(const ViewScope& scope, kit::Ui& ui, std::string_view kind, std::string_view label, float x, float top,
                     std::optional<bool> clipped, const theme::Tokens& t) {
    // Both buttons read this one flag, so they light up together.
    const bool on = scope.state.show_clipping;
    const Rect area{{x - 12, top + 3}, {x + 12, top + 25}};
    const kit::Response r = ui.interact(area, ui.make_persistent_id("histogram-clipping").with(kind), kit::Sense::click_only());
    widgets::register_widget(ui.ctx(), "histogram:", kind, area);
    widgets::announce_selected(ui.ctx(), r, i18n::tr(label), on);
    kit::Painter& p = ui.painter();
    const Rect face = area.shrink(2);
    p.rect_filled(face, 3, on ? t.control_pressed : r.hovered() ? t.control_hover : Color32{0x3c, 0x3c, 0x3c, 255});
    if (on) p.rect_stroke(face, 3, {1, t.text});
    const Pos2 centre{x, top + 14};
    // Maps a 20 by 20 icon grid with its middle at (10, 10) to the screen at 0.8 scale: at(5, 7.5)
    // lies 4 left of the centre and 2 above it.
    const auto at = [&](float gx, float gy) { return Pos2{centre.x + (gx - 10) * 0.8f, centre.y + (gy - 10) * 0.8f}; };
    const std::array<Pos2, 3> chevron{at(5, 7.5f), at(10, 12.5f), at(15, 7.5f)};
    // A missing answer gets the same weak colour as "not clipped"; the tip tells the two apart.
    p.line(chevron, {std::max(1.5f * 0.8f, 1.0f), on || clipped.value_or(false) ? t.text : t.text_weak});
    ui.on_hover_text(r, hp::clipping_tip(label, on, clipped));
    return r.clicked();
}

}  // namespace

// Prefers the main picture and falls back to the thumbnail, also when the main texture is there
// but carries no histogram. The result is a copy, and is empty when neither source has one.
std::optional<Histogram> preview_histogram(const ViewScope& scope, PhotoId photo) {
    const render::Renderer& r = scope.bridge.renderer();
    if (const Histogram* h = histogram_in(r, Slot::main(), photo)) return *h;
    if (const render::Tex* thumb = r.current(Slot::thumb(photo), photo)) return thumb->histogram;
    return std::nullopt;
}

// Remembers the photo's last HDR histogram in the interface's temporary store. When a histogram
// without HDR data arrives while HDR is on, the remembered one is shown instead, so the strip does
// not vanish and change the box's height for a moment.
std::optional<Histogram> steady_hdr_histogram(kit::Ui& ui, PhotoId photo, std::optional<Histogram> given, bool hdr_on) {
    const kit::Id key = kit::Id::of("hdrHistogram").with(photo.value);
    if (given && given->hdr) {
        ui.ctx().insert_temp(key, *given);
        return given;
    }
    // With HDR off the remembered histogram is passed over but not erased. With HDR on and nothing
    // remembered yet, the given one is returned, even if it is empty.
    if (hdr_on)
        if (const Histogram* kept = ui.ctx().get_temp<Histogram>(key)) return *kept;
    return given;
}

void histogram(const ViewScope& scope, kit::Ui& ui, PhotoId photo) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const auto settings = engine::DevelopReads{scope.session}.develop_of(photo);
    const bool hdr_on = settings && (*settings)->hdr().enabled;
    const bool interacting = scope.session.library.interaction.has_value();

    // While a slider is dragged the main picture is replaced frame by frame: a small render
    // of its own gives the HDR histogram meanwhile.
    if (interacting && hdr_on) request_hdr_render(scope, photo);
    std::optional<Histogram> shown;
    // The held render may belong to another photo, hence the comparison. Until one for this photo
    // arrives, the preview's histogram is used.
    if (interacting && scope.bridge.renderer().hdr_histogram() && scope.bridge.renderer().hdr_histogram()->photo == photo)
        shown = scope.bridge.renderer().hdr_histogram()->histogram;
    else
        shown = preview_histogram(scope, photo);
    // Must come before the box is allocated, because whether the final histogram has HDR data
    // decides the height.
    shown = steady_hdr_histogram(ui, photo, std::move(shown), hdr_on);

    const bool hdr = shown && shown->hdr;
    const auto [box, response] =
        ui.allocate_exact_size({ui.available_width(), BOX_HEIGHT + (hdr ? STRIP_HEIGHT : 0)}, kit::Sense::click_only());
    widgets::announce(ui.ctx(), response, i18n::tr("Histogram"));
    widgets::register_widget(ui.ctx(), "histogram", box);
    ui.painter().rect_filled(box, 0, t.control);

    // The plot starts 6 below the box's top and ends above the shooting line and, for HDR, the
    // strip.
    Geometry g{box, box.min.y + 6, box.max.y - LINE_HEIGHT - (hdr ? STRIP_HEIGHT : 0)};
    if (hdr) {
        const raster::HdrBins& bins = *shown->hdr;
        // Uses the same bin / 255 scale as the curves, so the split meets them at the right bin:
        // with from = 153 and a box 300 wide it lies 180 from the left.
        g.split = box.min.x + box.width() * static_cast<float>(bins.from) / 255;
        g.hdr_width = box.max.x - g.split;
        g.bands = hp::band_count(bins);
        hdr_strip(ui, g, scope.state.hdr_visualize, t);
    }
    if (shown) {
        if (hdr) {
            const float stops = shown->hdr->stops;
            // Without settings the limit equals the histogram's own range, for which headroom()
            // gives no value, so nothing is shaded.
            const float max_ev = settings ? static_cast<float>((*settings)->hdr().max_ev) : stops;
            hdr_guides(ui.painter(), g, max_ev, stops);
        }
        plot(ui.painter(), g, *shown);
    }

    // These stay empty while there is no histogram, which lets the buttons say that it is not yet
    // available rather than that nothing is clipped.
    std::optional<bool> shadows, highlights;
    if (shown) {
        const hp::Clipped c = hp::clipped(*shown);
        shadows = c.shadows;
        highlights = c.highlights;
    }
    const float inset = 20 + ImGui::GetStyle().ScrollbarSize;
    bool clicked = response.clicked();
    // The box and its two buttons all toggle the same view. |= evaluates its right side even when
    // clicked is already true, so both buttons are still drawn; || would skip them. The command
    // then runs once, however many of the three report a click.
    clicked |= clipping_button(scope, ui, "shadows", CLIPPING_LABELS[0], box.min.x + inset, g.top, shadows, t);
    clicked |= clipping_button(scope, ui, "highlights", CLIPPING_LABELS[1], box.max.x - inset, g.top, highlights, t);
    if (clicked) (void)scope.commands.run_for_user("view.clipping", nlohmann::json::object());

    if (const auto* p = scope.session.library.catalog.find_photo(photo)) {
        const std::string line = hp::shooting_line(p->meta);
        // 13 is half of LINE_HEIGHT, which puts the text in the middle of the bottom line.
        if (!line.empty()) centred_text(ui.painter(), {box.center().x, box.max.y - 13}, line, t.text_dim);
    }
}

}  // namespace zorva::ui::panels::edit
