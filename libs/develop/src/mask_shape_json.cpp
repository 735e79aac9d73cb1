// JSON form of mask shapes: the "kind" tag first, then the kind's own keys. Readers
// buffer the object first, because the tag may come after the keys it governs; that is
// also what places errors. A read whose failures are read again takes the fields of a
// shape whose tag comes first straight into its record (a brush shape holds hundreds of
// points, each an object to buffer).

#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>
#include <string>
#include <utility>

#include "zorva/develop/mask_shape.h"
#include "zorva/json/read.h"
#include "zorva/json/record_fields.h"

namespace zorva::json {

using develop::settings::MaskShape;

namespace {

template <class T>
constexpr auto description_of() {
    return json_record(std::type_identity<T>{});
}

template <class T>
constexpr auto field_names() {
    return apply_fields([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                      description_of<T>().fields);
}

Result<std::size_t> match_kind(const Content& tag) {
    const std::string* name = tag.string();
    if (!name) {
        Error wrong;
        (void)read_content(tag, [&](Source& s) -> Result<void> {
            wrong = invalid_type(s.found(), "a string");
            return {};
        });
        return fail(std::move(wrong));
    }
    for (std::size_t i = 0; i < MaskShape::KINDS.size(); ++i)
        if (MaskShape::KINDS[i] == *name) return i;
    return fail(unknown_variant(*name, MaskShape::KINDS));
}

// Reads alternative I from its body: an object of its keys, or (positional) the array
// of its values in key order, which is turned into that object first so that missing
// values are named like missing keys.
template <std::size_t I>
Result<void> read_body(Content body, bool positional, MaskShape& out) {
    using Alt = std::variant_alternative_t<I, MaskShape::Value>;
    constexpr auto names = field_names<Alt>();
    if (positional) {
        auto& values = std::get<ContentArray>(body.value);
        if (values.size() > names.size())
            return fail(invalid_length(values.size() + 1, "the kind and at most " + std::to_string(names.size()) +
                                                              " values of " + std::string(MaskShape::KINDS[I])));
        ContentObject keyed;
        for (std::size_t i = 0; i < values.size(); ++i) keyed.emplace_back(std::string(names[i]), std::move(values[i]));
        body.value = std::move(keyed);
    }
    if constexpr (names.empty()) {
        // A kind without fields ignores every other key.
        out.value.template emplace<I>();
        return {};
    } else {
        Alt alt{};
        auto r = read_content(body, [&](Source& s) { return Codec<Alt>::read(s, alt); });
        if (!r) return r;
        out.value.template emplace<I>(std::move(alt));
        return {};
    }
}

using BodyReader = Result<void> (*)(Content, bool, MaskShape&);

constexpr auto BODY_READERS = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<BodyReader, sizeof...(I)>{&read_body<I>...};
}(std::make_index_sequence<std::variant_size_v<MaskShape::Value>>{});

Result<void> read_object(ContentObject fields, MaskShape& out) {
    const Content* tag = nullptr;
    for (const auto& [key, value] : fields) {
        if (key != "kind") continue;
        if (tag) return fail(duplicate_field("kind"));
        tag = &value;
    }
    if (!tag) return fail(missing_field("kind"));
    auto kind = match_kind(*tag);
    if (!kind) return fail(std::move(kind.error()));
    std::erase_if(fields, [](const auto& field) { return field.first == "kind"; });
    return BODY_READERS[*kind](Content{std::move(fields)}, false, out);
}

Result<void> read_array(ContentArray elements, MaskShape& out) {
    if (elements.empty()) return fail(invalid_length(0, "the kind followed by its values"));
    auto kind = match_kind(elements.front());
    if (!kind) return fail(std::move(kind.error()));
    elements.erase(elements.begin());
    return BODY_READERS[*kind](Content{std::move(elements)}, true, out);
}

// The kind met first and the fields of its record so far.
template <std::size_t I>
struct Streamed {
    static constexpr std::size_t INDEX = I;
    using Alt = std::variant_alternative_t<I, MaskShape::Value>;
    Alt alt = detail::RecordTraits<Alt>::default_value();
    detail::FieldReader<Alt> fields;
};

template <class Seq>
struct StreamedAny;
template <std::size_t... I>
struct StreamedAny<std::index_sequence<I...>> {
    using type = std::variant<std::monostate, Streamed<I>...>;
};
using Streaming = StreamedAny<std::make_index_sequence<std::variant_size_v<MaskShape::Value>>>::type;

template <std::size_t... I>
void start_streaming(Streaming& body, std::size_t kind, std::index_sequence<I...>) {
    ((kind == I ? (void)body.template emplace<I + 1>() : void()), ...);
}

// The tag of the first key: the kind it names, when it is a string naming one; otherwise
// the tag as content, for the buffered way.
Result<std::optional<std::size_t>> first_tag(Source& value, ContentObject& buffered) {
    auto kind = value.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::String) {
        auto content = value.take_content();
        if (!content) return fail(std::move(content.error()));
        buffered.emplace_back("kind", std::move(*content));
        return std::nullopt;
    }
    auto name = value.get_string();
    if (!name) return fail(std::move(name.error()));
    for (std::size_t i = 0; i < MaskShape::KINDS.size(); ++i)
        if (MaskShape::KINDS[i] == *name) return i;
    buffered.emplace_back("kind", Content{std::string(*name)});
    return std::nullopt;
}

Result<void> read_streaming(Source& s, MaskShape& out) {
    Streaming body;
    ContentObject buffered;
    auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
        if (body.index() != 0) {
            if (key == "kind") return fail(duplicate_field("kind"));
            return std::visit(
                [&](auto& b) -> Result<void> {
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(b)>, std::monostate>)
                        return {};
                    else
                        return b.fields.field(key, value, b.alt);
                },
                body);
        }
        if (buffered.empty() && key == "kind") {
            auto tag = first_tag(value, buffered);
            if (!tag) return fail(std::move(tag.error()));
            if (*tag) start_streaming(body, **tag, std::make_index_sequence<MaskShape::KINDS.size()>{});
            return {};
        }
        auto content = value.take_content();
        if (!content) return fail(std::move(content.error()));
        buffered.emplace_back(std::string(key), std::move(*content));
        return {};
    });
    if (!r) return r;
    if (body.index() == 0) return read_object(std::move(buffered), out);
    return std::visit(
        [&](auto& b) -> Result<void> {
            if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(b)>, std::monostate>) {
                if (auto done = b.fields.finish(); !done) return done;
                out.value.template emplace<std::remove_cvref_t<decltype(b)>::INDEX>(std::move(b.alt));
            }
            return {};
        },
        body);
}

}  // namespace

void Codec<MaskShape>::write(Writer& w, const MaskShape& v) {
    w.begin_object();
    w.key("kind");
    w.string(v.kind());
    std::visit([&](const auto& alt) { write_fields(w, alt); }, v.value);
    w.end_object();
}

Result<void> Codec<MaskShape>::read(Source& s, MaskShape& out) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::Object && *kind != Kind::Array)
        return fail(invalid_type(s.found(), "internally tagged enum MaskShape"));
    if (*kind == Kind::Object && s.context() && s.context()->failures_read_again()) return read_streaming(s, out);
    auto content = s.take_content();
    if (!content) return fail(std::move(content.error()));
    if (auto* fields = std::get_if<ContentObject>(&content->value)) return read_object(std::move(*fields), out);
    return read_array(std::move(std::get<ContentArray>(content->value)), out);
}

}  // namespace zorva::json
