#pragma once
// Metadata presets: named sets of descriptive metadata stamped onto photos by command or,
// through `apply_to`, as the import brings them in.

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/json/boxed.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::model {
struct Meta;
}

namespace zorva::engine::cmd::metadata {

struct MetadataPreset {
    std::string name;   // unique in the list whatever the case of ASCII letters
    json::Boxed fields;  // by field key; in practice an object, kept as it was sent

    friend bool operator==(const MetadataPreset&, const MetadataPreset&) = default;
};

constexpr auto json_record(std::type_identity<MetadataPreset>) {
    using json::field;
    return json::record("MetadataPreset", field("name", &MetadataPreset::name).required(),
                        field("fields", &MetadataPreset::fields).required());
}

// "metadata.presets", "metadata.savePreset", "metadata.deletePreset", "metadata.applyPreset".
std::vector<CommandSpec> specs();

// Writes the fields into the photo's metadata: texts replace (an empty one too), a known
// copyright status replaces, keywords are added unless present in any ASCII case; values
// of the wrong kind and unknown keys change nothing.
void apply_to(catalog::model::Meta& meta, const nlohmann::json& fields);

// The first preset of that name, ASCII letter case aside; none when no preset has it.
const MetadataPreset* find_preset(std::span<const MetadataPreset> presets, std::string_view name);

}  // namespace zorva::engine::cmd::metadata
