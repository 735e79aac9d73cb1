#include <filesystem>

#include <fmt/format.h>

#include "zorva/engine/config.h"
#include "zorva/engine/session.h"
#include "zorva/raster/image.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"

namespace zorva::ui::control {

namespace {

namespace fs = std::filesystem;

// Whether `inner` is `outer` or lies below it, component by component.
bool within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

fs::path real(const fs::path& path) {
    std::error_code error;
    auto out = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path.lexically_normal() : out;
}

}  // namespace

std::optional<std::string> picture_target_refusal(ZorvaApp& app, std::string_view method, std::string_view path) {
    if (auto refusal = app.session.check_write_target(path)) return refusal;
    // The channel writes pictures, never into the library's own files or the settings.
    const fs::path parent = real(fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path());
    if (app.session.library.storage && app.session.library.storage->persistent && within(parent, real(app.session.library.storage->folder)))
        return fmt::format("{}: {} is inside the library folder {}; choose another folder", method, path,
                           app.session.library.storage->folder.string());
    if (auto settings = engine::config::config_dir(); settings && within(parent, real(*settings)))
        return fmt::format("{}: {} is inside the settings folder {}; choose another folder", method, path,
                           settings->string());
    return std::nullopt;
}

nlohmann::json save_screenshot(ZorvaApp& app, const softpaint::ImageRgba& picture, const std::optional<std::string>& path) {
    const nlohmann::json size{{"width", picture.width}, {"height", picture.height}};
    if (!path) return ok(size);
    static_assert(sizeof(softpaint::Color32) == 4);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(picture.pixels.data()),
                                              picture.pixels.size() * 4);
    auto image = raster::Rgba8Image::from_bytes(picture.width, picture.height, bytes);
    if (!image) return err("bad screenshot buffer");
    if (!app.services.png_encoder) return err("no encoder");
    const auto png = app.services.png_encoder(*image);
    // An empty result is the encoder's failure: nothing is written.
    if (png.empty()) return err("could not encode the picture as PNG");
    if (!app.services.write_file) return err("no writer configured");
    if (auto written = app.services.write_file(*path, png); !written) return err(written.error());
    return ok({{"path", *path}, {"width", picture.width}, {"height", picture.height}});
}

}  // namespace zorva::ui::control
