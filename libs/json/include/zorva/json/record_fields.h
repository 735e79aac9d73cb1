#pragma once
// A described record's fields at work: its traits, the per-field readers, and
// write_fields for records tagged by a key of their own. For hand-written codecs built on
// described records; the record codecs themselves are in record_codec.h.

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zorva/json/codec.h"

namespace zorva::json {

namespace detail {

template <class T>
struct RecordTraits {
    static constexpr auto description = json_record(std::type_identity<T>{});
    using Fields = std::remove_cvref_t<decltype(description.fields)>;
    static constexpr std::size_t count = Fields::size;

    static constexpr std::array<std::string_view, count> names = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, count>{get_field<I>(description.fields).name...};
    }(std::make_index_sequence<count>{});

    static constexpr bool any_required = []<std::size_t... I>(std::index_sequence<I...>) {
        return (false || ... || get_field<I>(description.fields).is_required);
    }(std::make_index_sequence<count>{});

    // Elements a positional array must give.
    static constexpr std::size_t positional_needed =
        !any_required ? 0 : description.min_elements < count ? description.min_elements : count;

    static T default_value() {
        if constexpr (requires { T::json_default(); }) {
            return T::json_default();
        } else {
            return T{};
        }
    }
};

std::string struct_with_elements(std::string_view name, std::size_t count);
std::string struct_expectation(std::string_view name);

template <class T, std::size_t I>
Result<void> read_field(Source& s, T& out) {
    constexpr auto& f = get_field<I>(RecordTraits<T>::description.fields);
    using F = std::remove_cvref_t<decltype(f)>;
    return F::codec::read(s, member_of(out, f));
}

// One reader per field, by index: a field is read through one indirect call.
template <class T, std::size_t... I>
constexpr auto field_readers(std::index_sequence<I...>) {
    return std::array<Result<void> (*)(Source&, T&), sizeof...(I)>{&read_field<T, I>...};
}

template <class T, std::size_t... I>
Result<void> read_field_at(std::size_t index, Source& s, T& out, std::index_sequence<I...> seq) {
    static constexpr auto readers = field_readers<T>(seq);
    return readers[index](s, out);
}

// Keys mostly come in the order written, so the one after the last found is tried first.
template <class T>
std::size_t field_index(std::string_view key, std::size_t expected = 0) {
    const auto& names = RecordTraits<T>::names;
    if (expected < names.size() && names[expected] == key) return expected;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) return i;
    return names.size();
}

// A record's fields met one at a time in an object: a key not the record's is passed over
// (refused when the record denies unknown keys),
// a repeated one refused. The record starts as its default.
template <class T>
class FieldReader {
public:
    Result<void> field(std::string_view key, Source& value, T& out) {
        const std::size_t i = field_index<T>(key, expected_);
        if (i == COUNT) {
            if constexpr (RecordTraits<T>::description.deny_unknown) return fail(unknown_field(key, RecordTraits<T>::names));
            return {};
        }
        expected_ = i + 1;
        if (seen_[i]) return fail(duplicate_field(key));
        seen_[i] = true;
        return read_field_at(i, value, out, std::make_index_sequence<COUNT>{});
    }
    // Once the object ends: the first required field not met.
    Result<void> finish() const {
        if constexpr (RecordTraits<T>::any_required) {
            Result<void> missing;
            std::size_t i = 0;
            apply_fields(
                [&](const auto&... f) {
                    (
                        [&] {
                            if (missing && f.is_required && !seen_[i]) missing = fail(missing_field(f.name));
                            ++i;
                        }(),
                        ...);
                },
                RecordTraits<T>::description.fields);
            return missing;
        }
        return {};
    }

private:
    static constexpr std::size_t COUNT = RecordTraits<T>::count;
    std::bitset<COUNT == 0 ? 1 : COUNT> seen_;
    std::size_t expected_ = 0;
};

}  // namespace detail

// A record's keys and values into an object the caller has opened: for records tagged by
// a key of their own ({"kind": "radial", ...fields}).
template <DescribedRecord T>
void write_fields(Writer& w, const T& v) {
    apply_fields(
        [&](const auto&... f) {
            (
                [&] {
                    using F = std::remove_cvref_t<decltype(f)>;
                    const auto& m = member_of(v, f);
                    if (f.omit(m)) return;
                    w.key(f.name);
                    F::codec::write(w, m);
                }(),
                ...);
        },
        detail::RecordTraits<T>::description.fields);
}

}  // namespace zorva::json
