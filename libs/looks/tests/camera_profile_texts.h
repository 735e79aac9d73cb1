#pragma once
// Camera profile texts for the tests: a profile file's JSON, a hue/saturation table's, padding
// to a size, and the carried ILCE-7M4 profile's exact bytes.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "shared_tools.h"
#include "zorva/json/writer.h"

namespace camera_profile_texts {

// A profile file's text; `table` is the "hue_sat" value's text, when there is one.
inline std::string profile_text(const std::string& model, int version = 1, const std::string& matrix = "[[1.1,0,0],[0,1,0],[0,0.2,0.9]]",
                         const std::optional<std::string>& table = std::nullopt) {
    std::string text = fmt::format(R"({{"version": {}, "model": {}, "files": 7, "samples": 1000, "matrix": {})", version,
                                   zorva::json::quoted(model), matrix);
    if (table) text += ", \"hue_sat\": " + *table;
    return text + "}";
}

inline std::string table_text(int hue, int sat, int val, const std::string& entry, int entries) {
    std::string data;
    for (int i = 0; i < entries; ++i) data += (i ? "," : "") + entry;
    return fmt::format(R"({{"hue_divisions": {}, "sat_divisions": {}, "val_divisions": {}, "data": [{}], "srgb_value": true}})",
                       hue, sat, val, data);
}

inline std::string padded_to(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
}

inline std::string carried_ilce_7m4() {
    return zorva_test::read_text(std::filesystem::path(ZORVA_SOURCE_DIR) / "libs/looks/data/camera_profiles/ILCE-7M4.json");
}

// ---- in this process: no cache involved --------------------------------------------------

}  // namespace camera_profile_texts
