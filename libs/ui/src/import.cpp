#include "zorva/ui/import.h"

namespace zorva::ui::import {

std::expected<void, std::string> start_paths(ZorvaApp&, const std::vector<std::string>&) {
    return std::unexpected(std::string("import at launch isn't available yet"));
}

}  // namespace zorva::ui::import
