// The model folder test.

#include "zorva/segment/model_dir.h"

#include <system_error>

namespace zorva::segment {

// With the error code overload, a path that cannot be examined counts as a missing file and does
// not throw.
bool is_model_dir(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto file : MODEL_FILES)
        if (!std::filesystem::is_regular_file(folder / file, ec)) return false;
    return true;
}

}  // namespace zorva::segment
