#pragma once
// What the local-preset readers share with the import: one parse of a file that both
// recognises it and reads it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/engine/cmd/develop/mask_effect_files.h"

namespace zorva::engine::cmd::mask_effect_files {

// The text without the byte-order marks (any number) it may begin with.
inline std::string_view without_boms(std::string_view text) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    while (text.starts_with(BOM)) text.remove_prefix(BOM.size());
    return text;
}

// None when the text is not such a preset (as is_local_xmp and is_lr_local_template answer);
// else the full read.
std::optional<std::expected<LocalPreset, base::ErrorCause>> read_if_local_xmp(std::string_view text,
                                                                         std::string_view fallback);
std::optional<std::expected<LocalPreset, base::ErrorCause>> read_if_lr_local_template(std::string_view text,
                                                                                 std::string_view fallback);

}  // namespace zorva::engine::cmd::mask_effect_files
