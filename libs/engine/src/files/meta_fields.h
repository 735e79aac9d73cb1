#pragma once
// How catalog metadata becomes fields of the metadata writers, shared by exports and sidecars.

#include <optional>
#include <string>

#include "zorva/base/unicode.h"
#include "zorva/catalog/model/meta.h"

namespace zorva::engine::meta_fields {

// A text counts when it holds more than white space; it is then kept exactly as stored.
inline std::optional<std::string> text(const std::string& value) {
    if (base::trim_white(value).empty()) return std::nullopt;
    return value;
}

// Copyrighted: marked; public domain: not marked; unknown: nothing written.
inline std::optional<bool> marked(catalog::model::CopyrightStatus status) {
    switch (status) {
        case catalog::model::CopyrightStatus::Copyrighted: return true;
        case catalog::model::CopyrightStatus::PublicDomain: return false;
        case catalog::model::CopyrightStatus::Unknown: break;
    }
    return std::nullopt;
}

}  // namespace zorva::engine::meta_fields
