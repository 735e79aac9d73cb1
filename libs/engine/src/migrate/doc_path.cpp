/*
 * Turns stored path text into an absolute path through quarn::docpath, with or without a base
 * folder. Both resolvers pass their result through resolved_locally, so a success always starts
 * with '/', and an error holds either the resolver's refusal or no reason at all.
 */
#include "zorva/engine/migrate/doc_path.h"

#include <string>
#include <system_error>

namespace zorva::engine::doc_path {

std::string absolute_base(const std::filesystem::path& base) {
    if (base.is_relative()) {
        std::error_code ec;
        auto absolute = std::filesystem::absolute(base, ec);
        if (!ec) return absolute.string();
    }
    // Reached with an absolute base, or when a relative one could not be made absolute; it is then
    // used as it stands.
    return base.string();
}

namespace {

using ResolvedText = std::expected<std::string, std::optional<quarn::docpath::Refused>>;

// A result that is no absolute path here (a Windows drive no base anchored) comes without a
// reason.
ResolvedText resolved_locally(std::expected<std::string, quarn::docpath::Refused> r) {
    if (!r) return std::unexpected(r.error());
    // "C:/a.jpg" lacks the leading slash and ends here, as an error without a reason.
    if (!r->starts_with('/')) return std::unexpected(std::nullopt);
    return std::move(*r);
}

}  // namespace

ResolvedText resolve_text(std::string_view stored, std::string_view absolute_base) {
    return resolved_locally(quarn::docpath::resolve(stored, absolute_base));
}

std::expected<std::filesystem::path, std::optional<quarn::docpath::Refused>> resolve(
    std::string_view stored, const std::optional<std::filesystem::path>& base) {
    auto resolved = base ? resolve_text(stored, absolute_base(*base)) : resolved_locally(quarn::docpath::resolve(stored));
    if (!resolved) return std::unexpected(resolved.error());
    return std::filesystem::path(std::move(*resolved));
}

}  // namespace zorva::engine::doc_path
