#pragma once
// A JSON value held out of line, for records and objects declared in widely included
// headers: those headers then need only <nlohmann/json_fwd.hpp>. Code that looks into the
// value includes <nlohmann/json.hpp> and reaches it as a nlohmann::json: by conversion
// (`const nlohmann::json& v = box;`), by `*box` and `box->`, or by `get()`. A copy is a
// deep copy, as a JSON value's is; stored and compared exactly as the value itself.

#include <memory>
#include <type_traits>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/codec.h"

namespace zorva::json {

class Boxed {
public:
    Boxed() noexcept;  // null
    Boxed(const nlohmann::json& value);
    Boxed(nlohmann::json&& value);
    static Boxed object();  // {}
    // From anything a JSON value is made of: 3, "text", a nlohmann::json::object().
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, Boxed> &&
                 !std::is_same_v<std::remove_cvref_t<T>, nlohmann::json>)
    Boxed(T&& v) : Boxed(nlohmann::json(std::forward<T>(v))) {}

    Boxed(const Boxed& other);
    Boxed(Boxed&& other) noexcept;
    Boxed& operator=(const Boxed& other);
    Boxed& operator=(Boxed&& other) noexcept;
    ~Boxed();

    const nlohmann::json& get() const;
    nlohmann::json& get();
    operator const nlohmann::json&() const { return get(); }
    operator nlohmann::json&() { return get(); }
    const nlohmann::json& operator*() const { return get(); }
    nlohmann::json& operator*() { return get(); }
    const nlohmann::json* operator->() const { return &get(); }
    nlohmann::json* operator->() { return &get(); }
    // The value's own members, so that code written against a nlohmann::json keeps its
    // form; they compile where the caller includes <nlohmann/json.hpp>.
#define ZORVA_BOXED_FORWARD(name)                                        \
    template <class... A>                                                \
    decltype(auto) name(A&&... a) {                                      \
        return dep<A...>().name(std::forward<A>(a)...);                \
    }                                                                    \
    template <class... A>                                                \
    decltype(auto) name(A&&... a) const {                                \
        return dep<A...>().name(std::forward<A>(a)...);                \
    }
    ZORVA_BOXED_FORWARD(at)
    ZORVA_BOXED_FORWARD(begin)
    ZORVA_BOXED_FORWARD(contains)
    ZORVA_BOXED_FORWARD(dump)
    ZORVA_BOXED_FORWARD(empty)
    ZORVA_BOXED_FORWARD(end)
    ZORVA_BOXED_FORWARD(erase)
    ZORVA_BOXED_FORWARD(find)
    ZORVA_BOXED_FORWARD(is_array)
    ZORVA_BOXED_FORWARD(is_boolean)
    ZORVA_BOXED_FORWARD(is_null)
    ZORVA_BOXED_FORWARD(is_number)
    ZORVA_BOXED_FORWARD(is_object)
    ZORVA_BOXED_FORWARD(is_string)
    ZORVA_BOXED_FORWARD(items)
    ZORVA_BOXED_FORWARD(push_back)
    ZORVA_BOXED_FORWARD(size)
    ZORVA_BOXED_FORWARD(type)
#undef ZORVA_BOXED_FORWARD
    template <class K>
    decltype(auto) operator[](K&& key) {
        return dep<K>()[std::forward<K>(key)];
    }
    template <class K>
    decltype(auto) operator[](K&& key) const {
        return dep<K>()[std::forward<K>(key)];
    }
    // `box.value("key", fallback)`, as on the value.
    template <class K, class D>
    decltype(auto) value(K&& key, D&& fallback) const {
        return dep<K>().value(std::forward<K>(key), std::forward<D>(fallback));
    }
    template <class T>
    T get() const {
        return dep<T>().template get<T>();
    }
    template <class T>
    decltype(auto) get_ref() const {
        return dep<T>().template get_ref<T>();
    }

    friend bool operator==(const Boxed& a, const Boxed& b);
    friend bool operator==(const Boxed& a, const nlohmann::json& b);

private:
    // The value as a type that depends on the caller's template arguments, so that the
    // forwarding members above are checked only where they are used.
    template <class... A>
    struct Dependent {
        using type = nlohmann::json;
    };
    template <class... A>
    typename Dependent<A...>::type& dep() {
        return get();
    }
    template <class... A>
    const typename Dependent<A...>::type& dep() const {
        return get();
    }

    std::unique_ptr<nlohmann::json> value_;  // null until first written
};

template <>
struct Codec<Boxed> {
    static void write(Writer& w, const Boxed& v);
    static Result<void> read(Source& s, Boxed& out);
};

}  // namespace zorva::json
