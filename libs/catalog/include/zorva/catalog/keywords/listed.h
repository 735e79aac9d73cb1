#pragma once
// The keyword list and the keyword tree's nodes.
//
// KeywordNode JSON: {"name","path","count","children"}; written, never read.

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "zorva/catalog/keywords/listed_keyword.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::keywords {

// The keyword list: key (the lower-cased clean path) to entry, in byte order of the keys.
using KeywordList = std::map<std::string, ListedKeyword>;

struct KeywordNode {
    std::string name;  // this level, trimmed
    std::string path;  // the levels from the top down to this one
    std::vector<KeywordNode> children;
    std::uint64_t count = 0;  // photos carrying this keyword or one below it, each once
    friend bool operator==(const KeywordNode&, const KeywordNode&) = default;
};

constexpr auto json_record(std::type_identity<KeywordNode>) {
    using json::field;
    return json::record("KeywordNode", field("name", &KeywordNode::name), field("path", &KeywordNode::path),
                        field("count", &KeywordNode::count), field("children", &KeywordNode::children));
}

}  // namespace zorva::catalog::keywords
