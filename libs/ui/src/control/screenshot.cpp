#include <fmt/format.h>

#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/raster/image.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"

namespace zorva::ui::control {

std::optional<std::string> picture_target_refusal(const ViewScope& view, std::string_view method, std::string_view path) {
    // The channel writes pictures as every writer does: never over an original or into the
    // library's own files or the settings.
    if (auto refusal = engine::WriteChecks{view.session}.check_write_target(path)) return fmt::format("{}: {}", method, *refusal);
    return std::nullopt;
}

nlohmann::json save_screenshot(const ViewScope& view, const softpaint::ImageRgba& picture, const std::optional<std::string>& path) {
    const nlohmann::json size{{"width", picture.width}, {"height", picture.height}};
    if (!path) return ok(size);
    static_assert(sizeof(softpaint::Color32) == 4);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(picture.pixels.data()),
                                              picture.pixels.size() * 4);
    auto image = raster::Rgba8Image::from_bytes(picture.width, picture.height, bytes);
    if (!image) return err("bad screenshot buffer");
    if (!view.services.png_encoder) return err("no encoder");
    const auto png = view.services.png_encoder(*image);
    // An empty result is the encoder's failure: nothing is written.
    if (png.empty()) return err("could not encode the picture as PNG");
    if (!view.services.write_file) return err("no writer configured");
    if (auto written = view.services.write_file(*path, png); !written) return err(written.error());
    return ok({{"path", *path}, {"width", picture.width}, {"height", picture.height}});
}

}  // namespace zorva::ui::control
