#pragma once
// Develop documents shared by their JSON text during one read: most photos of a library
// hold one of a few documents (the untouched default above all), and reading the same
// text always gives an equal document, so each distinct text is read once. Texts that
// repeat across photos (camera, keywords) are shared the same way, through texts().
//
// Handed down as the read's context; the document reader then takes each document's text
// whole and reads it with its own parser. An error then counts its position from the
// document's start: a caller that needs exact error texts reads again without sharing.

#include <string_view>
#include <unordered_map>

#include "model/text_pool.h"
#include "zorva/catalog/model/shared_settings.h"
#include "zorva/json/read.h"

namespace zorva::catalog::model {

class SharedDocuments : public json::ReadContext {
public:
    // Looked for by every text read (see json::context_as): found by its tag, not a cast.
    SharedDocuments() : json::ReadContext(json::context_tag<SharedDocuments>) {}
    SharedDocuments(const SharedDocuments&) = delete;
    SharedDocuments& operator=(const SharedDocuments&) = delete;
    // The document of `span`'s text, read (and repaired) once per text and depth.
    json::Result<SettingsHandle> read(json::TextSpan span);
    // Forgets the texts met (before the text they view is changed).
    void clear() {
        by_text_.clear();
        last_ = nullptr;
    }
    // Their errors count from the document's start, so a caller wanting exact ones reads
    // again without sharing.
    bool failures_read_again() const override { return true; }
    // Repeated texts, each held once (the pool owns what it holds: clear() keeps it).
    TextPool& texts() { return texts_; }

private:
    struct Entry {
        int depth;
        SettingsHandle doc;
    };
    // Hashes a long text by bytes picked across it: documents are kilobytes long, and two
    // different ones differ all over (their numbers), so a few dozen bytes tell them apart
    // where hashing every byte cost as much as reading a shared one.
    struct SampledHash {
        std::size_t operator()(std::string_view text) const noexcept;
    };
    using Texts = std::unordered_map<std::string_view, Entry, SampledHash>;
    json::TextReader reader_;
    // Keys view the text being read, which outlives this read.
    Texts by_text_;
    // The last one found (a node of by_text_, which keeps its place): most photos hold the
    // same document as the photo before them.
    const Texts::value_type* last_ = nullptr;
    TextPool texts_;
};

}  // namespace zorva::catalog::model
