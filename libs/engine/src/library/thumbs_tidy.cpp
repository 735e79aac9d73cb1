/*
 * Logs at info level how many thumbnails were taken over under a new name; the level is tested
 * first, so a disabled log costs no formatting.
 */
#include "zorva/engine/library/thumbs_tidy.h"

#include <fmt/format.h>

#include "zorva/base/log.h"

namespace zorva::engine::library::detail {

void log_taken_over(std::size_t count, const std::filesystem::path& folder) {
    constexpr std::string_view TARGET = "zorva_engine::library";
    if (!base::log::enabled(base::log::Level::info, TARGET)) return;
    base::log::info(TARGET, fmt::format("thumbnail cache: {} thumbnails taken over under their new name in {}", count,
                                        folder.string()));
}

}  // namespace zorva::engine::library::detail
