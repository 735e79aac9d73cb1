#pragma once
// Typed ids of the catalog's records. Each wraps one unsigned 64-bit number; the
// types never convert into each other. JSON form: a bare non-negative integer.

#include <compare>
#include <cstdint>
#include <functional>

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

namespace detail {

// Reads and writes an id as its number, with the integer reader's "u64" errors.
template <class Id>
struct IdCodec {
    static void write(json::Writer& w, const Id& id) { w.u64(id.value); }
    static nlohmann::json to_value(const Id& id) { return id.value; }
    static json::Result<void> read(json::Source& s, Id& out) { return json::Codec<std::uint64_t>::read(s, out.value); }
};

}  // namespace detail
}  // namespace zorva::catalog::model

template <>
struct zorva::json::Codec<zorva::catalog::model::PhotoId> : zorva::catalog::model::detail::IdCodec<zorva::catalog::model::PhotoId> {};
template <>
struct zorva::json::Codec<zorva::catalog::model::AlbumId> : zorva::catalog::model::detail::IdCodec<zorva::catalog::model::AlbumId> {};

template <>
struct std::hash<zorva::catalog::model::PhotoId> {
    std::size_t operator()(const zorva::catalog::model::PhotoId& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value);
    }
};
template <>
struct std::hash<zorva::catalog::model::AlbumId> {
    std::size_t operator()(const zorva::catalog::model::AlbumId& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value);
    }
};
