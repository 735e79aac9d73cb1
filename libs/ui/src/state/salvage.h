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
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/nesting.h"

namespace zorva::ui::state::detail {

// One member's value read into `slot`, which keeps what it held when the reader refuses it.
// Compiled once per member type and reader, not once per member: the records have dozens.
template <class Codec, class M>
void salvage_value(const nlohmann::json& value, int cap, M& slot, std::string_view path, std::string_view key,
                   std::vector<Refused>& refused) {
    M member = slot;
    auto r = zorva::json::read_value_nested(value, cap, [&](zorva::json::Source& s) { return Codec::read(s, member); });
    if (r) {
        slot = std::move(member);
    } else {
        refused.push_back({std::string(path) + std::string(key), r.error().message()});
    }
}

template <zorva::json::DescribedRecord T>
void salvage_member(std::string_view key, const nlohmann::json& value, T& out, std::string_view prefix,
                    std::vector<Refused>& refused) {
    constexpr auto description = json_record(std::type_identity<T>{});
    // The member stands one level down in ui.json, a setting two.
    const int cap = UI_JSON_MAX_DEPTH - (prefix.empty() ? 1 : 2);
    zorva::json::apply_fields(
        [&](const auto&... f) {
            ((f.name == key ? salvage_value<typename std::remove_cvref_t<decltype(f)>::codec>(
                                  value, cap, out.*(f.member), prefix, key, refused)
                            : void()),
             ...);
        },
        description.fields);
}

}  // namespace zorva::ui::state::detail
