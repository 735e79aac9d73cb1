#include "zorva/catalog/model/pooled_text_json.h"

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

void share_texts(Meta& m, TextPool& pool) {
    for (CompactText* text : {&m.camera, &m.lens, &m.shutter, &m.location, &m.city, &m.state, &m.country,
                              &m.copyright, &m.usage_terms, &m.copyright_url, &m.creator})
        *text = pool.intern(*text);
    for (CompactText& keyword : m.keywords) keyword = pool.intern(keyword);
}

void share_texts(Photo& photo, TextPool& pool) {
    share_texts(photo.meta, pool);
    photo.format = pool.intern(photo.format);
}

}  // namespace zorva::catalog::model
