#pragma once
// A model's licence terms, shown to the user before the model is installed, and the rule for
// model ids (which are also the names of the model folders).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zorva::denoise_core::licence {

// Whether the model may be used commercially: "yes", "no" or "unknown".
enum class Commercial { Yes, No, Unknown };

struct Licence {
    std::string name;
    Commercial commercial = Commercial::Unknown;
    std::optional<std::string> url;  // https address of the licence text
    std::string notice;              // may span lines
    friend bool operator==(const Licence&, const Licence&) = default;
};

// 1 to 64 bytes of a-z, 0-9, '.', '_' and '-', the first a letter or digit.
bool valid_id(std::string_view id);

// The JSON values (objects print their members in key order).
nlohmann::json to_value(const Licence& licence);
nlohmann::json to_value(Commercial commercial);

}  // namespace zorva::denoise_core::licence
