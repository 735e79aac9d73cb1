/*
 * Turns a path stored in a document into an absolute filesystem path, resolving it against an
 * optional base that is made absolute first. The rules for stored paths are those of
 * quarn::docpath; this code prepares the base and accepts only a result that starts at the root.
 */
#include "zorva/engine/doc_path.h"

#include <string>
#include <system_error>

namespace zorva::engine::doc_path {

std::expected<std::filesystem::path, std::optional<quarn::docpath::Refused>> resolve(
    std::string_view stored, const std::optional<std::filesystem::path>& base) {
    std::optional<std::string> base_text;
    if (base) {
        std::filesystem::path anchored = *base;
        if (base->is_relative()) {
            std::error_code ec;
            auto absolute = std::filesystem::absolute(*base, ec);
            // If the working directory cannot be had, the base is used as given, and a result that
            // stays relative is caught below.
            if (!ec) anchored = std::move(absolute);
        }
        base_text = anchored.string();
    }
    auto resolved = base_text ? quarn::docpath::resolve(stored, std::string_view(*base_text)) : quarn::docpath::resolve(stored);
    if (!resolved) return std::unexpected(resolved.error());
    // An empty error means the path resolved but is not absolute, as with "photos/a.jpg"; a filled
    // one carries the resolver's own refusal.
    if (!resolved->starts_with('/')) return std::unexpected(std::nullopt);
    return std::filesystem::path(std::move(*resolved));
}

}  // namespace zorva::engine::doc_path
