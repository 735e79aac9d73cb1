#pragma once
// How each kind of value maps to JSON. `Codec<T>` has two static functions:
//   void write(Writer&, const T&)            compact or pretty text, into any sink
//   Result<void> read(Source&, T& out)       from text, a JSON value or buffered content
// (the in-memory JSON value of anything is the parse of its text: json::to_value).
// Records and enumerations get theirs from their descriptions (describe.h); a type with
// a JSON form of its own specialises Codec. A described record's codec is declared here
// and compiled once, in its library (record_codec.h).

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"
#include "zorva/json/error.h"
#include "zorva/json/source.h"
#include "zorva/json/writer.h"

namespace zorva::json {

// True when Codec<T> is defined.
template <class T>
concept Encodable = requires(Writer& w, const T& v, Source& s, T& out) {
    Codec<T>::write(w, v);
    { Codec<T>::read(s, out) } -> std::same_as<Result<void>>;
};

// ---- booleans -------------------------------------------------------------

template <>
struct Codec<bool> {
    static void write(Writer& w, bool v) { w.boolean(v); }
    static Result<void> read(Source& s, bool& out) {
        auto kind = s.kind();
        if (!kind) return fail(kind.error());
        if (*kind != Kind::Bool) return fail(invalid_type(s.found(), "a boolean"));
        auto v = s.get_bool();
        if (!v) return fail(v.error());
        out = *v;
        return {};
    }
};

// ---- integers -------------------------------------------------------------

template <class T>
constexpr std::string_view integer_type_name() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1: return s ? "i8" : "u8";
        case 2: return s ? "i16" : "u16";
        case 4: return s ? "i32" : "u32";
        default: return s ? "i64" : "u64";
    }
}

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>>> {
    static void write(Writer& w, T v) {
        if constexpr (std::is_signed_v<T>) {
            w.i64(v);
        } else {
            w.u64(v);
        }
    }
    static Result<void> read(Source& s, T& out) {
        constexpr std::string_view name = integer_type_name<T>();
        auto kind = s.kind();
        if (!kind) return fail(kind.error());
        if (*kind == Kind::Unsigned) {
            auto v = s.get_u64();
            if (!v) return fail(v.error());
            if (*v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return fail(invalid_value(describe_unsigned(*v), name));
            out = static_cast<T>(*v);
            return {};
        }
        if (*kind == Kind::Signed) {
            auto v = s.get_i64();
            if (!v) return fail(v.error());
            if constexpr (std::is_signed_v<T>) {
                if (*v >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
                    out = static_cast<T>(*v);
                    return {};
                }
            }
            return fail(invalid_value(describe_signed(*v), name));
        }
        return fail(invalid_type(s.found(), name));
    }
};

// ---- floats ---------------------------------------------------------------

template <>
struct Codec<double> {
    static void write(Writer& w, double v) { w.f64(v); }
    static Result<void> read(Source& s, double& out) {
        auto kind = s.kind();
        if (!kind) return fail(kind.error());
        if (*kind != Kind::Unsigned && *kind != Kind::Signed && *kind != Kind::Float)
            return fail(invalid_type(s.found(), "f64"));
        auto v = s.get_f64();
        if (!v) return fail(v.error());
        out = *v;
        return {};
    }
};

template <>
struct Codec<float> {
    static void write(Writer& w, float v) { w.f32(v); }
    static Result<void> read(Source& s, float& out) {
        auto kind = s.kind();
        if (!kind) return fail(kind.error());
        if (*kind != Kind::Unsigned && *kind != Kind::Signed && *kind != Kind::Float)
            return fail(invalid_type(s.found(), "f32"));
        auto v = s.get_f64();
        if (!v) return fail(v.error());
        out = static_cast<float>(*v);
        return {};
    }
};

// ---- text -----------------------------------------------------------------

// The string a source holds, refused unless it is one: every codec of a text reads it here,
// so that all give the same errors. Valid as long as get_string's.
inline Result<std::string_view> read_string(Source& s) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::String) return fail(invalid_type(s.found(), "a string"));
    return s.get_string();
}

template <>
struct Codec<std::string> {
    static void write(Writer& w, const std::string& v) { w.string(v); }
    static Result<void> read(Source& s, std::string& out) {
        auto v = read_string(s);
        if (!v) return fail(std::move(v.error()));
        // A text longer than the room held is made to its size: assigning it would double
        // the room, and what is read is mostly kept (a library's records for the session).
        if (v->size() > out.capacity()) {
            out = std::string(*v);
        } else {
            out.assign(*v);
        }
        return {};
    }
};

// ---- optional: null is none -------------------------------------------------

namespace detail {

// For std::optional and the types that stand in for one (has_value, *, reset, and
// assignment of a T).
template <class O, class T>
struct OptionalCodec {
    static void write(Writer& w, const O& v) {
        if (v) {
            Codec<T>::write(w, *v);
        } else {
            w.null();
        }
    }
    static Result<void> read(Source& s, O& out) {
        auto kind = s.kind();
        if (!kind) return fail(kind.error());
        if (*kind == Kind::Null) {
            out.reset();
            return s.get_null();
        }
        T value{};
        if (auto r = Codec<T>::read(s, value); !r) return r;
        out = std::move(value);
        return {};
    }
};

}  // namespace detail

template <class T>
struct Codec<std::optional<T>> : detail::OptionalCodec<std::optional<T>, T> {};

// ---- lists ----------------------------------------------------------------

