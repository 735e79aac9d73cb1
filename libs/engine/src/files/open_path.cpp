/*
 * Decides whether a photo's original may be handed to another application, and returns its
 * absolute path or a reason fit to show. The path's own type is checked first, then that it is an
 * existing regular file, then the type of whatever a link leads to. Nothing is opened or changed
 * here.
 */
#include "zorva/engine/files/open_path.h"

#include <system_error>

#include "zorva/base/unicode.h"
#include "zorva/engine/error.h"
#include "zorva/engine/import/import.h"

namespace zorva::engine::open_path {
namespace fs = std::filesystem;
namespace {

std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::string text_of(const fs::path& p) { return base::to_valid_utf8(p.native()); }

}  // namespace

bool is_media(const fs::path& path) { return import::is_supported(path); }

std::expected<std::string, base::ErrorCause> openable(std::string_view path_text, std::string_view display_name) {
    const fs::path path(path_text);
    // A blank display name falls back to the file name, and a path without one, such as
    // "/photos/", to the whole path text.
    std::string name(trimmed(display_name));
    if (name.empty()) name = text_of(path.filename());
    if (name.empty()) name = base::to_valid_utf8(path_text);

    if (!is_media(path))
        return failure(base::ErrorKind::Unsupported,
                       name + " isn't one of the file types Kelvara Zorva reads, so it isn't handed to another application");

    std::error_code ec;
    // Links are followed, so a link to a folder is refused below as not a file.
    const auto status = fs::status(path, ec);
    if (ec)
        return std::unexpected(base::ErrorCause::of_errno(
            ec.value(), "the original is missing: " + base::to_valid_utf8(path_text) + " (" + ec.message() + ")"));
    if (!fs::is_regular_file(status))
        return failure(base::ErrorKind::Invalid, name + " isn't a file, so it isn't handed to another application");

    // A link named a.jpg that leads to run.sh passes the first type check and is caught here.
    const auto canonical = fs::canonical(path, ec);
    if (!ec && !is_media(canonical))
        return failure(base::ErrorKind::Unsupported,
                       name + " points at " + text_of(canonical) + ", which isn't a file type Kelvara Zorva reads");

    // Made absolute without resolving links, so the other application gets the name the library
    // uses.
    const auto absolute = fs::absolute(path, ec);
    if (ec) return std::unexpected(base::ErrorCause::of_errno(ec.value(), name + ": " + ec.message()));
    return text_of(absolute);
}

}  // namespace zorva::engine::open_path
