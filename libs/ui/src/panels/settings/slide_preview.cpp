// The slide preview: what to ask the render bridge for, when, and how the result is shown.

#include "zorva/ui/panels/settings/slide_preview.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "panels/frame_scale.h"
#include "zorva/base/siphash.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/title.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/json/write.h"
#include "zorva/slideshow/compose.h"
#include "zorva/slideshow/template.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/panels/settings/settings_scope.h"
#include "zorva/ui/panels/settings/slide_templates.h"
#include "zorva/ui/panels/settings/slide_titles.h"
#include "zorva/ui/panels/slideshow/slideshow.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/task_scope.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/engine/slideshow/slide_jobs.h"

namespace zorva::ui::panels::slide_layout {

namespace {

using ::zorva::slideshow::templates::SlideLook;
using engine::slideshow::Title;
using render::Slot;
using Aspect = ::zorva::slideshow::settings::Aspect;

constexpr double PREVIEW_FALLBACK_RATIO = 1.6;
constexpr kit::Color32 PREVIEW_NOTE_COLOUR{200, 200, 200, 255};
// Premultiplied means the colour parts are already scaled by alpha, so none of them may exceed the
// alpha of 200.
constexpr kit::Color32 PREVIEW_GUIDE_COLOUR = kit::Color32::from_rgba_premultiplied(94, 133, 200, 200);

// When a preview key was first seen. preview_wait keeps one such record per id in the context's
// temporary store and starts it again whenever the key changes.
struct PreviewRecord {
    std::uint64_t key = 0;
    double since = 0;
};

// Photo and title previews have separate records, so that switching between them does not
// overwrite the other's key and restart its clock.
kit::Id preview_photo_record() { return kit::Id::of("settingsSlideshowPreviewKey"); }
kit::Id preview_title_record() { return kit::Id::of("settingsSlideshowTitlePreviewKey"); }

kit::Color32 opaque(const std::array<std::uint8_t, 3>& c) { return kit::Color32{c[0], c[1], c[2], 255}; }

// Expects text that is already translated. The wrap width leaves 8 points free on either side, and
// the floor of 1 keeps it positive in a very narrow rect.
void preview_note(kit::Ui& ui, kit::Painter& p, kit::Rect rect, std::string_view text) {
    const kit::Galley g = kit::Galley::layout(
        text, {.size = 11.5f, .family = kit::PROPORTIONAL_FAMILY, .wrap_width = std::max(rect.width() - 16, 1.0f)});
    const kit::Pos2 at = rect.center() - g.size() * 0.5f;
    p.galley(at, g, PREVIEW_NOTE_COLOUR);
    kit::note_drawn(text);
    ui.ctx().register_widget({ui.next_auto_id(), kit::Role::Label, std::string(text), std::nullopt, false, true,
                              std::nullopt, kit::Rect::from_min_size(at, g.size())});
}

// The picture fitted and centred inside `rect`, proportions kept.
kit::Rect fitted(kit::Rect rect, std::uint64_t width, std::uint64_t height) {
    // The floor of 1 avoids a division by zero for an empty picture. A 600 by 300 picture in a 300
    // by 200 rect gets the scale min(0.5, 0.67) = 0.5 and is drawn at 300 by 150.
    const float w = static_cast<float>(std::max<std::uint64_t>(width, 1)), h = static_cast<float>(std::max<std::uint64_t>(height, 1));
    const float scale = std::min(rect.width() / w, rect.height() / h);
    return kit::Rect::from_center_size(rect.center(), {w * scale, h * scale});
}

// Photo and title previews share this one slot, so the texture may be null or belong to the other
// kind. Callers check its photo id before drawing it.
const render::Tex* preview_texture(const ViewScope& scope) {
    return scope.bridge.renderer().current(Slot::slide_preview());
}

// A title screen's picture carries no photo.
bool is_title_picture(const render::Tex& tex) { return tex.photo.value == 0; }

// Works the layout out in the texture's own pixels and then scales it to the drawn rect: with a
// 640 pixel wide texture drawn 320 points wide, a frame edge at pixel 64 lands 32 points from the
// left. The lines run across the whole picture, not just along the frame.
void preview_guides(kit::Painter& p, kit::Rect drawn, const render::Tex& tex, const SlideLook& look, double aspect) {
    const auto layout = ::zorva::slideshow::compose::layout(look.layout, tex.width, tex.height, aspect);
    const float sx = drawn.width() / static_cast<float>(std::max<std::uint64_t>(tex.width, 1));
    const float sy = drawn.height() / static_cast<float>(std::max<std::uint64_t>(tex.height, 1));
    const float left = drawn.min.x + static_cast<float>(layout.frame.x0) * sx;
    const float right = drawn.min.x + static_cast<float>(layout.frame.x1) * sx;
    const float top = drawn.min.y + static_cast<float>(layout.frame.y0) * sy;
    const float bottom = drawn.min.y + static_cast<float>(layout.frame.y1) * sy;
    const kit::Stroke stroke{1, PREVIEW_GUIDE_COLOUR};
    p.line_segment({left, drawn.min.y}, {left, drawn.max.y}, stroke);
    p.line_segment({right, drawn.min.y}, {right, drawn.max.y}, stroke);
    p.line_segment({drawn.min.x, top}, {drawn.max.x, top}, stroke);
    p.line_segment({drawn.min.x, bottom}, {drawn.max.x, bottom}, stroke);
}

void photo_preview(const TaskScope& scope, kit::Ui& ui, const theme::Tokens& tokens, kit::Rect rect, const SlideLook& look,
                   std::uint64_t width, std::uint64_t height) {
    // Intersected with the clip already in force, so that the preview cannot paint over its
    // neighbours or outside an enclosing area.
    kit::Painter p = ui.painter().with_clip_rect(rect.intersect(ui.painter().clip_rect()));
    const auto active = scope.session.active();
    const auto photo = active ? scope.session.library.catalog.photo(*active) : nullptr;
    if (!photo) {
        p.rect_filled(rect, 0, opaque(look.layout.backdrop_color));
        preview_note(ui, p, rect, i18n::tr("Select a photo to preview its slide"));
        return;
    }
    const render::Tex* tex = preview_texture(scope);
    // True for a picture of this photo even if it was made with an older look; it stays on screen
    // while the new settings settle.
    const bool holding = tex && tex->photo == photo->id;
    const std::uint64_t key = preview_key(*photo, width, height, look);
    if (!preview_wait(ui.ctx(), preview_photo_record(), key, scope.now, holding)) {
        // Reached when preview_wait has no wait left. Once a key has settled that holds on each
        // later frame too, so the job is built and requested again every time the preview is
        // drawn.
        const std::uint64_t cap =
            panels::slideshow::source_cap(scope.bridge.renderer().max_texture_side(), scope.state.settings.preview_limit);
        auto job = engine::SlideJobs{scope.session}.job_look(look.layout, look.overlays, photo->id, width, height,
                                              preview_long_side(width, height, cap), true);
        if (job) scope.bridge.renderer().request(Slot::slide_preview(), std::move(*job), PREVIEW_PRIORITY);
        // Looked up again, because the request may have changed what the slot holds.
        tex = preview_texture(scope);
    }
    // The slot can still hold another photo or a title screen. The slide's backdrop is shown then,
    // rather than a picture of the wrong thing.
    if (!tex || tex->photo != photo->id) {
        p.rect_filled(rect, 0, opaque(look.layout.backdrop_color));
        preview_note(ui, p, rect, i18n::tr("Rendering…"));
        return;
    }
    const kit::Rect drawn = fitted(rect, tex->width, tex->height);
    p.image(tex->texture, drawn);
    if (look.layout.show_guides)
        preview_guides(p, drawn, *tex, look, engine::SlideJobs{scope.session}.photo_aspect(photo->id).value_or(1.5));
    settings::hint(ui, tokens, "The selected photo as a slide. Playback fills the screen; the aspect preview only changes this preview.");
}

// The template pointed at in the templates list, when the session still has it.
std::optional<::zorva::slideshow::templates::Shared> hovered_template(const ViewScope& scope, const kit::Context& ctx) {
    const auto id = slide_templates::hovered(ctx);
    if (!id) return std::nullopt;
    auto found = engine::SlideTemplates{scope.session}.get(*id);
    if (!found) return std::nullopt;
    return std::move(*found);
}

void template_label(kit::Ui& ui, const theme::Tokens& tokens, const ::zorva::slideshow::templates::Template& t) {
    const std::string text =
        slide_templates::message(i18n::language(), slide_templates::Message::TemplatePreview, slide_templates::display_name(t));
    settings::note(ui, text, tokens.accent);
    if (!t.description.empty()) settings::note(ui, t.description, tokens.text_weak);
}

}  // namespace

// The monitor counts when both its sides are known, otherwise the window's content. A content
// width of 0 gives the ratio 0, which slide_ratio turns down.
std::optional<double> screen_aspect(kit::Vec2 monitor, kit::Vec2 content) {
    if (monitor.x > 0 && monitor.y > 0) return double(monitor.x) / double(monitor.y);
    if (content.y > 0) return double(content.x) / double(content.y);
    return std::nullopt;
}

// ImGui's main viewport needs a current context. Without one the content size stays zero, and the
// answer rests on the monitor alone.
std::optional<double> screen_aspect(const shell::WindowChrome& chrome) {
    const kit::Vec2 content =
        ImGui::GetCurrentContext() ? kit::Vec2{ImGui::GetMainViewport()->Size.x, ImGui::GetMainViewport()->Size.y} : kit::Vec2{};
    return screen_aspect(chrome.monitor_points, content);
}

// Wide and Standard ignore the screen. Otherwise the screen's ratio has to be finite and strictly
// between 0.05 and 20, so that preview_height does not divide by zero or NaN; a ratio of 0 becomes
// 1.6.
double slide_ratio(Aspect aspect, std::optional<double> screen) {
    if (aspect == Aspect::Wide) return 16.0 / 9.0;
    if (aspect == Aspect::Standard) return 4.0 / 3.0;
    if (!screen || !std::isfinite(*screen) || *screen <= 0.05 || *screen >= 20) return PREVIEW_FALLBACK_RATIO;
    return *screen;
}

// When the clamp takes effect, the rect no longer has the slide's ratio. The preview is then
// rendered for the rect's own pixel size.
float preview_height(double ratio) { return std::clamp(static_cast<float>(PREVIEW_WIDTH / ratio), 80.0f, 320.0f); }

// Rounds the longer side up to a multiple of 64, then applies the cap: 500 by 281 gives (500 + 63)
// / 64 * 64 = 512, while a cap of 400 gives 448 and then 400. The inner max keeps the clamp's
// upper bound from falling below 8, which std::clamp requires.
std::uint64_t preview_long_side(std::uint64_t width, std::uint64_t height, std::uint64_t cap) {
    const std::uint64_t side = std::clamp<std::uint64_t>(std::max(width, height), 8, std::max<std::uint64_t>(cap, 8));
    return std::min((side + 63) / 64 * 64, cap);
}

std::uint64_t preview_key(const catalog::model::Photo& photo, std::uint64_t width, std::uint64_t height,
                          const SlideLook& look) {
    base::SipHasher<1, 3, 64> h(base::SipKey{0, 0});
    h.write_u64(photo.id.value);
    h.write_u64(width);
    h.write_u64(height);
    h.write_u64(look.layout.pixel_key());
    // Rating and metadata count just when an overlay could draw them. Without overlays, a new
    // rating leaves the key alone and does not restart the wait. With them, any change in the
    // metadata text changes the key, whether it is displayed or not.
    if (look.overlays.any()) {
        h.write_u64(look.overlays.pixel_key());
        base::SipHasher<1, 3, 64> meta(base::SipKey{0, 0});
        const std::uint8_t rating = photo.rating;
        meta.write(std::span(&rating, 1));
        const std::string text = ::zorva::json::to_text(photo.meta);
        meta.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        h.write_u64(meta.finish()[0]);
    }
    return h.finish()[0];
}

// Returns the seconds still to wait, or nothing when the caller should request now. A changed key
// restarts the clock, so dragging a slider requests nothing until the value rests for
// PREVIEW_SETTLE_SECONDS. With no fitting picture to hold on screen there is no reason to wait.
// The record is written just on a change; rewriting it each frame would keep the passed time at
// zero.
std::optional<double> preview_wait(kit::Context& ctx, kit::Id record, std::uint64_t key, double now, bool holding) {
    double passed = 0;
    if (const auto* kept = ctx.get_temp<PreviewRecord>(record); kept && kept->key == key)
        passed = now - kept->since;
    else
        ctx.insert_temp(record, PreviewRecord{key, now});
    if (passed >= PREVIEW_SETTLE_SECONDS || !holding) return std::nullopt;
    const double wait = std::clamp(PREVIEW_SETTLE_SECONDS - passed, 0.01, PREVIEW_SETTLE_SECONDS);
    // Without input there might be no further frame to notice that the wait is over, so one is
    // asked for. The floor of 0.01 keeps that delay from shrinking to almost nothing.
    ctx.request_repaint_after(wait);
    return wait;
}

void title_preview(const TaskScope& scope, kit::Ui& ui, const theme::Tokens& tokens, kit::Rect rect, const SlideLook& look,
                   bool ending, std::uint64_t width, std::uint64_t height) {
    const Title which = ending ? Title::Ending : Title::Intro;
    // Shared and const because it is handed on to the renderer. The key is read before the move,
    // and compose must not be used after it.
    auto compose = std::make_shared<const engine::slide_title::ScreenCompose>(
        engine::slide_title::ScreenCompose::make(look.titles, look.overlays.identity_plate, which, width, height));
    const render::Tex* tex = preview_texture(scope);
    // Any title picture will do, so the intro's stays up while the ending's wait runs, and the
    // other way round.
    const bool holding = tex && is_title_picture(*tex);
    if (!preview_wait(ui.ctx(), preview_title_record(), compose->key(), scope.now, holding)) {
        scope.bridge.renderer().request_title(Slot::slide_preview(), std::move(compose), PREVIEW_PRIORITY);
        tex = preview_texture(scope);
    }
    const auto& screen = ending ? look.titles.ending : look.titles.intro;
    kit::Painter p = ui.painter().with_clip_rect(rect.intersect(ui.painter().clip_rect()));
    if (tex && is_title_picture(*tex)) {
        p.image(tex->texture, fitted(rect, tex->width, tex->height));
    } else {
        p.rect_filled(rect, 0, opaque(screen.color));
        preview_note(ui, p, rect, i18n::tr("Rendering…"));
    }
    // A screen that is off is still previewed; just the hint differs.
    if (!screen.enabled)
        settings::hint(ui, tokens, "This screen is off: turn it on under Titles to play it.");
    else if (ending)
        settings::hint(ui, tokens, "The ending screen, after the last photo.");
    else
        settings::hint(ui, tokens, "The intro screen, before the first photo.");
}

void preview(const settings::SettingsScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    kit::Context& ctx = ui.ctx();
    settings::heading(ui, tokens, "Preview");
    const auto shown_template = hovered_template(scope, ctx);
    // A hovered template takes the place of the session's look for this frame without changing the
    // session. Ratio, key and hints below all follow from this look.
    const SlideLook look = shown_template ? (*shown_template)->look : engine::slide_look(scope.session);
    const double ratio = slide_ratio(look.layout.aspect, screen_aspect(scope.chrome));
    const kit::Rect rect = ui.allocate_space({PREVIEW_WIDTH, preview_height(ratio)});
    widgets::register_widget(ctx, "slideshow:preview", rect);
    ui.painter().rect_stroke(rect.expand(1), 0, {1, tokens.text_weak});
    slide_titles::preview_choice(ui);
    if (shown_template) template_label(ui, tokens, **shown_template);
    const float ppp = panels::pixels_per_point();
    const auto pixels = [&](float points) {
        // Points to whole pixels, at least 16: 300 points at 1.5 pixels per point give 450. The
        // floor keeps a tiny rect from asking for an empty picture.
        return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::lround(points * ppp)), 16);
    };
    const std::uint64_t width = pixels(rect.width()), height = pixels(rect.height());
    if (const auto title = slide_titles::preview_shows(ctx))
        title_preview(scope, ui, tokens, rect, look, *title == Title::Ending, width, height);
    else
        photo_preview(scope, ui, tokens, rect, look, width, height);
}

}  // namespace zorva::ui::panels::slide_layout