template <class T>
struct Codec<std::vector<T>> {
    static void write(Writer& w, const std::vector<T>& v) {
        w.begin_array();
        for (const auto& e : v) Codec<T>::write(w, e);
        w.end_array();
    }
    static Result<void> read(Source& s, std::vector<T>& out) {
        auto kind = s.kind();
        if (!kind) return fail(kind.error());
        if (*kind != Kind::Array) return fail(invalid_type(s.found(), "a sequence"));
        out.clear();
        auto all = s.for_each_element([&](std::size_t, Source& e) -> Result<void> {
            T value{};
            if (auto r = Codec<T>::read(e, value); !r) return r;
            out.push_back(std::move(value));
            return {};
        });
        // What is read is mostly kept (a library's records for the whole session): the room
        // that growing by doubling left would stay unused beside every list.
        if (all && out.capacity() - out.size() > out.size() / 8) out.shrink_to_fit();
        return all;
    }
};

// ---- fixed-size groups: array, pair, tuple ----------------------------------

namespace detail {

// Reads exactly sizeof...(elements) elements with `read_at(i, source)`.
template <class ReadAt>
Result<void> read_fixed(Source& s, std::size_t size, std::string_view what, ReadAt&& read_at) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::Array) return fail(invalid_type(s.found(), what));
    std::size_t count = 0;
    auto r = s.for_each_element([&](std::size_t i, Source& e) -> Result<void> {
        if (i >= size) return fail(s.array_too_long(size));
        ++count;
        return read_at(i, e);
    });
    if (!r) return r;
    if (count < size) return fail(invalid_length(count, what));
    return {};
}

std::string array_of_length(std::size_t n);
std::string tuple_of_size(std::size_t n);

}  // namespace detail

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static void write(Writer& w, const std::array<T, N>& v) {
        w.begin_array();
        for (const auto& e : v) Codec<T>::write(w, e);
        w.end_array();
    }
    static Result<void> read(Source& s, std::array<T, N>& out) {
        return detail::read_fixed(s, N, detail::array_of_length(N),
                                  [&](std::size_t i, Source& e) { return Codec<T>::read(e, out[i]); });
    }
};

template <class... T>
struct Codec<std::tuple<T...>> {
    static void write(Writer& w, const std::tuple<T...>& v) {
        w.begin_array();
        std::apply([&](const auto&... e) { (Codec<std::remove_cvref_t<decltype(e)>>::write(w, e), ...); }, v);
        w.end_array();
    }
    static Result<void> read(Source& s, std::tuple<T...>& out) {
        return detail::read_fixed(s, sizeof...(T), detail::tuple_of_size(sizeof...(T)),
                                  [&](std::size_t i, Source& e) { return read_at(i, e, out); });
    }

private:
    template <std::size_t I = 0>
    static Result<void> read_at(std::size_t i, Source& e, std::tuple<T...>& out) {
        if constexpr (I < sizeof...(T)) {
            if (i == I) return Codec<std::tuple_element_t<I, std::tuple<T...>>>::read(e, std::get<I>(out));
            return read_at<I + 1>(i, e, out);
        } else {
            return {};
        }
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static void write(Writer& w, const std::pair<A, B>& v) {
        w.begin_array();
        Codec<A>::write(w, v.first);
        Codec<B>::write(w, v.second);
        w.end_array();
    }
    static Result<void> read(Source& s, std::pair<A, B>& out) {
        return detail::read_fixed(s, 2, detail::tuple_of_size(2), [&](std::size_t i, Source& e) {
            return i == 0 ? Codec<A>::read(e, out.first) : Codec<B>::read(e, out.second);
        });
    }
};

// ---- maps with text keys: a JSON object; a repeated key keeps the last -------

template <class T>
struct Codec<std::map<std::string, T>> {
    static void write(Writer& w, const std::map<std::string, T>& v) {
        w.begin_object();
        for (const auto& [k, e] : v) {
            w.key(k);
            Codec<T>::write(w, e);
        }
        w.end_object();
    }
    static Result<void> read(Source& s, std::map<std::string, T>& out) {
        auto kind = s.kind();
        if (!kind) return fail(kind.error());
        if (*kind != Kind::Object) return fail(invalid_type(s.found(), "a map"));
        out.clear();
        return s.for_each_field([&](std::string_view key, Source& e) -> Result<void> {
            T value{};
            if (auto r = Codec<T>::read(e, value); !r) return r;
            out.insert_or_assign(std::string(key), std::move(value));
            return {};
        });
    }
};

// ---- dynamic JSON values ----------------------------------------------------

void write_value(Writer& w, const nlohmann::json& v);

template <>
struct Codec<nlohmann::json> {
    static void write(Writer& w, const nlohmann::json& v) { write_value(w, v); }
    static Result<void> read(Source& s, nlohmann::json& out);
};

// ---- described records: compiled once per type (record_codec.h) -------------

template <DescribedRecord T>
struct Codec<T> {
    static void write(Writer& w, const T& v);
    static Result<void> read(Source& s, T& out);
};

// ---- described enumerations: by name ----------------------------------------

template <DescribedEnum E>
struct Codec<E> {
    static constexpr auto names = json_enum(std::type_identity<E>{});

    static std::string_view name_of(E v) {
        for (const auto& n : names)
            if (n.value == v) return n.name;
        return {};
    }

    static void write(Writer& w, E v) { w.string(name_of(v)); }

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
