#include "model/shared_documents.h"

#include <array>
#include <cstring>
#include <functional>

#include "zorva/json/repeated_texts.h"
#include "zorva/json/sink.h"
#include "zorva/json/writer.h"

namespace zorva::catalog::model {

namespace {

json::Result<void> read_document(json::Source& s, DevelopSettings& doc) {
    if (auto r = json::Codec<DevelopSettings>::read(s, doc); !r) return r;
    doc.sanitize();
    return {};
}

}  // namespace

std::size_t SharedDocuments::SampledHash::operator()(std::string_view text) const noexcept {
    constexpr std::size_t PICKED = 64;
    if (text.size() <= 2 * PICKED) return std::hash<std::string_view>{}(text);
    std::array<char, PICKED + sizeof(std::size_t)> bytes{};
    const std::size_t stride = text.size() / PICKED;
    for (std::size_t i = 0; i < PICKED; ++i) bytes[i] = text[i * stride + stride / 2];
    const std::size_t size = text.size();
    std::memcpy(bytes.data() + PICKED, &size, sizeof size);
    return std::hash<std::string_view>{}(std::string_view(bytes.data(), bytes.size()));
}

json::Result<SettingsHandle> SharedDocuments::read(json::TextSpan span) {
    if (last_ && last_->first == span.text && last_->second.depth == span.depth)
        return last_->second.doc;
    const auto found = by_text_.find(span.text);
    if (found != by_text_.end() && found->second.depth == span.depth) {
        last_ = &*found;
        return found->second.doc;
    }
    DevelopSettings doc;
    auto r = reader_.read(span, [&](json::Source& s) { return read_document(s, doc); }, this);
    if (!r) return json::fail(std::move(r.error()));
    // The neutral document most photos hold is the one every record shares.
    auto shared = identical(doc, DevelopSettings{}) ? SharedSettings().handle() : DevelopSettings::share(std::move(doc));
    // The nesting cap only matters at the depth a text was first met; another depth reads again.
    if (found == by_text_.end()) last_ = &*by_text_.emplace(span.text, Entry{span.depth, shared}).first;
    return shared;
}

}  // namespace zorva::catalog::model

namespace zorva::json {

void Codec<catalog::model::SharedSettings>::write(Writer& w, const Value& v) {
    auto* texts = w.repeats();
    if (!texts) {
        Codec<Document>::write(w, *v);
        return;
    }
    const auto& out = texts->output();
    if (const auto text = texts->find(v.handle().get())) {
        // A text earlier in the very buffer being written is copied from where it stands once
        // the buffer has the room, so that growing it moves nothing under the copy.
        if (out && text->data() >= out->data() && text->data() < out->data() + out->size()) {
            const auto offset = static_cast<std::size_t>(text->data() - out->data());
            const auto size = text->size();
            w.raw({});  // the separator, and the writer takes the value as written
            out->reserve(out->size() + size);
            out->append(out->data() + offset, size);
            return;
        }
        w.raw(*text);
        return;
    }
    // Kept where it is written when this writer appends straight to a shared buffer.
    if (out) {
        w.separate();
        const std::size_t start = out->size();
        Codec<Document>::write(w, *v);
        texts->add(v.handle(), out, start, out->size() - start);
        return;
    }
    std::string text;
    {
        StringSink sink(text);
        Writer alone(sink);
        alone.set_repeats(texts);
        Codec<Document>::write(alone, *v);
    }
    w.raw(text);
    texts->add(v.handle(), std::move(text));
}

Result<void> Codec<catalog::model::SharedSettings>::read(Source& s, Value& out) {
    if (auto* shared = context_as<catalog::model::SharedDocuments>(s)) {
        auto span = s.take_span();
        if (!span) return fail(std::move(span.error()));
        if (*span) {
            auto doc = shared->read(**span);
            if (!doc) return fail(std::move(doc.error()));
            out = Value(std::move(*doc));
            return {};
        }
    }
    Document doc;
    if (auto r = catalog::model::read_document(s, doc); !r) return r;
    out = Value(std::move(doc));
    return {};
}

}  // namespace zorva::json
