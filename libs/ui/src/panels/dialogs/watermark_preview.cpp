// A thread owns its two jobs, its slot and the shared waker, never the session or the
// toolkit's context, so one that ends after the dialog or the program's window touches nothing
// freed; a thread of an older key finishes into its own slot, which nobody reads. The UI
// thread only composes: the mark drawn into a copy of the picture, then the texture replaced.

#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/watermark_preview.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "panels/frame_scale.h"
#include "zorva/base/log.h"
#include "zorva/base/siphash.h"
#include "zorva/catalog/catalog.h"
#include "zorva/codecs/display.h"
#include "zorva/engine/render/display.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/raster/par_rows.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/kit/texture.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::ui::panels::dialogs {

namespace {

namespace ex = engine::export_;

// Shows the selected photo with the watermark drawn on it, inside the export dialog. The UI thread
// builds up to two render jobs, and one background thread runs them and puts each result into a
// shared, locked slot. Each frame copies the slot's content, composes the mark over it for the
// screen's profile and replaces the texture, unless nothing that it depends on has changed. A key
// made of photo, catalog stamp and size decides when a new slot and thread are needed.
constexpr std::string_view PREVIEW_LOG = "zorva_ui::panels::dialogs";
constexpr std::uint64_t PREVIEW_STEP = 128, PREVIEW_MAX = 2048;

// The (key, slot) pair of the base picture.
struct BaseRecord {
    // Comes from watermark_preview_key; a record with another key is replaced, not updated.
    std::uint64_t key = 0;
    std::shared_ptr<PreviewBase> slot;
};

// What the texture shows.
struct ShownRecord {
    // The texture is current only while every field here still matches, so anything new that
    // affects the picture needs a field here and a test in watermark_preview.
    std::uint64_t key = 0;
    std::uint8_t generation = 0;
    ex::Watermark mark;
    std::uint32_t short_edge = 0;
    std::uint64_t display = 0;  // the screen's profile it was converted for, 0 for none
};

kit::Id base_id() { return kit::Id::of("export-wm-preview-base"); }
kit::Id shown_id() { return kit::Id::of("export-wm-preview-shown"); }
kit::Id texture_id() { return kit::Id::of("export-wm-preview"); }
// The slot's picture for the screen, kept while the picture and the display stay.
kit::Id canvas_id() { return kit::Id::of("export-wm-preview-canvas"); }

// Under the slot's lock: a picture always, an error only over nothing.
void keep_result(PreviewBase& slot, engine::RenderResult result) {
    // The UI thread copies content and generation under this same lock, so it never sees a new
    // picture with an old number.
    const std::lock_guard lock(slot.mutex);
    const bool had_picture = std::holds_alternative<std::shared_ptr<const raster::Rgba8Image>>(slot.content);
    if (result.rendered && !result.rendered->image.empty()) {
        slot.content = result.rendered->image.share();
    } else if (!had_picture) {
        // An error is stored only while there is no picture. If the thumbnail succeeds and the
        // larger render fails, the thumbnail stays.
        slot.content = result.rendered ? std::string("the render gave no picture") : result.rendered.error().message;
    } else {
        // Nothing changed, so the generation stays too and the texture is not composed again.
        return;
    }
    // Tells the UI thread that the content is new. It stops at 255 instead of wrapping round to 0,
    // the number of a slot that has received nothing.
    if (slot.generation < 255) ++slot.generation;
}

void start_rendering(const DialogScope& scope, const std::shared_ptr<PreviewBase>& slot, std::optional<engine::RenderJob> thumb,
                     std::optional<engine::RenderJob> render) {
    // Set before the jobs are moved into the thread's body, which does not capture the bridge.
    for (auto* job : {&thumb, &render})
        if (*job) (*job)->closing = scope.bridge.closing();
    // The shared slot is captured by value, so it lives until the thread ends even if the dialog
    // has moved on to another. The body is mutable because running a job consumes it.
    auto body = [slot, thumb = std::move(thumb), render = std::move(render),
                 waker = scope.tasks.tasks.shared_waker()]() mutable {
        // The thumbnail goes first, giving the dialog something to show while the larger render
        // runs.
        for (auto* job : {&thumb, &render}) {
            if (!*job) continue;
            try {
                engine::RenderResult result = std::move(**job).run();
                // Frees what the job holds before its result is published and the next job starts.
                job->reset();
                keep_result(*slot, std::move(result));
            } catch (const std::exception& e) {
                // An exception leaving a thread's function would end the program, so it is logged
                // and the next job still runs.
                base::log::warn(PREVIEW_LOG, fmt::format("watermark preview: {}", e.what()));
            }
            // Once per job, whether it succeeded or not, so the dialog can pick up the slot's
            // state without waiting for user input.
            if (waker) waker->wake();
        }
    };
    try {
        scope.tasks.tasks.start_thread(std::string(WATERMARK_PREVIEW_THREAD), std::move(body));
    } catch (const std::system_error& e) {
        base::log::warn(PREVIEW_LOG, fmt::format("watermark preview: {}", e.what()));
    }
}

// The slot for `key`, a new one (and its thread) when the key moved.
std::shared_ptr<PreviewBase> base_for(const DialogScope& scope, kit::Context& ctx, std::uint64_t key,
                                      catalog::model::PhotoId photo, std::uint64_t size) {
    // The usual path: the same key returns the same slot, with no new thread.
    if (auto* record = ctx.get_temp<BaseRecord>(base_id()); record && record->key == key && record->slot)
        return record->slot;
    auto slot = std::make_shared<PreviewBase>();
    // Stored before any work starts, so the next frame finds this slot and does not start a second
    // thread for the same key.
    ctx.insert_temp(base_id(), BaseRecord{key, slot});
    // The jobs are built here, on the calling thread, because they are made from the session,
    // which the background thread must not touch.
    auto thumb = engine::RenderJobs{scope.session}.thumb(photo, WATERMARK_PREVIEW_THUMB);
    auto render = engine::RenderJobs{scope.session}.render(photo, size, 3 * size, false, true);
    if (!thumb && !render) {
        // No lock is needed: no thread has been started with this slot yet.
        slot->content = std::string("no such photo");
        return slot;
    }
    start_rendering(scope, slot, std::move(thumb), std::move(render));
    return slot;
}

// The available width, or last frame's when the area is now wider by at most a scroll bar:
// the picture's height follows its width, and in a body just too tall for the dialog the
// scroll bar it brings would otherwise narrow it, shorten the body, go, and come back.
float preview_width(kit::Context& ctx, float available) {
    float& kept = ctx.get_temp_mut_or<float>(kit::Id::of("export-wm-preview-width"), available);
    // A narrower area is taken at once, a wider one only beyond the scroll bar's width plus half a
    // point. With a scroll bar of 14 and 400 kept, 414 still gives 400 while 415 is adopted.
    if (available < kept || available > kept + ImGui::GetStyle().ScrollbarSize + 0.5f) kept = available;
    return kept;
}

void draw_texture(kit::Ui& ui, const kit::Texture& texture, float width) {
    // Also guards the division below against a width of zero.
    if (texture.width() == 0 || texture.height() == 0) return;
    const float height = width * static_cast<float>(texture.height()) / static_cast<float>(texture.width());
    const kit::Rect rect = ui.allocate_space({width, height});
    // The space is taken even when the texture cannot be drawn, so the layout does not jump.
    if (texture) ui.painter().image(texture, rect);
    widgets::register_widget(ui.ctx(), "image:", "exportWatermarkPreview", rect);
}

}  // namespace

