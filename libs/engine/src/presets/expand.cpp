#include <system_error>

#include "zorva/base/unicode.h"
#include "zorva/engine/presets/files.h"
#include "zorva/engine/files/walk.h"

namespace zorva::engine::presets {

std::vector<std::string> expand_preset_paths(std::span<const std::string> paths) {
    std::vector<std::string> out;
    for (const std::string& given : paths) {
        std::error_code ec;
        const std::filesystem::path path(given);
        if (!std::filesystem::is_directory(path, ec)) {
            out.push_back(given);
            continue;
        }
        // Whether a limit cut the walk short is not the import's concern: it reads what was found.
        const walk::Walked walked =
            walk::walk(path, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {}, walk::is_preset_file);
        for (const std::filesystem::path& file : walked.files) out.push_back(base::to_valid_utf8(file.native()));
    }
    return out;
}

}  // namespace zorva::engine::presets
