#pragma once
// Records whose owners are not built yet but whose stored form the library must keep: each
// is held as the JSON it was read as and written back unchanged (an object's keys in byte
// order), so that nothing a library file holds is lost before its owner reads it.

#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/boxed.h"
#include "zorva/json/codec.h"

namespace zorva::engine {

// A record stored as a JSON object.
struct HeldRecord {
    json::Boxed value = json::Boxed::object();
    friend bool operator==(const HeldRecord&, const HeldRecord&) = default;
};

namespace detail {
json::Result<void> read_held(json::Source& s, nlohmann::json& out, std::string_view name);
}

}  // namespace zorva::engine

namespace zorva::json {

// A held record type names itself for errors with `static constexpr std::string_view
// json_name`.
template <class T>
struct Codec<T, std::enable_if_t<std::is_base_of_v<engine::HeldRecord, T>>> {
    static void write(Writer& w, const T& v) { write_value(w, v.value); }
    static Result<void> read(Source& s, T& out) { return engine::detail::read_held(s, out.value, T::json_name); }
};

}  // namespace zorva::json
