#include "zorva/catalog/model/pooled_text_json.h"

#include <type_traits>

#include "model/shared_documents.h"

namespace zorva::catalog::model::detail {

namespace {

// The pool of the read's shared values, if it has one.
TextPool* pool_of(json::Source& s) {
    auto* shared = json::context_as<SharedDocuments>(s);
    return shared ? &shared->texts() : nullptr;
}

// Reads a string; the pool (`pool_of()`, null for none) is only looked for when the text
// is not empty: an empty one holds nothing to share.
template <class PoolOf>
json::Result<void> read_text(json::Source& s, CompactText& out, PoolOf&& pool_of) {
    auto v = json::read_string(s);
    if (!v) return json::fail(std::move(v.error()));
    if (v->empty()) {
        out.clear();
    } else if (TextPool* pool = pool_of()) {
        out = pool->intern(*v);
    } else {
        out = *v;
    }
    return {};
}

}  // namespace

json::Result<void> PooledText::read(json::Source& s, Value& out) {
    return read_text(s, out, [&] { return pool_of(s); });
}

json::Result<void> PooledTexts::read(json::Source& s, Value& out) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    if (*kind != json::Kind::Array) return json::fail(json::invalid_type(s.found(), "a sequence"));
    out.clear();
    TextPool* pool = pool_of(s);
    auto all = s.for_each_element([&](std::size_t, json::Source& e) -> json::Result<void> {
        CompactText text;
        if (auto r = read_text(e, text, [&] { return pool; }); !r) return r;
        out.push_back(std::move(text));
        return {};
    });
    // Kept for the session: no room left over beside every list.
    if (all && out.capacity() > out.size()) out.shrink_to_fit();
    return all;
}

}  // namespace zorva::catalog::model::detail

namespace zorva::catalog::model {

namespace {

// Whether a record's description reads a text of it through the pool, itself or in a record
// it holds: its codec's fields are the one list of the texts that are shared.
template <class T>
consteval bool has_pooled_texts() {
    if constexpr (json::DescribedRecord<T>) {
        return json::apply_fields(
            [](const auto&... f) {
                return (false || ... ||
                        [&]<class F>(const F&) {
                            using Via = typename F::codec;
                            return std::is_same_v<Via, detail::PooledText> ||
                                   std::is_same_v<Via, detail::PooledTexts> ||
                                   has_pooled_texts<typename F::member_type>();
                        }(f));
            },
            json_record(std::type_identity<T>{}).fields);
    } else {
        return false;
    }
}

// Each text the record's JSON reads through the pool made the pool's copy.
template <class T>
void share_pooled(T& record, TextPool& pool) {
    static constexpr auto DESCRIPTION = json_record(std::type_identity<T>{});
    json::apply_fields(
        [&](const auto&... f) {
            (
                [&]<class F>(const F& field) {
                    using Via = typename F::codec;
                    auto& member = json::member_of(record, field);
                    if constexpr (std::is_same_v<Via, detail::PooledText>) {
                        member = pool.intern(member);
                    } else if constexpr (std::is_same_v<Via, detail::PooledTexts>) {
                        for (CompactText& text : member) text = pool.intern(text);
                    } else if constexpr (has_pooled_texts<typename F::member_type>()) {
                        share_pooled(member, pool);
                    }
                }(f),
                ...);
        },
        DESCRIPTION.fields);
}

}  // namespace

void share_texts(Meta& meta, TextPool& pool) { share_pooled(meta, pool); }

void share_texts(Photo& photo, TextPool& pool) { share_pooled(photo, pool); }

}  // namespace zorva::catalog::model
