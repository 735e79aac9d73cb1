// Reading a mask-effect file: an array of presets, an object holding them under "effects",
// or one bare preset object; "format" and "version" are never read.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/json/read.h"

namespace zorva::engine::cmd::mask_effect_files {

// Brings the accepted shapes to one JSON array, decodes that array in a single read, and then
// drops the presets whose name is blank after trimming. A failed parse or decode fails the whole
// file, with the cause prefixed by the same text. The presets that remain are normalized in file
// order, and a file that leaves none is an error, not an empty list.
std::expected<std::vector<mask_effects::MaskEffect>, base::ErrorCause> parse_file(std::string_view bytes) {
    constexpr std::string_view NOT_A_FILE = "not an effect preset file";
    auto value = zorva::json::parse_value(bytes);
    if (!value) return std::unexpected(prefixed(NOT_A_FILE, base::ErrorCause::of(value.error())));
    // Points into `value` or at `one`, so both must outlive the decoding below.
    const nlohmann::json* list = nullptr;
    nlohmann::json one;
    if (value->is_array()) {
        list = &*value;
    } else if (value->is_object()) {
        if (const auto it = value->find("effects"); it != value->end()) {
            // Whatever stands under "effects" is decoded as the list, even when it is not an
            // array; the object is not tried as a bare preset then.
            list = &*it;
        } else {
            // A bare {"name": "A"} becomes [{"name": "A"}], so it takes the same path as a list.
            one = nlohmann::json::array({*value});
            list = &one;
        }
    } else {
        return failure(base::ErrorKind::Malformed, std::string(NOT_A_FILE));
    }
    auto read = zorva::json::from_value<std::vector<mask_effects::MaskEffect>>(*list);
    if (!read) return std::unexpected(prefixed(NOT_A_FILE, base::ErrorCause::of(read.error())));
    std::vector<mask_effects::MaskEffect> out;
    for (auto& e : *read)
        if (!base::trim_white(e.name).empty()) out.push_back(std::move(e).normalized());
    if (out.empty()) return failure(base::ErrorKind::NotFound, "no effect presets in the file");
    return out;
}

}  // namespace zorva::engine::cmd::mask_effect_files
