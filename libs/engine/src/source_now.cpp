// Loading a photo's source on the calling thread, for the commands that measure pixels.

#include <fmt/format.h>

#include "zorva/engine/demo.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/render_keys.h"
#include "zorva/engine/session.h"
#include "zorva/scenes/scene.h"

namespace zorva::engine {
namespace {

std::uint64_t level_side(Level level) {
    switch (level) {
        case Level::Thumbnail: return 512;
        case Level::Preview: return 2560;
        case Level::Full: break;
    }
    return files::FULL_SIZE;
}

std::expected<DecodedSource, std::string> load(const MediaCache& media, const catalog::model::Photo& photo,
                                               Level level) {
    const auto side = level_side(level);
    if (const auto* demo = photo.source.as_demo()) {
        const auto scenes = scenes::demo_library();
        if (demo->scene >= 1 && demo->scene <= scenes.size()) {
            const auto& scene = scenes[demo->scene - 1];
            auto picture = demo::scene_pixels(scene, std::min<std::uint64_t>(side, std::max(scene.width, scene.height)));
            if (!picture) return std::unexpected(std::move(picture.error()));
            return DecodedSource{std::nullopt, std::move(*picture), nullptr, std::nullopt};
        }
    } else if (const auto* file = photo.source.as_file(); file && media.plain_loader) {
        auto loaded = media.plain_loader->call(file->path, side);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        auto picture = std::make_shared<const raster::RgbImage>(std::move(loaded->picture));
        return DecodedSource{std::move(loaded->info), std::move(picture), nullptr, std::nullopt};
    }
    return std::unexpected(fmt::format("no decoder available for {}", render_keys::source_text(photo)));
}

}  // namespace

std::expected<std::shared_ptr<const raster::RgbImage>, std::string> Session::source_now(catalog::model::PhotoId id,
                                                                                       Level level) {
    const auto* photo = catalog.find_photo(id);
    if (!photo) return std::unexpected(std::string("no such photo"));
    if (auto cached = media.get_source(id, level); cached && cached->picture) return cached->picture;
    auto loaded = load(media, *photo, level);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    auto picture = loaded->picture;
    media.insert_source(id, level, std::move(*loaded));
    return picture;
}

}  // namespace zorva::engine
