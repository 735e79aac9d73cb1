// Loading a photo's source on the calling thread, for the commands that measure pixels.

#include "zorva/engine/session.h"

namespace zorva::engine {

std::expected<std::shared_ptr<const raster::RgbImage>, std::string> Session::source_now(catalog::model::PhotoId id,
                                                                                       Level level) {
    const auto* photo = catalog.find_photo(id);
    if (!photo) return std::unexpected(std::string("no such photo"));
    auto loaded = media.source_ref_with(*photo, level, true).load_source();
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    auto picture = loaded->picture;
    media.insert_source(id, level, std::move(*loaded));
    return picture;
}

}  // namespace zorva::engine
