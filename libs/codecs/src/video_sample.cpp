/*
 * Maps user-typed container names to the enum, ignoring case and surrounding white space; an empty
 * or unknown name gives nullopt.
 */
#include "zorva/codecs/video/sample.h"

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"

namespace zorva::codecs::video {

std::optional<Container> parse_container(std::string_view text) {
    const std::string name = base::ascii_lower(base::trim_white(text));
    if (name == "mp4") return Container::Mp4;
    if (name == "webm") return Container::WebM;
    return std::nullopt;
}

}  // namespace zorva::codecs::video
