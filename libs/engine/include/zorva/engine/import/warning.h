#pragma once
// What a sidecar says that could not be carried over into the develop settings: a camera
// profile the program does not map, a saved upright transform, other unmapped settings. The
// sidecar reader leaves the path empty; whoever read the file fills it in.

#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "zorva/json/describe.h"

namespace zorva::engine {

enum class ImportWarningCode { CameraProfile, UprightGeometry, UnmappedXmp };

// The upright values 0 to 5 of the Camera Raw settings, and every other one.
enum class ImportUprightMode { Off, Auto, Level, Vertical, Full, Guided, Unknown };

constexpr auto json_enum(std::type_identity<ImportWarningCode>) {
    return std::array{json::name(ImportWarningCode::CameraProfile, "cameraProfile"),
                      json::name(ImportWarningCode::UprightGeometry, "uprightGeometry"),
                      json::name(ImportWarningCode::UnmappedXmp, "unmappedXmp")};
}

constexpr auto json_enum(std::type_identity<ImportUprightMode>) {
    return std::array{json::name(ImportUprightMode::Off, "off"),           json::name(ImportUprightMode::Auto, "auto"),
                      json::name(ImportUprightMode::Level, "level"),       json::name(ImportUprightMode::Vertical, "vertical"),
                      json::name(ImportUprightMode::Full, "full"),         json::name(ImportUprightMode::Guided, "guided"),
                      json::name(ImportUprightMode::Unknown, "unknown")};
}

struct ImportWarning {
    std::string path;
    ImportWarningCode code = ImportWarningCode::UnmappedXmp;
    std::optional<std::string> profile;
    std::optional<ImportUprightMode> mode;
    std::vector<std::string> fields;
    friend bool operator==(const ImportWarning&, const ImportWarning&) = default;
};

namespace detail {
struct NoFields {
    constexpr bool operator()(const std::vector<std::string>& v) const { return v.empty(); }
};
}  // namespace detail

constexpr auto json_record(std::type_identity<ImportWarning>) {
    using W = ImportWarning;
    return json::record("ImportWarning", json::field("path", &W::path).required(),
                        json::field("code", &W::code).required(), json::field("profile", &W::profile).omit_if_none(),
                        json::field("mode", &W::mode).omit_if_none(),
                        json::field("fields", &W::fields).omit_when(detail::NoFields{}))
        .positional_minimum(2);
}

}  // namespace zorva::engine
