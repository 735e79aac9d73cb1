/*
 * Turns the part names of a people mask into matte flags and cuts prompt text to its byte limit.
 */
#include "zorva/develop/mask_shape.h"

#include "zorva/base/unicode.h"

namespace zorva::develop::settings {

PeopleShape::Mattes PeopleShape::mattes() const {
    Mattes m;
    for (const auto& part : parts) {
        const std::string p = base::to_lower(part);
        // A whole-person name wins at once and drops flags set by earlier parts.
        if (p == "person" || p == "entire person" || p == "entireperson") return Mattes{.whole_person = true};
        m.skin = m.skin || p.find("skin") != std::string::npos;
        m.hair = m.hair || p.find("hair") != std::string::npos;
        m.teeth = m.teeth || p.find("teeth") != std::string::npos;
        m.glasses = m.glasses || p.find("glasses") != std::string::npos;
    }
    return m;
}

// The result views the caller's bytes, so it must not outlive them.
std::string_view PromptShape::text_within_limit(std::string_view text) {
    if (text.size() <= MAX_TEXT_BYTES) return text;
    // text[cut] is the first byte dropped.
    std::size_t cut = MAX_TEXT_BYTES;
    // Back off continuation bytes (10xxxxxx) so the cut never splits a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace zorva::develop::settings
