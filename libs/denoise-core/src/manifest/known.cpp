#include "zorva/denoise_core/manifest/known.h"

namespace zorva::denoise_core::known {

// No model has a download address: models are installed from a file the user picks.
std::optional<Known> find(std::string_view) { return std::nullopt; }
std::optional<Known> by_sha256(std::string_view) { return std::nullopt; }

std::string host(std::string_view url) {
    constexpr std::string_view PREFIX = "https://";
    if (!url.starts_with(PREFIX)) return {};
    url.remove_prefix(PREFIX.size());
    return std::string(url.substr(0, url.find('/')));
}

}  // namespace zorva::denoise_core::known
