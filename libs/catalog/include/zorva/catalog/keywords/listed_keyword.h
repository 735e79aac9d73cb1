#pragma once
// One entry of the catalog's keyword list: the keyword's clean path, in the letter case
// the list keeps, and its attributes. The list is keyed by the path lower-cased.
// JSON: {"path":...,"info":{...}}, both keys required.

#include <string>
#include <type_traits>

#include "zorva/catalog/keywords/keyword_info.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::keywords {

struct ListedKeyword {
    std::string path;
    KeywordInfo info;

    friend bool operator==(const ListedKeyword&, const ListedKeyword&) = default;
};

constexpr auto json_record(std::type_identity<ListedKeyword>) {
    return json::record("ListedKeyword", json::field("path", &ListedKeyword::path).required(),
                        json::field("info", &ListedKeyword::info).required());
}

}  // namespace zorva::catalog::keywords