std::uint64_t watermark_preview_size(float available_points, float pixels_per_point) {
    const double pixels = static_cast<double>(available_points) * static_cast<double>(pixels_per_point);
    // Catches NaN, infinity and widths of zero or less before the conversion to an integer, which
    // would be undefined for the first two.
    if (!std::isfinite(pixels) || pixels <= 0) return PREVIEW_STEP;
    const double steps = std::ceil(std::min(pixels, static_cast<double>(PREVIEW_MAX)) / PREVIEW_STEP);
    return std::clamp<std::uint64_t>(static_cast<std::uint64_t>(steps) * PREVIEW_STEP, PREVIEW_STEP, PREVIEW_MAX);
}

// Any change of photo, catalog stamp or size step gives another key, which makes base_for start
// over. The mark is left out on purpose of reuse: editing it only composes again over the same
// base.
std::uint64_t watermark_preview_key(catalog::model::PhotoId photo, const catalog::ViewStamp& stamp,
                                    std::uint64_t preview_size) {
    base::SipHasher<1, 3, 64> h(base::SipKey{0, 0});
    h.write_u64(photo.value);
    h.write_u64(stamp.generation);
    h.write_u64(stamp.counter);
    h.write_u64(preview_size);
    return h.finish()[0];
}

// Converts the whole base once, so that compose only has to convert the pixels the mark touched.
// The base must not be null, as it is dereferenced straight away.
PreviewCanvas::PreviewCanvas(std::shared_ptr<const raster::Rgba8Image> base,
                             std::shared_ptr<const engine::display::Display> display)
    : base_(std::move(base)), display_(std::move(display)), opaque_(kit::all_opaque(*base_)) {
    if (!display_) return;
    screen_ = *base_;
    if (auto converted = display_->profile.from_srgb(*screen_); !converted) {
        base::log::warn(PREVIEW_LOG, fmt::format("display profile: {}", converted.error().message()));
        // Dropping the copy after a failed conversion makes compose return the unconverted
        // picture.
        screen_.reset();
    }
}

