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
// repeated keys refused; unknown keys skipped, or refused where the record says so) and the JSON value form. A record's
// default is T{} unless it offers `static T json_default()`.
//
// This header holds the description vocabulary only: a header declaring a record type
// includes this and nothing heavier. The codec of a record is compiled once, in its
// library's codec unit (record_codec.h says how).

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zorva/json/error.h"

namespace zorva::json {

// How a type maps to JSON: codec.h defines it for the standard types and described ones.
template <class T, class Enable = void>
struct Codec;
class Writer;
class Source;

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

// The builders below are consteval: a description is made where its header is read
// (once, in a precompiled header), not instantiated again at the end of every unit that
// includes it. A helper building part of a description is consteval for the same reason.
// `member` is the member pointer, or for a member that is a reference (which no member
// pointer can name) a capture-less function giving it from the owner: see member_of.
template <class Owner, class M, class Omit = NeverOmit, class Via = Codec<M>, class Member = M Owner::*>
struct Field {
    using owner_type = Owner;
    using member_type = M;
    using codec = Via;

    std::string_view name;
    Member member;
    bool is_required = false;
    Omit omit{};

    // A missing key is an error instead of the default.
    consteval Field required() const {
        Field f = *this;
        f.is_required = true;
        return f;
    }
    // The key is left out of written text and values when `pred(value)` holds.
    template <class Pred>
    consteval Field<Owner, M, Pred, Via, Member> omit_when(Pred pred) const {
        return {name, member, is_required, pred};
    }
    consteval Field<Owner, M, OmitIfNone, Via, Member> omit_if_none() const { return {name, member, is_required, {}}; }
    // Reads and writes the member with another codec (a lenient reader, say).
    template <class OtherCodec>
    consteval Field<Owner, M, Omit, OtherCodec, Member> via() const {
        return {name, member, is_required, omit};
    }
};

template <class Owner, class M>
consteval Field<Owner, M> field(std::string_view name, M Owner::*member) {
    return {name, member};
}

// A field reached through `reach(owner)`, a capture-less function returning a reference.
template <class Owner, class Reach>
consteval auto field_reached(std::string_view name, Reach reach) {
    using M = std::remove_cvref_t<decltype(reach(std::declval<Owner&>()))>;
    return Field<Owner, M, NeverOmit, Codec<M>, Reach>{name, reach};
}

// The member a field names in `owner`.
template <class O, class F>
constexpr decltype(auto) member_of(O& owner, const F& f) {
    if constexpr (std::is_member_object_pointer_v<decltype(f.member)>) {
        return (owner.*(f.member));
    } else {
        return f.member(owner);
    }
}

// A record's fields in declared order, read with get_field<I> and apply_fields. A plain
// aggregate, not std::tuple: every header describing a record builds one, and the tuple's
// constrained constructors made that the costliest part of compiling such a header.
template <std::size_t I, class F>
struct FieldSlot {
    F field;
};

template <class Indices, class... F>
struct FieldSlots;

template <std::size_t... I, class... F>
struct FieldSlots<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {};

template <class... F>
struct FieldList : FieldSlots<std::index_sequence_for<F...>, F...> {
    static constexpr std::size_t size = sizeof...(F);
};

template <std::size_t I, class F>
constexpr const F& get_field(const FieldSlot<I, F>& slot) {
    return slot.field;
}

// fn(field 0, field 1, ...).
template <class Fn, class... F>
constexpr decltype(auto) apply_fields(Fn&& fn, const FieldList<F...>& fields) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
        return std::forward<Fn>(fn)(get_field<I>(fields)...);
    }(std::index_sequence_for<F...>{});
}

template <class... F>
struct RecordDescription {
    static constexpr std::size_t ALL_FIELDS = static_cast<std::size_t>(-1);

    std::string_view name;
    FieldList<F...> fields;
    // How many leading elements a positional array of a record with required keys must
    // give; by default all of them.
    std::size_t min_elements = ALL_FIELDS;
    // Whether a key the record does not declare is refused instead of passed over.
    bool deny_unknown = false;

    // Lets the positional form leave trailing optional fields off.
    consteval RecordDescription positional_minimum(std::size_t k) const {
        RecordDescription d = *this;
        d.min_elements = k;
        return d;
    }
    // For records whose readers must name a stray key rather than skip it.
    consteval RecordDescription deny_unknown_keys() const {
        RecordDescription d = *this;
        d.deny_unknown = true;
        return d;
    }
};

template <std::size_t... I, class... F>
consteval FieldList<F...> list_fields(std::index_sequence<I...>, const F&... fields) {
    return {{FieldSlot<I, F>{fields}...}};
}

template <class... F>
consteval RecordDescription<F...> record(std::string_view name, F... fields) {
    // Qualified: looking the name up through the fields' types would complete the codecs
    // they name, here, before the enumerations described after their record.
    return {name, json::list_fields(std::index_sequence_for<F...>{}, fields...), RecordDescription<F...>::ALL_FIELDS, false};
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

}  // namespace zorva::json
