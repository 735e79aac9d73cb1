/*
 * Gives the starting settings for an export: video has its own size and quality, other formats
 * keep the defaults.
 */
#include "zorva/engine/slideshow_export.h"

namespace zorva::engine::slideshow_export {

ExportSettings ExportSettings::for_format(Format format) {
    ExportSettings settings;
    settings.format = format;
    if (format == Format::Video) {
        settings.size = 720;
        settings.quality = 75;
    }
    return settings;
}

}  // namespace zorva::engine::slideshow_export
