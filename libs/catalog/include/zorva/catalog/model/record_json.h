#pragma once
// JSON helpers of the catalog's records: omission rules, and the codec of a record whose
// positional form may leave off trailing fields although it has required keys (the record
// layer's own reader then wants them all).

#include <cstddef>
#include <utility>

#include "zorva/json/record.h"

namespace zorva::catalog::model::detail {

// Omission rules of the catalog's keys.
struct IsEmpty {
    template <class V>
    constexpr bool operator()(const V& v) const {
        return v.empty();
    }
};

struct IsFalse {
    constexpr bool operator()(bool v) const { return !v; }
};

// T is described; its positional form needs only its first `Needed` values. `Fields`
// derives from T and carries the same description: its reader serves the object form.
template <class T, class Fields, std::size_t Needed>
struct ShortArrayCodec {
    static void write(json::Writer& w, const T& v) {
        w.begin_object();
        json::write_fields(w, v);
        w.end_object();
    }
    static nlohmann::json to_value(const T& v) {
        nlohmann::json o = nlohmann::json::object();
        json::add_fields(o, v);
        return o;
    }
    static json::Result<void> read(json::Source& s, T& out) {
        using Traits = json::detail::RecordTraits<T>;
        constexpr std::size_t all = Traits::count;
        auto kind = s.kind();
        if (!kind) return json::fail(kind.error());
        if (*kind != json::Kind::Array) {
            Fields fields{};
            if (auto r = json::Codec<Fields>::read(s, fields); !r) return r;
            out = static_cast<T&&>(fields);
            return {};
        }
        T value = Traits::default_value();
        std::size_t count = 0;
        auto r = s.for_each_element([&](std::size_t i, json::Source& e) -> json::Result<void> {
            if (i >= all) return json::fail(s.array_too_long(all));
            ++count;
            return json::detail::read_field_at(i, e, value, std::make_index_sequence<all>{});
        });
        if (!r) return r;
        if (count < Needed)
            return json::fail(
                json::invalid_length(count, json::detail::struct_with_elements(Traits::description.name, all)));
        out = std::move(value);
        return {};
    }
};

}  // namespace zorva::catalog::model::detail
