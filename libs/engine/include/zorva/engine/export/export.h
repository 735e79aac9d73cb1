#pragma once
// Export presets: named export parameter objects. Four are built in; the user's are kept
// by the session with the library's "prefs.json".

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zorva/json/boxed.h"
#include "zorva/json/describe.h"

namespace zorva::engine::export_ {

struct ExportPreset {
    std::string name;  // a user preset's name is stored trimmed
    json::Boxed params;  // an object for every preset the program makes

    friend bool operator==(const ExportPreset&, const ExportPreset&) = default;
};

constexpr auto json_record(std::type_identity<ExportPreset>) {
    return json::record("ExportPreset", json::field("name", &ExportPreset::name).required(),
                        json::field("params", &ExportPreset::params).required());
}

// One entry of the preset listing.
struct ListedPreset {
    ExportPreset preset;
    bool builtin = false;

    friend bool operator==(const ListedPreset&, const ListedPreset&) = default;
};

// "JPEG (Small)", "JPEG (Large)", "Original + Settings" and "DNG", made anew on every call.
std::vector<ExportPreset> builtin_presets();

// Whether a preset's stored name is the wanted name without the white space around it,
// ASCII letters compared without case and every other byte as it is.
bool preset_name_matches(std::string_view stored, std::string_view wanted);

// The first listed preset whose name matches the wanted one (preset_name_matches); none when
// none does.
const ListedPreset* find_export_preset(std::span<const ListedPreset> listing, std::string_view wanted);

}  // namespace zorva::engine::export_
