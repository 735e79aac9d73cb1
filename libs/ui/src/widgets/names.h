#pragma once
// Registry names: a kind prefix and the caller's key.
#include <string>
#include <string_view>

namespace zorva::ui::widgets {

inline std::string named(std::string_view prefix, std::string_view key) {
    std::string s(prefix);
    s += key;
    return s;
}

}  // namespace zorva::ui::widgets
