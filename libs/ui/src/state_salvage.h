#pragma once
// Reading a record member by member: each known key of an object by its own reader, a value
// that reader refuses leaving the member as it was and listed with its path and the reader's
// message. Included by the state's sources only.

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/json/read.h"

namespace zorva::ui::state::detail {

struct Refused {
    std::string path;  // "settings.favoriteThemes"
    std::string message;
    friend bool operator==(const Refused&, const Refused&) = default;
};

template <json::DescribedRecord T>
void salvage_members(const nlohmann::json& object, T& out, std::string_view prefix, std::vector<Refused>& refused) {
    constexpr auto description = json_record(std::type_identity<T>{});
    for (const auto& [key, value] : object.items()) {
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        using F = std::remove_cvref_t<decltype(f)>;
                        if (f.name != key) return;
                        auto member = out.*(f.member);
                        auto r = json::read_value(value, [&](json::Source& s) { return F::codec::read(s, member); });
                        if (r)
                            out.*(f.member) = std::move(member);
                        else
                            refused.push_back({std::string(prefix) + key, r.error().message()});
                    }(),
                    ...);
            },
            description.fields);
    }
}

}  // namespace zorva::ui::state::detail
