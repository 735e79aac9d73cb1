#include "zorva/json/content.h"

namespace zorva::json {

const Content* Content::find(std::string_view key) const {
    if (const auto* o = object())
        for (const auto& [k, v] : *o)
            if (k == key) return &v;
    return nullptr;
}

}  // namespace zorva::json