raster::Rgba8Image PreviewCanvas::compose(const ex::Watermark& mark, std::uint32_t short_edge) const {
    raster::Rgba8Image out = *base_;
    ex::draw_watermark_preview(out, mark, short_edge);
    if (!screen_) return out;
    // A pixel the mark left as it was takes the converted base's; the mark's own are converted
    // here, a row's at once.
    const codecs::display::EngineTransform& forward = *display_->profile.forward;
    // Atomic because rows may be handled on several threads at once.
    std::atomic<bool> failed{false};
    raster::par_rows(out.pixels(), out.width(), [&](std::size_t y, std::span<raster::Rgba8> row) {
        const auto before = base_->row(y);
        const auto screen = screen_->row(y);
        const std::size_t bytes = row.size_bytes();
        // Most of the picture usually has no mark on it; a row equal to the base is copied whole
        // from the converted one.
        if (std::memcmp(row.data(), before.data(), bytes) == 0) {
            std::memcpy(row.data(), screen.data(), bytes);
            return;
        }
        // Changed pixels are gathered into one run, converted together and put back by position.
        // If the mark covers x = 2 and 3, changed holds {2, 3} and marked their two colours in the
        // same order.
        std::vector<std::size_t> changed;
        std::vector<raster::Rgba8> marked;
        for (std::size_t x = 0; x < row.size(); ++x) {
            if (row[x] == before[x]) {
                row[x] = screen[x];
            } else {
                changed.push_back(x);
                marked.push_back(row[x]);
            }
        }
        if (!codecs::display::apply(forward, marked)) {
            failed = true;
            return;
        }
        for (std::size_t i = 0; i < changed.size(); ++i) row[changed[i]] = marked[i];
    });
    if (!failed) return out;
    base::log::warn(PREVIEW_LOG, "display profile: display profile transform failed");
    // Some rows are converted by now and others not, so the result is thrown away and the mark
    // drawn afresh on the unconverted base.
    out = *base_;
    ex::draw_watermark_preview(out, mark, short_edge);
    return out;
}

// Null until a preview has asked for its base picture.
std::shared_ptr<PreviewBase> watermark_preview_base(kit::Context& ctx) {
    const auto* record = ctx.get_temp<BaseRecord>(base_id());
    return record ? record->slot : nullptr;
}

