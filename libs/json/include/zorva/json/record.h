#pragma once
// Records and enumerations described once, in the type's own namespace:
//
//   constexpr auto json_record(std::type_identity<WhiteBalance>) {
//       return json::record("WhiteBalance",
//                           json::field("mode", &WhiteBalance::mode),
//                           json::field("temp", &WhiteBalance::temp),
//                           json::field("seed", &WhiteBalance::seed).omit_when(is_zero),
//                           json::field("x", &WhiteBalance::x).required());
//   }
//   constexpr auto json_enum(std::type_identity<WbMode>) {
//       return std::array{json::name(WbMode::AsShot, "asShot"), json::name(WbMode::Auto, "auto")};
//   }
//
// From that description come the writers (fields in declared order, keys left out where
// a field says so), the readers (object or positional array; defaults for missing keys;
// repeated keys refused; unknown keys skipped) and the JSON value form. A record's
// default is T{} unless it offers `static T json_default()`.

#include <array>
#include <bitset>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zorva/json/codec.h"

namespace zorva::json {

// ---- fields -----------------------------------------------------------------

struct NeverOmit {
    template <class M>
    constexpr bool operator()(const M&) const {
        return false;
    }
};

struct OmitIfNone {
    template <class M>
    constexpr bool operator()(const M& v) const {
        return !v.has_value();
    }
};

template <class Owner, class M, class Omit = NeverOmit, class Via = Codec<M>>
struct Field {
    using owner_type = Owner;
    using member_type = M;
    using codec = Via;

    std::string_view name;
    M Owner::*member;
    bool is_required = false;
    Omit omit{};

    // A missing key is an error instead of the default.
    constexpr Field required() const {
        Field f = *this;
        f.is_required = true;
        return f;
    }
    // The key is left out of written text and values when `pred(value)` holds.
    template <class Pred>
    constexpr Field<Owner, M, Pred, Via> omit_when(Pred pred) const {
        return {name, member, is_required, pred};
    }
    constexpr Field<Owner, M, OmitIfNone, Via> omit_if_none() const { return {name, member, is_required, {}}; }
    // Reads and writes the member with another codec (a lenient reader, say).
    template <class OtherCodec>
    constexpr Field<Owner, M, Omit, OtherCodec> via() const {
        return {name, member, is_required, omit};
    }
};

template <class Owner, class M>
constexpr Field<Owner, M> field(std::string_view name, M Owner::*member) {
    return {name, member};
}

template <class... F>
struct RecordDescription {
    static constexpr std::size_t ALL_FIELDS = static_cast<std::size_t>(-1);

    std::string_view name;
    std::tuple<F...> fields;
    // How many leading elements a positional array of a record with required keys must
    // give; by default all of them.
    std::size_t min_elements = ALL_FIELDS;

    // Lets the positional form leave trailing optional fields off.
    constexpr RecordDescription positional_minimum(std::size_t k) const {
        RecordDescription d = *this;
        d.min_elements = k;
        return d;
    }
};

template <class... F>
constexpr RecordDescription<F...> record(std::string_view name, F... fields) {
    return {name, std::tuple<F...>{fields...}, RecordDescription<F...>::ALL_FIELDS};
}

// ---- enumerations -----------------------------------------------------------

template <class E>
struct EnumName {
    E value;
    std::string_view name;
};

template <class E>
constexpr EnumName<E> name(E value, std::string_view text) {
    return {value, text};
}

template <class T>
concept DescribedRecord = requires { json_record(std::type_identity<T>{}); };

template <class T>
concept DescribedEnum = std::is_enum_v<T> && requires { json_enum(std::type_identity<T>{}); };

namespace detail {

template <class T>
struct RecordTraits {
    static constexpr auto description = json_record(std::type_identity<T>{});
    using Fields = std::remove_cvref_t<decltype(description.fields)>;
    static constexpr std::size_t count = std::tuple_size_v<Fields>;

    static constexpr std::array<std::string_view, count> names = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, count>{std::get<I>(description.fields).name...};
    }(std::make_index_sequence<count>{});

