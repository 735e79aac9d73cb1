/*
 * Defines the special members of buffered content and its lookup by key.
 */
#include "zorva/json/content.h"

namespace zorva::json {

Content::Content() = default;
Content::Content(Value v) : value(std::move(v)) {}
Content::Content(const Content&) = default;
Content::Content(Content&&) noexcept = default;
Content& Content::operator=(const Content&) = default;
Content& Content::operator=(Content&&) noexcept = default;
Content::~Content() = default;

// Linear search: the first of repeated keys wins. The pointer refers into this content.
const Content* Content::find(std::string_view key) const {
    if (const auto* o = object())
        for (const auto& [k, v] : *o)
            if (k == key) return &v;
    return nullptr;
}

}  // namespace zorva::json
