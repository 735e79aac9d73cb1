/*
 * Stores matte planes tagged by kind and picks the ones a mask shape needs. for_shape chooses by
 * the shape's variant: subject and people shapes can fall back to a whole person, sky takes its
 * own kind, and other shapes get an empty list. Selections are pointers into planes_, not copies.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "zorva/pipeline/masks/mattes.h"

namespace zorva::pipeline::masks {

using namespace develop::settings;

void Mattes::push(MatteKind kind, Matte8 plane) {
    // An Image always holds exactly width × height pixels; only the zero sides are left to refuse.
    if (plane.width() == 0 || plane.height() == 0) return;
    planes_.emplace_back(kind, std::move(plane));
}

std::size_t Mattes::bytes() const {
    std::size_t n = 0;
    for (const auto& [kind, plane] : planes_) n += plane.pixel_count() * sizeof(std::uint8_t);
    return n;
}

// Results follow the order of planes_, not of kinds, and a kind listed twice still yields its
// plane once. The pointers hold only while planes_ keeps its elements in place, so don't push
// while using them.
std::vector<const Matte8*> Mattes::of(std::span<const MatteKind> kinds) const {
    std::vector<const Matte8*> out;
    for (const auto& [kind, plane] : planes_)
        if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) out.push_back(&plane);
    return out;
}

namespace {

constexpr std::array PARTS{MatteKind::Skin, MatteKind::Hair, MatteKind::Teeth, MatteKind::Glasses};

// A whole person: the Person planes, else every part plane.
std::vector<const Matte8*> whole_person(const Mattes& mattes) {
    const std::array person{MatteKind::Person};
    auto out = mattes.of(person);
    return out.empty() ? mattes.of(PARTS) : out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<const Matte8*> people(const PeopleShape& shape, const Mattes& mattes) {
    std::vector<std::string> parts;
    for (const auto& p : shape.parts) parts.push_back(ascii_lower(p));
    // One whole-person name overrides the other parts, so "Hair" with "Person" selects the whole
    // person.
    const bool whole = parts.empty() || std::any_of(parts.begin(), parts.end(), [](const std::string& p) {
                           return p == "entire person" || p == "entireperson" || p == "person";
                       });
    if (whole) return whole_person(mattes);
    static constexpr std::array<std::pair<std::string_view, MatteKind>, 4> NAMES{
        {{"skin", MatteKind::Skin}, {"hair", MatteKind::Hair}, {"teeth", MatteKind::Teeth},
         {"glasses", MatteKind::Glasses}}};
    std::vector<MatteKind> kinds;
    for (const auto& p : parts) {
        for (const auto& [name, kind] : NAMES) {
            // Substring match in NAMES order: "eyeglasses" gives Glasses, while "hair and skin"
            // gives Skin alone. A part matching nothing adds no kind, and if none match the result
            // is empty, without the whole-person fallback.
            if (p.find(name) == std::string::npos) continue;
            kinds.push_back(kind);  // the first name a part contains, only
            break;
        }
    }
    return mattes.of(kinds);
}

}  // namespace

std::vector<const Matte8*> Mattes::for_shape(const MaskShape& shape, const Mattes& mattes) {
    if (const auto* s = std::get_if<SubjectShape>(&shape.value)) {
        // Only a subject with neither seg nor detail set is answered from the mattes.
        if (!s->seg && s->detail.empty()) return whole_person(mattes);
        return {};
    }
    if (std::holds_alternative<SkyShape>(shape.value)) {
        const std::array sky{MatteKind::Sky};
        return mattes.of(sky);
    }
    if (const auto* p = std::get_if<PeopleShape>(&shape.value)) return people(*p, mattes);
    return {};
}

}  // namespace zorva::pipeline::masks
