// The layout image's frame: a reader thread per chosen file, the texture made from what it
// read (again, from the same pixels, when the display profile changes), the picture fitted
// in the photo with its matte, and the error in the canvas's corner.

#include <algorithm>
#include <cmath>
#include <system_error>

#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/render/display.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/panels/layout/overlay.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/system_errors.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::layout_overlay {

OverlayScope::OverlayScope(ZorvaApp& app) : state(app.state()), renderer(app.bridge().renderer()), kit(app.kit()) {}

namespace {

using kit::Color32;
using kit::Rect;
using kit::Vec2;

constexpr std::size_t DEFAULT_SIDE = 4096;

// One fixed id, so a context holds a single layout image cache, and choosing another file replaces
// it.
kit::Id cache_key() { return kit::Id::of("loupe-layout-image"); }

// No display gives nullopt, which also takes part in the comparison in refresh, so gaining or
// losing a display profile remakes the texture just as changing it does.
std::optional<std::uint64_t> display_hash(const render::Renderer& renderer) {
    if (!renderer.display()) return std::nullopt;
    return renderer.display()->profile.hash;
}

// The thread owns a copy of the path and a share of the slot, so it may outlive the cache that
// started it. If another file is chosen meanwhile, the late result lands in the old slot, which
// the new cache never looks at.
void start_reading(const std::string& path, const std::shared_ptr<Slot>& slot, std::size_t side) {
    try {
        base::spawn_named("bn-layout-image", [path, slot, side] {
            auto read = read_layout_image(path, side);
            {
                std::lock_guard hold(slot->lock);
                ++slot->reads;
                // The result has two alternatives and the slot a third, monostate, for "not read
                // yet", so the value is moved across by its own type. Decoding is already over
                // here, and the lock covers only this store.
                std::visit([&](auto&& v) { slot->content = std::move(v); }, std::move(read));
            }
            // Asked for after the lock is released and the content is in place, so the frame it
            // wakes finds the result.
            shell::request_repaint();
        }).detach();
    } catch (const std::system_error& e) {
        std::lock_guard hold(slot->lock);
        // Stored like a read error, and since draw calls refresh straight after, the message shows
        // in the same frame.
        slot->content = std::string("can't start reading the layout image: ") + e.what();
    }
}

softpaint::ImageRgba premultiplied(const raster::Rgba8Image& image) {
    softpaint::ImageRgba out{image.width(), image.height(), {}};
    out.pixels.reserve(image.width() * image.height());
    for (const auto& p : image.pixels()) {
        const auto c = kit::Color32::from_rgba_unmultiplied(p.r, p.g, p.b, p.a);
        out.pixels.push_back({c.r, c.g, c.b, c.a});
    }
    return out;
}

// Takes what the reader left, when the texture is missing or made for another display.
void refresh(const render::Renderer& renderer, Cache& cache) {
    const auto display = display_hash(renderer);
    // The made flag is also set for an error, so a failed read isn't taken up again each frame,
    // only after a display change.
    if (cache.made && cache.made_for == display) return;
    std::lock_guard hold(cache.slot->lock);
    // Leaving before the made flag is set is what makes the next frame look again.
    if (std::holds_alternative<std::monostate>(cache.slot->content)) return;
    cache.made = true;
    cache.made_for = display;
    if (const auto* error = std::get_if<std::string>(&cache.slot->content)) {
        cache.error = *error;
        cache.texture.reset();
        return;
    }
    // The conversion changes its argument in place. The slot must keep the pixels as read, because
    // the next display change starts from them again.
    raster::Rgba8Image copy = std::get<raster::Rgba8Image>(cache.slot->content);
    cache.converted = false;
    if (renderer.display()) {
        if (auto done = renderer.display()->profile.from_srgb(copy); done) {
            cache.converted = true;
        } else {
            base::log::warn("zorva_ui::panels::layout_overlay", "layout image, display profile: " + done.error().message());
            // Whatever the failed conversion did to the copy is dropped, and the picture is shown
            // unconverted.
            copy = std::get<raster::Rgba8Image>(cache.slot->content);
        }
    }
    cache.error.reset();
    cache.texture.emplace(premultiplied(copy));
}

void draw_error(kit::Context& ctx, kit::Painter& painter, const std::string& error) {
    const Rect c = painter.clip_rect();
    const kit::Galley message = kit::Galley::layout(texts::in_words(error), {.size = 12});
    const kit::Galley title =
        kit::Galley::layout(i18n::tr("The layout image can't be shown"), {.size = 13, .family = theme::SEMIBOLD_FAMILY});
    // Laid out from the bottom up: with the clip ending at 600 and a message 15 high, the message
    // starts at 571, and a title 16 high above it at 552.
    const kit::Pos2 message_at{c.min.x + 14, c.max.y - 14 - message.size().y};
    const kit::Pos2 title_at{c.min.x + 14, message_at.y - 3 - title.size().y};
    for (const auto& [galley, at] : {std::pair{&title, title_at}, std::pair{&message, message_at}}) {
        painter.galley(at + Vec2{1, 1}, *galley, Color32{0, 0, 0, 200});
        painter.galley(at, *galley, Color32{255, 255, 255, 255});
    }
    widgets::register_widget(ctx, "canvas:layoutImageError", {{c.min.x, title_at.y - 3}, {c.min.x + 360, c.max.y}});
}

}  // namespace

