#pragma once
// What the catalog remembers about one folder on disk: the colour label the user gave it.
// JSON: {"label":"red"}, or {} without a label.

#include <optional>
#include <type_traits>

#include "zorva/catalog/model/labels.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::folders {

struct FolderRecord {
    std::optional<model::ColorLabel> label;

    friend bool operator==(const FolderRecord&, const FolderRecord&) = default;
};

constexpr auto json_record(std::type_identity<FolderRecord>) {
    return json::record("FolderRecord", json::field("label", &FolderRecord::label).omit_if_none());
}

}  // namespace zorva::catalog::folders