    static constexpr bool any_required = []<std::size_t... I>(std::index_sequence<I...>) {
        return (false || ... || std::get<I>(description.fields).is_required);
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
    constexpr auto& f = std::get<I>(RecordTraits<T>::description.fields);
    using F = std::remove_cvref_t<decltype(f)>;
    return F::codec::read(s, out.*(f.member));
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

}  // namespace detail

// A record's keys and values into an object the caller has opened: for records tagged by
// a key of their own ({"kind": "radial", ...fields}).
template <DescribedRecord T>
void write_fields(Writer& w, const T& v) {
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    using F = std::remove_cvref_t<decltype(f)>;
                    const auto& m = v.*(f.member);
                    if (f.omit(m)) return;
                    w.key(f.name);
                    F::codec::write(w, m);
                }(),
                ...);
        },
        detail::RecordTraits<T>::description.fields);
}

template <DescribedRecord T>
void add_fields(nlohmann::json& object, const T& v) {
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    using F = std::remove_cvref_t<decltype(f)>;
                    const auto& m = v.*(f.member);
                    if (f.omit(m)) return;
                    object[std::string(f.name)] = F::codec::to_value(m);
                }(),
                ...);
        },
        detail::RecordTraits<T>::description.fields);
}

template <DescribedRecord T>
struct Codec<T> {
    using Traits = detail::RecordTraits<T>;

    static void write(Writer& w, const T& v) {
        w.begin_object();
        write_fields(w, v);
        w.end_object();
    }

    static nlohmann::json to_value(const T& v) {
        nlohmann::json o = nlohmann::json::object();
        add_fields(o, v);
        return o;
    }

    static Result<void> read(Source& s, T& out) {
        constexpr std::size_t n = Traits::count;
        auto kind = s.kind();
        if (!kind) return fail(kind.error());
        out = Traits::default_value();
        if (*kind == Kind::Object) {
            std::bitset<n == 0 ? 1 : n> seen;
            std::size_t expected = 0;
            auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
                std::size_t i = detail::field_index<T>(key, expected);
                if (i == n) return {};
                expected = i + 1;
                if (seen[i]) return fail(duplicate_field(key));
                seen[i] = true;
                return detail::read_field_at(i, value, out, std::make_index_sequence<n>{});
            });
            if (!r) return r;
            if constexpr (Traits::any_required) {
                Result<void> missing;
                std::size_t i = 0;
                std::apply(
                    [&](const auto&... f) {
                        (
                            [&] {
                                if (missing && f.is_required && !seen[i]) missing = fail(missing_field(f.name));
                                ++i;
                            }(),
                            ...);
                    },
                    Traits::description.fields);
                return missing;
            }
            return {};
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
};

template <DescribedEnum E>
struct Codec<E> {
    static constexpr auto names = json_enum(std::type_identity<E>{});

    static std::string_view name_of(E v) {
        for (const auto& n : names)
            if (n.value == v) return n.name;
        return {};
    }

    static void write(Writer& w, E v) { w.string(name_of(v)); }
    static nlohmann::json to_value(E v) { return std::string(name_of(v)); }

    static Result<void> read(Source& s, E& out) {
        auto kind = s.kind();
        if (!kind) return fail(kind.error());
        if (*kind == Kind::String) {
            auto text = s.get_string();
            if (!text) return fail(text.error());
            return match(*text, out);
        }
        if (*kind == Kind::Object) {
            std::size_t keys = 0;
            auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
                if (++keys > 1) return fail(s.enum_map_not_single_key());
                if (auto m = match(key, out); !m) return m;
                auto vk = value.kind();
                if (!vk) return fail(vk.error());
                if (*vk != Kind::Null) return fail(invalid_type(value.found(), "unit variant"));
                return value.get_null();
            });
            if (!r) return r;
            if (keys == 0) return fail(s.enum_map_not_single_key());
            return {};
        }
        return fail(s.enum_wrong_type());
    }

private:
    static Result<void> match(std::string_view text, E& out) {
        for (const auto& n : names) {
            if (n.name == text) {
                out = n.value;
                return {};
            }
        }
        std::array<std::string_view, names.size()> all{};
        for (std::size_t i = 0; i < names.size(); ++i) all[i] = names[i].name;
        return fail(unknown_variant(text, all));
    }
};

}  // namespace zorva::json
