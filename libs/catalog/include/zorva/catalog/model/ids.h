#pragma once
// Typed ids of the catalog's records. Each wraps one unsigned 64-bit number; the
// types never convert into each other, and 0 is never handed out.
//
// JSON form: a bare non-negative integer, exact over the whole 64-bit range. As the key
// of a JSON object (the catalog's maps by id) an id is its decimal digits in a string,
// and such maps are written in ascending id order ("2" before "10").

#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/catalog/model/keyed_map.h"
#include "zorva/json/codec.h"

namespace zorva::catalog::model {

struct PhotoId {
    std::uint64_t value = 0;
    friend auto operator<=>(const PhotoId&, const PhotoId&) = default;
};

struct AlbumId {
    std::uint64_t value = 0;
    friend auto operator<=>(const AlbumId&, const AlbumId&) = default;
};

struct StackId {
    std::uint64_t value = 0;
    friend auto operator<=>(const StackId&, const StackId&) = default;
};

template <class T>
concept CatalogId = std::same_as<T, PhotoId> || std::same_as<T, AlbumId> || std::same_as<T, StackId>;

// The diagnostic form: PhotoId(17), AlbumId(3), StackId(2).
std::string to_string(PhotoId id);
std::string to_string(AlbumId id);
std::string to_string(StackId id);

// An id as an object key: decimal digits, no sign, no leading zeros.
std::string key_text(std::uint64_t id);
// Decimal digits that fit in 64 bits; none for anything else (empty, sign, blank, overflow).
std::optional<std::uint64_t> parse_key_text(std::string_view text);

namespace detail {

// Reads and writes an id as its number, with the integer reader's "u64" errors.
template <class Id>
struct IdCodec {
    static void write(json::Writer& w, const Id& id) { w.u64(id.value); }
    static json::Result<void> read(json::Source& s, Id& out) { return json::Codec<std::uint64_t>::read(s, out.value); }
};

json::Error bad_id_key(std::string_view key);

template <class Id>
struct IdKeys {
    static std::string text(const Id& id) { return key_text(id.value); }
    static json::Result<Id> parse(std::string_view key) {
        auto n = parse_key_text(key);
        if (!n) return json::fail(bad_id_key(key));
        return Id{*n};
    }
};

}  // namespace detail
}  // namespace zorva::catalog::model

template <>
struct zorva::json::Codec<zorva::catalog::model::PhotoId> : zorva::catalog::model::detail::IdCodec<zorva::catalog::model::PhotoId> {};
template <>
struct zorva::json::Codec<zorva::catalog::model::AlbumId> : zorva::catalog::model::detail::IdCodec<zorva::catalog::model::AlbumId> {};
template <>
struct zorva::json::Codec<zorva::catalog::model::StackId> : zorva::catalog::model::detail::IdCodec<zorva::catalog::model::StackId> {};

template <zorva::catalog::model::CatalogId Id, class T>
struct zorva::json::Codec<std::map<Id, T>>
    : zorva::catalog::model::detail::KeyedMapCodec<Id, T, zorva::catalog::model::detail::IdKeys<Id>> {};

template <zorva::catalog::model::CatalogId Id>
struct std::hash<Id> {
    std::size_t operator()(const Id& id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
