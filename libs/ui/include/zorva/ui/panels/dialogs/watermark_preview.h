#pragma once
// The Export dialog's live watermark preview: the first photo to export, rendered on a
// short-lived thread per change of the preview key (photo, catalog state, preview size) into
// a shared slot, the thumbnail first and the full render after it; the UI thread draws the
// mark into the slot's picture as the export will draw it, only when the mark, the output's
// short edge or the picture changed.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zorva/catalog/model/ids.h"
#include "zorva/raster/image.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"

namespace zorva::catalog {
struct ViewStamp;
}
namespace zorva::engine::display {
struct Display;
}
namespace zorva::engine::export_ {
struct Resize;
}  // namespace zorva::engine::export_
namespace zorva::watermark {
struct Watermark;
}  // namespace zorva::watermark

namespace zorva::ui::panels::dialogs {

inline constexpr std::string_view WATERMARK_PREVIEW_THREAD = "bn-watermark-preview";
// The thumbnail shown while the full render is under way.
inline constexpr std::uint64_t WATERMARK_PREVIEW_THUMB = 512;

// Where a preview thread leaves the photo's picture: nothing yet, the picture, or why there
// is none. A later failure never replaces a picture; every change counts up the generation
// (up to 255, where it stays).
struct PreviewBase {
    using Content = std::variant<std::monostate, std::shared_ptr<const raster::Rgba8Image>, std::string>;
    std::mutex mutex;
    Content content;
    std::uint8_t generation = 0;
};

// The available width in screen pixels rounded up to a multiple of 128, from 128 to 2048.
std::uint64_t watermark_preview_size(float available_points, float pixels_per_point);

// Changes with the photo, any catalog operation (or another library) and the preview size.
std::uint64_t watermark_preview_key(catalog::model::PhotoId photo, const catalog::ViewStamp& stamp,
                                    std::uint64_t preview_size);

// A slot's picture made ready for the screen: converted for the display once, so that each
// edit of the mark converts only the pixels the mark changed (the same pixels as converting
// the whole composed picture; unconverted when the display's transform fails).
class PreviewCanvas {
public:
    PreviewCanvas(std::shared_ptr<const raster::Rgba8Image> base,
                  std::shared_ptr<const engine::display::Display> display);

    // The base with the mark drawn in for an output whose short edge is `short_edge`.
    raster::Rgba8Image compose(const watermark::Watermark& mark, std::uint32_t short_edge) const;
    // Every pixel of `compose`'s pictures is opaque.
    bool opaque() const { return opaque_; }
    bool made_of(const raster::Rgba8Image* base, const engine::display::Display* display) const {
        return base_.get() == base && display_.get() == display;
    }

private:
    std::shared_ptr<const raster::Rgba8Image> base_;
    std::shared_ptr<const engine::display::Display> display_;
    std::optional<raster::Rgba8Image> screen_;  // the base converted; none without a display
    bool opaque_ = false;
};

// The slot of the key in use, or none before the first preview.
std::shared_ptr<PreviewBase> watermark_preview_base(kit::Context& ctx);

// The preview area for `size` (none: full size); nothing without a photo to export.
void watermark_preview(const DialogScope& scope, kit::Ui& ui, const watermark::Watermark& mark,
                       const std::optional<engine::export_::Resize>& size);

}  // namespace zorva::ui::panels::dialogs
