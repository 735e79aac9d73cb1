#pragma once
// The layout image: a picture file laid over the photo in the loupe (its transparent parts
// let the photo show through), read and scaled down on a thread of its own, turned into the
// screen's colours, kept as a texture and drawn fitted inside the photo with an opacity and
// an optional dark matte around it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "zorva/raster/image.h"
#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/kit/texture.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::render {
class Renderer;
}
namespace zorva::ui::state {
struct UiState;
}
namespace zorva::ui::kit {
class Context;
class Painter;
}

namespace zorva::ui::panels::layout_overlay {

// What the reader hands back: nothing while it reads, then the picture (8-bit RGBA, straight
// alpha) or why it can't be shown. Shared by the reader and the UI thread.
struct Slot {
    std::mutex lock;
    std::variant<std::monostate, raster::Rgba8Image, std::string> content;
    std::uint32_t reads = 0;  // of the file, by the reader
};

// Kept in the toolkit's memory under "loupe-layout-image" for one path and generation.
struct Cache {
    std::string path;
    std::uint32_t generation = 0;
    std::shared_ptr<Slot> slot;
    std::optional<kit::Texture> texture;
    bool made = false;  // a texture or an error was taken from the slot
    // The display profile (its hash) in use when it was taken, none without one, and whether
    // the pixels were converted to it.
    std::optional<std::uint64_t> made_for;
    bool converted = false;
    std::optional<std::string> error;
};

// The picture scaled to fit `max_side` (at least 1) by the Mitchell filter, colour weighted
// by alpha; unchanged when it already fits; an error for an empty picture. Rows are taken in
// bands, so the work needs little more memory than the two pictures.
std::expected<raster::Rgba8Image, std::string> fit_within(raster::Rgba8Image image, std::size_t max_side);
// The same with the floats of a band's source rows held to `band_bytes` (one row at least).
std::expected<raster::Rgba8Image, std::string> fit_within(raster::Rgba8Image image, std::size_t max_side,
                                                          std::size_t band_bytes);

// Reads the file and fits it, as the reader thread does.
std::variant<raster::Rgba8Image, std::string> read_layout_image(const std::string& path, std::size_t max_side);

// The largest side the picture is brought down to: the renderer's texture limit when it is
// 1 … 4095, else 4096.
std::size_t max_side(const render::Renderer& renderer);

// What the overlay is given: the layout image the UI state chose, the renderer whose display
// and texture limit it follows, and the toolkit's context that keeps its cache.
struct OverlayScope {
    OverlayScope(const state::UiState& state, const render::Renderer& renderer, kit::Context& kit)
        : state(state), renderer(renderer), kit(kit) {}
    // From the whole application, for the callers that still hold it.
    OverlayScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    const state::UiState& state;
    const render::Renderer& renderer;
    kit::Context& kit;
};

// One frame of the overlay over the photo's rectangle `image`.
void draw(const OverlayScope& scope, kit::Painter& painter, kit::Rect image);

// The cache the last frame kept (none before the first image).
std::shared_ptr<Cache> cache_of(kit::Context& ctx);

}  // namespace zorva::ui::panels::layout_overlay
