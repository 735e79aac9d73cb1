#pragma once
// The attributes of one keyword, as the keyword list keeps them. A keyword that is not
// on the list has the default attributes.
//
// JSON: "synonyms" only when there are some, the four export and person switches always,
// "newKeywordsInside" only when set. Every key may be missing and takes its default.

#include <string>
#include <type_traits>
#include <vector>

#include "zorva/catalog/model/record_json.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::keywords {

struct KeywordInfo {
    std::vector<std::string> synonyms;
    bool include_on_export = true;
    bool export_containing = true;  // also export the parent keywords' names
    bool export_synonyms = true;
    bool person = false;
    bool new_keywords_inside = false;  // the default parent of new keywords

    friend bool operator==(const KeywordInfo&, const KeywordInfo&) = default;
};

constexpr auto json_record(std::type_identity<KeywordInfo>) {
    using K = KeywordInfo;
    using json::field;
    return json::record("KeywordInfo", field("synonyms", &K::synonyms).omit_when(model::detail::IsEmpty{}),
                        field("includeOnExport", &K::include_on_export),
                        field("exportContaining", &K::export_containing),
                        field("exportSynonyms", &K::export_synonyms), field("person", &K::person),
                        field("newKeywordsInside", &K::new_keywords_inside).omit_when(model::detail::IsFalse{}));
}

}  // namespace zorva::catalog::keywords
