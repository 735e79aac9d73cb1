#include "model/shared_documents.h"

namespace zorva::catalog::model {

namespace {

json::Result<void> read_document(json::Source& s, DevelopSettings& doc) {
    if (auto r = json::Codec<DevelopSettings>::read(s, doc); !r) return r;
    doc.sanitize();
    return {};
}

}  // namespace

json::Result<SettingsHandle> SharedDocuments::read(json::TextSpan span) {
    const auto found = by_text_.find(span.text);
    if (found != by_text_.end() && found->second.depth == span.depth) return found->second.doc;
    DevelopSettings doc;
    auto r = reader_.read(span, [&](json::Source& s) { return read_document(s, doc); }, this);
    if (!r) return json::fail(std::move(r.error()));
    auto shared = std::make_shared<const DevelopSettings>(std::move(doc));
    // The nesting cap only matters at the depth a text was first met; another depth reads again.
    if (found == by_text_.end()) by_text_.emplace(span.text, Entry{span.depth, shared});
    return shared;
}

}  // namespace zorva::catalog::model

namespace zorva::json {

Result<void> Codec<catalog::model::SharedSettings>::read(Source& s, Value& out) {
    if (auto* shared = dynamic_cast<catalog::model::SharedDocuments*>(s.context())) {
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
