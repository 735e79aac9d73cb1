/*
 * Turns an edit file's format, colour space and bit depth into a JSON parameters object, any depth
 * but 8 becoming 16.
 */
#include "zorva/ui/state/records.h"

#include <nlohmann/json.hpp>

namespace zorva::ui::state {

nlohmann::json EditFile::params() const {
    nlohmann::json out = nlohmann::json::object();
    out["format"] = std::string(text_of(format));
    out["colorSpace"] = std::string(text_of(colorSpace));
    out["bitDepth"] = bitDepth == 8 ? 8 : 16;
    return out;
}

}  // namespace zorva::ui::state
