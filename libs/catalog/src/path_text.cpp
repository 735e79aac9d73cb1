/*
 * Passes a native path through unchanged when its bytes are valid UTF-8, and otherwise returns an
 * error whose message holds a readable form of it. The helper escapes the bad bytes first, so the
 * path quoted in the message is itself valid UTF-8.
 */
#include "zorva/catalog/path_text.h"

#include <fmt/format.h>

#include "zorva/base/unicode.h"

namespace zorva::catalog {
namespace {

// Every byte that starts no well-formed character is shown as \xNN.
std::string shown(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t len = 1;
        // Longest window first, so one step may take several short characters: for "ab" followed
        // by 0xFF, n = 2 matches, and the next turn writes \xFF.
        for (std::size_t n = 4; n >= 1; --n) {
            if (i + n <= bytes.size() && base::is_valid_utf8(bytes.substr(i, n))) {
                len = n;
                break;
            }
        }
        if (len == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80) {
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(bytes[i]));
        } else {
            out.append(bytes.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace

std::expected<std::string, Error> path_text(std::string_view native_path) {
    if (base::is_valid_utf8(native_path)) return std::string(native_path);
    return std::unexpected(Error{fmt::format(
        "the file path \"{}\" is not valid UTF-8 text; rename the file or folder to add it to the library",
        shown(native_path))});
}

}  // namespace zorva::catalog