void watermark_preview(const DialogScope& scope, kit::Ui& ui, const ex::Watermark& mark, const std::optional<ex::Resize>& size) {
    const auto selected = scope.session.selected();
    if (selected.empty()) return;
    const auto& catalog = scope.session.library.catalog;
    const catalog::model::Photo* photo = catalog.find_photo(selected.front());
    if (!photo) return;
    ex::ExportOptions sized;
    sized.resize = size;
    const auto [out_w, out_h] = ex::output_size(*photo, sized);
    // The short edge of the exported picture, not of the preview, so that the mark is sized as in
    // the export: an output of 3000 by 2000 gives 2000.
    const auto short_edge = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::min(out_w, out_h), UINT32_MAX));
    kit::Context& ctx = ui.ctx();
    const float width = preview_width(ctx, ui.available_width());
    const std::uint64_t preview = watermark_preview_size(width, pixels_per_point());
    const std::uint64_t key = watermark_preview_key(photo->id, catalog.stamp(), preview);

    const std::shared_ptr<PreviewBase> slot = base_for(scope, ctx, key, photo->id, preview);
    PreviewBase::Content content;
    std::uint8_t generation = 0;
    {
        // Held only for the copy. Composing happens after it is released, so the background thread
        // never waits for that.
        const std::lock_guard lock(slot->mutex);
        content = slot->content;
        generation = slot->generation;
    }
    auto* texture = ctx.get_temp<std::shared_ptr<kit::Texture>>(texture_id());
    const auto* shown = ctx.get_temp<ShownRecord>(shown_id());
    const auto& display = scope.bridge.renderer().display();
    const std::uint64_t display_id = display ? display->id() : 0;
    // With nothing changed, the existing texture is drawn again and the composing is skipped.
    if (texture && *texture && shown && shown->key == key && shown->generation == generation && shown->mark == mark &&
        shown->short_edge == short_edge && shown->display == display_id)
        return draw_texture(ui, **texture, width);

    const auto weak = theme::tokens(ctx).text_weak;
    if (std::holds_alternative<std::monostate>(content)) {
        ui.label(i18n::tr("Loading preview…"), weak);
        return;
    }
    if (const auto* error = std::get_if<std::string>(&content)) {
        const kit::Response line = ui.label(i18n::tr("Preview unavailable"), weak);
        ui.on_hover_text(line, *error);
        return;
    }
    const auto& base = std::get<std::shared_ptr<const raster::Rgba8Image>>(content);
    auto* canvas = ctx.get_temp<std::shared_ptr<const PreviewCanvas>>(canvas_id());
    if (!canvas || !*canvas || !(*canvas)->made_of(base.get(), display.get())) {
        ctx.insert_temp(canvas_id(), std::make_shared<const PreviewCanvas>(base, display));
        // Fetched again because the earlier pointer may be null or refer to the replaced entry.
        canvas = ctx.get_temp<std::shared_ptr<const PreviewCanvas>>(canvas_id());
    }
    const raster::Rgba8Image composed = (*canvas)->compose(mark, short_edge);
    // A canvas that is already opaque spares the scan of the composed picture.
    const bool opaque = (*canvas)->opaque() || kit::all_opaque(composed);
    if (texture && *texture) {
        (*texture)->replace(composed, opaque);
    } else {
        auto made = std::make_shared<kit::Texture>(composed, softpaint::TextureOptions{}, opaque);
        ctx.insert_temp(texture_id(), made);
        texture = ctx.get_temp<std::shared_ptr<kit::Texture>>(texture_id());
    }
    // Recorded only after the texture holds the new picture; earlier, an unfinished update would
    // pass as current.
    ctx.insert_temp(shown_id(), ShownRecord{key, generation, mark, short_edge, display_id});
    draw_texture(ui, **texture, width);
}

}  // namespace zorva::ui::panels::dialogs
