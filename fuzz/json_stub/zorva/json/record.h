#pragma once
// Fuzz builds only: the JSON record layer does not compile with clang and libstdc++ 12, and
// the fuzzed readers never touch JSON. This stands in for it so that the value types
// (raw colour tables, Rect, Orientation, Region, focus points) keep their declarations; their JSON forms
// are not built.

#include <expected>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json_fwd.hpp>

namespace zorva::json {

template <class T, class Enable = void>
struct Codec;
class Writer;
class Source;
struct Error {
    std::string message;
};
template <class T>
using Result = std::expected<T, Error>;

template <class Owner, class M>
struct Field {
    std::string_view name;
    M Owner::*member;
    constexpr Field required() const { return *this; }
    constexpr Field omit_if_none() const { return *this; }
};
template <class Owner, class M>
constexpr Field<Owner, M> field(std::string_view name, M Owner::*member) {
    return {name, member};
}
template <class... F>
struct Record {
    std::string_view name;
    std::tuple<F...> fields;
    constexpr Record positional_minimum(std::size_t) const { return *this; }
};
template <class... F>
constexpr auto record(std::string_view name, F... fields) {
    return Record<F...>{name, std::tuple<F...>{fields...}};
}
template <class E>
struct EnumName {
    E value;
    std::string_view name;
};
template <class E>
constexpr EnumName<E> name(E value, std::string_view text) {
    return {value, text};
}

}  // namespace zorva::json
