#include "zorva/develop/mask_shape.h"

namespace zorva::develop::settings {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

PeopleShape::Mattes PeopleShape::mattes() const {
    Mattes m;
    for (const auto& part : parts) {
        const std::string p = ascii_lower(part);
        if (p == "person" || p == "entire person" || p == "entireperson") return Mattes{.whole_person = true};
        m.skin = m.skin || p.find("skin") != std::string::npos;
        m.hair = m.hair || p.find("hair") != std::string::npos;
        m.teeth = m.teeth || p.find("teeth") != std::string::npos;
        m.glasses = m.glasses || p.find("glasses") != std::string::npos;
    }
    return m;
}

}  // namespace zorva::develop::settings