std::variant<raster::Rgba8Image, std::string> read_layout_image(const std::string& path, std::size_t max_side) {
    // Decoded no larger than it can be shown.
    const auto side = static_cast<std::uint32_t>(std::min<std::size_t>(max_side, UINT32_MAX));
    // The size asked of the decoder is a square box, and fit_within then enforces the limit on
    // whatever comes back, returning an image already within it unchanged.
    auto read = engine::export_::read_graphic(path, engine::export_::LogoSize{side, side});
    if (!read) return std::move(read.error().message);
    auto fitted = fit_within(std::move(*read), max_side);
    if (!fitted) return std::move(fitted.error());
    return std::move(*fitted);
}

std::size_t max_side(const render::Renderer& renderer) {
    const auto side = renderer.max_texture_side();
    // Only a limit of 1 to 4095 is taken as it is. An unknown limit, zero, or anything from 4096
    // up gives 4096, so 2048 stays 2048 and 8192 becomes 4096.
    return side && *side >= 1 && *side <= 4095 ? *side : DEFAULT_SIDE;
}

std::shared_ptr<Cache> cache_of(kit::Context& ctx) {
    const auto* held = ctx.get_temp<std::shared_ptr<Cache>>(cache_key());
    return held ? *held : nullptr;
}

void draw(const OverlayScope& scope, kit::Painter& painter, Rect image) {
    const auto& chosen = scope.state.layout_image;
    const std::string path(base::trim_white(chosen.path));
    if (!chosen.show || path.empty() || image.width() < 1 || image.height() < 1) return;
    kit::Context& ctx = scope.kit;

    // 2. A new file, or the same one chosen again, is read anew.
    std::shared_ptr<Cache> cache = cache_of(ctx);
    // The generation tells apart two choices of the same path. Cache and slot are both made new,
    // so no texture or error of the earlier file carries over.
    if (!cache || cache->path != path || cache->generation != chosen.generation) {
        cache = std::make_shared<Cache>();
        cache->path = path;
        cache->generation = chosen.generation;
        cache->slot = std::make_shared<Slot>();
        // The limit is worked out here, so the reader thread gets a plain number and never touches
        // the renderer.
        start_reading(path, cache->slot, max_side(scope.renderer));
    }
    // 3. The texture.
    refresh(scope.renderer, *cache);
    ctx.insert_temp(cache_key(), cache);
    // At most one of error and texture is set, since refresh clears the one when it sets the
    // other. With neither, the file is still being read.
    if (cache->error) return draw_error(ctx, painter, *cache->error);
    if (!cache->texture) return;

    // 4. Fitted inside the photo.
    const float w = std::max<float>(static_cast<float>(cache->texture->width()), 1);
    const float h = std::max<float>(static_cast<float>(cache->texture->height()), 1);
    // The smaller ratio wins, and it may enlarge: a 3000 by 2000 texture in a 900 by 900 photo
    // gets 0.3, so 900 by 600 with 150 free above and below.
    const float s = std::max(std::min(image.width() / w, image.height() / h), 0.0f);
    const Rect L = Rect::from_center_size(image.center(), {w * s, h * s});

    // 5. The matte around it.
    const float m = std::isfinite(chosen.matte) ? std::clamp(chosen.matte, 0.0f, 1.0f) : 0.0f;
    if (m > 0) {
        const Color32 matte{0, 0, 0, static_cast<std::uint8_t>(std::lround(255 * m))};
        const float left = std::max(L.min.x, image.min.x), right = std::min(L.max.x, image.max.x);
        const float top = std::max(L.min.y, image.min.y), bottom = std::min(L.max.y, image.max.y);
        // Left and right take the full height, top and bottom only the span between them. The
        // bands must not overlap, or the translucent black would be darker at the corners.
        for (const Rect band : {Rect{image.min, {left, image.max.y}}, Rect{{right, image.min.y}, image.max},
                                Rect{{left, image.min.y}, {right, top}}, Rect{{left, bottom}, {right, image.max.y}}})
            if (band.width() > 0 && band.height() > 0) painter.rect_filled(band, 0, matte);
    }
    // 6. The picture, faded as a whole.
    const float o = std::isfinite(chosen.opacity) ? std::clamp(chosen.opacity, 0.0f, 1.0f) : 0.0f;
    const auto alpha = static_cast<std::uint8_t>(std::lround(255 * o));
    // The pixels are premultiplied, so colour and alpha are scaled by the same amount: opacity 0.5
    // gives 128 in all four channels. The matte is drawn apart from this and keeps its strength at
    // opacity 0.
    painter.image(cache->texture->id(), L, {{0, 0}, {1, 1}}, Color32{alpha, alpha, alpha, alpha});
    // 7. Its place for the control channel.
    widgets::register_widget(ctx, "canvas:layoutImage", L.intersect(painter.clip_rect()));
}

}  // namespace zorva::ui::panels::layout_overlay
