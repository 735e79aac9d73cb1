/*
 * Checks that an identifier is 1 to 64 ASCII characters, since the lambda and the three allowed
 * marks admit nothing else.
 */
#include "zorva/denoise_core/manifest/licence.h"

namespace zorva::denoise_core::licence {

bool valid_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lower_or_digit(id[0])) return false;
    // The first character was held to a stricter rule, so `a-1` passes and `-a1` fails.
    for (char c : id.substr(1))
        if (!lower_or_digit(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

}  // namespace zorva::denoise_core::licence
