#pragma once
// The camera data carried inside the program as JSON texts: the Sony tone curve with the
// dynamic range optimiser off, and the built-in camera profiles in their fixed order.

#include <span>
#include <string_view>

namespace zorva::looks::carried {

struct BuiltinProfile {
    std::string_view model;
    std::string_view text;  // the file's exact bytes
};

std::string_view sony_dro_off_tone_text();
std::span<const BuiltinProfile> builtin_profiles();

}  // namespace zorva::looks::carried
