#pragma once
// The JSON form of texts that repeat across photos (camera, lens, place, rights, keywords):
// a string, and a list of strings, written as plain ones. Read inside a read that shares
// repeated values (a whole snapshot, see SharedDocuments), equal texts become one shared
// text; anywhere else each is its own.

#include <vector>

#include "zorva/catalog/model/compact_text.h"
#include "zorva/json/codec.h"

namespace zorva::catalog::model::detail {

struct PooledText {
    using Value = CompactText;

    static void write(json::Writer& w, const Value& v) { json::Codec<Value>::write(w, v); }
    static json::Result<void> read(json::Source& s, Value& out);
};

struct PooledTexts {
    using Value = TextList;

    static void write(json::Writer& w, const Value& v) {
        w.begin_array();
        for (const auto& text : v) json::Codec<CompactText>::write(w, text);
        w.end_array();
    }
    static json::Result<void> read(json::Source& s, Value& out);
};

}  // namespace zorva::catalog::model::detail
