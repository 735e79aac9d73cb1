#pragma once
// One JSON value being read, whatever it came from: JSON text, an in-memory JSON
// value, or buffered content. The readers of every record work on this interface, so
// the three inputs accept the same things and differ only in a few error wordings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/content.h"
#include "zorva/json/error.h"
#include "zorva/json/function_ref.h"

namespace zorva::json {

// Integers are Unsigned when not negative, Signed when negative.
enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

// Nesting deeper than this is refused with an error, never a stack overflow.
inline constexpr int MAX_DEPTH = 128;

// Names a kind of read context: context_tag<Kind> is the one tag of that kind.
struct ContextTag {};
template <class C>
inline constexpr ContextTag context_tag{};

// What the caller of a read hands down to the readers below it (a cache kept across the
// values of one read, say). A reader finds its own kind with as<>(): a kind made with its
// tag is found by comparing that, a cheap step for readers that look on every value.
class ReadContext {
public:
    ReadContext() = default;
    virtual ~ReadContext() = default;
    // Whether a failed read is read again without this context for its exact error. A
    // reader may then take a quicker way that fails differently on bad input, as long as
    // it gives the plain way's value wherever that succeeds.
    virtual bool failures_read_again() const { return false; }

    // This context as a `C`, when it was made with context_tag<C> (a kind derived from C and
    // made through C's constructor is found as a C, not as itself); else null.
    template <class C>
    C* as() noexcept {
        static_assert(std::is_base_of_v<ReadContext, C>);
        return tag_ == &context_tag<C> ? static_cast<C*>(this) : nullptr;
    }

protected:
    explicit ReadContext(const ContextTag& tag) : tag_(&tag) {}

private:
    const ContextTag* tag_ = nullptr;
};

// A value's own JSON text inside the text being read, and the nesting depth it stands at
// there (the root is at depth 1), so that reading it again keeps the same nesting cap.
struct TextSpan {
    std::string_view text;
    int depth = 1;
};

class Source;
using FieldVisitor = FunctionRef<Result<void>(std::string_view key, Source& value)>;
using ElementVisitor = FunctionRef<Result<void>(std::size_t index, Source& value)>;

class Source {
public:
    virtual ~Source() = default;

    virtual Result<Kind> kind() = 0;

    // Each of these takes the value; the caller has checked the kind first.
    virtual Result<void> get_null() = 0;
    virtual Result<bool> get_bool() = 0;
    virtual Result<std::uint64_t> get_u64() = 0;
    virtual Result<std::int64_t> get_i64() = 0;
    virtual Result<double> get_f64() = 0;  // any number, to the nearest double
    // Valid until the reading of the whole input ends.
    virtual Result<std::string_view> get_string() = 0;

    // Calls the visitor for each key in the order met, repeats included. A value the
    // visitor leaves alone is skipped (and still checked to be well-formed JSON).
    virtual Result<void> for_each_field(FieldVisitor visit) = 0;
    virtual Result<void> for_each_element(ElementVisitor visit) = 0;

    // The value taken whole, as buffered content or as a JSON value.
    virtual Result<Content> take_content() = 0;
    virtual Result<nlohmann::json> take_value() = 0;

    // An object or array of JSON text taken whole, unread: its text, valid as long as
    // get_string's. None for other values and other inputs, which are left to read.
    virtual Result<std::optional<TextSpan>> take_span() { return std::optional<TextSpan>{}; }
    // What the caller of the read handed down; null when nothing.
    virtual ReadContext* context() { return nullptr; }

    // How the value met is named in errors ("integer `5`", "map"); takes the value.
    virtual std::string found() = 0;

    // Wordings that differ between inputs.
    // An array (this source) longer than the `count` elements a reader takes.
    virtual Error array_too_long(std::size_t count) = 0;
    // An enumerated value given as an object with other than one key.
    virtual Error enum_map_not_single_key() = 0;
    // An enumerated value given as neither a string nor an object.
    virtual Error enum_wrong_type() = 0;
};

// The context a source's read was handed, as a `C` (see ReadContext::as), or null.
template <class C>
C* context_as(Source& s) {
    ReadContext* context = s.context();
    return context ? context->as<C>() : nullptr;
}

}  // namespace zorva::json
