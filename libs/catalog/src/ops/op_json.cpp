// JSON form of operations: "op" first, then the alternative's fields. Readers buffer the
// object first, because the tag may come after the fields it governs.

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "zorva/catalog/ops/op.h"
#include "zorva/json/read.h"
#include "zorva/json/record_fields.h"

namespace zorva::json {

using catalog::ops::Batch;
using catalog::ops::Op;

namespace {

// The error of a value that is not of the expected JSON type, worded like the codecs'.
Error wrong_type(const Content& value, std::string_view expected) {
    // Stands only if the callback below is never run. A Source is what can describe the value
    // found, so the buffered value is opened as one just to ask.
    Error wrong{"invalid type"};
    (void)read_content(value, [&](Source& s) -> Result<void> {
        wrong = invalid_type(s.found(), expected);
        return {};
    });
    return wrong;
}

// The index returned also serves as the alternative's place in Op::Value, so Op::TAGS must keep
// the variant's order: read_op uses it to pick from ALTERNATIVE_READERS.
Result<std::size_t> match_tag(const Content& tag) {
    const std::string* name = tag.string();
    if (!name) return fail(wrong_type(tag, "a string"));
    for (std::size_t i = 0; i < Op::TAGS.size(); ++i)
        if (Op::TAGS[i] == *name) return i;
    return fail(unknown_variant(*name, Op::TAGS));
}

// Declared ahead because the two recurse: a batch reads its members through read_op, which may
// lead back to read_batch.
Result<Op> read_op(Content content, int batches);

// `batches` counts the batches that enclose this one.
Result<Op> read_batch(ContentObject fields, int batches) {
    // Checked before any member is read, which bounds the recursion. The outermost batch arrives
    // with 0, so a limit of 2 would admit a batch within a batch (0, then 1) and refuse a third
    // level.
    if (batches >= Op::MAX_BATCH_NESTING) return fail(std::string("batches nested too deeply"));
    Content* ops = nullptr;
    for (auto& [key, value] : fields) {
        // Other keys in a batch are passed over without an error.
        if (key != "ops") continue;
        if (ops) return fail(duplicate_field("ops"));
        ops = &value;
    }
    if (!ops) return fail(missing_field("ops"));
    auto* members = std::get_if<ContentArray>(&ops->value);
    if (!members) return fail(wrong_type(*ops, "a sequence"));
    Batch batch;
    batch.ops.reserve(members->size());
    for (auto& member : *members) {
        // Members are moved out of the buffered list, and the first one that fails ends the whole
        // batch with its error.
        auto op = read_op(std::move(member), batches + 1);
        if (!op) return fail(std::move(op.error()));
        batch.ops.push_back(std::move(*op));
    }
    return Op(std::move(batch));
}

template <std::size_t I>
Result<Op> read_alternative(ContentObject fields, int batches) {
    using Alt = std::variant_alternative_t<I, Op::Value>;
    if constexpr (std::is_same_v<Alt, Batch>) {
        return read_batch(std::move(fields), batches);
    } else {
        Alt alt{};
        auto r = read_content(Content{std::move(fields)}, [&](Source& s) { return Codec<Alt>::read(s, alt); });
        if (!r) return fail(std::move(r.error()));
        return Op(std::move(alt));
    }
}

using AlternativeReader = Result<Op> (*)(ContentObject, int);

// One function per alternative, in variant order, turns the index known at run time into a type.
// The size comes from the variant, so a new alternative gets its entry without an edit here.
constexpr auto ALTERNATIVE_READERS = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<AlternativeReader, sizeof...(I)>{&read_alternative<I>...};
}(std::make_index_sequence<std::variant_size_v<Op::Value>>{});

Result<Op> read_op(Content content, int batches) {
    auto* fields = std::get_if<ContentObject>(&content.value);
    if (!fields) return fail(wrong_type(content, "an operation object"));
    const Content* tag = nullptr;
    for (const auto& [key, value] : *fields) {
        if (key != "op") continue;
        if (tag) return fail(duplicate_field("op"));
        tag = &value;
    }
    if (!tag) return fail(missing_field("op"));
    auto index = match_tag(*tag);
    if (!index) return fail(std::move(index.error()));
    // The tag is removed so that the record's codec sees only the other fields. This ends the use
    // of tag, which points into the same storage, hence the index is taken first.
    std::erase_if(*fields, [](const auto& field) { return field.first == "op"; });
    return ALTERNATIVE_READERS[*index](std::move(*fields), batches);
}

}  // namespace

void Codec<Op>::write(Writer& w, const Op& v) {
    w.begin_object();
    w.key("op");
    w.string(v.tag());
    std::visit(
        [&](const auto& alt) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(alt)>, Batch>) {
                w.key("ops");
                w.begin_array();
                // Members go through this same function, so a nested batch needs no code of its
                // own.
                for (const auto& member : alt.ops) write(w, member);
                w.end_array();
            } else {
                write_fields(w, alt);
            }
        },
        v.value);
    w.end_object();
}

Result<void> Codec<Op>::read(Source& s, Op& out) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::Object) return fail(invalid_type(s.found(), "an operation object"));
    auto content = s.take_content();
    if (!content) return fail(std::move(content.error()));
    // The count starts at 0 because no batch encloses this operation; out is assigned only on
    // success.
    auto op = read_op(std::move(*content), 0);
    if (!op) return fail(std::move(op.error()));
    out = std::move(*op);
    return {};
}

}  // namespace zorva::json
