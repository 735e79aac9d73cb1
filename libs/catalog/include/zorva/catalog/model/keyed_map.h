#pragma once
// Maps whose keys are catalog values written as object keys (ids as decimal text, colour
// labels by name). The object lists the entries in the map's order; a repeated key keeps
// the last value, as for maps keyed by text.

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/json/codec.h"

namespace zorva::catalog::model::detail {

// Keys: `static std::string text(const K&)` and `static json::Result<K> parse(std::string_view)`.
template <class K, class T, class Keys>
struct KeyedMapCodec {
    static void write(json::Writer& w, const std::map<K, T>& v) {
        w.begin_object();
        for (const auto& [k, e] : v) {
            w.key(Keys::text(k));
            json::Codec<T>::write(w, e);
        }
        w.end_object();
    }
    static json::Result<void> read(json::Source& s, std::map<K, T>& out) {
        auto kind = s.kind();
        if (!kind) return json::fail(kind.error());
        if (*kind != json::Kind::Object) return json::fail(json::invalid_type(s.found(), "a map"));
        out.clear();
        return s.for_each_field([&](std::string_view key, json::Source& e) -> json::Result<void> {
            auto k = Keys::parse(key);
            if (!k) return json::fail(std::move(k.error()));
            T value{};
            if (auto r = json::Codec<T>::read(e, value); !r) return r;
            out.insert_or_assign(std::move(*k), std::move(value));
            return {};
        });
    }
};

}  // namespace zorva::catalog::model::detail
