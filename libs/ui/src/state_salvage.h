#pragma once
// Reading a record member by member: a known key's value by that member's own reader, a value
// the reader refuses leaving the member as it was and listed with its path and the reader's
// message. Included by the state's sources only.

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/json/nested.h"
#include "zorva/json/read.h"
#include "zorva/ui/state.h"
#include "zorva/ui/state/nesting.h"

namespace zorva::ui::state::detail {

template <zorva::json::DescribedRecord T>
void salvage_member(std::string_view key, const nlohmann::json& value, T& out, std::string_view prefix,
                    std::vector<Refused>& refused) {
    constexpr auto description = json_record(std::type_identity<T>{});
    zorva::json::apply_fields(
        [&](const auto&... f) {
            (
                [&] {
                    using F = std::remove_cvref_t<decltype(f)>;
                    if (f.name != key) return;
                    auto member = out.*(f.member);
                    // The member stands one level down in ui.json, a setting two.
                    const int cap = UI_JSON_MAX_DEPTH - (prefix.empty() ? 1 : 2);
                    auto r = zorva::json::read_value_nested(value, cap,
                                                      [&](zorva::json::Source& s) { return F::codec::read(s, member); });
                    if (r) {
                        out.*(f.member) = std::move(member);
                    } else {
                        refused.push_back({std::string(prefix) + std::string(key), r.error().message()});
                    }
                }(),
                ...);
        },
        description.fields);
}

}  // namespace zorva::ui::state::detail
