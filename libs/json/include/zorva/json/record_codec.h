#pragma once
// The workings of a described record's codec. Only a library's codec units include this
// (and tests that describe records of their own): each record type's codec is compiled
// once, by one explicit instantiation line in its library,
//
//   template struct zorva::json::Codec<WhiteBalance>;
//
// and every other unit calls it through the declaration in codec.h. A missing line is a
// link error naming the type (undefined zorva::json::Codec<...>::read or ::write).

#include <cstddef>

#include "zorva/json/record_fields.h"

namespace zorva::json {

template <DescribedRecord T>
void Codec<T>::write(Writer& w, const T& v) {
    w.begin_object();
    write_fields(w, v);
    w.end_object();
}

template <DescribedRecord T>
Result<void> Codec<T>::read(Source& s, T& out) {
    using Traits = detail::RecordTraits<T>;
    constexpr std::size_t n = Traits::count;
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    out = Traits::default_value();
    if (*kind == Kind::Object) {
        detail::FieldReader<T> fields;
        auto r = s.for_each_field([&](std::string_view key, Source& value) { return fields.field(key, value, out); });
        if (!r) return r;
        return fields.finish();
    }
    if (*kind == Kind::Array) {
        std::size_t count = 0;
        auto r = s.for_each_element([&](std::size_t i, Source& value) -> Result<void> {
            if (i >= n) return fail(s.array_too_long(n));
            ++count;
            return detail::read_field_at(i, value, out, std::make_index_sequence<n>{});
        });
        if (!r) return r;
        if (count < Traits::positional_needed)
            return fail(invalid_length(count, detail::struct_with_elements(Traits::description.name, n)));
        return {};
    }
    return fail(invalid_type(s.found(), detail::struct_expectation(Traits::description.name)));
}

}  // namespace zorva::json
